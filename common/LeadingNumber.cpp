/*
 * Gathers the characters that can form a number, then converts them in one go: "1 2.5.7" stops at
 * the second point and gives 12.5.
 */
#include "LeadingNumber.h"

#include <QString>

namespace Zavo {

double leadingNumber(QStringView text, bool signAllowed)
{
    QString number;
    bool point = false;
    for (const QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\n')
            continue;
        if ((c == u'+' || c == u'-') && signAllowed && number.isEmpty()) {
            number += c;
        } else if (c >= u'0' && c <= u'9') {
            number += c;
        } else if (c == u'.' && !point) {
            point = true;
            number += c;
        } else {
            break;
        }
    }
    // A lone sign, a lone point or a value too large for a double fails the conversion and gives
    // 0.
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace Zavo
