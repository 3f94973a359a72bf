#include "GroupComparison.h"
#include "GroupStatistics.h"
#include "LeadingNumber.h"
#include "Quartiles.h"
#include "Scoring.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Zavo;

namespace {

// The 25th and 75th percentiles that GNU PSPP's EXAMINE prints by default for the scores.
QList<double> psppQuartiles(const QList<int>& scores)
{
    QTemporaryDir folder;
    QStringList lines{QStringLiteral("DATA LIST LIST /x."), QStringLiteral("BEGIN DATA.")};
    for (int score : scores)
        lines.append(QString::number(score));
    lines += {QStringLiteral("END DATA."),
              QStringLiteral("EXAMINE VARIABLES=x /PERCENTILES(25,50,75) /STATISTICS=NONE.")};
    QFile syntax(folder.filePath(QStringLiteral("q.sps")));
    if (!syntax.open(QIODevice::WriteOnly) || syntax.write(lines.join(u'\n').toUtf8() + '\n') < 0)
        return {};
    syntax.close();
    QProcess pspp;
    pspp.start(QStringLiteral("pspp"), {QStringLiteral("-O"), QStringLiteral("format=csv"), syntax.fileName(),
                                        QStringLiteral("-o"), folder.filePath(QStringLiteral("out.csv"))});
    if (!pspp.waitForFinished(60000) || pspp.exitCode() != 0)
        return {};
    QFile out(folder.filePath(QStringLiteral("out.csv")));
    if (!out.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : out.readAll().split('\n')) {
        if (line.contains("Weighted Average")) {
            const QList<QByteArray> cells = line.trimmed().split(',');
            return {cells.value(2).toDouble(), cells.value(4).toDouble()};
        }
    }
    return {};
}

bool same(double actual, double expected)
{
    return (std::isnan(actual) && std::isnan(expected)) || std::abs(actual - expected) < 1e-6;
}

// Figures are compared to three decimals, as PSPP prints its p values.
bool near(double actual, double expected)
{
    return (std::isnan(actual) && std::isnan(expected)) || std::abs(actual - expected) < 0.0005;
}

#define COMPARE_FIGURE(actual, expected)                                                                     \
    QVERIFY2(near(actual, expected),                                                                         \
             qPrintable(QStringLiteral(#actual " = %1, expected %2").arg(actual).arg(expected)))

} // namespace

// The arithmetic alone, without a store or a window: the scoring key, the group figures and the
// comparison of two groups.
class TestAnalysis : public QObject
{
    Q_OBJECT

private slots:
    // The leading number of a text, as the version file, a download's size, the item box and the
    // answers are read: blanks skipped anywhere, a sign when allowed, one decimal point.
    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("signAllowed");
        QTest::addColumn<double>("value");
        QTest::newRow("version") << " 2.06\r\n" << true << 2.06;
        QTest::newRow("second point ends it") << "1.2.3" << true << 1.2;
        QTest::newRow("blanks inside") << " 2 5x" << true << 25.0;
        QTest::newRow("sign") << "-3" << true << -3.0;
        QTest::newRow("sign not allowed") << "-3" << false << 0.0;
        QTest::newRow("point alone") << "." << true << 0.0;
        QTest::newRow("fraction only") << "+.5" << true << 0.5;
        QTest::newRow("no digit") << "abc" << true << 0.0;
        QTest::newRow("empty") << "" << true << 0.0;
    }
    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, signAllowed);
        QTEST(Zavo::leadingNumber(text, signAllowed), "value");
    }

    // Each sub-scale sums its items by their leading digits; an empty answer is listed as missing
    // and counts nothing.
    void scoring_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QList<int>>("scores");
        QTest::addColumn<QString>("missing");
        QTest::newRow("all 4") << QStringList(13, "4") << QList<int>{20, 20, 12, 52} << QString();
        QTest::newRow("mixed") << QStringList{"4", "3", "2", "1", "2", "0", "1", "2", "3", "1", "4", "4", "1"}
                               << QList<int>{12, 7, 9, 28} << QString();
        QTest::newRow("two missing") << QStringList{"",  "1", "1", "1", "1", "1", "1",
                                                    "1", "1", "1", "1", "",  "1"}
                                     << QList<int>{4, 5, 2, 11} << QString(" 1   12  ");
        QTest::newRow("leading digits, blanks around")
            << QStringList{" 3 ", "2x", "x", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1"}
            << QList<int>{7, 5, 3, 15} << QString();
    }
    void scoring()
    {
        QFETCH(QStringList, answers);
        QFETCH(QList<int>, scores);
        const Scoring::Result result = Scoring::score(answers);
        QCOMPARE(QList<int>({result.health, result.anxiety, result.belief, result.total}), scores);
        QTEST(result.missingList, "missing");
    }

    // Hand-worked figures of the first sub-scale; the deviation is the sample one (n − 1).
    void figures_data()
    {
        const double nan = std::nan("");
        QTest::addColumn<QList<int>>("scores");
        QTest::addColumn<double>("mean");
        QTest::addColumn<double>("deviation");
        QTest::addColumn<double>("median");
        QTest::addColumn<double>("lowerQuartile");
        QTest::addColumn<double>("upperQuartile");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::newRow("empty group") << QList<int>{} << nan << nan << nan << nan << nan << 0 << 0;
        QTest::newRow("group of one") << QList<int>{10} << 10.0 << nan << 10.0 << 10.0 << 10.0 << 10 << 10;
        // mean 6; (4+4)/1 = 8; sd = 2.828427; quartiles at positions 0.75 and 2.25, outside the scores
        QTest::newRow("two") << QList<int>{8, 4} << 6.0 << std::sqrt(8.0) << 6.0 << 4.0 << 8.0 << 4 << 8;
        // mean 5; (9+1+16)/2 = 13; median 4; quartiles at positions 1 and 3
        QTest::newRow("three") << QList<int>{9, 2, 4} << 5.0 << std::sqrt(13.0) << 4.0 << 2.0 << 9.0 << 2
                               << 9;
        // mean 2.5; (2.25+0.25+0.25+2.25)/3 = 5/3; quartiles at positions 1.25 and 3.75
        QTest::newRow("four, even median")
            << QList<int>{1, 2, 3, 4} << 2.5 << std::sqrt(5.0 / 3.0) << 2.5 << 1.25 << 3.75 << 1 << 4;
        QTest::newRow("all equal") << QList<int>{5, 5, 5} << 5.0 << 0.0 << 5.0 << 5.0 << 5.0 << 5 << 5;
        // mean 5; (25 * 3 + 225) / 3 = 100; sd 10; quartiles at positions 1.25 and 3.75: 0 and 0 + 0.75 * 20
        QTest::newRow("skewed") << QList<int>{0, 20, 0, 0} << 5.0 << 10.0 << 0.0 << 0.0 << 15.0 << 0 << 20;
    }
    void figures()
    {
        QFETCH(QList<int>, scores);
        GroupStatistics statistics;
        for (int score : scores)
            statistics.addScored({score, 0, 0, score});
        const GroupStatistics::Figures figures = statistics.figures(GroupStatistics::Health);
        QCOMPARE(figures.count, scores.size());
        QFETCH(double, mean);
        QFETCH(double, deviation);
        QFETCH(double, median);
        QFETCH(double, lowerQuartile);
        QFETCH(double, upperQuartile);
        QVERIFY2(same(figures.mean, mean), qPrintable(QString::number(figures.mean)));
        QVERIFY2(same(figures.deviation, deviation), qPrintable(QString::number(figures.deviation)));
        QVERIFY2(same(figures.median, median), qPrintable(QString::number(figures.median)));
        QVERIFY2(same(figures.lowerQuartile, lowerQuartile),
                 qPrintable(QString::number(figures.lowerQuartile)));
        QVERIFY2(same(figures.upperQuartile, upperQuartile),
                 qPrintable(QString::number(figures.upperQuartile)));
        if (!scores.isEmpty()) {
            QTEST(figures.minimum, "minimum");
            QTEST(figures.maximum, "maximum");
        }
        // The total was given the same values, the other scales zeros.
        QVERIFY(same(statistics.figures(GroupStatistics::Total).mean, mean));
        QCOMPARE(statistics.figures(GroupStatistics::Belief).maximum, 0);
    }

    // The weighted average at (n + 1)p; every row with three or more scores is what PSPP's EXAMINE
    // prints for the same scores. Before the first and after the last score PSPP slides towards
    // zero (3.75 for 5 and 9); here the quartile stays at the smallest or largest score.
    void quartiles_data()
    {
        QTest::addColumn<QList<int>>("scores");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::newRow("none") << QList<int>{} << std::nan("") << std::nan("");
        QTest::newRow("one") << QList<int>{7} << 7.0 << 7.0;
        QTest::newRow("two") << QList<int>{9, 5} << 5.0 << 9.0;
        QTest::newRow("three, whole positions") << QList<int>{3, 1, 2} << 1.0 << 3.0;
        QTest::newRow("four") << QList<int>{4, 3, 2, 1} << 1.25 << 3.75;
        QTest::newRow("five") << QList<int>{10, 20, 30, 40, 50} << 15.0 << 45.0;
        QTest::newRow("ties, whole positions") << QList<int>{1, 1, 2, 2, 2, 3, 9} << 1.0 << 3.0;
        // positions 4.75 and 14.25 of 1 1 1 1 2 2 2 2 2 3 3 3 4 4 5 7 9 9
        QTest::newRow("eighteen with ties")
            << QList<int>{5, 9, 1, 2, 3, 1, 2, 3, 4, 7, 1, 1, 2, 2, 2, 3, 9, 4} << 1.75 << 4.25;
    }
    void quartiles()
    {
        QFETCH(QList<int>, scores);
        QFETCH(double, lower);
        QFETCH(double, upper);
        std::map<int, qint64> counts;
        for (int score : scores)
            ++counts[score];
        const double q1 = Quartiles::weightedAverage(counts, 0.25);
        const double q3 = Quartiles::weightedAverage(counts, 0.75);
        QVERIFY2(same(q1, lower), qPrintable(QString::number(q1)));
        QVERIFY2(same(q3, upper), qPrintable(QString::number(q3)));
        if (scores.size() >= 3) {
            QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pspp")).isEmpty(),
                     "GNU PSPP is needed to check the quartiles");
            const QList<double> pspp = psppQuartiles(scores);
            QCOMPARE(pspp.size(), 2);
            QVERIFY2(std::abs(pspp.at(0) - q1) < 0.005 && std::abs(pspp.at(1) - q3) < 0.005,
                     qPrintable(QStringLiteral("PSPP %1 / %2").arg(pspp.at(0)).arg(pspp.at(1))));
        }
    }

    void answersAreCountedPerItem()
    {
        GroupStatistics statistics;
        QStringList answers(13, QStringLiteral("4"));
        answers[0] = QStringLiteral("0");
        answers[12] = QString(); // an answer emptied after scoring counts nowhere
        statistics.addScored({0, 0, 0, 0}, answers);
        statistics.addScored({0, 0, 0, 0}, QStringList(13, QStringLiteral("0")));
        statistics.addUnscored();
        QCOMPARE(statistics.answerCount(1, 0), 2);
        QCOMPARE(statistics.answerCount(1, 4), 0);
        QCOMPARE(statistics.answerCount(2, 4), 1);
        QCOMPARE(statistics.answerCount(13, 0), 1);
        QCOMPARE(statistics.answerCount(13, 4), 0);
        QCOMPARE(statistics.scored(), 2);
        QCOMPARE(statistics.unscored(), 1);
    }

    // Small groups worked by hand (and by PSPP's T-TEST and NPAR TESTS /M-W on the same numbers):
    // n, means and SDs come out of describe; the rest are the tests' own figures.
    void handWorkedGroups_data()
    {
        QTest::addColumn<QList<double>>("first");
        QTest::addColumn<QList<double>>("second");
        // difference, t, df, p(t), U, z, p(U), g, g lower, g upper
        QTest::addColumn<QList<double>>("figures");
        const double nan = std::nan("");
        QTest::newRow("equal groups") << QList<double>{1, 2, 3} << QList<double>{1, 2, 3}
                                      << QList<double>{0, 0, 4, 1, 4.5, 0, 1, 0, -1.6003, 1.6003};
        QTest::newRow("a group of two")
            << QList<double>{2, 4} << QList<double>{1, 3, 5, 7}
            << QList<double>{-1, -0.612372, 3.692308, 0.576, 3, -0.462910, 0.643, -0.3411, -2.0494, 1.3672};
        QTest::newRow("ties") << QList<double>{1, 1, 2, 3} << QList<double>{2, 2, 3, 4, 4}
                              << QList<double>{-1.25,     -1.908082, 6.696192, 0.100,   3.5,
                                               -1.640742, 0.101,     -1.1315,  -2.5464, 0.2834};
        QTest::newRow("equal variances")
            << QList<double>{1, 2, 3, 4} << QList<double>{3, 4, 5, 6}
            << QList<double>{-2, -2.190890, 6, 0.071, 2, -1.753046, 0.080, -1.3471, -2.8822, 0.1879};
        // No spread at all: no t, no effect size; every value tied, so no z either.
        QTest::newRow("no spread") << QList<double>{5, 5} << QList<double>{5, 5, 5}
                                   << QList<double>{0, nan, nan, nan, 3, nan, nan, nan, nan, nan};
        // One subject has no deviation: the t and g need two in each group; U does not.
        QTest::newRow("a group of one")
            << QList<double>{9} << QList<double>{1, 2, 3}
            << QList<double>{7, nan, nan, nan, 0, -1.341641, 0.180, nan, nan, nan};
    }
    void handWorkedGroups()
    {
        QFETCH(QList<double>, first);
        QFETCH(QList<double>, second);
        QFETCH(QList<double>, figures);
        const GroupComparison::Result r = GroupComparison::compare(first, second);
        QCOMPARE(r.first.count, first.size());
        QCOMPARE(r.second.count, second.size());
        COMPARE_FIGURE(r.difference, figures.at(0));
        COMPARE_FIGURE(r.t, figures.at(1));
        COMPARE_FIGURE(r.df, figures.at(2));
        COMPARE_FIGURE(r.tP, figures.at(3));
        COMPARE_FIGURE(r.u, figures.at(4));
        COMPARE_FIGURE(r.z, figures.at(5));
        COMPARE_FIGURE(r.uP, figures.at(6));
        COMPARE_FIGURE(r.g, figures.at(7));
        COMPARE_FIGURE(r.gLower, figures.at(8));
        COMPARE_FIGURE(r.gUpper, figures.at(9));
        // The groups swapped: the same test, the signs turned.
        const GroupComparison::Result swapped = GroupComparison::compare(second, first);
        COMPARE_FIGURE(swapped.t, -r.t);
        COMPARE_FIGURE(swapped.tP, r.tP);
        COMPARE_FIGURE(swapped.u, r.u);
        COMPARE_FIGURE(swapped.z, r.z);
        COMPARE_FIGURE(swapped.uP, r.uP);
        COMPARE_FIGURE(swapped.gLower, -r.gUpper);
    }

    // The t distribution far out and at many degrees of freedom, where a series goes wrong first.
    void studentTails_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("df");
        QTest::addColumn<double>("p");
        QTest::newRow("one df") << 1.0 << 1.0 << 0.5;
        QTest::newRow("1.96 at 100000 df") << 1.959964 << 100000.0 << 0.05;
        QTest::newRow("2.228 at 10 df") << 2.228139 << 10.0 << 0.05;
        QTest::newRow("far out") << 12.706205 << 1.0 << 0.05;
    }
    void studentTails()
    {
        QFETCH(double, t);
        QFETCH(double, df);
        QFETCH(double, p);
        QVERIFY2(std::abs(GroupComparison::studentTwoSided(t, df) - p) < 1e-5,
                 qPrintable(QString::number(GroupComparison::studentTwoSided(t, df), 'g', 10)));
    }
};

QTEST_GUILESS_MAIN(TestAnalysis)
#include "tst_analysis.moc"
