/*
 * Rests on one mapping from character to value, so the test and the conversion accept exactly the
 * same three digit sets.
 */
#include "Digits.h"

namespace Zavo::Digits {

int value(QChar ch)
{
    const char16_t code = ch.unicode();
    if (code >= u'0' && code <= u'9')
        return code - u'0';
    // Each set is contiguous, so subtracting its zero gives the value: U+06F5 less U+06F0 is 5.
    if (code >= 0x06F0 && code <= 0x06F9) // Extended Arabic-Indic (Persian)
        return code - 0x06F0;
    if (code >= 0x0660 && code <= 0x0669) // Arabic-Indic
        return code - 0x0660;
    return -1;
}

QString toAscii(const QString& text)
{
    QString result = text;
    for (QChar& ch : result) {
        const int digit = value(ch);
        // Zero is a digit too, so the test is against -1.
        if (digit >= 0)
            ch = QChar(u'0' + digit);
    }
    return result;
}

bool onlyDigits(const QString& text)
{
    for (const QChar ch : text) {
        if (!isDigit(ch))
            return false;
    }
    return true;
}

} // namespace Zavo::Digits
