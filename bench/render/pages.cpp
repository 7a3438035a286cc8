#include "pages.h"

#include "ui/ui.h"

#include <QBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>

namespace {

QJsonObject person(int i) {
    return {{QStringLiteral("id"), i},
            {QStringLiteral("avatar"), i % 8 + 1},
            {QStringLiteral("avatar_hash"), QString()}};
}

// A column inside a row that takes the row's remaining width.
QWidget* filling_column(QWidget* row, int gap) {
    auto* column = new QWidget;
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(gap);
    Ui::append(row, column, Qt::AlignVCenter);
    return column;
}

// Home: the friend-room card, then a two-column grid of 20 catalog cards
// (cover at 1.65 : 1, name, players, the package's action).
void home(Ui& ui) {
    QWidget* room = ui.card(ui.page);
    QWidget* title = ui.line(room);
    ui.single_line(title, QStringLiteral("好友房"), 19);
    ui.button(title, QStringLiteral("创建房间"), {});
    QWidget* join = ui.line(room);
    ui.field(join, QStringLiteral("四位房号"), 4);
    ui.button(join, QStringLiteral("加入"), {}, true);

    auto* grid_host = new QWidget;
    auto* grid = new QGridLayout(grid_host);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    Ui::append(ui.page, grid_host);
    for (int i = 0; i < 20; ++i) {
        auto* cell = new QWidget;
        grid->addWidget(cell, i / 2, i % 2);
        QWidget* card = ui.card(cell, Ui::WHITE, 12, 18, 8);
        const QJsonObject game{{QStringLiteral("id"), i == 0 ? QStringLiteral("bomb_plane")
                                                             : QStringLiteral("game_%1").arg(i)}};
        ui.game_cover(card, game, QSize(240, 145));
        ui.single_line(card, QStringLiteral("第 %1 款游戏").arg(i + 1), 17);
        ui.label(card, QStringLiteral("%1 人联机").arg(2 + i % 3), 13, Ui::MUTED);
        ui.button(card, i % 3 == 0 ? QStringLiteral("进入") : QStringLiteral("下载"), {},
                  i % 3 == 0);
    }
}

// Messages: the system row, then 200 conversation rows, each one button
// holding the avatar, the title line and the muted snippet, with a divider
// between rows.
void messages(Ui& ui) {
    QWidget* list = ui.card(ui.page, Ui::WHITE, 8, 18, 0);
    for (int i = 0; i <= 200; ++i) {
        if (i > 0)
            ui.divider(list);
        const QString name = i == 0 ? QStringLiteral("系统") : QStringLiteral("好友 %1 号").arg(i);
        const QString snippet = QStringLiteral("最近一条消息的预览文字，第 %1 条").arg(i);
        QPushButton* row = ui.button(list, QString(), {});
        row->setProperty("kit", QStringLiteral("menu"));
        row->setAccessibleName(name + QStringLiteral("，") + snippet);
        row->setMinimumHeight(64);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 6, 8, 6);
        layout->setSpacing(12);
        ui.player_avatar(row, person(i));
        ui.text_pair(row, name, snippet)
            ->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        ui.single_line(row, QStringLiteral("12:%1").arg(i % 60, 2, 10, QLatin1Char('0')), 12,
                       Ui::MUTED)
            ->setAlignment(Qt::AlignRight | Qt::AlignTop);
        for (QWidget* part : row->findChildren<QWidget*>())
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

// Leaderboard: the title row, "我的排名", and a list card of 30 ranked rows
// with dividers, then the paging row.
void leaderboard(Ui& ui) {
    QWidget* head = ui.line(ui.page);
    ui.single_line(head, QStringLiteral("全服胜场榜"), 23);
    ui.button(head, QStringLiteral("刷新"), {});
    QWidget* mine = ui.card(ui.page, Ui::TINT, 14, 14, 4);
    ui.label(mine, QStringLiteral("我的排名"), 14, Ui::BLUE);
    ui.label(mine, QStringLiteral("第 12 名\u3000·\u300030 胜 / 52 场"), 18);
    QWidget* list = ui.card(ui.page, Ui::WHITE, 12, 14, 5);
    for (int i = 0; i < 30; ++i) {
        if (i > 0)
            ui.divider(list);
        QWidget* row = ui.line(list);
        QLabel* place =
            ui.single_line(row, QString::number(i + 1), 16, i < 3 ? Ui::BLUE : Ui::MUTED);
        place->setMinimumWidth(34);
        ui.player_avatar(row, person(i), 32);
        ui.single_line(row, QStringLiteral("玩家 %1").arg(i + 1), 16);
        ui.label(row, QStringLiteral("%1 胜").arg(100 - i), 15);
        ui.label(row, QStringLiteral("%1%").arg(70 - i), 13, Ui::MUTED)->setMinimumWidth(38);
    }
    QWidget* paging = ui.line(ui.page);
    ui.button(paging, QStringLiteral("上一页"), {})->setEnabled(false);
    ui.label(paging, QStringLiteral("第 1 页"), 14, Ui::MUTED);
    ui.button(paging, QStringLiteral("下一页"), {});
}

void stat_line(Ui& ui, QWidget* parent) {
    QWidget* row = ui.line(parent);
    for (const auto& [value, caption] :
         {std::pair{QStringLiteral("52"), QStringLiteral("总场次")},
          std::pair{QStringLiteral("30"), QStringLiteral("胜场")},
          std::pair{QStringLiteral("6"), QStringLiteral("最高连胜")}}) {
        QWidget* column = filling_column(row, 1);
        ui.single_line(column, value, 27, Ui::BLUE)->setAlignment(Qt::AlignCenter);
        ui.single_line(column, caption, 13, Ui::MUTED)->setAlignment(Qt::AlignCenter);
    }
}

// Profile: the identity card (art card with avatar, nickname, ID and the
// copy button; the account footer), the statistics card and the menu card.
void profile(Ui& ui) {
    QWidget* identity = ui.card(ui.page, Ui::WHITE, 0, 22, 0);
    QWidget* banner = ui.art_card(identity, 118);
    QWidget* who = ui.line(banner);
    ui.player_avatar(who, person(3), 58);
    QWidget* names = filling_column(who, 2);
    ui.single_line(names, QStringLiteral("小安"), 24, Ui::WHITE);
    QWidget* id_row = ui.line(names);
    ui.label(id_row, QStringLiteral("ID  123456"), 14, Ui::WHITE);
    ui.copy_id_button(id_row, QStringLiteral("123456"));
    QWidget* footer = ui.line(identity);
    ui.single_line(footer, QStringLiteral("账号  xiaoan"), 14, Ui::MUTED);
    ui.button(footer, QStringLiteral("编辑资料"), {});

    QWidget* stats = ui.card(ui.page);
    ui.label(stats, QStringLiteral("联机战绩"), 19);
    stat_line(ui, stats);
    ui.label(stats, QStringLiteral("30 胜\u300020 负\u30002 和"), 14, Ui::MUTED);

    QWidget* menu = ui.card(ui.page, Ui::WHITE, 8, 18, 0);
    ui.menu_action(menu, QStringLiteral("通用设置"), QStringLiteral("settings"), Ui::BLUE, {});
    ui.divider(menu);
    ui.menu_action(menu, QStringLiteral("修改密码"), QStringLiteral("shield"),
                   QColor(0x08, 0x7d, 0x73), {});
    ui.divider(menu);
    ui.menu_action(menu, QStringLiteral("退出登录"), QStringLiteral("exit"),
                   QColor(0xbd, 0x3b, 0x56), {});
}

} // namespace

std::vector<PageShape> view_pages() {
    return {{QStringLiteral("home, 20 catalog cards"), home},
            {QStringLiteral("messages, 200 conversations"), messages},
            {QStringLiteral("leaderboard, 30 players"), leaderboard},
            {QStringLiteral("profile"), profile}};
}
