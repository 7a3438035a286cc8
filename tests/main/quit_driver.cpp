// The zorvik app, run as its executable runs it, with a user at the window:
//   quit_driver close|back|phone <the app's own options>
// "close" closes the desktop window, "back" sends the desktop's back key and
// "phone" (with --simulate-android) first closes the window, which must do
// nothing, and then presses Escape, the simulated phone's back key. Each then
// answers "退出" in the "退出Zorvik" dialog and leaves the rest to the app:
// the process must end by itself with status 0, and prints "exiting" when the
// app is told that it quits. A step that finds the screen other than expected
// ends the process with a status of its own.
#include "app/app_window.h"
#include "core/os.h"
#include "main/main.h"
#include "support/screen.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

enum Failure {
    CLOSED_WITHOUT_ASKING = 10,
    NO_QUESTION = 11,
    STILL_RUNNING = 12,
    UNKNOWN_MODE = 13,
};

void fail(Failure status, const char* what) {
    std::fprintf(stderr, "quit_driver: %s\n", what);
    QCoreApplication::exit(status);
}

// The visible window that asks "退出Zorvik", found by its text.
QWidget* quit_question() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && test::Screen(window).label(QStringLiteral("退出Zorvik")))
            return window;
    return nullptr;
}

void answer_quit() {
    QWidget* question = quit_question();
    if (!question || !test::Screen(question).press(QStringLiteral("退出")))
        return fail(NO_QUESTION, "no \"退出Zorvik\" dialog with a \"退出\" button");
    QTimer::singleShot(15000, qApp, [] { fail(STILL_RUNNING, "still running after \"退出\""); });
}

void drive(AppWindow& app, const QString& mode) {
    QObject::connect(app.controller().env().os, &Os::exiting, [] { std::puts("exiting"); });
    QMainWindow& window = app.window();
    if (mode == u"close") {
        if (window.close())
            return fail(CLOSED_WITHOUT_ASKING, "the window closed without asking");
        answer_quit();
    } else if (mode == u"back") {
        QTest::keyRelease(&window, Qt::Key_Back);
        answer_quit();
    } else if (mode == u"phone") {
        if (window.close() || !window.isVisible() || quit_question())
            return fail(CLOSED_WITHOUT_ASKING, "closing the phone's window did something");
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window,
                        Qt::Key_Escape);
        answer_quit();
    } else {
        fail(UNKNOWN_MODE, "unknown mode");
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    QApplication application(argc, argv);
    QStringList arguments = QApplication::arguments();
    const QString mode = arguments.size() > 1 ? arguments.takeAt(1) : QString();
    return run_app(arguments, [mode](AppWindow& app) {
        // Once the first frame's work is done, as a user would come to it.
        QTimer::singleShot(300, qApp, [&app, mode] { drive(app, mode); });
    });
}
