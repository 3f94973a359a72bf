/*
 * Checks the conversion between QDate and Persian dates, first against fixed pairs and then by
 * walking the calendar one day at a time. Each _data slot fills the table for the slot it is named
 * after, which Qt Test then runs once per row. The fixed pairs anchor the calendar to known days,
 * and the walks from 1953-03-21 to the end of 2069 cover the days between them, taking the length
 * of month 12 from the leap year rule that has its own test.
 */
#include "PersianDate.h"

#include <QTest>

using Zavo::PersianDate;

class TestPersianDate : public QObject
{
    Q_OBJECT
private slots:
    // The rows sit on the edges of years and half-years, where an error of one day shows. 1403
    // starts on 2024-03-20 and has 366 days, so 2025-03-20 is still 1403/12/30. 2024-09-21 is day
    // 186 of that year, and 6 * 31 = 186 makes it the last day of month 6.
    void layoutZero_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("expected");
        const struct
        {
            int y, m, d;
            const char* text;
        } cases[] = {
            {1953, 3, 21, "1332/01/01"},
            {1979, 2, 11, "1357/11/22"},
            {2000, 1, 1, "1378/10/11"},
            {2010, 9, 22, "1389/06/31"},
            {2010, 9, 23, "1389/07/01"},
            {2021, 3, 20, "1399/12/30"},
            {2021, 3, 21, "1400/01/01"},
            {2024, 3, 19, "1402/12/29"},
            {2024, 3, 20, "1403/01/01"},
            {2025, 3, 20, "1403/12/30"},
            {2025, 3, 21, "1404/01/01"},
            // 1436 and 1437 are both leap years under the rule
            {2058, 3, 20, "1436/12/30"},
            {2059, 3, 21, "1437/12/30"},
            {2059, 3, 22, "1438/01/01"},
            // the 186th and 187th days of a year
            {2024, 9, 21, "1403/06/31"},
            {2024, 9, 22, "1403/07/01"},
        };
        for (const auto& c : cases)
            QTest::newRow(c.text) << QDate(c.y, c.m, c.d) << QString::fromLatin1(c.text);
    }
    void layoutZero()
    {
        QFETCH(QDate, date);
        QFETCH(QString, expected);
        QCOMPARE(PersianDate::text(date), expected);
        // Both calls must agree, which fixes 0 as the layout used when none is given.
        QCOMPARE(PersianDate::text(date, 0), expected);
    }

    void layouts_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("expected");
        const QDate nowruz(2024, 3, 20);
        // Unlike layout 0, these layouts do not pad the day or month with zeros. The comparison is
        // by character code, so retyping a name with another form of the same letter breaks the
        // row.
        QTest::newRow("1") << nowruz << 1 << QStringLiteral("1 فروردين 1403");
        QTest::newRow("2") << nowruz << 2 << QStringLiteral("چهارشنبه 1403/1/1");
        QTest::newRow("3") << nowruz << 3 << QStringLiteral("چهارشنبه 1 فروردين 1403");
        QTest::newRow("4") << nowruz << 4 << QStringLiteral("1403.1.1");
        QTest::newRow("4 late") << QDate(2023, 8, 3) << 4 << QStringLiteral("1402.5.12");
        QTest::newRow("3 sunday") << QDate(2024, 3, 24) << 3 << QStringLiteral("يکشنبه 5 فروردين 1403");
        QTest::newRow("2 saturday") << QDate(2024, 3, 23) << 2 << QStringLiteral("شنبه 1403/1/4");
        QTest::newRow("1 last month") << QDate(2025, 3, 20) << 1 << QStringLiteral("30 اسفند 1403");
        // Numbers just past either end of the known layouts give an empty text, and so does the
        // day before 1332/01/01.
        QTest::newRow("5") << nowruz << 5 << QString();
        QTest::newRow("-1") << nowruz << -1 << QString();
        QTest::newRow("before epoch") << QDate(1953, 3, 20) << 0 << QString();
    }
    void layouts()
    {
        QFETCH(QDate, date);
        QFETCH(int, layout);
        QFETCH(QString, expected);
        QCOMPARE(PersianDate::text(date, layout), expected);
    }

    void leapYears()
    {
        // The gap is four years, or five as from 1403 to 1408, except for the neighbours 1436 and
        // 1437.
        const QList<int> leap{1333, 1337, 1342, 1346, 1350, 1354, 1358, 1362, 1366, 1370,
                              1375, 1379, 1383, 1387, 1391, 1395, 1399, 1403, 1408, 1412,
                              1416, 1420, 1424, 1428, 1432, 1436, 1437, 1441};
        for (int year = 1332; year <= 1441; ++year)
            QVERIFY2(PersianDate::isLeapYear(year) == leap.contains(year), qPrintable(QString::number(year)));
    }

    void everyDayFollowsTheLast()
    {
        // Walking day by day, the Persian date always advances by exactly one day.
        PersianDate::Parts previous;
        // The loop compares against the day before, so previous must be filled first.
        QVERIFY(PersianDate::toParts(QDate(1953, 3, 21), &previous));
        for (QDate day(1953, 3, 22); day < QDate(2070, 1, 1); day = day.addDays(1)) {
            PersianDate::Parts p;
            QVERIFY(PersianDate::toParts(day, &p));
            // The length belongs to the month of the previous day, since that decides whether the
            // next day stays in it: after 1402/12/29 comes 1403/01/01, but 1403/12/29 is followed
            // by day 30.
            const int monthLength = previous.month <= 6                      ? 31
                                    : previous.month <= 11                   ? 30
                                    : PersianDate::isLeapYear(previous.year) ? 30
                                                                             : 29;
            if (previous.day < monthLength) {
                QVERIFY(p.year == previous.year && p.month == previous.month && p.day == previous.day + 1);
            } else if (previous.month < 12) {
                QVERIFY(p.year == previous.year && p.month == previous.month + 1 && p.day == 1);
            } else {
                QVERIFY(p.year == previous.year + 1 && p.month == 1 && p.day == 1);
            }
            previous = p;
        }
    }

    // Reading a date text back gives the day it was written from, for every day; texts that name
    // no day give an invalid date.
    void textReadsBack()
    {
        for (QDate day(1953, 3, 21); day < QDate(2070, 1, 1); day = day.addDays(1))
            QCOMPARE(PersianDate::fromText(PersianDate::text(day)), day);
        QCOMPARE(PersianDate::fromText(QStringLiteral("1403/01/21")), QDate(2024, 4, 9));
        // In turn: no text, a missing part, month 13, day 31 in a month of 30, day 30 in the
        // common year 1402, a day before the first year, letters, and a part too many.
        for (const char* wrong : {"", "1403/01", "1403/13/01", "1403/07/31", "1402/12/30", "1331/12/29",
                                  "1403/aa/01", "1403/01/01/01"})
            QVERIFY2(!PersianDate::fromText(QString::fromLatin1(wrong)).isValid(), wrong);
        QCOMPARE(PersianDate::fromText(QStringLiteral("1403/12/30")), QDate(2025, 3, 20));
    }
};

QTEST_GUILESS_MAIN(TestPersianDate)
#include "tst_persiandate.moc"
