import QtQuick
import "logic.js" as Logic
import "Theme.js" as Theme

// One 10 x 10 grid: planes (own or revealed), the marks of shots on it, and
// cells to tap. Cells are named <board>_cell_<x>_<y> for tests and tools.
Item {
    id: board
    property string title: ""
    property var planes: []
    property var shots: []
    property var bad: ({})
    property int selected: -1
    property bool interactive: false
    signal tapped(int x, int y)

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

    Text {
        id: caption
        text: board.title
        height: text === "" ? 0 : implicitHeight
        font.pixelSize: 14
        color: Theme.MUTED
        anchors.horizontalCenter: grid.horizontalCenter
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
        border.color: Theme.LINE
        border.width: 1

        Repeater {
            model: Logic.SIDE * Logic.SIDE
            delegate: Rectangle {
                id: square
                readonly property int cx: index % Logic.SIDE
                readonly property int cy: Math.floor(index / Logic.SIDE)
                readonly property var part: board.planeCells[Logic.key(cx, cy)]
                readonly property string shot: board.shotAt[Logic.key(cx, cy)] || ""
                readonly property bool wrong: board.bad[Logic.key(cx, cy)] === true
                objectName: board.objectName + "_cell_" + cx + "_" + cy
                x: 1 + cx * board.cell
                y: 1 + cy * board.cell
                width: board.cell
                height: board.cell
                color: wrong ? Theme.BAD
                     : part ? (part.head ? Theme.BLUE
                                         : (part.plane === board.selected ? "#94a6ff" : Theme.PLANE))
                            : ((cx + cy) % 2 ? "#f8faff" : Theme.WHITE)
                border.color: Theme.LINE
                border.width: 0.5

                Text {
                    anchors.centerIn: parent
                    visible: square.shot !== ""
                    text: square.shot === "空" ? "•" : square.shot === "伤" ? "✕" : "✹"
                    font.pixelSize: square.shot === "空" ? board.cell * 0.5 : board.cell * 0.62
                    font.bold: true
                    color: square.shot === "空" ? Theme.MISS : square.shot === "伤" ? Theme.HIT : Theme.DOWN
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: board.interactive
                    onClicked: board.tapped(square.cx, square.cy)
                }
            }
        }
    }
}
