import QtQuick
import QtMultimedia
import "logic.js" as Logic
import "Theme.js" as Theme

// 炸飞机: everything shown comes from the latest snapshot of the service,
// which judges every move; the scene only lets the player choose one.
Rectangle {
    id: game
    width: 360
    height: 640
    color: Theme.PAPER

    property var context: PlatformBridge.context
    property var view: context && context.snapshot ? context.snapshot : ({})
    property int revision: context && context.revision !== undefined ? context.revision : -1
    readonly property var me: context && context.me ? context.me : ({})
    readonly property bool host: context && me.id !== undefined && context.host_id === me.id
    readonly property string phase: view.phase || ""
    readonly property bool myTurn: phase === "playing" && view.turn === view.me
    readonly property bool wide: width >= 720
    // A phone turned sideways: the boards side by side, sized from the whole
    // height, with the clocks and the last shot (or the placing help and its
    // buttons) in the room beside them.
    readonly property bool landscape: width > height && height < 600
    readonly property real landBoard: Math.min(height - 52 - 16, (width - 48 - 150) / 2)
    readonly property real midX: 12 + landBoard + 12
    readonly property real midW: phase === "placing" ? width - midX - 12 : width - 2 * midX

    // The move in flight: no second tap until the service answers.
    property bool busy: false
    property string pendingKey: ""
    property string pendingId: ""
    // A placement refused because the other side's own placement moved the
    // match on meanwhile is sent again once the newer snapshot is here.
    property bool placeAgain: false
    property int placeRetries: 0
    property string refusal: ""
    property string notice: ""

    // Planes being placed, before they are confirmed.
    property var draft: []
    property int selected: -1
    property string nextDir: "up"

    // Clocks: server time = local time + offset, measured when a snapshot arrives.
    property real receivedAt: Date.now()
    property real offset: 0
    property real now: Date.now()
    property bool confirmingLeave: false

    readonly property var directionWords: ({up: "上", right: "右", down: "下", left: "左"})

    function opponentName() {
        var players = context && context.players ? context.players : [];
        for (var i = 0; i < players.length; ++i)
            if (players[i].id === view.opponent)
                return players[i].nickname || "对手";
        return "对手";
    }

    function take(snapshot, rev) {
        var before = view;
        view = snapshot || ({});
        revision = rev;
        receivedAt = Date.now();
        now = receivedAt;
        offset = (view.now_ms || receivedAt) - receivedAt;
        busy = false;
        const again = placeAgain && phase === "placing" && !view.placed && pendingKey !== "";
        placeAgain = false;
        if (!again) {
            pendingKey = "";
            pendingId = "";
        }
        if (view.placed)
            draft = [];
        feedback(before, view);
        announceChange(before, view);
        if ((before.phase || "") !== phase || (phase === "placing" && !before.placed !== !view.placed))
            Qt.callLater(focusDefault);
        if (again)
            send(JSON.parse(pendingKey));
    }

    // A sound and a vibration when the opponent's shot lands on one of our planes.
    function feedback(before, after) {
        var last = after.last;
        if (!last || (before.moves || 0) >= (after.moves || 0) || last.by === after.me)
            return;
        if (last.result === "空")
            return;
        if (PlatformBridge.is_sfx_enabled())
            (last.result === "毁" ? downSound : hitSound).play();
        if (PlatformBridge.is_haptic_enabled())
            PlatformBridge.vibrate(last.result === "毁" ? 400 : 150);
    }

    function cellWords(x, y) {
        return "第" + (y + 1) + "行第" + (x + 1) + "列";
    }

    // What a screen reader is told as the match moves on: the shot, whose
    // turn it is with the clocks, the end.
    function announceChange(before, after) {
        var words = [];
        var last = after.last;
        if (last && (before.moves || 0) < (after.moves || 0))
            words.push((last.by === after.me ? "我方开炮：" : "对方开炮：") + cellWords(last.x, last.y)
                       + "，" + last.result + (last.result === "毁" ? "，击落一架飞机" : ""));
        if (after.phase === "finished") {
            if (before.phase !== "finished")
                words.push(Logic.resultTitle(after) + Logic.reasonText(after));
        } else if (after.phase === "playing") {
            if (before.phase !== "playing")
                words.push("双方已布阵");
            if (before.phase !== "playing" || before.turn !== after.turn)
                words.push(statusText() + "，" + clocksWords());
        } else if (after.phase === "placing" && after.placed && !before.placed) {
            words.push("已确认布阵，等待对方");
        }
        announcer.say(words.join("。"));
    }

    function clocksWords() {
        var words = [];
        if (phase === "placing")
            words.push(view.place_deadline_ms > 0 ? "布阵剩余 " + Logic.clockText(remaining(view.place_deadline_ms))
                                                  : "不限时");
        if (phase === "playing") {
            if (view.move_deadline_ms > 0)
                words.push("本回合剩余 " + Logic.clockText(remaining(view.move_deadline_ms)));
            if (view.clock_ms)
                words.push("我总用时剩余 " + Logic.clockText(clockOf("me")) + "，" + opponentName()
                           + "总用时剩余 " + Logic.clockText(clockOf("opponent")));
            else if (!(view.move_deadline_ms > 0))
                words.push("不限时");
        }
        return words.join("，");
    }

    // Ten seconds before a deadline of this player's, once per deadline.
    property real warnedFor: 0
    function warnIfShort() {
        var deadline = 0;
        var left;
        if (phase === "placing" && !view.placed && view.place_deadline_ms > 0) {
            deadline = view.place_deadline_ms;
            left = remaining(deadline);
        } else if (myTurn && view.move_deadline_ms > 0) {
            deadline = view.move_deadline_ms;
            left = remaining(deadline);
        }
        if (deadline === 0 || deadline === warnedFor || left > 10000 || left <= 0)
            return;
        warnedFor = deadline;
        announcer.say((phase === "placing" ? "布阵" : "本回合") + "还剩 " + Math.ceil(left / 1000) + " 秒");
    }

    // Where the keyboard starts on each screen: the board to act on, or the result.
    function focusDefault() {
        if (confirmingLeave)
            return;
        if (phase === "finished")
            KeyboardFocus.place(endSummary);
        else if (phase === "playing")
            KeyboardFocus.place(theirBoard);
        else if (phase === "placing")
            KeyboardFocus.place(ownBoard);
    }

    function focusAfterLeaveQuestion() {
        if (leave.visible)
            KeyboardFocus.place(leave);
    }

    function send(payload) {
        if (busy)
            return;
        var text = JSON.stringify(payload);
        // A retry of the same move keeps its operation id, so it cannot apply twice.
        if (text !== pendingKey || pendingId === "")
            pendingId = Logic.operationId(Math.random);
        pendingKey = text;
        busy = true;
        answerTimer.restart();
        PlatformBridge.submit_command(payload, pendingId);
    }

    function show(text) {
        notice = text;
        noticeTimer.restart();
        announcer.say(text);
    }

    // A tap on a plane selects it (or lets it go); a tap elsewhere moves the
    // selected plane there, or places a new one with its head on that cell.
    function placeTap(x, y) {
        var at = Logic.planeAt(draft, x, y);
        var planes = draft.slice();
        if (at >= 0) {
            selected = at === selected ? -1 : at;
            announcer.say(selected >= 0 ? "已选中第" + (at + 1) + "架飞机，按回车把它移到别处" : "已取消选中");
            return;
        }
        if (selected >= 0) {
            planes[selected] = {x: x, y: y, dir: planes[selected].dir};
            draft = planes;
            announcer.say("第" + (selected + 1) + "架飞机移到" + cellWords(x, y) + placingWords());
            return;
        }
        if (planes.length >= Logic.PLANES) {
            show("已摆满 3 架飞机：点一架飞机选中它，再点别处移动");
            return;
        }
        planes.push({x: x, y: y, dir: nextDir});
        draft = planes;
        announcer.say("第" + planes.length + "架飞机机头放在" + cellWords(x, y) + "，朝"
                      + directionWords[nextDir] + placingWords());
    }

    // Whether the draft can be confirmed, said after each change.
    function placingWords() {
        var problem = Logic.layoutProblem(draft);
        if (problem === "")
            return "。可以确认布阵";
        return Object.keys(Logic.badCells(draft)).length > 0 ? "。有飞机重叠或出界" : "";
    }

    function rotate() {
        if (selected < 0) {
            nextDir = Logic.nextDirection(nextDir);
            return;
        }
        var planes = draft.slice();
        planes[selected] = {x: planes[selected].x, y: planes[selected].y,
                            dir: Logic.nextDirection(planes[selected].dir)};
        draft = planes;
        announcer.say("第" + (selected + 1) + "架飞机朝" + directionWords[planes[selected].dir] + placingWords());
    }

    function shootTap(x, y) {
        if (!myTurn) {
            show("还没轮到你");
            return;
        }
        if (Logic.shotMap(view.my_shots)[Logic.key(x, y)]) {
            show("这个格子已经打过了");
            return;
        }
        send({type: "shoot", x: x, y: y});
    }

    function remaining(deadline) {
        return deadline > 0 ? deadline - (now + offset) : undefined;
    }

    function clockOf(side) {
        if (!view.clock_ms)
            return undefined;
        var left = view.clock_ms[side];
        var running = (side === "me") === myTurn && phase === "playing";
        return running ? left - (now - receivedAt) : left;
    }

    function statusText() {
        if (phase === "placing")
            return view.placed ? "等待对方布阵" : "布阵：摆放 3 架飞机";
        if (phase === "playing")
            return myTurn ? "轮到你开炮" : "对方回合";
        if (phase === "finished")
            return Logic.resultTitle(view);
        return "正在载入对局";
    }

    Connections {
        target: PlatformBridge
        function onRoom_event(payload) {
            if (payload.error !== undefined && payload.snapshot === undefined) {
                game.busy = false;
                const placing = game.pendingKey.indexOf('"type":"place"') >= 0;
                if (placing && game.phase === "placing" && game.placeRetries < 3) {
                    game.placeRetries += 1;
                    game.placeAgain = true;
                    game.refusal = payload.error;
                    placeWait.restart();
                    return;
                }
                game.show(payload.error);
                return;
            }
            if (payload.revision !== undefined && payload.revision > game.revision)
                game.take(payload.snapshot, payload.revision);
        }
        function onPlay_requested(context) {
            game.take(context.snapshot, context.revision);
            announcer.say(game.statusText() + "，" + game.clocksWords());
            Qt.callLater(game.focusDefault);
        }
    }

    Timer { interval: 250; running: game.phase === "placing" || game.phase === "playing"; repeat: true
            onTriggered: { game.now = Date.now(); game.warnIfShort(); } }
    Timer { id: noticeTimer; interval: 2600; onTriggered: game.notice = "" }
    // No newer snapshot came: the refusal was about this placement after all.
    Timer {
        id: placeWait
        interval: 1500
        onTriggered: {
            if (!game.placeAgain)
                return;
            game.placeAgain = false;
            game.show(game.refusal);
        }
    }
    // A lost answer must not freeze the board; the next snapshot still wins.
    Timer { id: answerTimer; interval: 10000; onTriggered: game.busy = false }

    SoundEffect { id: hitSound; source: "sounds/hit.wav"; volume: 0.8 }
    SoundEffect { id: downSound; source: "sounds/down.wav"; volume: 0.9 }

    Announcer { id: announcer; objectName: "announcer" }

    // Behind the leave question nothing takes the keyboard.
    Item {
        id: content
        anchors.fill: parent
        enabled: !game.confirmingLeave

        // Header: leave, what is happening, the opponent.
        Rectangle {
            id: header
            width: parent.width
            height: 52
            color: Theme.WHITE
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.LINE }
            LinkButton {
                id: leave
                objectName: "leave_button"
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                visible: game.phase !== "finished"
                text: "‹ 离开"
                accessibleName: "离开"
                font.pixelSize: Theme.text(16, PlatformBridge.context)
                onClicked: game.confirmingLeave = true
            }
            Text {
                id: statusLine
                objectName: "status_text"
                // Read with the clocks as they stand when the keyboard reaches it.
                property string spoken: ""
                activeFocusOnTab: true
                onActiveFocusChanged: {
                    if (activeFocus) {
                        spoken = game.statusText() + "，" + game.clocksWords();
                        KeyboardFocus.moved();
                    }
                }
                onTextChanged: if (activeFocus) spoken = game.statusText() + "，" + game.clocksWords()
                Accessible.role: Accessible.StaticText
                Accessible.name: activeFocus ? spoken : text
                font.underline: activeFocus && KeyboardFocus.shown
                anchors.centerIn: parent
                width: parent.width - 2 * 84
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: game.statusText()
                font.pixelSize: Theme.text(17, PlatformBridge.context)
                font.bold: true
                color: Theme.INK
            }
        }

        // Both sides' clocks.
        Grid {
            id: clocks
            objectName: "clocks"
            anchors.top: header.bottom
            anchors.topMargin: 8
            x: game.landscape ? game.midX + (game.midW - width) / 2 : (parent.width - width) / 2
            columns: game.landscape && game.phase === "playing" ? 1 : 2
            spacing: 8
            visible: game.phase === "placing" || game.phase === "playing"
            Repeater {
                model: ["me", "opponent"]
                delegate: Rectangle {
                    readonly property string side: modelData
                    readonly property bool active: game.phase === "playing" && (side === "me") === game.myTurn
                    width: game.landscape ? Math.min(170, game.phase === "playing" ? game.midW : (game.midW - 8) / 2)
                                          : Math.min(170, (game.width - 32) / 2)
                    height: 56
                    radius: 12
                    color: active ? Theme.TINT : Theme.WHITE
                    border.color: active ? Theme.BLUE : Theme.LINE
                    border.width: active ? 2 : 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: (who.text + "，" + time.text).replace(" · ", "，")
                    Column {
                        anchors.centerIn: parent
                        width: parent.width - 16
                        Text {
                            id: who
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            font.pixelSize: Theme.text(13, PlatformBridge.context)
                            color: Theme.MUTED
                            text: (side === "me" ? "我" : game.opponentName()) + (game.phase === "placing"
                                  ? ((side === "me" ? game.view.placed : game.view.opponent_placed)
                                     ? " · 已布阵" : " · 布阵中")
                                  : "")
                        }
                        Text {
                            id: time
                            objectName: "clock_" + side
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            font.pixelSize: Theme.text(18, PlatformBridge.context)
                            font.bold: true
                            color: Theme.INK
                            text: game.phase === "placing"
                                  ? (game.view.place_deadline_ms > 0
                                     ? "布阵 " + Logic.clockText(game.remaining(game.view.place_deadline_ms)) : "不限时")
                                  : (game.view.clock_ms ? "总 " + Logic.clockText(game.clockOf(side))
                                                        : "不限时")
                        }
                    }
                }
            }
        }

        Text {
            id: moveClock
            objectName: "move_clock"
            anchors.top: clocks.bottom
            anchors.topMargin: 4
            x: game.landscape ? game.midX + (game.midW - width) / 2 : (parent.width - width) / 2
            readonly property bool shown: game.phase === "playing" && game.view.move_deadline_ms > 0
            visible: shown
            text: "本回合剩余 " + Logic.clockText(game.remaining(game.view.move_deadline_ms))
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: Theme.text(14, PlatformBridge.context)
            color: Theme.MUTED
        }

        // The boards: on a phone one large board and one small; side by side on a desktop.
        Item {
            id: boards
            anchors.top: game.landscape ? header.bottom : (moveClock.shown ? moveClock.bottom : clocks.bottom)
            anchors.topMargin: 8
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: game.landscape ? parent.bottom : controls.top
            anchors.margins: 12
            anchors.bottomMargin: game.landscape ? 8 : 12
            visible: game.phase !== "finished"

            readonly property bool placing: game.phase === "placing"
            readonly property var ownPlanes: placing && !game.view.placed ? game.draft : (game.view.my_planes || [])

            Board {
                id: ownBoard
                objectName: "own_board"
                title: boards.placing ? (game.view.placed ? "我的布阵（已确认）" : "我的棋盘") : "我的棋盘"
                planes: boards.ownPlanes
                shots: game.view.their_shots || []
                bad: boards.placing && !game.view.placed ? Logic.badCells(game.draft) : ({})
                selected: boards.placing ? game.selected : -1
                interactive: boards.placing && !game.view.placed && !game.busy
                onTapped: function (x, y) { game.placeTap(x, y); }
                onRefused: if (boards.placing && game.view.placed) game.show("已确认布阵，等待对方")
                width: game.landscape ? game.landBoard
                     : game.wide ? boards.width / 2 - 8 : (boards.placing ? boards.width : boards.width * 0.42)
                height: game.landscape ? game.landBoard
                      : game.wide ? boards.height - (boards.placing ? 0 : 76)
                      : (boards.placing ? boards.height : Math.min(boards.height * 0.34, width + 24))
                // Placed by position, not by anchors: an anchor that moves from the
                // top to the bottom would leave the height it stretched to behind.
                x: 0
                y: game.landscape || game.wide || boards.placing ? 0 : boards.height - height
            }
            Board {
                id: theirBoard
                objectName: "opponent_board"
                visible: !boards.placing
                title: "对方棋盘" + (game.myTurn ? " · 点选开炮" : "")
                planes: game.view.downed || []
                shots: game.view.my_shots || []
                target: true
                interactive: game.myTurn && !game.busy
                onTapped: function (x, y) { game.shootTap(x, y); }
                onRefused: game.show(game.myTurn ? "正在开炮，请稍候" : "还没轮到你")
                width: game.landscape ? game.landBoard : game.wide ? boards.width / 2 - 8 : boards.width
                height: game.landscape ? game.landBoard
                      : game.wide ? boards.height - 76 : boards.height - ownBoard.height - 8
                x: boards.width - width
                y: 0
            }
            // On a wide screen the free half explains placing; sideways, between
            // the clocks and the buttons, scrolling when it does not fit.
            Rectangle {
                id: helpCard
                objectName: "placing_help"
                visible: (game.wide || game.landscape) && boards.placing
                readonly property real margin: game.landscape ? 14 : 20
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.topMargin: game.landscape ? clocks.y + clocks.height + 8 - boards.y : 24
                width: game.landscape ? boards.width - game.landBoard - 12 : boards.width / 2 - 24
                height: game.landscape
                        ? Math.min(help.implicitHeight + 2 * margin,
                                   (controls.visible ? controls.y - 8 : game.height - 8) - boards.y - anchors.topMargin)
                        : help.implicitHeight + 40
                radius: 18
                color: Theme.WHITE
                border.color: Theme.LINE
                Flickable {
                    anchors.fill: parent
                    anchors.margins: helpCard.margin
                    contentHeight: help.implicitHeight
                    interactive: contentHeight > height
                    clip: interactive
                Column {
                    id: help
                    width: parent.width
                    spacing: game.landscape ? 3 : 10
                    Text {
                        text: game.view.placed ? "已确认布阵，等待对方" : "怎么布阵"
                        font.pixelSize: Theme.text(game.landscape ? 17 : 20, PlatformBridge.context)
                        font.bold: true
                        color: Theme.INK
                    }
                    Repeater {
                        model: ["点空格放一架飞机，机头就在这一格", "点一架飞机选中它，再点空格把它移过去",
                                "「朝向」决定下一架的方向，选中后「旋转」它", "红色的格子重叠或出界，不能确认",
                                "摆好 3 架后点「确认布阵」"]
                        delegate: Text {
                            width: help.width
                            wrapMode: Text.Wrap
                            text: "· " + modelData
                            font.pixelSize: Theme.text(game.landscape ? 14 : 15, PlatformBridge.context)
                            color: Theme.MUTED
                        }
                    }
                }
                }
            }
            // The last shot's result, with a short pop.
            Rectangle {
                id: lastShot
                objectName: "last_result"
                visible: !boards.placing && game.view.last !== undefined
                x: game.wide || game.landscape ? (boards.width - width) / 2 : boards.width - width
                y: boards.height - height
                width: game.landscape ? Math.min(240, game.midW) : game.wide ? 240 : boards.width * 0.55
                height: game.wide || game.landscape ? 64 : ownBoard.height * 0.6
                radius: 14
                color: Theme.WHITE
                border.color: Theme.LINE
                readonly property var last: game.view.last || ({})
                Accessible.role: Accessible.StaticText
                Accessible.name: last.result ? (last.by === game.view.me ? "我方开炮：" : "对方开炮：")
                                               + game.cellWords(last.x, last.y) + "，" + last.result : ""
                Grid {
                    anchors.centerIn: parent
                    columns: game.wide || game.landscape ? 2 : 1
                    spacing: game.wide || game.landscape ? 12 : 2
                    verticalItemAlignment: Grid.AlignVCenter
                    horizontalItemAlignment: Grid.AlignHCenter
                    Text {
                        id: resultMark
                        text: lastShot.last.result || ""
                        font.pixelSize: 40
                        font.bold: true
                        color: text === "毁" ? Theme.DOWN : text === "伤" ? Theme.HIT : Theme.MISS
                        SequentialAnimation on scale {
                            id: pop
                            running: false
                            NumberAnimation { from: 0.6; to: 1.25; duration: 140; easing.type: Easing.OutBack }
                            NumberAnimation { to: 1; duration: 120 }
                        }
                        onTextChanged: pop.restart()
                    }
                    Text {
                        text: lastShot.last.by === game.view.me ? "我方开炮" : "对方开炮"
                        font.pixelSize: Theme.text(13, PlatformBridge.context)
                        color: Theme.MUTED
                    }
                }
            }
        }

        // Placing controls.
        Row {
            id: controls
            objectName: "controls"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: game.landscape ? 8 : 12
            x: game.landscape ? game.midX + (game.midW - width) / 2 : (parent.width - width) / 2
            spacing: 8
            visible: game.phase === "placing" && !game.view.placed
            height: visible ? 44 : 0
            readonly property real unit: Math.min(120, ((game.landscape ? game.midW : game.width - 24) - 3 * 8) / 4)
            KitButton {
                objectName: "rotate_button"
                text: game.selected >= 0 ? "旋转" : "朝向 " + ({up: "↑", right: "→", down: "↓", left: "←"})[game.nextDir]
                accessibleName: game.selected >= 0 ? "旋转" : "朝向 " + game.directionWords[game.nextDir]
                width: controls.unit
                onClicked: game.rotate()
            }
            KitButton {
                objectName: "random_button"
                text: "随机布阵"
                width: controls.unit
                onClicked: {
                    game.draft = Logic.randomLayout(Math.random);
                    game.selected = -1;
                    announcer.say("已随机摆好 3 架飞机" + game.placingWords());
                }
            }
            KitButton {
                objectName: "clear_button"
                text: "清空"
                width: controls.unit
                onClicked: { game.draft = []; game.selected = -1; announcer.say("已清空"); }
            }
            KitButton {
                objectName: "confirm_button"
                text: "确认布阵"
                primary: true
                width: controls.unit
                enabled: !game.busy && Logic.layoutProblem(game.draft) === ""
                onClicked: game.send({type: "place", planes: game.draft})
            }
        }

        // The end: who won, both grids revealed, and what each player may do next.
        Rectangle {
            id: ending
            objectName: "end_panel"
            visible: game.phase === "finished"
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            color: Theme.PAPER
            // Sideways the grids take the height, the result and buttons the side.
            readonly property real landSide: Math.min(height - 16 - 24, (width - 48 - 200) / 2)
            readonly property real sideX: 12 + 2 * landSide + 24
            readonly property real sideW: width - sideX - 12
            Column {
                id: endTitle
                objectName: "end_title"
                anchors.top: parent.top
                anchors.topMargin: 16
                x: game.landscape ? ending.sideX + (ending.sideW - width) / 2 : (parent.width - width) / 2
                spacing: 4
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Logic.resultTitle(game.view)
                    font.underline: endSummary.activeFocus && KeyboardFocus.shown
                    font.pixelSize: Theme.text(28, PlatformBridge.context)
                    font.bold: true
                    color: game.view.result === "win" ? Theme.BLUE : Theme.INK
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: game.landscape ? Math.min(implicitWidth, ending.sideW) : implicitWidth
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    text: Logic.reasonText(game.view)
                    font.pixelSize: Theme.text(15, PlatformBridge.context)
                    color: Theme.MUTED
                }
            }
            // The result, for the keyboard and a screen reader.
            FocusScope {
                id: endSummary
                objectName: "end_summary"
                anchors.fill: endTitle
                activeFocusOnTab: true
                onActiveFocusChanged: if (activeFocus) KeyboardFocus.moved()
                Accessible.role: Accessible.StaticText
                Accessible.name: Logic.resultTitle(game.view) + "，" + Logic.reasonText(game.view)
            }
            Flow {
                id: reveal
                anchors.top: game.landscape ? parent.top : endTitle.bottom
                anchors.topMargin: game.landscape ? 8 : 12
                x: 12
                width: game.landscape ? 2 * side + spacing : ending.width - 24
                spacing: 12
                readonly property real side: game.landscape ? ending.landSide
                                           : game.wide ? Math.min((ending.width - 36) / 2, ending.height - 310)
                                                       : Math.min((ending.width - 36) / 2, 200)
                Board {
                    objectName: "reveal_own"
                    title: "我的棋盘"
                    width: reveal.side
                    height: reveal.side + 24
                    planes: game.view.my_planes || []
                    shots: game.view.their_shots || []
                }
                Board {
                    objectName: "reveal_opponent"
                    target: true
                    title: "对方的飞机"
                    width: reveal.side
                    height: reveal.side + 24
                    planes: game.view.opponent_planes || []
                    shots: game.view.my_shots || []
                }
            }
            Column {
                id: endButtons
                objectName: "end_buttons"
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 16
                x: game.landscape ? ending.sideX : (parent.width - width) / 2
                spacing: 10
                width: game.landscape ? ending.sideW : Math.min(parent.width - 32, 360)
                readonly property real half: game.landscape ? width : (ending.width > 392 ? 360 : ending.width - 32) / 2 - 5
                Grid {
                    columns: game.landscape ? 1 : 2
                    spacing: 10
                    visible: game.host
                    KitButton {
                        objectName: "rematch_button"
                        text: "再来一局"
                        primary: true
                        width: endButtons.half
                        onClicked: PlatformBridge.request_rematch()
                    }
                    KitButton {
                        objectName: "waiting_button"
                        text: "回到等待房"
                        width: endButtons.half
                        onClicked: PlatformBridge.request_waiting()
                    }
                }
                KitButton {
                    objectName: "return_button"
                    text: "返回房间"
                    width: parent.width
                    primary: !game.host
                    onClicked: PlatformBridge.return_to_lobby()
                }
            }
        }
    }

    // The service's refusal or a hint, shown briefly.
    Rectangle {
        objectName: "notice"
        visible: game.notice !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 72
        width: Math.min(parent.width - 32, noticeText.implicitWidth + 32)
        height: noticeText.implicitHeight + 20
        radius: 12
        color: Theme.INK
        opacity: 0.92
        Text {
            id: noticeText
            anchors.centerIn: parent
            width: parent.width - 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: game.notice
            font.pixelSize: Theme.text(15, PlatformBridge.context)
            color: Theme.WHITE
        }
    }

    // Leaving during play asks first; the match goes on and can be reopened from the room.
    Rectangle {
        id: leaveDialog
        anchors.fill: parent
        visible: game.confirmingLeave
        color: "#80121d37"
        onVisibleChanged: visible ? KeyboardFocus.place(stayButton) : Qt.callLater(game.focusAfterLeaveQuestion)
        Keys.onEscapePressed: game.confirmingLeave = false
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.centerIn: parent
            Accessible.role: Accessible.Dialog
            Accessible.name: "离开对局？"
            Accessible.description: "对局仍在进行，计时不会暂停；可以从房间回到对局。"
            width: Math.min(parent.width - 48, 340)
            height: 176
            radius: 18
            color: Theme.WHITE
            Column {
                anchors.fill: parent
                anchors.margins: 20
                spacing: 10
                Text { text: "离开对局？"; font.pixelSize: Theme.text(18, PlatformBridge.context); font.bold: true; color: Theme.INK }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "对局仍在进行，计时不会暂停；可以从房间回到对局。"
                    font.pixelSize: Theme.text(14, PlatformBridge.context)
                    color: Theme.MUTED
                }
                Row {
                    spacing: 10
                    anchors.right: parent.right
                    KitButton { id: stayButton; objectName: "stay_button"; text: "继续对局"; onClicked: game.confirmingLeave = false }
                    KitButton {
                        objectName: "confirm_leave_button"
                        text: "离开"
                        primary: true
                        onClicked: { game.confirmingLeave = false; PlatformBridge.return_to_lobby(); }
                    }
                }
            }
        }
    }
}
