.pragma library
// The rules the service judges by, mirrored so the screen can show what a
// move will do before it is sent. The service stays the judge.

var SIDE = 10;
var PLANES = 3;
var DIRECTIONS = ["up", "right", "down", "left"];

function forward(dir) {
    switch (dir) {
    case "up": return {x: 0, y: -1};
    case "down": return {x: 0, y: 1};
    case "left": return {x: -1, y: 0};
    case "right": return {x: 1, y: 0};
    }
    return null;
}

// The ten cells of a plane, head first: head, five-cell wing row, body, tail row.
function cells(plane) {
    var f = forward(plane.dir);
    if (!f)
        return [];
    var side = {x: -f.y, y: f.x};
    var out = [{x: plane.x, y: plane.y}];
    var i;
    for (i = -2; i <= 2; ++i)
        out.push({x: plane.x - f.x + side.x * i, y: plane.y - f.y + side.y * i});
    out.push({x: plane.x - 2 * f.x, y: plane.y - 2 * f.y});
    for (i = -1; i <= 1; ++i)
        out.push({x: plane.x - 3 * f.x + side.x * i, y: plane.y - 3 * f.y + side.y * i});
    return out;
}

function key(x, y) {
    return x + "," + y;
}

function inside(cell) {
    return cell.x >= 0 && cell.x < SIDE && cell.y >= 0 && cell.y < SIDE;
}

// Cells that cannot stay where they are: off the grid or under another plane.
function badCells(planes) {
    var count = {};
    var bad = {};
    planes.forEach(function (plane) {
        cells(plane).forEach(function (c) {
            var k = key(c.x, c.y);
            count[k] = (count[k] || 0) + 1;
            if (!inside(c))
                bad[k] = true;
        });
    });
    for (var k in count)
        if (count[k] > 1)
            bad[k] = true;
    return bad;
}

// The service's own wording, so the screen and the judge never disagree.
function layoutProblem(planes) {
    if (planes.length !== PLANES)
        return "需要摆放 3 架飞机";
    var taken = {};
    for (var p = 0; p < planes.length; ++p) {
        var body = cells(planes[p]);
        if (body.length === 0)
            return "飞机方向无效";
        for (var i = 0; i < body.length; ++i) {
            if (!inside(body[i]))
                return "飞机超出了棋盘";
            var k = key(body[i].x, body[i].y);
            if (taken[k])
                return "飞机不能重叠";
            taken[k] = true;
        }
    }
    return "";
}

function nextDirection(dir) {
    var at = DIRECTIONS.indexOf(dir);
    return DIRECTIONS[(at + 1) % DIRECTIONS.length];
}

// A legal layout chosen at random; `random` returns [0, 1) like Math.random.
function randomLayout(random) {
    for (var attempt = 0; attempt < 500; ++attempt) {
        var planes = [];
        for (var tries = 0; tries < 200 && planes.length < PLANES; ++tries) {
            var plane = {x: Math.floor(random() * SIDE), y: Math.floor(random() * SIDE),
                         dir: DIRECTIONS[Math.floor(random() * 4)]};
            if (layoutProblemFor(planes.concat([plane])) === "")
                planes.push(plane);
        }
        if (planes.length === PLANES)
            return planes;
    }
    return [{x: 2, y: 0, dir: "up"}, {x: 7, y: 0, dir: "up"}, {x: 2, y: 5, dir: "up"}];
}

// Like layoutProblem, but for a layout still being built.
function layoutProblemFor(planes) {
    var bad = badCells(planes);
    for (var k in bad)
        return "bad";
    for (var p = 0; p < planes.length; ++p)
        if (cells(planes[p]).length === 0)
            return "bad";
    return "";
}

// The plane whose body holds the cell, or -1.
function planeAt(planes, x, y) {
    for (var p = 0; p < planes.length; ++p) {
        var body = cells(planes[p]);
        for (var i = 0; i < body.length; ++i)
            if (body[i].x === x && body[i].y === y)
                return p;
    }
    return -1;
}

function shotMap(shots) {
    var map = {};
    (shots || []).forEach(function (s) { map[key(s.x, s.y)] = s.result; });
    return map;
}

// 32 lower-case hex digits, fresh for every move.
function operationId(random) {
    var out = "";
    for (var i = 0; i < 32; ++i)
        out += Math.floor(random() * 16).toString(16);
    return out;
}

function clockText(ms) {
    if (ms === undefined || ms === null)
        return "不限时";
    var seconds = Math.max(0, Math.ceil(ms / 1000));
    var minutes = Math.floor(seconds / 60);
    var rest = seconds % 60;
    return minutes + ":" + (rest < 10 ? "0" : "") + rest;
}

function resultTitle(view) {
    if (view.result === "win")
        return "你赢了！";
    if (view.result === "loss")
        return "你输了";
    return "平局";
}

function reasonText(view) {
    var won = view.result === "win";
    switch (view.reason) {
    case "destroyed":
        return won ? "你击落了对方全部 3 架飞机" : "对方击落了你全部 3 架飞机";
    case "timeout":
        return won ? "对方用完了时间" : "你用完了时间";
    case "place_timeout":
        if (view.result === "draw")
            return "双方都没有按时布阵";
        return won ? "对方没有按时布阵" : "你没有按时布阵";
    }
    return "";
}
