import QtQuick
import "logic.js" as Logic
import "Theme.js" as Theme

// One 10 x 10 grid: planes (own or revealed), the marks of shots on it, and
// cells to tap. Cells are named <board>_cell_<x>_<y> for tests and tools.
// Tab reaches the board, the arrow keys move between its cells, and Enter or
// Space acts on the cell as a tap would; each cell tells a screen reader its
// row, column and state.
FocusScope {
    id: board
    property string title: ""
    property var planes: []
    property var shots: []
    property var bad: ({})
    property int selected: -1
    property bool interactive: false
    // A board that is shot at says "未开炮" for its untouched cells.
    property bool target: false
    property int cursorX: 0
    property int cursorY: 0
    signal tapped(int x, int y)
    // Enter on a board that takes no move now.
    signal refused()

    readonly property real cell: Math.floor(Math.min(width, height - caption.height - 4) / Logic.SIDE)
    readonly property var shotAt: Logic.shotMap(shots)
    readonly property var planeCells: {
        var map = {};
        for (var p = 0; p < planes.length; ++p) {
            var body = Logic.cells(planes[p]);
            for (var i = 0; i < body.length; ++i)
                map[Logic.key(body[i].x, body[i].y)] = {plane: p, head: i === 0};
        }
        return map;
    }

    function cellName(x, y) {
        var parts = ["第" + (y + 1) + "行第" + (x + 1) + "列"];
        var part = planeCells[Logic.key(x, y)];
        var shot = shotAt[Logic.key(x, y)] || "";
        if (part)
            parts.push((part.head ? "机头" : "机身") + (part.plane === selected ? "（已选中）" : ""));
        else if (!target)
            parts.push("无飞机");
        if (bad[Logic.key(x, y)] === true)
            parts.push("重叠或出界");
        if (shot !== "")
            parts.push(shot);
        else if (target)
            parts.push("未开炮");
        return parts.join("，");
    }

    function moveTo(x, y) {
        cursorX = Math.max(0, Math.min(Logic.SIDE - 1, x));
        cursorY = Math.max(0, Math.min(Logic.SIDE - 1, y));
        var square = squares.itemAt(cursorY * Logic.SIDE + cursorX);
        if (square)
            square.forceActiveFocus();
    }

    function act() {
        if (interactive)
            tapped(cursorX, cursorY);
        else
            refused();
    }

    activeFocusOnTab: true
    Accessible.role: Accessible.Grouping
    Accessible.name: title.replace(" · ", "，")
    Keys.onPressed: function (event) {
        switch (event.key) {
        case Qt.Key_Left: moveTo(cursorX - 1, cursorY); break;
        case Qt.Key_Right: moveTo(cursorX + 1, cursorY); break;
        case Qt.Key_Up: moveTo(cursorX, cursorY - 1); break;
        case Qt.Key_Down: moveTo(cursorX, cursorY + 1); break;
        case Qt.Key_Home: moveTo(0, cursorY); break;
        case Qt.Key_End: moveTo(Logic.SIDE - 1, cursorY); break;
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space: act(); break;
        default: return;
        }
        event.accepted = true;
    }

    Text {
        id: caption
        text: board.title
        height: text === "" ? 0 : implicitHeight
        font.pixelSize: Theme.text(14, PlatformBridge.context)
        color: Theme.MUTED
        anchors.horizontalCenter: grid.horizontalCenter
        Accessible.ignored: true
    }

    Rectangle {
        id: grid
        width: board.cell * Logic.SIDE + 2
        height: width
        anchors.top: caption.bottom
        anchors.topMargin: caption.visible ? 4 : 0
        anchors.horizontalCenter: parent.horizontalCenter
        radius: 8
        color: Theme.WHITE
        border.color: board.activeFocus && KeyboardFocus.shown ? Theme.FOCUS : Theme.LINE
        border.width: board.activeFocus && KeyboardFocus.shown ? 2 : 1

        Repeater {
            id: squares
            model: Logic.SIDE * Logic.SIDE
            delegate: Rectangle {
                id: square
                readonly property int cx: index % Logic.SIDE
                readonly property int cy: Math.floor(index / Logic.SIDE)
                readonly property var part: board.planeCells[Logic.key(cx, cy)]
                readonly property string shot: board.shotAt[Logic.key(cx, cy)] || ""
                readonly property bool wrong: board.bad[Logic.key(cx, cy)] === true
                objectName: board.objectName + "_cell_" + cx + "_" + cy
                focus: index === 0
                x: 1 + cx * board.cell
                y: 1 + cy * board.cell
                width: board.cell
                height: board.cell
                color: wrong ? Theme.BAD
                     : part ? (part.head ? Theme.BLUE
                                         : (part.plane === board.selected ? "#94a6ff" : Theme.PLANE))
                            : ((cx + cy) % 2 ? "#f8faff" : Theme.WHITE)
                readonly property bool marked: activeFocus && KeyboardFocus.shown
                border.color: marked ? Theme.FOCUS : Theme.LINE
                border.width: marked ? Math.max(2, board.cell * 0.12) : 0.5
                z: marked ? 1 : 0
                onActiveFocusChanged: if (activeFocus) KeyboardFocus.moved()
                Accessible.role: Accessible.Cell
                Accessible.name: board.cellName(cx, cy)
                Accessible.onPressAction: {
                    board.cursorX = cx;
                    board.cursorY = cy;
                    board.act();
                }

                Text {
                    anchors.centerIn: parent
                    visible: square.shot !== ""
                    text: square.shot === "空" ? "•" : square.shot === "伤" ? "✕" : "✹"
                    font.pixelSize: square.shot === "空" ? board.cell * 0.5 : board.cell * 0.62
                    font.bold: true
                    color: square.shot === "空" ? Theme.MISS : square.shot === "伤" ? Theme.HIT : Theme.DOWN
                    Accessible.ignored: true
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: board.interactive
                    onClicked: {
                        KeyboardFocus.tapped();
                        board.cursorX = square.cx;
                        board.cursorY = square.cy;
                        board.tapped(square.cx, square.cy);
                    }
                }
            }
        }
    }
}
