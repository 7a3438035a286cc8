/*
 * Stages one app view in a real window. The constructor writes the deployment folder, makes the
 * simulated phone or the desktop system, builds the bridge, window and controller on it, starts
 * the app and hands over to show(). That call loads the fixture's state, goes to the view and
 * applies the finishing touches, running the event loop in between so that late redraws cannot
 * undo them. The small functions above the class name the pictures, read the fixture and place the
 * focus.
 */
#include "staged_view.h"

#include "bridge/platform_bridge.h"
#include "core/desktop_os.h"
#include "core/environment.h"
#include "core/simulated_keyboard.h"
#include "core/windowed_android.h"
#include "kit_gallery.h"
#include "main/account/auth_screens.h"
#include "main/main.h"
#include "messaging_views.h"
#include "profile_views.h"
#include "rooms_views.h"
#include "settings_views.h"
#include "staging.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QScrollArea>
#include <QScrollBar>

QString PhoneShape::suffix() const {
    // The size is the window's, after any turn: a 360 by 640 phone at density 3 in landscape gives
    // "640x360@3".
    QString name =
        QStringLiteral("%1x%2@%3").arg(window().width()).arg(window().height()).arg(density);
    // Text size and keyboard are named only when they differ from their defaults, so a plain shape
    // keeps a short name.
    if (font_scale != 1)
        name += QStringLiteral("-text%1").arg(font_scale);
    if (keyboard > 0)
        name += QStringLiteral("-keyboard%1").arg(keyboard);
    return name;
}

QString Screen::suffix() const {
    switch (kind) {
    case Kind::Phone:
        return QStringLiteral("phone");
    case Kind::Desktop:
        return QStringLiteral("desktop");
    case Kind::Shaped:
        break;
    }
    return shape.suffix();
}

QJsonObject read_fixture(const QString& path) {
    QFile file(path);
    // An unreadable file and malformed JSON both come back as an empty object, so a caller cannot
    // tell them from an empty fixture.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The last field is the last in the order findChildren() returns, not the lowest on screen. The
// window has to be shown first, or no field counts as visible.
void focus_last_field(QWidget& window) {
    QWidget* last = nullptr;
    const auto widgets = window.findChildren<QWidget*>();
    for (QWidget* widget : widgets)
        if (takes_text(widget) && widget->isVisible())
            last = widget;
    if (!last)
        return;
    // A widget only receives the focus while its window is the active one.
    QApplication::setActiveWindow(&window);
    last->setFocus(Qt::OtherFocusReason);
}

namespace {

std::unique_ptr<Os> make_os(const Screen& screen, QSize size) {
    if (screen.kind == Screen::Kind::Shaped) {
        const PhoneShape& shape = screen.shape;
        auto android = std::make_unique<WindowedAndroid>(shape.keyboard);
        android->text_scale = shape.font_scale;
        // A phone's status bar and gesture bar, in physical pixels.
        android->safe = QMargins(0, int(24 * shape.density), 0, int(16 * shape.density));
        return android;
    }
    if (screen.kind == Screen::Kind::Phone) {
        auto android = std::make_unique<SimulatedAndroid>();
        // The window is in physical pixels: 400 x 860 becomes 1080 x 2322. The margins multiply
        // before they divide and come to 64 and 43; dividing 27 by 10 first would leave a factor
        // of 2.
        android->window = size * 2.7;
        android->safe = QMargins(0, 24 * 27 / 10, 0, 16 * 27 / 10);
        return android;
    }
    return std::make_unique<DesktopOs>();
}

} // namespace

StagedView::StagedView(const QJsonObject& fixture, const QString& view, const Screen& screen) {
    // On this early return the system, bridge, window and controller stay null, so error() must be
    // checked before the accessors that dereference them.
    if (!Staging::write_closed_endpoint(deployment_.path())) {
        error_ = QStringLiteral("cannot write a deployment folder");
        return;
    }
    const QSize size = screen.kind == Screen::Kind::Shaped  ? screen.shape.window()
                       : screen.kind == Screen::Kind::Phone ? QSize(400, 860)
                                                            : QSize(1000, 760);
    os_ = make_os(screen, size);
    // Runs before anything has read the folders, so the controller starts with the view's files
    // and system state in place.
    if (settings_views::owns(view))
        settings_views::before_start(view, deployment_.path(), data_.path(), *os_);
    const Environment env{Deployment(deployment_.path()), data_.path(), os_.get(), &clock_};
    bridge_ = std::make_unique<PlatformBridge>(*os_, data_.path());
    window_ = std::make_unique<QMainWindow>();
    window_->resize(size);
    main_ = new Main(*bridge_, env, window_.get());
    window_->setCentralWidget(&main_->shell());
    main_->start();
    window_->show();
    if (screen.kind == Screen::Kind::Shaped)
        os_->watch_window(window_.get());
    show(fixture, view, screen);
}

// The window and the controller go first: they hold on to the phone and the bridge.
StagedView::~StagedView() {
    // The other members then go in reverse order of declaration: the bridge before the system
    // object it refers to, the folders last.
    window_.reset();
}

void StagedView::show(const QJsonObject& fixture, const QString& view, const Screen& screen) {
    Main& main = *main_;
    main.set_state(fixture.value(QStringLiteral("state")).toObject());
    const bool kit = view.startsWith(u"kit");
    // "register" is the sign-in view in its registration mode.
    const bool registering = view == u"register";
    main.flows().auth->reg_mode = registering;
    // Asked for every view; an empty answer means that another branch below picks the target.
    const QString rooms = rooms_view(main, view);
    if (settings_views::owns(view))
        settings_views::show(main, view);
    else if (is_messaging_view(view))
        stage_messaging_view(main, view);
    else
        main.go(kit                ? QStringLiteral("home")
                : registering      ? QStringLiteral("auth")
                : !rooms.isEmpty() ? rooms
                                   : profile_view_target(view));
    // Let start-up work that redraws the view (a catalog check, say) run first.
    Staging::settle(300);
    rooms_view_shown(main, view);
    stage_profile_view(main, view);
    if (kit) {
        Ui::wipe(main.shell().page);
        show_kit_gallery(main.shell());
    }
    // The scroll range is only right once the new gallery has been laid out, hence the wait before
    // reading its maximum.
    if (view == u"kit-end") {
        Staging::settle(100);
        main.shell().scroller->verticalScrollBar()->setValue(
            main.shell().scroller->verticalScrollBar()->maximum());
    }
    // The focus comes after all page changes, since a field replaced later would take it along.
    if (screen.kind == Screen::Kind::Shaped && screen.shape.keyboard > 0) {
        focus_last_field(*window_);
        // The shell looks for the keyboard every 80 ms, then the page settles.
        Staging::settle(300);
    }
    Staging::settle(300);
}
