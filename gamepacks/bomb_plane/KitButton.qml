import QtQuick
import "Theme.js" as Theme

// A button drawn like the app's: primary (blue) or secondary (tinted), with
// the same press motion. A tap, Space, Enter and an assistive tool's press
// all press it. A disabled button takes no focus and does nothing; since Qt
// 6.4 does not pass an item's disabled state on to assistive tools, its
// description says so.
Rectangle {
    id: button
    property string text: ""
    // What a screen reader says, when the drawn text has glyphs it should not read.
    property string accessibleName: text
    property bool primary: false
    signal clicked()

    function press() {
        if (enabled && visible)
            clicked();
    }

    implicitWidth: Math.max(88, label.implicitWidth + 32)
    implicitHeight: 44
    radius: 12
    color: !enabled ? Theme.DISABLED
         : primary ? (area.pressed ? Theme.PRIMARY_PRESSED : Theme.BLUE)
                   : (area.pressed ? Theme.SECONDARY_PRESSED : Theme.TINT)
    border.color: Theme.FOCUS
    border.width: activeFocus && KeyboardFocus.shown ? 3 : 0
    onActiveFocusChanged: if (activeFocus) KeyboardFocus.moved()
    scale: area.pressed && enabled ? 0.97 : 1
    Behavior on scale { NumberAnimation { duration: 90 } }
    activeFocusOnTab: enabled
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.description: enabled ? "" : "不可用"
    Accessible.onPressAction: press()
    Keys.onSpacePressed: { KeyboardFocus.moved(); press(); }
    Keys.onReturnPressed: { KeyboardFocus.moved(); press(); }
    Keys.onEnterPressed: { KeyboardFocus.moved(); press(); }

    Text {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 8)
        text: button.text
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: Theme.text(15, PlatformBridge.context)
        font.bold: button.primary
        color: !button.enabled ? Theme.MUTED : button.primary ? Theme.WHITE : Theme.BLUE
        Accessible.ignored: true
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: {
            KeyboardFocus.tapped();
            button.press();
        }
    }
}
