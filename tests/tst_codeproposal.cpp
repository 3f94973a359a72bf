/*
 * Checks how a new subject code is derived: a number is read from the start of a text, then
 * counted upward until a caller-supplied test reports a free code.
 */
#include "SubjectCodeProposal.h"

#include <QSet>
#include <QTest>

using Zavo::SubjectCodeProposal;

class TestCodeProposal : public QObject
{
    Q_OBJECT
private slots:
    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("number");
        QTest::newRow("plain") << QStringLiteral("12") << QStringLiteral("12");
        QTest::newRow("letters after") << QStringLiteral("12ab") << QStringLiteral("12");
        // Digits count only at the start, so a text opening with a letter gives 0, as the empty
        // text does.
        QTest::newRow("letters first") << QStringLiteral("ab12") << QStringLiteral("0");
        QTest::newRow("blanks") << QStringLiteral("  5 ") << QStringLiteral("5");
        QTest::newRow("zeros") << QStringLiteral("000") << QStringLiteral("0");
        QTest::newRow("empty") << QString() << QStringLiteral("0");
        // Persian digits are not read as digits here, although QChar::isDigit accepts them.
        QTest::newRow("persian digits") << QStringLiteral("۱۲") << QStringLiteral("0");
    }
    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(QString, number);
        QCOMPARE(SubjectCodeProposal::leadingNumber(text), number);
    }

    void countsPastTakenCodes()
    {
        const QSet<QString> taken{QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("9")};
        auto isTaken = [&](const QString& code) { return taken.contains(code); };
        // Counting starts after the given number: 6 and 7 are taken, so 8 is returned and 9 is
        // never needed.
        QCOMPARE(SubjectCodeProposal::propose(QStringLiteral("5"), isTaken), QStringLiteral("8"));
        QCOMPARE(SubjectCodeProposal::propose(QStringLiteral("999"), isTaken), QStringLiteral("1000"));
        // 5000 nines exceed every built-in integer type, so the carry must run through the text
        // and add a digit.
        const QString huge(5000, u'9');
        QCOMPARE(SubjectCodeProposal::propose(huge, isTaken), QString(u'1' + QString(5000, u'0')));
    }
};

QTEST_GUILESS_MAIN(TestCodeProposal)
#include "tst_codeproposal.moc"
