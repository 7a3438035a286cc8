pragma Singleton
import QtQml

// Whether focus marks are drawn: once the keyboard (or an assistive tool)
// moves the focus, until the next tap. Focus placed by the game itself, as a
// screen opens, draws no mark for someone playing by touch.
QtObject {
    property bool shown: false
    property bool quiet: false

    function place(item) {
        quiet = true;
        item.forceActiveFocus();
        quiet = false;
    }
    function moved() {
        if (!quiet)
            shown = true;
    }
    function tapped() {
        shown = false;
    }
}
