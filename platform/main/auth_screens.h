/*
 * Page builders here return at once, while the coroutines can suspend in the middle of their work.
 */
#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

class Main;
class QLineEdit;

// Signing in, registering, changing the password and signing out.
class AuthScreens : public QObject {
    Q_OBJECT
public:
    explicit AuthScreens(Main& main);

    void auth_page();
    void password_page();
    // The profile menu's "退出登录".
    void sign_out();

    // A QPointer turns null when its field is destroyed, so each one needs testing again after
    // every wait.
    QCoro::Task<> submit(QPointer<QLineEdit> account, QPointer<QLineEdit> password,
                         QPointer<QLineEdit> confirmation);
    QCoro::Task<> change_password(QPointer<QLineEdit> old_password, QPointer<QLineEdit> fresh,
                                  QPointer<QLineEdit> confirmation);
    QCoro::Task<> log_out();

    static constexpr int ACCOUNT_LIMIT = 20;
    static constexpr int PASSWORD_LIMIT = 32;

private:
    void flip_mode();

    Main& main_;
};
