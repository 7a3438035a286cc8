import QtQuick
import "Theme.js" as Theme

// How 炸飞机 is played, in four short pages. `first` greets a player who has
// never seen it; dismiss() remembers that it was seen and closes it.
Rectangle {
    id: tutorial
    property bool first: false
    property int page: 0
    readonly property int pages: 4
    // A phone turned sideways: the picture beside the words.
    readonly property bool landscape: width > height && height < 600
    width: 360
    height: 640
    color: "#99121d37"
    // The keyboard lands on the page's text as the tutorial appears.
    focus: true
    Component.onCompleted: Qt.callLater(KeyboardFocus.place, pageText)
    onPageChanged: announcer.say(spokenPage(page))
    Keys.onEscapePressed: dismiss()
    Keys.onLeftPressed: if (page > 0) page -= 1
    Keys.onRightPressed: if (page + 1 < pages) page += 1

    readonly property var titles: ["认识飞机", "布阵", "开炮", "计时"]
    readonly property var texts: [
        "每架飞机占 10 格：机头 1 格、机翼 5 格、机身 1 格、机尾 3 格。机头可以朝上、下、左、右。",
        "在自己的 10 × 10 棋盘上摆 3 架飞机，不能重叠，也不能超出棋盘。点格子放一架，「旋转」改方向，点已放的飞机再点别处可以移动；也可以「随机布阵」。摆好后点「确认布阵」。",
        "双方轮流点对方棋盘上的一格：「空」没打中，「伤」打中了机身，「毁」打中机头，这架飞机被击落。先击落对方全部 3 架飞机的一方获胜。",
        "房主可以设置布阵时间、每方总用时和每回合用时。用完时间的一方判负，双方都没按时布阵算平局；「不限时」就没有时间限制。"
    ]
    readonly property string welcome: "欢迎来到炸飞机！花半分钟看看怎么玩。"

    // A page as a screen reader reads it: the title, where it is, then the words.
    function spokenPage(at) {
        return (first && at === 0 ? welcome : "") + titles[at] + "，第 " + (at + 1) + " 页，共 " + pages
               + " 页。" + texts[at];
    }

    // Hides the tutorial for good; the app frees an instance that hid itself.
    function dismiss() {
        TutorialMemory.markSeen();
        visible = false;
    }

    MouseArea { anchors.fill: parent }

    Rectangle {
        id: card
        objectName: "tutorial_card"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        height: Math.min(parent.height - 48, 520)
        states: State {
            when: tutorial.landscape
            PropertyChanges { target: card; width: Math.min(tutorial.width - 32, 760); height: tutorial.height - 24 }
        }
        radius: 20
        color: Theme.WHITE
        Accessible.role: Accessible.Dialog
        Accessible.name: "游戏规则"

        LinkButton {
            objectName: "tutorial_skip"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 16
            text: "跳过"
            color: Theme.MUTED
            onClicked: tutorial.dismiss()
        }

        Item {
            id: sidePicture
            objectName: "tutorial_picture_side"
            visible: tutorial.landscape
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.margins: 20
            width: card.width * 0.42
            Loader {
                id: sideLoader
                active: sidePicture.visible
                anchors.centerIn: parent
                sourceComponent: tutorial.pictures[tutorial.page]
                scale: item ? Math.min(1, parent.width / item.width, parent.height / item.height) : 1
            }
        }

        Column {
            id: textColumn
            anchors.top: parent.top
            anchors.left: tutorial.landscape ? sidePicture.right : parent.left
            anchors.right: parent.right
            anchors.margins: 24
            anchors.topMargin: 20
            spacing: 12
            Text {
                visible: tutorial.first && tutorial.page === 0
                width: parent.width - 40
                wrapMode: Text.Wrap
                text: tutorial.welcome
                font.pixelSize: Theme.text(15, PlatformBridge.context)
                color: Theme.BLUE
                Accessible.ignored: true
            }
            Text {
                objectName: "tutorial_title"
                text: tutorial.titles[tutorial.page]
                Accessible.ignored: true
                font.pixelSize: Theme.text(22, PlatformBridge.context)
                font.bold: true
                color: Theme.INK
            }
            Item {
                objectName: "tutorial_picture"
                visible: !tutorial.landscape
                width: parent.width
                height: 168
                Loader {
                    active: parent.visible
                    anchors.centerIn: parent
                    sourceComponent: tutorial.pictures[tutorial.page]
                    scale: item ? Math.min(1, parent.width / item.width, parent.height / item.height) : 1
                }
            }
            Text {
                id: pageText
                objectName: "tutorial_text"
                width: parent.width
                wrapMode: Text.Wrap
                lineHeight: 1.25
                font.pixelSize: Theme.text(15, PlatformBridge.context)
                color: Theme.INK
                text: tutorial.texts[tutorial.page]
                activeFocusOnTab: true
                onActiveFocusChanged: if (activeFocus) KeyboardFocus.moved()
                Accessible.role: Accessible.StaticText
                Accessible.name: tutorial.spokenPage(tutorial.page)
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -4
                    radius: 6
                    color: "transparent"
                    border.color: Theme.FOCUS
                    border.width: pageText.activeFocus && KeyboardFocus.shown ? 2 : 0
                }
            }
        }

        Row {
            objectName: "tutorial_dots"
            anchors.bottom: buttons.top
            anchors.bottomMargin: 14
            anchors.horizontalCenter: textColumn.horizontalCenter
            spacing: 8
            Repeater {
                model: tutorial.pages
                delegate: Rectangle {
                    width: index === tutorial.page ? 18 : 8
                    height: 8
                    radius: 4
                    color: index === tutorial.page ? Theme.BLUE : Theme.LINE
                }
            }
        }
        Row {
            id: buttons
            objectName: "tutorial_buttons"
            readonly property real unit: tutorial.landscape ? (textColumn.width - 10) / 2 : (card.width - 58) / 2
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            anchors.horizontalCenter: textColumn.horizontalCenter
            spacing: 10
            KitButton {
                objectName: "tutorial_back"
                text: "上一页"
                width: buttons.unit
                enabled: tutorial.page > 0
                onClicked: {
                    tutorial.page -= 1;
                    if (tutorial.page === 0)
                        KeyboardFocus.place(nextButton);
                }
            }
            KitButton {
                id: nextButton
                objectName: "tutorial_next"
                text: tutorial.page + 1 < tutorial.pages ? "下一页" : "开始游戏"
                primary: true
                width: buttons.unit
                onClicked: tutorial.page + 1 < tutorial.pages ? tutorial.page += 1 : tutorial.dismiss()
            }
        }
    }

    Announcer { id: announcer; objectName: "tutorial_announcer" }

    readonly property var pictures: [planePicture, placingPicture, shotsPicture, clockPicture]

    // Small grids that show what the words say.
    Component {
        id: planePicture
        MiniGrid { planes: [{x: 2, y: 0, dir: "up"}]; columns: 5; rows: 4; cellSize: 34 }
    }
    Component {
        id: placingPicture
        MiniGrid { columns: 10; rows: 6
                   planes: [{x: 2, y: 0, dir: "up"}, {x: 9, y: 2, dir: "right"}, {x: 5, y: 5, dir: "down"}] }
    }
    Component {
        id: shotsPicture
        Row {
            spacing: 18
            Repeater {
                model: [{mark: "•", word: "空", tone: Theme.MISS}, {mark: "✕", word: "伤", tone: Theme.HIT},
                        {mark: "✹", word: "毁", tone: Theme.DOWN}]
                delegate: Column {
                    spacing: 6
                    Rectangle {
                        width: 64; height: 64; radius: 10
                        color: Theme.TINT
                        border.color: Theme.LINE
                        Text { anchors.centerIn: parent; text: modelData.mark; font.pixelSize: 34
                               font.bold: true; color: modelData.tone }
                    }
                    Text { anchors.horizontalCenter: parent.horizontalCenter; text: modelData.word
                           font.pixelSize: Theme.text(18, PlatformBridge.context); font.bold: true; color: modelData.tone }
                }
            }
        }
    }
    Component {
        id: clockPicture
        Row {
            spacing: 12
            Repeater {
                model: [{label: "布阵", value: "1:00"}, {label: "每方", value: "6:00"},
                        {label: "每手", value: "0:30"}]
                delegate: Rectangle {
                    width: 88; height: 72; radius: 12
                    color: Theme.TINT
                    border.color: Theme.BLUE
                    Column {
                        anchors.centerIn: parent
                        Text { anchors.horizontalCenter: parent.horizontalCenter; text: modelData.label
                               font.pixelSize: Theme.text(13, PlatformBridge.context); color: Theme.MUTED }
                        Text { anchors.horizontalCenter: parent.horizontalCenter; text: modelData.value
                               font.pixelSize: Theme.text(20, PlatformBridge.context); font.bold: true; color: Theme.INK }
                    }
                }
            }
        }
    }
}
