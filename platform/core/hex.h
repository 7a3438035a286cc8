#pragma once

#include <QStringView>

// Hexadecimal digit checks shared by every digest, token and nonce test.
namespace Hex {

enum class Letters { Any, Lower };

// Exactly `digits` hexadecimal digits; with Letters::Lower, a–f only in lower case.
bool is_hex(QStringView text, qsizetype digits, Letters letters = Letters::Any);

} // namespace Hex
