/*
 * Converts between calendar dates and Persian ones by counting days from one fixed epoch.
 * toParts() takes whole years off the count and splits the rest into months; fromText() adds the
 * days up again and runs toParts() to check its result; text() formats what toParts() gives. Year
 * lengths come from isLeapYear() in both directions, so a change there shifts dates both ways.
 */
#include "PersianDate.h"

#include <QStringList>

namespace Zavo {

namespace {

// The year that begins on the epoch day of toParts() and fromText(); the three must change
// together.
constexpr int baseYear = 1332;

const QStringList& monthNames()
{
    static const QStringList names{
        QStringLiteral("فروردين"), QStringLiteral("ارديبهشت"), QStringLiteral("خرداد"),
        QStringLiteral("تير"),     QStringLiteral("مرداد"),    QStringLiteral("شهريور"),
        QStringLiteral("مهر"),     QStringLiteral("آبان"),     QStringLiteral("آذر"),
        QStringLiteral("دي"),      QStringLiteral("بهمن"),     QStringLiteral("اسفند"),
    };
    return names;
}

// Index 0 is Sunday.
const QStringList& weekdayNames()
{
    static const QStringList names{
        QStringLiteral("يکشنبه"),   QStringLiteral("دوشنبه"),  QStringLiteral("سه شنبه"),
        QStringLiteral("چهارشنبه"), QStringLiteral("پنجشنبه"), QStringLiteral("جمعه"),
        QStringLiteral("شنبه"),
    };
    return names;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

bool PersianDate::isLeapYear(int year)
{
    const int d = year - 1309;
    // Whole-part division and remainder as the routine defines them (d is never negative here,
    // but a negative a - b still only matters for divisibility).
    const int a = d % 32;
    const int b = d / 32;
    // For 1403, d is 94, a is 30 and b is 2: 28 divides by 4, so it is a leap year. For 1404 a is
    // 31, and 29 does not.
    return (a - b) % 4 == 0;
}

bool PersianDate::toParts(const QDate& date, Parts* parts)
{
    static const QDate epoch(1953, 3, 21);
    if (!date.isValid() || date < epoch)
        return false;
    qint64 remainder = epoch.daysTo(date);
    int year = baseYear;
    for (;;) {
        const int length = isLeapYear(year) ? 366 : 365;
        // Leaves remainder as the day of the year counted from 0; a remainder equal to the length
        // is already the next year's first day.
        if (remainder - length < 0)
            break;
        remainder -= length;
        ++year;
    }
    parts->year = year;
    // Six months of 31 days make 186: remainder 185 is day 31 of month 6, and 186 is day 1 of
    // month 7.
    if (remainder <= 185) {
        parts->month = int(remainder / 31) + 1;
        parts->day = int(remainder % 31) + 1;
    } else {
        remainder -= 186;
        parts->month = int(remainder / 30) + 7;
        parts->day = int(remainder % 30) + 1;
    }
    return true;
}

QDate PersianDate::fromText(const QString& text)
{
    static const QDate epoch(1953, 3, 21);
    const QStringList parts = text.trimmed().split(u'/');
    bool ok[3] = {false, false, false};
    const int year = parts.value(0).toInt(&ok[0]);
    const int month = parts.value(1).toInt(&ok[1]);
    const int day = parts.value(2).toInt(&ok[2]);
    // A missing part is an empty text, which toInt() refuses. The upper year limit also bounds the
    // loop below.
    if (parts.size() != 3 || !ok[0] || !ok[1] || !ok[2] || year < baseYear || year > 9999 || month < 1 ||
        month > 12 || day < 1 || day > 31)
        return {};
    qint64 days = 0;
    for (int y = baseYear; y < year; ++y)
        days += isLeapYear(y) ? 366 : 365;
    days += (month <= 6 ? (month - 1) * 31 : 186 + (month - 7) * 30) + day - 1;
    const QDate date = epoch.addDays(days);
    // A day past its month's end (1403/07/31) reads back as another date: not a date.
    Parts back;
    // 1403/07/31 lies 216 days into its year, which toParts() gives as 1403/8/1. 1404/12/30 fails
    // too, as that year has 365 days.
    if (!toParts(date, &back) || back.year != year || back.month != month || back.day != day)
        return {};
    return date;
}

QString PersianDate::text(const QDate& date, int layout)
{
    Parts p;
    if (layout < 0 || layout > 4 || !toParts(date, &p))
        return {};
    const QString year = QString::number(p.year);
    const QString month = QString::number(p.month);
    const QString day = QString::number(p.day);
    const QString monthName = monthNames().at(p.month - 1);
    // dayOfWeek(): 1 Monday ... 7 Sunday; the name table starts on Sunday.
    const QString weekday = weekdayNames().at(date.dayOfWeek() % 7);
    const QChar blank = u' ';
    switch (layout) {
    case 0:
        return year + u'/' + twoDigits(p.month) + u'/' + twoDigits(p.day);
    case 1:
        return day + blank + monthName + blank + year;
    case 2:
        return weekday + blank + year + u'/' + month + u'/' + day;
    case 3:
        return weekday + blank + day + blank + monthName + blank + year;
    case 4:
        return year + u'.' + month + u'.' + day;
    }
    return {};
}

} // namespace Zavo
