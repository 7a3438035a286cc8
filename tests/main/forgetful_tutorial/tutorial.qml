import QtQuick

// A tutorial whose package keeps no memory of it being seen.
Rectangle {
    property bool first: false
    function dismiss() { visible = false; }
}
