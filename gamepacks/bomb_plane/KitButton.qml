import QtQuick
import "Theme.js" as Theme

// A button drawn like the app's: primary (blue) or secondary (tinted), with
// the same press motion.
Rectangle {
    id: button
    property string text: ""
    property bool primary: false
    property bool enabled: true
    signal clicked()

    implicitWidth: Math.max(88, label.implicitWidth + 32)
    implicitHeight: 44
    radius: 12
    color: !enabled ? Theme.DISABLED
         : primary ? (area.pressed ? Theme.PRIMARY_PRESSED : Theme.BLUE)
                   : (area.pressed ? Theme.SECONDARY_PRESSED : Theme.TINT)
    scale: area.pressed && enabled ? 0.97 : 1
    Behavior on scale { NumberAnimation { duration: 90 } }
    Accessible.role: Accessible.Button
    Accessible.name: text

    Text {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 8)
        text: button.text
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 15
        font.bold: button.primary
        color: !button.enabled ? Theme.MUTED : button.primary ? Theme.WHITE : Theme.BLUE
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.enabled
        onClicked: button.clicked()
    }
}
