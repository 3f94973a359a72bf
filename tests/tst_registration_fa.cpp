// Registration on a desktop whose locale is Persian: the time stored beside the date reads with
// ASCII digits and carries no brackets left from the time zone.
#include "Clock.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "Frm1.h"
#include "TempProgramFolder.h"
#include "TimeOfDay.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace Zavo;

class TestRegistrationFa : public QObject
{
    Q_OBJECT

private slots:
    void timeTextIsClean_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("Persian") << "fa_IR";
        QTest::newRow("Arabic") << "ar_EG";
        QTest::newRow("US English") << "en_US";
        QTest::newRow("German") << "de_DE";
        QTest::newRow("C") << "C";
    }
    void timeTextIsClean()
    {
        QFETCH(QString, locale);
        const QString text = registrationTimeText(QTime(14, 30, 5), QLocale(locale));
        // Only minutes and seconds are compared, because one locale writes the hour as 14 and
        // another as 2 with a day-half marker.
        QVERIFY2(text.contains(QStringLiteral("30:05")), qPrintable(text));
        for (const QChar ch : text) {
            // isLetter accepts day-half markers in any script but is false for Persian and Arabic
            // digits and for brackets, so either of those fails here. The code point is printed in
            // hex because the character may be invisible.
            QVERIFY2(ch.isLetter() || ch == u':' || ch == u' ' || ch == u'.' || (ch >= u'0' && ch <= u'9'),
                     qPrintable(QStringLiteral("%1 in %2").arg(QString::number(ch.unicode(), 16), text)));
        }
    }

    void registrationStoresACleanTime()
    {
        QCOMPARE(QLocale::system().name(), QStringLiteral("fa_IR")); // the desktop this test is about
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        Dialogs::setScripted(true);
        // 20 March 2024 is the first day of the Persian year 1403, so the expected date is
        // 1403/01/01.
        Clock::setFixed(QDateTime(QDate(2024, 3, 20), QTime(14, 35, 7)));
        {
            Frm1 window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            Driver::click(&window, "Command1");
            Driver::child<QLineEdit>(&window, "Text11")->setText(QStringLiteral("1"));
            // The boxes get a Persian digit two, while the query below expects an ASCII 2 in Sen,
            // so the digit has to be converted before it is stored.
            for (const char* box : {"Text6", "Text4", "Text5", "Text7"})
                Driver::typeText(Driver::child<QLineEdit>(&window, box), QStringLiteral("۲"));
            for (const char* chooser : {"Combo1", "Combo2", "Combo3"})
                Driver::child<QComboBox>(&window, chooser)->setCurrentIndex(0);
            Driver::click(&window, "Command8");
            QVERIFY(Dialogs::takeShown().isEmpty());
        }
        QCOMPARE(Driver::firstRow(QStringLiteral("SELECT \"Time\", \"Date\", \"Sen\" FROM \"IDE\"")),
                 QStringList({"14:35:07", "1403/01/01", "2"}));
        // An empty QDateTime ends the fixed time, which would otherwise outlast this test.
        Clock::setFixed({});
    }
};

int main(int argc, char* argv[])
{
    // The desktop's locale is read when the application starts.
    qputenv("LC_ALL", "fa_IR.UTF-8");
    // LC_ALL outranks LANG. Both are set before QApplication exists, since the system locale
    // checked in registrationStoresACleanTime depends on them.
    qputenv("LANG", "fa_IR.UTF-8");
    QApplication app(argc, argv);
    TestRegistrationFa test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registration_fa.moc"
