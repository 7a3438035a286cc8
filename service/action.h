#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// Who sent an action: the account and the hash of the token it came with.
struct Caller {
    qint64 user_id = 0;
    QString token_hash;
};

// The answer of one action, and whose state it changed.
struct ActionResult {
    int status = 200;
    QJsonObject body;
    // Users whose snapshot changed; each of their event sockets gets {"event":"state"}.
    QSet<qint64> changed;
    bool everyone_changed = false;
    // Sessions that ended: their sockets get {"event":"revoked"} and close.
    QStringList ended_sessions;
    // Sessions whose own client ended them: their sockets close without a word.
    QStringList closed_sessions;

    static ActionResult ok(QJsonObject body = {}) {
        ActionResult result;
        result.body = std::move(body);
        return result;
    }
    static ActionResult fail(int status, const QString& message) {
        ActionResult result;
        result.status = status;
        result.body = QJsonObject{{QStringLiteral("error"), message}};
        return result;
    }
    bool failed() const { return body.contains(QStringLiteral("error")); }
};

using Done = std::function<void(ActionResult)>;

// Texts the user sees for failures that any action can give.
namespace Errors {
inline QString invalid_request() {
    return QStringLiteral("请求格式无效");
}
inline QString session_expired() {
    return QStringLiteral("登录已失效，请重新登录");
}
inline QString storage() {
    return QStringLiteral("服务暂时无法保存，请稍后重试");
}
// The database connection was lost before a write was confirmed: it may or may not be stored.
inline QString unconfirmed() {
    return QStringLiteral("服务暂时无法确认是否已保存，请稍后查看后再试");
}
inline QString busy() {
    return QStringLiteral("服务繁忙，请稍后重试");
}
inline QString unknown_user() {
    return QStringLiteral("用户不存在");
}
inline QString nonce_taken() {
    return QStringLiteral("消息编号已用于另一条消息，请重新发送");
}
} // namespace Errors
