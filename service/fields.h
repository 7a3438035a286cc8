#pragma once

#include "core/protocol/keys.h"
#include "core/protocol/protocol.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// Typed reads of a request body. A field of the wrong type reads as missing,
// so the action answers a clear error instead of acting on a guess.
namespace Fields {

// A JSON number without a fraction, within the 53-bit range JSON keeps exact.
std::optional<qint64> integer(const QJsonObject& body, const QString& key);
std::optional<QString> text(const QJsonObject& body, const QString& key);
// "" for an absent key, nothing for a present key that is not a text.
std::optional<QString> optional_text(const QJsonObject& body, const QString& key);
// True when the text holds a control character (line breaks included).
bool has_control(const QString& text);
QString field_error(const QString& key);

// A request body read as the action's type, and the first field it could not take.
template <typename Request> struct Parsed {
    Request request;
    QString bad_key;
    bool ok() const { return bad_key.isEmpty(); }
    const Request* operator->() const { return &request; }
};

template <typename Request> Parsed<Request> parse(const QJsonObject& body) {
    Protocol::Reader reader(body, Protocol::Reader::Mode::Exact);
    Request request = Request::from_json(reader);
    return {std::move(request), reader.bad_key()};
}

} // namespace Fields
