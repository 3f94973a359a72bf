#include "TimeOfDay.h"

#include "Digits.h"

#include <QRegularExpression>

namespace Zavo {

QString registrationTimeText(QTime time, const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    // The zone ("t" to "tttt"), with the brackets some locales put round it ("H:mm:ss (t)").
    static const QRegularExpression zone(QStringLiteral("[(\\[]?\\s*\\bt+\\b\\s*[)\\]]?"));
    format.remove(zone);
    QString text = Digits::toAscii(locale.toString(time, format.simplified()));
    // Direction marks that some locales place round the digits or the day-period text.
    for (const char16_t mark : {u'\u200E', u'\u200F', u'\u061C', u'\u202A', u'\u202B', u'\u202C'})
        text.remove(QChar(mark));
    return text.simplified();
}

} // namespace Zavo
