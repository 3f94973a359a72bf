#pragma once

#include <QDate>
#include <QString>

namespace Zavo {

// The calendar routine of Module7: a date of the system clock as a Persian (solar) date text.
//
// Layouts: 0 "1403/01/01", 1 "1 فروردين 1403", 2 "چهارشنبه 1403/1/1",
// 3 "چهارشنبه 1 فروردين 1403", 4 "1403.1.1"; any other layout gives the empty text.
// Days are counted from 1 Farvardin 1332 (21 March 1953) with the arithmetic leap rule below;
// dates before that day give the empty text.
class PersianDate
{
public:
    struct Parts
    {
        int year = 0;
        int month = 0;
        int day = 0;
    };

    static QString text(const QDate& date, int layout = 0);
    static bool isLeapYear(int year);
    // False for dates before the epoch.
    static bool toParts(const QDate& date, Parts* parts);
    // The day of a "1403/01/05" text (layout 0); an invalid date for a text that is not one.
    static QDate fromText(const QString& text);
};

} // namespace Zavo
