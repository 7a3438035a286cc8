// Renders views of the app to PNG files, as a phone (400 × 860) and as a
// desktop window (1000 × 760):
//   zorvik-screenshots [--out DIR] [--state FILE] VIEW…
// or as one phone only, drawn the way a phone of that size draws it:
//   zorvik-screenshots --size 360x640 [--density 3] [--font-scale 1.3]
//                      [--keyboard 0.4] [--landscape] VIEW…
// (the size in dp, the picture in physical pixels; with --keyboard the
// view's last text field has the focus and the on-screen keyboard is open).
// The view "kit" shows one of each widget-kit builder, "kit-end" the end of it.
// The app is pointed at a loopback port that nothing listens on, so the
// pictures never depend on a service that happens to run on this machine.
#include "staged_view.h"
#include "ui/qt_translations.h"

#include <QApplication>
#include <QDir>
#include <QPainter>

#include <cstdio>
#include <optional>

namespace {

struct Options {
    QString out = QStringLiteral("build/screenshots");
    QString state = QStringLiteral(":/screenshots/state.json");
    QStringList views;
    // Set by --size: one phone of that shape instead of the two standard shots.
    std::optional<PhoneShape> phone;
    QString error;
};

double number(const QStringList& args, int& i, double low, double high, QString& error) {
    bool ok = false;
    const double value = i + 1 < args.size() ? args[i + 1].toDouble(&ok) : 0;
    if (!ok || value < low || value > high)
        error = QStringLiteral("%1 needs a number from %2 to %3").arg(args[i]).arg(low).arg(high);
    ++i;
    return value;
}

QSize dp_size(const QString& text) {
    const QStringList parts = text.split(u'x');
    if (parts.size() != 2)
        return {};
    const QSize size(parts[0].toInt(), parts[1].toInt());
    return size.width() >= 200 && size.height() >= 200 ? size : QSize();
}

Options parse(const QStringList& args) {
    Options options;
    PhoneShape phone;
    bool phone_option = false;
    for (int i = 1; i < args.size() && options.error.isEmpty(); ++i) {
        const QString& arg = args[i];
        const bool has_value = i + 1 < args.size();
        if (arg == u"--out" && has_value) {
            options.out = args[++i];
        } else if (arg == u"--state" && has_value) {
            options.state = args[++i];
        } else if (arg == u"--size" && has_value) {
            phone.size = dp_size(args[++i]);
            if (phone.size.isEmpty())
                options.error =
                    QStringLiteral("--size needs WIDTHxHEIGHT in dp, each at least 200");
        } else if (arg == u"--density") {
            phone.density = number(args, i, 1, 4, options.error);
            phone_option = true;
        } else if (arg == u"--font-scale") {
            phone.font_scale = number(args, i, 1, 2, options.error);
            phone_option = true;
        } else if (arg == u"--keyboard") {
            phone.keyboard = number(args, i, 0.1, 0.9, options.error);
            phone_option = true;
        } else if (arg == u"--landscape") {
            phone.landscape = true;
            phone_option = true;
        } else {
            options.views << arg;
        }
    }
    if (!phone.size.isEmpty())
        options.phone = phone;
    else if (phone_option && options.error.isEmpty())
        options.error =
            QStringLiteral("--density, --font-scale, --keyboard and --landscape need --size");
    return options;
}

// The window and, where they are, the dialogs open over it, as a user sees them.
QImage with_dialogs(QWidget& window) {
    QImage shot = window.grab().toImage();
    QPainter painter(&shot);
    const QPoint origin = window.mapToGlobal(QPoint());
    for (QWidget* open : QApplication::topLevelWidgets()) {
        if (open == &window || !open->isVisible() || !open->isWindow())
            continue;
        const QPoint at = open->mapToGlobal(QPoint()) - origin;
        painter.save();
        if (!open->mask().isEmpty())
            painter.setClipRegion(open->mask().translated(at));
        painter.drawPixmap(at, open->grab());
        painter.restore();
    }
    return shot;
}

bool shoot(const Options& options, const QJsonObject& fixture, const QString& view,
           const Screen& screen) {
    StagedView staged(fixture, view, screen);
    if (!staged.error().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(staged.error()));
        return false;
    }
    const QString path =
        QDir(options.out).filePath(QStringLiteral("%1-%2.png").arg(view, screen.suffix()));
    if (!with_dialogs(staged.window()).save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const Options options = parse(arguments);
    if (!options.error.isEmpty() || options.views.isEmpty()) {
        if (!options.error.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(options.error));
        std::fprintf(stderr, "usage: zorvik-screenshots [--out DIR] [--state FILE] [--size WxH "
                             "[--density D] [--font-scale F] [--keyboard SHARE] [--landscape]] "
                             "VIEW…\n");
        return 2;
    }
    // The picture comes out in the phone's physical pixels.
    if (options.phone)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(options.phone->density));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zorvik"));
    install_qt_translations();
    const QJsonObject fixture = read_fixture(options.state);
    if (fixture.isEmpty()) {
        std::fprintf(stderr, "cannot read the state fixture %s\n", qPrintable(options.state));
        return 2;
    }
    QDir().mkpath(options.out);
    bool ok = true;
    QList<Screen> screens;
    if (options.phone)
        screens << Screen{Screen::Kind::Shaped, *options.phone};
    else
        screens << Screen{Screen::Kind::Phone, {}} << Screen{Screen::Kind::Desktop, {}};
    for (const QString& view : options.views)
        for (const Screen& screen : screens)
            ok = shoot(options, fixture, view, screen) && ok;
    return ok ? 0 : 1;
}
