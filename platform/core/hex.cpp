/*
 * Checks the length first, then each character against the ASCII ranges, so empty text passes only
 * when zero digits are asked.
 */
#include "hex.h"

namespace Hex {

bool is_hex(QStringView text, qsizetype digits, Letters letters) {
    if (text.size() != digits)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool upper = u >= u'A' && u <= u'F' && letters == Letters::Any;
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || upper))
            return false;
    }
    return true;
}

} // namespace Hex
