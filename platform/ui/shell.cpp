#include "ui.h"

#include "bridge/platform_bridge.h"
#include "core/os.h"
#include "ui/color_rect.h"
#include "ui/icons.h"
#include "ui/kit_accessible.h"
#include "ui/kit_label.h"
#include "ui/kit_panel.h"
#include "ui/rounded_picture.h"
#include "ui/scroll_grabber.h"
#include "ui/sound_player.h"
#include "ui/viewport_keeper.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

QVBoxLayout* column_layout(QWidget* widget, int spacing) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A row item that takes no room, spacing included, while the row holds no
// shown control: an empty header-actions row must not push the connection
// text aside.
class BareRowItem : public QWidgetItem {
public:
    using QWidgetItem::QWidgetItem;
    bool isEmpty() const override {
        if (QWidgetItem::isEmpty())
            return true;
        for (const QWidget* child : widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isHidden())
                return false;
        return true;
    }
};

} // namespace

void Ui::build_shell(std::function<void()> on_back) {
    on_back_ = std::move(on_back);
    sounds = new SoundPlayer([this] { return bridge.is_sfx_enabled(); }, this);
    window_insets = mobile() && env.os->sdk_int() >= 30;
    install_theme();

    shell_background = new ColorRect(PAPER, this);
    shell_inset = new QWidget(this);
    shell_inset->setObjectName(QStringLiteral("shell_inset"));
    column_layout(shell_inset, 0);
    shell_background->setGeometry(rect());
    shell_inset->setGeometry(rect());
    apply_safe_area();

    shell_layout = new QWidget(shell_inset);
    shell_layout->setObjectName(QStringLiteral("shell_layout"));
    column_layout(shell_layout, 10);
    shell_inset->layout()->addWidget(shell_layout);

    build_header(shell_layout);
    alert = label(shell_layout, QString(), 14, BLUE);
    alert->setObjectName(QStringLiteral("alert"));
    static_cast<KitLabel*>(alert.data())->set_box(box(TINT, 12, 10));
    alert->hide();
    KitAccessible::set_role(alert, QStringLiteral("notification"));
    build_announcer();
    build_page(shell_layout);
    composer = line(shell_layout);
    composer->setObjectName(QStringLiteral("composer"));
    composer->hide();
    build_nav(shell_layout);
    if (mobile())
        start_keyboard_poll();
}

void Ui::install_theme() {
    // Tooltips are windows of their own: they get the theme's colours and
    // font directly. Controls paint themselves with the palette and fonts;
    // no style sheet is matched or polished per control.
    QToolTip::setPalette(palette());
    QToolTip::setFont(theme_->font(14));
    // As the application's font it reaches windows outside the controller too.
    QApplication::setFont(theme_->font());
}

void Ui::build_header(QWidget* layout) {
    QWidget* row = line(layout);
    row->setObjectName(QStringLiteral("header"));
    row->setMinimumHeight(44);
    back_button = button(row, QStringLiteral("返回"), on_back_);
    back_button->setIcon(
        QIcon(Icons::plain(QStringLiteral("back"), QSize(16, 16), devicePixelRatioF())));
    back_button->setIconSize(QSize(16, 16));
    back_button->hide();

    brand_icon = new RoundedPicture(row);
    brand_icon->setObjectName(QStringLiteral("brand_icon"));
    brand_icon->setFixedSize(30, 30);
    brand_icon->show_file(QStringLiteral(":/platform/assets/app_icon.png"));
    append(row, brand_icon, Qt::AlignVCenter);

    heading = single_line(row, QStringLiteral("Zorvik"), 22);
    heading->setObjectName(QStringLiteral("heading"));
    auto* header_layout = qobject_cast<QHBoxLayout*>(row->layout());
    header_layout->setStretchFactor(heading, 1);

    // The connection text is short and must be read whole: it keeps its width.
    auto* status = new KitLabel(QString(), KitLabel::Mode::Natural, row);
    status->setObjectName(QStringLiteral("status_label"));
    status->setFont(theme_->font(13));
    set_text_color(status, ONLINE);
    status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    append(row, status, Qt::AlignRight | Qt::AlignVCenter);
    status_label = status;

    header_actions = new QWidget(row);
    header_actions->setObjectName(QStringLiteral("header_actions"));
    auto* actions = new QHBoxLayout(header_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(10);
    actions->addStretch(0);
    header_actions->hide();
    // Before the row's closing filler, as `append` puts a control.
    header_layout->insertItem(header_layout->count() - 1, new BareRowItem(header_actions));
}

void Ui::build_announcer() {
    // Spoken, not seen: it stands outside the layout and paints nothing.
    announcer = new QLabel(shell_inset);
    announcer->setObjectName(QStringLiteral("announcer"));
    announcer->setGeometry(0, 0, 1, 1);
    announcer->setAttribute(Qt::WA_TransparentForMouseEvents);
    announcer->setAttribute(Qt::WA_NoSystemBackground);
    set_text_color(announcer, Qt::transparent);
    KitAccessible::set_role(announcer, QStringLiteral("notification"));
    announcer->hide();
}

void Ui::build_page(QWidget* layout) {
    scroller = new QScrollArea;
    scroller->setObjectName(QStringLiteral("scroller"));
    // The page scrolls with the wheel and the focus; it is no stop of its own.
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->viewport()->setAutoFillBackground(false);
    append(layout, scroller);
    qobject_cast<QBoxLayout*>(layout->layout())->setStretchFactor(scroller, 1);
    new ScrollGrabber(scroller, this);
    viewport_keeper_ = new ViewportKeeper(scroller);

    page_frame = new QWidget;
    page_frame->setObjectName(QStringLiteral("page_frame"));
    auto* frame_layout = column_layout(page_frame, 0);
    page = new QWidget(page_frame);
    page->setObjectName(QStringLiteral("page"));
    column_layout(page, 12);
    frame_layout->addWidget(page);
    frame_layout->addStretch(1);
    scroller->setWidget(page_frame);
    // The scroll area paints its widget's background by default; the shell's shows through.
    page_frame->setAutoFillBackground(false);
}

void Ui::build_nav(QWidget* layout) {
    nav_panel = new KitPanel(outline(box(WHITE, 20, 5), LINE), layout);
    nav_panel->setObjectName(QStringLiteral("nav_panel"));
    auto* panel_layout = column_layout(nav_panel, 0);
    // The box's own padding and border, then the layer's margin of 5.
    panel_layout->setContentsMargins(11, 11, 11, 11);
    auto* layer = new QWidget(nav_panel);
    layer->setObjectName(QStringLiteral("nav_layer"));
    layer->setMinimumHeight(48);
    panel_layout->addWidget(layer);

    nav_indicator = new KitPanel(box(TINT, 15, 0), layer);
    nav_indicator->setObjectName(QStringLiteral("nav_indicator"));
    nav_indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    nav_indicator->hide();

    nav = new QWidget(layer);
    nav->setObjectName(QStringLiteral("nav"));
    auto* tabs = new QHBoxLayout(nav);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(4);
    column_layout(layer, 0)->addWidget(nav);
    nav->installEventFilter(this);
    append(layout, nav_panel);
}
