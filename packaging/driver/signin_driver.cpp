// Signs in through the app's own sign-in view, as a user would, from inside an
// unchanged app binary: Qt loads this generic plugin when started with
//   QT_PLUGIN_PATH=<folder holding generic/> QT_QPA_GENERIC_PLUGINS=zorviksignin:ACCOUNT
// and ZORVIK_SIGNIN_PASSWORD set. It types the account and password into the
// fields, presses "登录", and once the header reads "● 在线" (signed in, the event
// channel open) prints "signed in as ACCOUNT" ("still signed in as ACCOUNT" when
// the app came back with its session and no sign-in view) and the menu entry
// that the window names for its icon, and ends the app with status 0.
// A screen that never gets there ends it with status 3 after printing what it shows.
#include <QApplication>
#include <QElapsedTimer>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

template <typename Control> Control* visible(const QString& text) {
    for (QWidget* window : QApplication::topLevelWidgets())
        for (Control* control : window->findChildren<Control*>()) {
            if (!control->isVisible())
                continue;
            if constexpr (std::is_same_v<Control, QLineEdit>) {
                if (control->placeholderText() == text)
                    return control;
            } else if (control->text() == text) {
                return control;
            }
        }
    return nullptr;
}

void show_screen() {
    for (QWidget* window : QApplication::topLevelWidgets())
        for (const QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                std::fprintf(stderr, "signin_driver: on screen: %s\n", qPrintable(label->text()));
}

class SigninDriver : public QObject {
public:
    SigninDriver(QString account, QString password)
        : account_(std::move(account)), password_(std::move(password)) {
        connect(&tick_, &QTimer::timeout, this, &SigninDriver::step);
        tick_.start(100);
        clock_.start();
    }

private:
    void step() {
        if (visible<QLabel>(QStringLiteral("● 在线"))) {
            tick_.stop();
            std::printf("%s as %s\nmenu entry %s.desktop\n",
                        typed_ ? "signed in" : "still signed in", qPrintable(account_),
                        qPrintable(QGuiApplication::desktopFileName()));
            std::fflush(stdout);
            QCoreApplication::exit(0);
            return;
        }
        if (clock_.elapsed() > 30000) {
            tick_.stop();
            std::fprintf(stderr, "signin_driver: not signed in after 30 s\n");
            show_screen();
            QCoreApplication::exit(3);
            return;
        }
        if (typed_)
            return;
        QLineEdit* account = visible<QLineEdit>(QStringLiteral("账号 · 字母、数字或下划线"));
        QLineEdit* password = visible<QLineEdit>(QStringLiteral("密码 · 6–32 位"));
        QPushButton* sign_in = visible<QPushButton>(QStringLiteral("登录"));
        if (!account || !password || !sign_in || !sign_in->isEnabled())
            return;
        account->setText(account_);
        password->setText(password_);
        sign_in->click();
        typed_ = true;
    }

    QString account_;
    QString password_;
    QTimer tick_;
    QElapsedTimer clock_;
    bool typed_ = false;
};

} // namespace

class SigninDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "signin_driver.json")

public:
    QObject* create(const QString& key, const QString& parameters) override {
        if (key != u"zorviksignin")
            return nullptr;
        return new SigninDriver(parameters, qEnvironmentVariable("ZORVIK_SIGNIN_PASSWORD"));
    }
};

#include "signin_driver.moc"
