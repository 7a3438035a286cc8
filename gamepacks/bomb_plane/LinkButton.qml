import QtQuick
import "Theme.js" as Theme

// A text that acts as a button ("‹ 离开", "跳过"): tapped, Space, Enter or an
// assistive tool's press.
Text {
    id: link
    property string accessibleName: text
    signal clicked()

    function press() {
        if (enabled && visible)
            clicked();
    }

    font.pixelSize: Theme.text(15, PlatformBridge.context)
    font.underline: activeFocus && KeyboardFocus.shown
    onActiveFocusChanged: if (activeFocus) KeyboardFocus.moved()
    color: Theme.BLUE
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: press()
    Keys.onSpacePressed: press()
    Keys.onReturnPressed: press()
    Keys.onEnterPressed: press()
    Rectangle {
        anchors.fill: parent
        anchors.margins: -4
        radius: 6
        color: "transparent"
        border.color: Theme.FOCUS
        border.width: link.activeFocus && KeyboardFocus.shown ? 2 : 0
    }
    MouseArea {
        anchors.fill: parent
        anchors.margins: -8
        onClicked: {
            KeyboardFocus.tapped();
            link.press();
        }
    }
}
