/*
 * Stops the run at the first difference between two stores, read through sections(), keys() and
 * get(). Each step rests on the one before: section lists must agree before key lists are
 * compared, and values are fetched only under names both stores share. Order counts, because the
 * lists are compared as they come.
 */
#pragma once

#include "core/config_store.h"
#include "support/check.h"

#include <QVariant>

namespace fuzz {

inline QString describe(const QVariant& value) {
    return QString::fromLatin1(value.typeName() ? value.typeName() : "invalid") + u'(' +
           value.toString() + u')';
}

// Fails unless both stores hold the same sections, keys, values and types, in the same order.
inline void check_same_store(const ConfigStore& got, const ConfigStore& want, const char* when) {
    const QString at = QString::fromLatin1(when) + QStringLiteral(": ");
    FUZZ_CHECK(got.sections() == want.sections(),
               at + QStringLiteral("sections [%1] instead of [%2]")
                        .arg(got.sections().join(u'|'), want.sections().join(u'|')));
    for (const QString& section : want.sections()) {
        FUZZ_CHECK(
            got.keys(section) == want.keys(section),
            at + QStringLiteral("keys of [%1]: [%2] instead of [%3]")
                     .arg(section, got.keys(section).join(u'|'), want.keys(section).join(u'|')));
        for (const QString& key : want.keys(section)) {
            const QVariant a = got.get(section, key);
            const QVariant b = want.get(section, key);
            // The types are compared as well because QVariant's == converts between number types:
            // an int 1 equals a double 1.0.
            FUZZ_CHECK(a.typeId() == b.typeId() && a == b,
                       at + QStringLiteral("[%1] %2 = %3 instead of %4")
                                .arg(section, key, describe(a), describe(b)));
        }
    }
}

} // namespace fuzz
