#pragma once

#include "core/protocol/reader.h"

// Answers that several actions share.
namespace Protocol {

// An answer the app reads nothing from but its success.
struct Nothing {
    static Nothing from_json(Reader&) { return {}; }
    QJsonObject to_json() const { return {}; }
};

// The whole record, for answers that the app keeps or passes on as they came.
struct Record {
    QJsonObject record;
    static Record from_json(Reader& r) { return {r.body()}; }
    QJsonObject to_json() const { return record; }
};

} // namespace Protocol
