import QtQuick

// Tells a screen reader what just happened without moving the focus: each
// say() shows the message afresh as a notification.
Item {
    id: announcer
    property string message: ""
    property int said: 0
    width: 1
    height: 1
    Accessible.role: Accessible.Notification
    Accessible.name: message

    function say(text) {
        if (!text)
            return;
        message = text;
        said += 1;
        visible = false;
        visible = true;
    }
}
