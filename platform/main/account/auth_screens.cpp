/*
 * Builds the sign-in, registration and password forms and runs the requests behind them.
 * Submitting a form starts a coroutine that checks the fields, sets a busy flag, posts, and then
 * makes sure this object still exists before touching its members. A successful sign-in stores the
 * token, shows the loading view and syncs; a password change or sign-out clears the token and then
 * calls signed_out(). reg_mode selects which form auth_page() builds, so the code here goes to the
 * view again after changing it.
 */
#include "auth_screens.h"

#include "core/environment.h"
#include "core/os.h"
#include "core/protocol/reader.h"
#include "main/controller.h"
#include "main/flows.h"
#include "main/views.h"
#include "network/network.h"
#include "ui/shell.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

AuthScreens::AuthScreens(Controller& main) : Flow(main) {
    main_.add_page(Views::AUTH, [this] { auth_page(); });
    main_.add_page(Views::PASSWORD, [this] { password_page(); });
}

void AuthScreens::auth_page() {
    const bool registering = reg_mode;
    QWidget* banner = ui_.art_card(ui_.view_page(), 114);
    ui_.label(banner, registering ? QStringLiteral("创建账号") : QStringLiteral("登录Zorvik"), 30,
              Shell::WHITE);

    QWidget* form = ui_.card(ui_.view_page());
    QPointer<QLineEdit> account =
        ui_.field(form, QStringLiteral("账号 · 字母、数字或下划线"), ACCOUNT_LIMIT);
    QPointer<QLineEdit> password =
        ui_.field(form, QStringLiteral("密码 · 6–32 位"), PASSWORD_LIMIT, true);
    // Stays null when signing in; submit() looks at it only when registering.
    QPointer<QLineEdit> confirmation;
    if (registering)
        confirmation = ui_.field(form, QStringLiteral("确认密码"), PASSWORD_LIMIT, true);
    // Shared by the button and the Enter key. The fields are held weakly, so a page rebuilt in the
    // meantime leaves null pointers, which submit() checks for.
    const auto send = [this, account, password, confirmation] {
        submit(account, password, confirmation);
    };
    ui_.button(form, registering ? QStringLiteral("注册并继续") : QStringLiteral("登录"),
               Action(this, send), true);
    // Enter in the form's last field (the keyboard's action key on a phone)
    // submits it, as the button does.
    connect(registering ? confirmation.data() : password.data(), &QLineEdit::returnPressed, this,
            send);
    ui_.button(form,
               registering ? QStringLiteral("已有账号，去登录") : QStringLiteral("创建新账号"),
               Action(this, [this] { flip_mode(); }));
    ui_.label(form, QStringLiteral("忘记密码请联系管理员重置。"), 13, Shell::MUTED);
}

bool AuthScreens::back() {
    // False tells the caller that back was not used here.
    if (main_.view() != Views::AUTH || !reg_mode)
        return false;
    // While a request runs the press still counts as handled, but the form stays as it is.
    if (!auth_busy) {
        reg_mode = false;
        main_.go(Views::AUTH);
    }
    return true;
}

void AuthScreens::flip_mode() {
    // Switching would rebuild the form under the running request.
    if (auth_busy)
        return;
    reg_mode = !reg_mode;
    main_.go(Views::AUTH);
}

// The arguments are taken by value because the coroutine can outlive the call that started it.
QCoro::Task<> AuthScreens::submit(QPointer<QLineEdit> account, QPointer<QLineEdit> password,
                                  QPointer<QLineEdit> confirmation) {
    Controller& m = main_;
    if (auth_busy || !account || !password)
        co_return;
    // Read once, so the check and the kind of request agree.
    const bool registering = reg_mode;
    if (registering && (!confirmation || confirmation->text() != password->text())) {
        ui_.tell(QStringLiteral("两次密码不一致"));
        co_return;
    }
    // The account name loses surrounding spaces, while the password is sent exactly as typed. Both
    // are copied before the await, after which the fields may be gone.
    const QString username = account->text().trimmed();
    const QString secret = password->text();
    QPointer<AuthScreens> self = this;
    // Set before the await to keep out a second submit, and cleared below before the answer is
    // judged, so that every outcome unlocks the form.
    auth_busy = true;
    Result<Protocol::Token> answer;
    if (registering) {
        const Protocol::Register account_request{username, secret};
        answer = co_await m.net()->post(account_request);
    } else {
        const Protocol::Login account_request{username, secret};
        answer = co_await m.net()->post(account_request);
    }
    // The object may have been destroyed during the await; even clearing the flag would then touch
    // freed memory.
    if (!self)
        co_return;
    auth_busy = false;
    if (m.failed(answer))
        co_return;
    const QString token = answer.body.token;
    if (token.isEmpty()) {
        // Signing in with no token would leave the app waiting on "loading" forever.
        ui_.tell(Responses::INVALID);
        co_return;
    }
    // The token is in place before the loading view and the sync, which belong to the signed-in
    // state.
    m.net()->set_token(token);
    m.go(Views::LOADING);
    co_await m.sync();
}

void AuthScreens::password_page() {
    QWidget* form = ui_.card(ui_.view_page());
    ui_.label(form, QStringLiteral("修改密码"), 23);
    QPointer<QLineEdit> old_password =
        ui_.field(form, QStringLiteral("原密码"), PASSWORD_LIMIT, true);
    QPointer<QLineEdit> fresh = ui_.field(form, QStringLiteral("新密码"), PASSWORD_LIMIT, true);
    QPointer<QLineEdit> confirmation =
        ui_.field(form, QStringLiteral("确认新密码"), PASSWORD_LIMIT, true);
    ui_.button(form, QStringLiteral("保存新密码"),
               Action(this, [this, old_password, fresh,
                             confirmation] { change_password(old_password, fresh, confirmation); }),
               true);
}

QCoro::Task<> AuthScreens::change_password(QPointer<QLineEdit> old_password,
                                           QPointer<QLineEdit> fresh,
                                           QPointer<QLineEdit> confirmation) {
    Controller& m = main_;
    if (password_busy || !old_password || !fresh || !confirmation)
        co_return;
    // A mismatch ends here without a request and before the busy flag is set.
    if (fresh->text() != confirmation->text()) {
        ui_.tell(QStringLiteral("两次输入的新密码不一致"));
        co_return;
    }
    const Protocol::Password change{old_password->text(), fresh->text()};
    QPointer<AuthScreens> self = this;
    password_busy = true;
    const Result<Protocol::Nothing> answer = co_await m.net()->post(change);
    if (!self)
        co_return;
    password_busy = false;
    if (m.failed(answer))
        co_return;
    // An answer that failed() lets through can still end here: with status 304, for example, the
    // token is kept and the user stays signed in.
    if (!changed(answer)) {
        // A refused session has already signed out and said why.
        if (!m.net()->token.isEmpty())
            ui_.tell(Responses::INVALID);
        co_return;
    }
    // The session ends here, so the user signs in again with the new password.
    m.net()->set_token(QString());
    m.signed_out();
    ui_.tell(QStringLiteral("密码已修改，请用新密码登录"));
}

// Only a success status says the service changed the password; anything
// else without an error is no confirmation of it.
bool AuthScreens::changed(const Result<Protocol::Nothing>& answer) {
    // 200 and 204 count as changed; 0 and 300 do not.
    return answer.status >= 200 && answer.status < 300;
}

void AuthScreens::sign_out() {
    ui_.confirm(QStringLiteral("退出登录"), QStringLiteral("确定退出当前账号？"),
                [self = QPointer(this)] {
                    if (self)
                        self->log_out();
                });
}

QCoro::Task<> AuthScreens::log_out() {
    Controller& m = main_;
    QPointer<AuthScreens> self = this;
    const auto logout = Protocol::Logout{};
    const Result<Protocol::Nothing> answer = co_await m.net()->post(logout);
    // A failed request leaves the token alone, so the user stays signed in.
    if (!self || m.failed(answer))
        co_return;
    m.net()->set_token(QString());
    m.signed_out();
}
