// Rebuilding the screen from the state: the header and frame of each view,
// the navigation bar and the connection text.
#include "main.h"

#include "main/account/auth_screens.h"
#include "main/account/profile_editor.h"
#include "main/messaging/chat_thread.h"
#include "main/rooms/home_screen.h"
#include "main/rooms/room_screen.h"
#include "main/views.h"
#include "network/network.h"
#include "ui/color_rect.h"
#include "ui/icons.h"
#include "ui/kit_accessible.h"
#include "ui/rounded_picture.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Views;

namespace {

constexpr int TAB_ICON = 19;

QString tab_title(const QString& tab) {
    if (tab == HOME)
        return QStringLiteral("首页");
    if (tab == MESSAGES)
        return QStringLiteral("消息");
    if (tab == LEADERBOARD)
        return QStringLiteral("排行榜");
    return QStringLiteral("我的");
}

// A null widget, or one without a layout, is left as it is.
void set_spacing(QWidget* widget, int spacing) {
    if (widget && widget->layout())
        widget->layout()->setSpacing(spacing);
}

} // namespace

// The builder is only stored here. render() looks it up by the current view's name, so registering
// the same name again replaces the earlier builder.
void Main::add_page(const QString& view_name, std::function<void()> builder) {
    page_builders_.insert(view_name, std::move(builder));
}

void Main::render() {
    // The flows hear of the view before the page is touched, and even while there is no page to
    // draw into.
    for (Flow* flow : std::as_const(flows_.made))
        flow->view_changed(view_);
    if (!ui_->page)
        return;
    ui_->rebuild_page([this] {
        // The composer is emptied and hidden on every redraw, so a view that needs it has to fill
        // and show it again from its own builder.
        Ui::wipe(ui_->composer);
        ui_->composer->hide();
        Ui::wipe(ui_->header_actions);
        apply_view_frame();
        connection_status();
        draw_nav();
        // A view without a registered builder gets just the frame, the connection text and the
        // navigation bar.
        if (const auto builder = page_builders_.value(view_))
            builder();
    });
}

// Everything here is worked out from view_, peer_ and reg_mode alone. For example, CHAT with peer_
// 0 is titled "系统", has no header actions and uses the tight spacings 4 and 6.
void Main::apply_view_frame() {
    const bool messaging = view_ == MESSAGES || view_ == CHAT;
    ui_->header_actions->setVisible(view_ == MESSAGES || (view_ == CHAT && peer_ != 0));
    set_spacing(ui_->shell_layout, messaging ? 4 : 10);
    set_spacing(ui_->page, messaging ? 6 : 12);
    ui_->shell_background->set_color(view_ == MESSAGES ? Ui::WHITE : Ui::PAPER);

    QString title = QStringLiteral("Zorvik");
    if (view_ == MESSAGES)
        title = QStringLiteral("消息");
    else if (view_ == CHAT)
        title = peer_ == 0 ? QStringLiteral("系统")
                           : contact(peer_).value(u"nickname"_qs).toString(QStringLiteral("会话"));
    ui_->heading->setText(title);

    // The sign-in view offers a way back only while reg_mode is set.
    const bool back = has_back_button(view_) || (view_ == AUTH && flows_.auth->reg_mode);
    ui_->back_button->setVisible(back);
    // The brand icon gives way to the back button, so the two are never shown together.
    ui_->brand_icon->setVisible(!back && view_ != MESSAGES);
}

// An open chat shows the other side's presence in place of the connection. Once the connection
// drops, the chat falls through to the second branch and shows "连接中…" like the other views.
// Without a token the text is empty.
void Main::connection_status() {
    if (!ui_->status_label)
        return;
    QString text;
    if (view_ == CHAT && net_->connected)
        text = peer_ == 0 ? QString() : contact(peer_).value(u"presence"_qs).toString();
    else if (!net_->token.isEmpty())
        text = net_->connected ? QStringLiteral("● 在线") : QStringLiteral("连接中…");
    ui_->status_label->setText(text);
    Ui::set_text_color(ui_->status_label, text == u"离线" ? Ui::MUTED : Ui::ONLINE);
}

void Main::draw_nav() {
    if (!ui_->nav_panel)
        return;
    // The bar stays hidden until the profile has a nickname, whatever the view.
    const bool visible = !me().isEmpty() && !me().value(u"nickname"_qs).toString().isEmpty() &&
                         !hides_navigation(view_);
    ui_->nav_panel->setVisible(visible);
    if (!visible)
        return;
    // The buttons are built once, when the bar first becomes visible. Later redraws only restyle
    // them.
    if (tab_buttons_.isEmpty())
        build_tabs();
    style_tabs();
    // A tab_name_ without a button gives null here, and the indicator keeps its old target.
    QPushButton* current = tab_buttons_.value(tab_name_);
    if (current && ui_->nav_target != current) {
        ui_->nav_target = current;
        // The zero timer waits for the event loop, so that freshly built or shown buttons can get
        // their geometry before the indicator is aligned to one.
        QTimer::singleShot(0, this, [this] { ui_->align_indicator(true); });
    }
}

void Main::build_tabs() {
    for (const QString& tab : TABS) {
        QPushButton* button =
            ui_->button(ui_->nav, QString(), Action(this, [this, tab] { switch_tab(tab); }));
        button->setObjectName(tab);
        button->setProperty("kit", QStringLiteral("tab"));
        KitAccessible::set_role(button, QStringLiteral("tab"));
        // Ignoring the width hint and giving each button the same stretch keeps the tabs equally
        // wide, however long a caption grows.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        if (auto* row = qobject_cast<QBoxLayout*>(ui_->nav->layout()))
            row->setStretchFactor(button, 1);
        auto* column = new QVBoxLayout(button);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* icon = new QLabel(button);
        // style_tabs() finds the icon and the caption by these object names and uses the results
        // unchecked, so the names must match there.
        icon->setObjectName(QStringLiteral("icon"));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        // A caption that does not fit on a narrow phone or at a large text
        // size takes a second line rather than losing the unread count.
        QLabel* caption = ui_->label(button, tab_title(tab), 12, Ui::MUTED);
        caption->setObjectName(QStringLiteral("caption"));
        // Inside a button a label paints with the button's text role unless told otherwise.
        caption->setForegroundRole(QPalette::WindowText);
        caption->setAlignment(Qt::AlignCenter);
        column->setAlignment(caption, Qt::AlignHCenter);
        // A press on the icon or the caption has to reach the button beneath them.
        for (QWidget* part : {static_cast<QWidget*>(icon), static_cast<QWidget*>(caption)})
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        button->setMinimumHeight(48);
        tab_buttons_.insert(tab, button);
    }
}

void Main::style_tabs() {
    const int total = unread();
    for (const QString& tab : TABS) {
        QPushButton* button = tab_buttons_.value(tab);
        if (!button)
            continue;
        QString title = tab_title(tab);
        // With 7 unread the title is "消息 · 7", with 99 it is "消息 · 99", and from 100 on it is "消息
        // · 99+".
        if (tab == MESSAGES && total > 0)
            title += u" · "_qs + (total > 99 ? u"99+"_qs : QString::number(total));
        const QColor color = tab == tab_name_ ? Ui::BLUE : Ui::MUTED;
        // The button's own text is empty, so the accessible name has to carry the title and the
        // count.
        button->setAccessibleName(title);
        KitAccessible::set_selected(button, tab == tab_name_);
        auto* caption = button->findChild<QLabel*>(QStringLiteral("caption"));
        // Where the caption must wrap, the count goes to the second line whole.
        caption->setText(QString(title).replace(u"· "_qs, u"·\u00a0"_qs));
        Ui::set_text_color(caption, color);
        button->findChild<QLabel*>(QStringLiteral("icon"))
            ->setPixmap(
                Icons::tinted(tab, QSize(TAB_ICON, TAB_ICON), color, ui_->devicePixelRatioF()));
    }
}

void Main::loading_page() {
    ui_->label(ui_->page, QStringLiteral("正在恢复登录…"), 16, Ui::MUTED);
}

void Main::offline_page() {
    ui_->label(ui_->page, QStringLiteral("暂时连接不上平台"), 24);
    ui_->button(ui_->page, QStringLiteral("重试连接"),
                Action(this,
                       [this] {
                           // The loading view replaces this page before the sync starts.
                           go(LOADING);
                           sync();
                       }),
                true);
    // The catalog is still shown, but its game cards carry no action button.
    flows_.home->catalog_cards(false);
}
