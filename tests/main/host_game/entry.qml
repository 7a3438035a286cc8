// A small game for the host's tests: it writes down what the platform hands
// it and asks the platform for what its buttons say.
import QtQuick
import QtQuick.Controls

Item {
    id: game
    // The context as the game found it when it was made.
    property var first_context: PlatformBridge.context
    // Every play_requested and room_event payload, in order, as JSON text.
    property string played: "[]"
    property string events: "[]"
    property int moves: 0

    function note(list, payload) {
        const all = JSON.parse(list)
        all.push(payload)
        return JSON.stringify(all)
    }
    function first_context_json() {
        return JSON.stringify(first_context)
    }
    function move(cell) {
        moves += 1
        PlatformBridge.submit_command({"cell": cell}, "move-" + moves)
    }

    Connections {
        target: PlatformBridge
        function onPlay_requested(context) { game.played = game.note(game.played, context) }
        function onRoom_event(payload) { game.events = game.note(game.events, payload) }
    }

    Column {
        Button { text: "落子"; onClicked: game.move(7) }
        Button { text: "返回大厅"; onClicked: PlatformBridge.return_to_lobby() }
        Button { text: "再来一局"; onClicked: PlatformBridge.request_rematch() }
        Button { text: "回到等待"; onClicked: PlatformBridge.request_waiting() }
    }
}
