/*
 * Lays out one page of sample widgets, from top to bottom in the order of the calls. Each
 * container that a builder returns, such as a card or a line, is passed to later builders as their
 * parent, so nesting follows the variables and swapping two calls moves the widgets. All texts and
 * sizes are fixed, and nothing is kept after the function returns.
 */
#include "kit_gallery.h"

#include "ui/ui.h"

#include <QLineEdit>

void show_kit_gallery(Ui& ui) {
    QWidget* page = ui.page;
    QWidget* banner = ui.art_card(page, 118);
    ui.label(banner, QStringLiteral("小安"), 22, Ui::WHITE);
    QWidget* id_row = ui.line(banner);
    ui.label(id_row, QStringLiteral("ID 123456"), 14, Ui::WHITE);
    ui.copy_id_button(id_row, QStringLiteral("123456"));

    QWidget* card = ui.card(page);
    ui.label(card, QStringLiteral("房间号"), 18);
    ui.label(card, QStringLiteral("输入四位房间号加入好友房，或者创建一个新的房间邀请好友一起玩。"),
             14, Ui::MUTED);
    ui.field(card, QStringLiteral("四位房间号"), 4);
    // The longest password, masked: every dot must show.
    ui.field(card, QStringLiteral("密码"), 32, true)->setText(QString(32, u'x'));
    QWidget* row = ui.line(card);
    ui.button(row, QStringLiteral("创建房间"), {}, true);
    ui.button(row, QStringLiteral("加入"), {});
    ui.icon_button(row, QStringLiteral("发起游戏邀请"), QStringLiteral("gamepad"), {});

    QWidget* people = ui.card(page);
    // The index picks the avatar and also ends the name, so the three rows differ; the overlong
    // name shows what single_line does with text that does not fit.
    for (int index : {1, 4, 6}) {
        QWidget* person = ui.line(people);
        ui.avatar(person, index);
        ui.single_line(person,
                       QStringLiteral("一位名字相当长的好友，名字长到放不下 %1").arg(index));
        ui.divider(people);
    }
    QWidget* menu = ui.card(page, Ui::WHITE, 8);
    ui.menu_action(menu, QStringLiteral("通用设置"), QStringLiteral("settings"), Ui::BLUE, {});
    ui.menu_action(menu, QStringLiteral("修改密码"), QStringLiteral("shield"), Ui::BLUE, {});
    ui.menu_action(menu, QStringLiteral("退出登录"), QStringLiteral("exit"),
                   QColor(0xd9, 0x3b, 0x3b), {});

    ui.game_cover(page, {{QStringLiteral("id"), QStringLiteral("bomb_plane")}}, QSize(220, 124));
}
