/*
 * Looks up records in the controller's JSON state and makes random tokens.
 */
#include "controller.h"

#include "core/protocol/reader.h"

#include <QByteArray>
#include <QJsonArray>
#include <QRandomGenerator>

QJsonObject Controller::me() const {
    return state().value(QStringLiteral("me")).toObject();
}

QJsonObject Controller::room() const {
    return state().value(QStringLiteral("room")).toObject();
}

// Returns the first entry with this id, or an empty object when none matches.
QJsonObject Controller::contact(qint64 id) const {
    for (const QJsonValue& entry : state().value(QStringLiteral("contacts")).toArray()) {
        const QJsonObject person = entry.toObject();
        if (Protocol::integer_or(person.value(QStringLiteral("id"))) == id)
            return person;
    }
    return {};
}

// Four 32-bit words are 16 bytes, written as 32 hex digits.
QString Controller::nonce() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), 16).toHex());
}
