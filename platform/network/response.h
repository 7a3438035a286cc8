#pragma once

#include "core/protocol/reader.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// What every service action yields: the HTTP status (0 when nothing came),
// the service's `error` when it sent one or the failure on the way, and the
// service's object without them. An answer without `error` is a success,
// whatever its status.
struct Response {
    int status = 0;
    std::optional<QString> error;
    QJsonObject body;

    bool failed() const { return error.has_value(); }
    bool operator==(const Response&) const = default;
    // The answer as one record: the body, `error` when it failed and `status`.
    QJsonObject to_json() const;
    // The service's object as it came, with `status` set to the HTTP status.
    static Response from_service(QJsonObject object, int status);
};

// A Response whose body is read as the answer type `T` of its action.
template <typename T> struct Result {
    int status = 0;
    std::optional<QString> error;
    T body;

    bool failed() const { return error.has_value(); }
    static Result from(const Response& response) {
        Protocol::Reader reader(response.body);
        return {response.status, response.error, T::from_json(reader)};
    }
    Response response() const { return {status, error, body.to_json()}; }
};

namespace Responses {

inline const QString CANNOT_START = QStringLiteral("无法连接服务，请检查网络");
inline const QString ACCOUNT_SWITCHED = QStringLiteral("账号已切换");
inline const QString INSECURE = QStringLiteral("安全连接未建立，请检查网络或服务地址");
inline const QString INVALID = QStringLiteral("服务响应无效");

inline Response error(const QString& message, int status) {
    return Response{status, message, {}};
}

inline bool is_error(const Response& response) {
    return response.failed();
}

} // namespace Responses
