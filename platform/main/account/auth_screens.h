#pragma once

#include "core/protocol/answers.h"
#include "main/flow.h"
#include "network/response.h"

#include <QPointer>

#include <QCoroTask>

class QLineEdit;

// Signing in, registering, changing the password and signing out.
class AuthScreens : public Flow {
    Q_OBJECT
public:
    explicit AuthScreens(Controller& main);

    // On the registration form, back returns to signing in unless a request runs.
    bool back() override;

    void auth_page();
    void password_page();
    // The profile menu's "退出登录".
    void sign_out();

    QCoro::Task<> submit(QPointer<QLineEdit> account, QPointer<QLineEdit> password,
                         QPointer<QLineEdit> confirmation);
    QCoro::Task<> change_password(QPointer<QLineEdit> old_password, QPointer<QLineEdit> fresh,
                                  QPointer<QLineEdit> confirmation);
    QCoro::Task<> log_out();

    static constexpr int ACCOUNT_LIMIT = 20;
    static constexpr int PASSWORD_LIMIT = 32;

    // Registering rather than signing in; kept across sign-outs.
    bool reg_mode = false;
    // A sign-in or registration request is running.
    bool auth_busy = false;
    // A password change request is running.
    bool password_busy = false;

private:
    void flip_mode();
    static bool changed(const Result<Protocol::Nothing>& answer);
};
