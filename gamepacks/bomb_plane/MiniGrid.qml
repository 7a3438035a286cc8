import QtQuick
import "logic.js" as Logic
import "Theme.js" as Theme

// A small grid with planes drawn on it, for the tutorial's pictures.
Grid {
    id: mini
    property var planes: []
    property int cellSize: 16
    spacing: 1
    readonly property var parts: {
        var map = {};
        planes.forEach(function (plane) {
            Logic.cells(plane).forEach(function (c, i) { map[Logic.key(c.x, c.y)] = i === 0 ? "head" : "body"; });
        });
        return map;
    }
    Repeater {
        model: mini.columns * mini.rows
        delegate: Rectangle {
            readonly property string part: mini.parts[Logic.key(index % mini.columns, Math.floor(index / mini.columns))] || ""
            width: mini.cellSize
            height: mini.cellSize
            radius: 3
            color: part === "head" ? Theme.BLUE : part === "body" ? Theme.PLANE : Theme.TINT
        }
    }
}
