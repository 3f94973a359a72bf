#include "Distributions.h"
#include "PercentileRank.h"
#include "Reliability.h"
#include "ReliableChange.h"
#include "TwoGroupTests.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Zavo;

namespace {

constexpr double none = std::numeric_limits<double>::quiet_NaN();

bool near(double actual, double expected, double within = 0.0005)
{
    return (std::isnan(actual) && std::isnan(expected)) || std::abs(actual - expected) < within;
}

#define COMPARE_FIGURE(actual, expected)                                                                     \
    QVERIFY2(near(actual, expected),                                                                         \
             qPrintable(QStringLiteral(#actual " = %1, expected %2").arg(actual).arg(expected)))

// The tables of PSPP's CSV output, each a list of rows of cells, by title.
QMap<QString, QList<QStringList>> psppTables(const QByteArray& syntax)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("run.sps"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(syntax);
    out.close();
    QProcess pspp;
    pspp.start(QStringLiteral("pspp"), {QStringLiteral("-O"), QStringLiteral("format=csv"), file});
    if (!pspp.waitForFinished(60000) || pspp.exitCode() != 0)
        return {};
    QMap<QString, QList<QStringList>> tables;
    QString table;
    const QStringList lines = QString::fromUtf8(pspp.readAllStandardOutput()).split(u'\n');
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("Table: "))) {
            table = line.mid(7);
            // A title seen again is the next procedure's: its rows are kept apart.
            while (tables.contains(table))
                table += u'+';
            tables[table];
        } else if (line.isEmpty()) {
            table.clear(); // a blank line ends a table
        } else if (!table.isEmpty()) {
            tables[table].append(line.split(u','));
        }
    }
    return tables;
}

// Answers of subjects who lean one way or the other, so that the items agree in part.
QList<QList<int>> answers(int subjects, quint32 seed)
{
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(range));
    };
    QList<QList<int>> rows;
    for (int subject = 0; subject < subjects; ++subject) {
        const int lean = next(5);
        QList<int> row;
        for (int item = 0; item < 13; ++item)
            row.append(qBound(0, lean + next(3) - 1 + (item % 4 == 0 ? next(2) : 0), 4));
        rows.append(row);
    }
    return rows;
}

TwoGroupTests::Counts counts(const QList<double>& values)
{
    TwoGroupTests::Counts result;
    for (double value : values)
        ++result[value];
    return result;
}

} // namespace

class TestMeasures : public QObject
{
    Q_OBJECT
private slots:
    // Small sets of items worked by hand.
    void reliabilityOfHandWorkedItems_data()
    {
        QTest::addColumn<QList<QList<int>>>("rows");
        QTest::addColumn<double>("alpha");
        QTest::addColumn<QList<double>>("itemTotal");
        QTest::addColumn<QList<double>>("alphaIfDeleted");
        QTest::addColumn<double>("sem");
        // Three items that always agree: alpha 1, no error of measurement.
        QTest::newRow("agreeing") << QList<QList<int>>{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}
                                  << 1.0 << QList<double>{1, 1, 1} << QList<double>{1, 1, 1} << 0.0;
        // Two items that share nothing: their covariance is 0, so alpha is 0; two items leave
        // no alpha once one is left out. Scale SD sqrt(2/3), SEM the same.
        QTest::newRow("independent") << QList<QList<int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}} << 0.0
                                     << QList<double>{0, 0} << QList<double>{none, none}
                                     << std::sqrt(2.0 / 3);
        // Two agreeing items and a constant one: variances v, v, 0 and a scale variance of 4v
        // give 3/2 (1 - 2v/4v) = 0.75; the constant item correlates with nothing, and without
        // it the other two agree perfectly, without one of them the scale is b with c: 0.
        QTest::newRow("constant item")
            << QList<QList<int>>{{0, 0, 2}, {1, 1, 2}, {2, 2, 2}, {3, 3, 2}} << 0.75
            << QList<double>{1, 1, none} << QList<double>{0, 0, 1} << std::sqrt(4 * 5.0 / 3) * 0.5;
        // Every subject alike: no spread, nothing to compute.
        QTest::newRow("no spread") << QList<QList<int>>{{2, 2}, {2, 2}, {2, 2}} << none
                                   << QList<double>{none, none} << QList<double>{none, none} << none;
    }
    void reliabilityOfHandWorkedItems()
    {
        QFETCH(QList<QList<int>>, rows);
        QFETCH(double, alpha);
        QFETCH(QList<double>, itemTotal);
        QFETCH(QList<double>, alphaIfDeleted);
        QFETCH(double, sem);
        const int k = int(rows.first().size());
        Reliability reliability(k);
        for (const QList<int>& row : rows)
            reliability.add(row);
        QList<int> items;
        for (int item = 0; item < k; ++item)
            items.append(item);
        const Reliability::Scale scale = reliability.scale(items);
        QCOMPARE(scale.count, rows.size());
        COMPARE_FIGURE(scale.alpha, alpha);
        COMPARE_FIGURE(scale.sem, sem);
        for (int item = 0; item < k; ++item) {
            COMPARE_FIGURE(scale.perItem.at(item).correctedItemTotal, itemTotal.at(item));
            COMPARE_FIGURE(scale.perItem.at(item).alphaIfDeleted, alphaIfDeleted.at(item));
        }
        if (alpha == 1.0) {
            // Feldt's interval closes on an alpha of 1.
            COMPARE_FIGURE(scale.lower, 1.0);
            COMPARE_FIGURE(scale.upper, 1.0);
        }
    }

    // Feldt's interval rests on the F quantiles, checked against printed F tables; the interval
    // itself against its formula worked by hand for alpha 0.8 of 10 items from 100 subjects.
    void feldtIntervalAndFQuantiles()
    {
        COMPARE_FIGURE(Distributions::fQuantile(0.95, 5, 10), 3.3258);
        COMPARE_FIGURE(Distributions::fQuantile(0.975, 10, 20), 2.7737);
        COMPARE_FIGURE(Distributions::fQuantile(0.99, 2, 30), 5.3903);
        for (double p : {0.025, 0.5, 0.975})
            QVERIFY(near(1 - Distributions::fUpper(Distributions::fQuantile(p, 99, 891), 99, 891), p, 1e-9));
        double lower = 0, upper = 0;
        Reliability::feldt(0.8, 100, 10, &lower, &upper);
        const double high = Distributions::fQuantile(0.975, 99, 891);
        const double low = Distributions::fQuantile(0.025, 99, 891);
        COMPARE_FIGURE(lower, 1 - 0.2 * high);
        COMPARE_FIGURE(upper, 1 - 0.2 * low);
        QVERIFY(lower < 0.8 && 0.8 < upper);
        // The 0.975 quantile of F(99, 891) lies near 1.31, so the interval is about (0.74, 0.85).
        QVERIFY2(near(lower, 0.738, 0.01) && near(upper, 0.852, 0.01), qPrintable(QString::number(lower)));
    }

    // The clinic's scales as GNU PSPP's RELIABILITY prints them on the same subjects.
    void reliabilitySameAsPspp()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pspp")).isEmpty())
            QFAIL("GNU PSPP is needed to check the reliability");
        const QList<QList<int>> rows = answers(57, 11);
        Reliability reliability;
        QByteArray syntax = "DATA LIST LIST /i1 TO i13.\nBEGIN DATA\n";
        for (const QList<int>& row : rows) {
            reliability.add(row);
            for (int answer : row)
                syntax += QByteArray::number(answer) + ' ';
            syntax += '\n';
        }
        syntax += "END DATA.\nSET FORMAT=F12.6.\n";
        const QList<QList<int>> scales{
            {0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {10, 11, 12}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
        for (const QList<int>& items : scales) {
            syntax += "RELIABILITY /VARIABLES=";
            for (int item : items)
                syntax += 'i' + QByteArray::number(item + 1) + ' ';
            syntax += "/MODEL=ALPHA /SUMMARY=TOTAL.\n";
        }
        const auto tables = psppTables(syntax);
        QVERIFY(!tables.isEmpty());
        QString suffix;
        for (const QList<int>& items : scales) {
            const Reliability::Scale scale = reliability.scale(items);
            const QList<QStringList> alpha = tables.value(QStringLiteral("Reliability Statistics") + suffix);
            QCOMPARE(alpha.size(), 2);
            COMPARE_FIGURE(scale.alpha, alpha.at(1).at(0).toDouble());
            QCOMPARE(alpha.at(1).at(1).toInt(), items.size());
            const QList<QStringList> perItem = tables.value(QStringLiteral("Item-Total Statistics") + suffix);
            QCOMPARE(perItem.size(), items.size() + 1);
            for (int at = 0; at < int(items.size()); ++at) {
                const QStringList& row = perItem.at(at + 1);
                QCOMPARE(row.at(0), QStringLiteral("i%1").arg(items.at(at) + 1));
                const Reliability::Item& item = scale.perItem.at(at);
                COMPARE_FIGURE(item.scaleMeanIfDeleted, row.at(1).toDouble());
                COMPARE_FIGURE(item.scaleVarianceIfDeleted, row.at(2).toDouble());
                COMPARE_FIGURE(item.correctedItemTotal, row.at(3).toDouble());
                COMPARE_FIGURE(item.alphaIfDeleted, row.at(4).toDouble());
            }
            suffix += u'+';
        }
    }

    // The reliable change index of hand-worked changes: SD 5 and reliability 0.8 give an error
    // of the difference of 5 * sqrt(0.2) * sqrt(2) = sqrt(10).
    void reliableChange_data()
    {
        QTest::addColumn<double>("change");
        QTest::addColumn<double>("deviation");
        QTest::addColumn<double>("reliability");
        QTest::addColumn<double>("index");
        QTest::addColumn<bool>("reliable");
        const double band = 1.96 * std::sqrt(10.0);
        QTest::newRow("exactly 1.96 up") << band << 5.0 << 0.8 << 1.96 << true;
        QTest::newRow("exactly 1.96 down") << -band << 5.0 << 0.8 << -1.96 << true;
        QTest::newRow("just short") << band - 0.01 << 5.0 << 0.8 << (band - 0.01) / std::sqrt(10.0) << false;
        QTest::newRow("29 to 23") << -6.0 << 5.0 << 0.8 << -6 / std::sqrt(10.0) << false;
        QTest::newRow("no change") << 0.0 << 5.0 << 0.8 << 0.0 << false;
        // A reliability of 1 or an SD of 0 leaves no error to measure against.
        QTest::newRow("reliability 1") << 3.0 << 5.0 << 1.0 << none << false;
        QTest::newRow("no spread") << 3.0 << 0.0 << 0.8 << none << false;
        QTest::newRow("negative alpha") << 3.0 << 5.0 << -0.2 << none << false;
    }
    void reliableChange()
    {
        QFETCH(double, change);
        QFETCH(double, deviation);
        QFETCH(double, reliability);
        QFETCH(double, index);
        QFETCH(bool, reliable);
        const double rci = ReliableChange::index(change, deviation, reliability);
        COMPARE_FIGURE(rci, index);
        QCOMPARE(ReliableChange::reliable(rci), reliable);
        if (!std::isnan(index))
            COMPARE_FIGURE(ReliableChange::band(deviation, reliability), 1.96 * std::sqrt(10.0));
    }

    void percentileRanks_data()
    {
        QTest::addColumn<QList<int>>("scores");
        QTest::addColumn<int>("score");
        QTest::addColumn<double>("rank");
        QList<int> spread;
        for (int score = 0; score < 30; ++score)
            spread.append(score);
        // The lowest of 30 different scores has half of itself below it: 0.5 / 30.
        QTest::newRow("lowest") << spread << 0 << 100 * 0.5 / 30;
        QTest::newRow("highest") << spread << 29 << 100 * 29.5 / 30;
        QTest::newRow("below all") << spread << -1 << 0.0;
        QTest::newRow("above all") << spread << 40 << 100.0;
        // Thirty alike share the middle rank.
        QTest::newRow("all tied") << QList<int>(30, 10) << 10 << 50.0;
        // 10 below, 10 tied, 10 above: (10 + 5) / 30.
        QList<int> ties = QList<int>(10, 1) + QList<int>(10, 5) + QList<int>(10, 9);
        QTest::newRow("tied middle") << ties << 5 << 50.0;
        QTest::newRow("tied lowest") << ties << 1 << 100 * 5.0 / 30;
        // Below 30 scores no rank is given.
        QTest::newRow("29 scores") << spread.mid(1) << 10 << none;
    }
    void percentileRanks()
    {
        QFETCH(QList<int>, scores);
        QFETCH(int, score);
        QFETCH(double, rank);
        std::map<int, qint64> counts;
        for (int value : scores)
            ++counts[value];
        QCOMPARE(PercentileRank::count(counts), scores.size());
        COMPARE_FIGURE(PercentileRank::of(score, counts), rank);
    }

    // Exact p of the Mann-Whitney U, by hand from the orderings: of the 20 orderings of 3 and 3,
    // one gives U = 0 and 7 give U <= 3; of the 10 of 2 and 3, one gives U = 0, two U <= 1.
    void exactMannWhitney_data()
    {
        QTest::addColumn<double>("u");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("p");
        QTest::newRow("3 and 3, U 0") << 0.0 << 3 << 3 << 0.1;
        QTest::newRow("3 and 3, U 9 (the other group's 0)") << 9.0 << 3 << 3 << 0.1;
        QTest::newRow("3 and 3, U 3") << 3.0 << 3 << 3 << 0.7;
        QTest::newRow("3 and 3, middle") << 4.5 << 3 << 3 << 1.0;
        QTest::newRow("2 and 3, U 0") << 0.0 << 2 << 3 << 0.2;
        QTest::newRow("2 and 3, U 1") << 1.0 << 2 << 3 << 0.4;
        QTest::newRow("1 and 1") << 0.0 << 1 << 1 << 1.0;
        // 5 and 5 apart: 2 / 252.
        QTest::newRow("5 and 5, U 0") << 0.0 << 5 << 5 << 2.0 / 252;
        QTest::newRow("empty") << 0.0 << 0 << 4 << none;
    }
    void exactMannWhitney()
    {
        QFETCH(double, u);
        QFETCH(int, m);
        QFETCH(int, n);
        QFETCH(double, p);
        COMPARE_FIGURE(TwoGroupTests::exactMannWhitney(u, m, n), p);
    }

    void tiesAndHolm()
    {
        QVERIFY(!TwoGroupTests::tied(counts({1, 2, 3}), counts({4, 5})));
        QVERIFY(TwoGroupTests::tied(counts({1, 2, 3}), counts({3, 5})));
        QVERIFY(TwoGroupTests::tied(counts({1, 1}), counts({4, 5})));
        // 0.01 * 3, then 0.03 * 2, then 0.04 * 1 raised to the step before.
        const QList<double> adjusted = TwoGroupTests::holm({0.01, 0.04, 0.03});
        COMPARE_FIGURE(adjusted.at(0), 0.03);
        COMPARE_FIGURE(adjusted.at(1), 0.06);
        COMPARE_FIGURE(adjusted.at(2), 0.06);
        // A missing p is no member of the family; none rises above 1.
        const QList<double> partial = TwoGroupTests::holm({0.02, none, 0.6});
        COMPARE_FIGURE(partial.at(0), 0.04);
        QVERIFY(std::isnan(partial.at(1)));
        COMPARE_FIGURE(partial.at(2), 0.6);
        COMPARE_FIGURE(TwoGroupTests::holm({0.5, 0.7}).at(0), 1.0);
    }

    // Levene's test and Student's t as PSPP's T-TEST prints them, on small groups worked by PSPP
    // and on larger ones with ties and unequal spreads.
    void leveneAndStudentSameAsPspp()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pspp")).isEmpty())
            QFAIL("GNU PSPP is needed to check the tests");
        quint32 seed = 5;
        auto next = [&seed](int range) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 16) % quint32(range));
        };
        QList<QPair<QList<double>, QList<double>>> pairs{{{1, 2, 3}, {0, 4, 2, 1}},
                                                         {{5, 5, 6}, {1, 9, 9, 2, 3}}};
        QList<double> a, b;
        for (int i = 0; i < 23; ++i)
            a.append(20 + next(15));
        for (int i = 0; i < 31; ++i)
            b.append(24 + next(28));
        pairs.append({a, b});
        QByteArray syntax = "DATA LIST LIST /pair group score.\nBEGIN DATA\n";
        for (int pair = 0; pair < int(pairs.size()); ++pair) {
            for (double value : pairs.at(pair).first)
                syntax += QByteArray::number(pair) + " 1 " + QByteArray::number(value) + '\n';
            for (double value : pairs.at(pair).second)
                syntax += QByteArray::number(pair) + " 2 " + QByteArray::number(value) + '\n';
        }
        syntax +=
            "END DATA.\nSET FORMAT=F12.6.\nSPLIT FILE BY pair.\nT-TEST /GROUPS=group(1,2) /VARIABLES=score.\n";
        const auto tables = psppTables(syntax);
        QVERIFY(!tables.isEmpty());
        QString suffix;
        for (const auto& [first, second] : pairs) {
            const QList<QStringList> rows = tables.value(QStringLiteral("Independent Samples Test") + suffix);
            QVERIFY2(rows.size() >= 4, qPrintable(suffix));
            const QStringList& pooled = rows.at(3);
            QCOMPARE(pooled.at(1), QStringLiteral("Equal variances assumed"));
            const TwoGroupTests::Levene levene = TwoGroupTests::levene(counts(first), counts(second));
            COMPARE_FIGURE(levene.f, pooled.at(2).toDouble());
            COMPARE_FIGURE(levene.p, pooled.at(3).toDouble());
            const TwoGroupTests::Student student = TwoGroupTests::student(counts(first), counts(second));
            COMPARE_FIGURE(student.t, pooled.at(4).toDouble());
            COMPARE_FIGURE(student.df, pooled.at(5).toDouble());
            COMPARE_FIGURE(student.p, pooled.at(6).toDouble());
            suffix += u'+';
        }
    }
};

QTEST_MAIN(TestMeasures)
#include "tst_measures.moc"
