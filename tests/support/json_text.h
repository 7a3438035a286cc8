#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace test {

// JSON written with single quotes, so that it reads cleanly inside C++ strings:
// q("{'me':{'id':7}}").
inline QByteArray q(const char* text) {
    return QByteArray(text).replace('\'', '"');
}

inline QJsonObject json(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}

} // namespace test
