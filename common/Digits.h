#pragma once

#include <QString>

namespace Zavo {

// Digits as Persian and Arabic keyboards type them. The standard Persian layout types ۰ to ۹
// (U+06F0 to U+06F9), Arabic layouts ٠ to ٩ (U+0660 to U+0669); the program stores and compares
// the ASCII digits 0 to 9, so every box that takes digits passes what it receives through here.
namespace Digits {

// The digit 0 to 9 a character stands for, or -1 for any other character.
int value(QChar ch);
// True for an ASCII, Persian or Arabic-Indic digit.
inline bool isDigit(QChar ch)
{
    return value(ch) >= 0;
}
// The text with every Persian and Arabic-Indic digit replaced by its ASCII digit; nothing else changes.
QString toAscii(const QString& text);
// True when the text is made of digits only (of any of the three sets); the empty text is.
bool onlyDigits(const QString& text);

} // namespace Digits

} // namespace Zavo
