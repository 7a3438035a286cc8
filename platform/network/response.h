#pragma once

#include <QJsonObject>
#include <QString>

// What every service action yields: the service's JSON object with the HTTP
// status under "status", or an error record carrying "error" and "status".
using Response = QJsonObject;

namespace Responses {

inline const QString CANNOT_START = QStringLiteral("无法连接服务，请检查网络");
inline const QString ACCOUNT_SWITCHED = QStringLiteral("账号已切换");
inline const QString INSECURE = QStringLiteral("安全连接未建立，请检查网络或服务地址");
inline const QString INVALID = QStringLiteral("服务响应无效");

inline Response error(const QString& message, int status) {
    return Response{{QStringLiteral("error"), message}, {QStringLiteral("status"), status}};
}

inline bool is_error(const Response& response) {
    return response.contains(QStringLiteral("error"));
}

} // namespace Responses
