#include "DataFiles.h"
#include "Dialogs.h"
#include "FrmCode.h"
#include "GroupStatistics.h"
#include "ScoreCharts.h"
#include "StatisticsReport.h"
#include "StatisticsWindow.h"
#include "Subjects.h"
#include "TempProgramFolder.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QBoxPlotSeries>
#include <QBoxSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cmath>
#include <memory>

using namespace Zavo;

namespace {

void addSubject(const QString& code, const QString& group, const QVariantList& scores, const QString& answer)
{
    QVariantMap fields{{QStringLiteral("Group"), group}};
    const char* const names[] = {"Afsalamati", "AnxDep", "Eteghad", "Kol"};
    for (int i = 0; i < 4; ++i)
        fields.insert(QString::fromLatin1(names[i]), scores.value(i));
    QVERIFY(Subjects::add(code, fields, QStringList(13, answer)));
}

bool same(double actual, double expected)
{
    return (std::isnan(actual) && std::isnan(expected)) || std::abs(actual - expected) < 1e-6;
}

} // namespace

class TestGroupStatistics : public QObject
{
    Q_OBJECT

private slots:
    // The figures read from the data run on both stores: the files and the PostgreSQL server.
    void initTestCase_data() { TempProgramFolder::addStoreRows(); }
    void cleanup() { Driver::deleteTopLevels(); }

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
        // mean 6; (4+4)/1 = 8; sd = 2.828427
        QTest::newRow("two") << QList<int>{8, 4} << 6.0 << std::sqrt(8.0) << 6.0 << 5.0 << 7.0 << 4 << 8;
        // mean 5; (9+1+16)/2 = 13; median 4; quartiles at positions 0.5 and 1.5
        QTest::newRow("three") << QList<int>{9, 2, 4} << 5.0 << std::sqrt(13.0) << 4.0 << 3.0 << 6.5 << 2 << 9;
        // mean 2.5; (2.25+0.25+0.25+2.25)/3 = 5/3
        QTest::newRow("four, even median") << QList<int>{1, 2, 3, 4} << 2.5 << std::sqrt(5.0 / 3.0) << 2.5 << 1.75 << 3.25 << 1 << 4;
        QTest::newRow("all equal") << QList<int>{5, 5, 5} << 5.0 << 0.0 << 5.0 << 5.0 << 5.0 << 5 << 5;
        // mean 5; (25 * 3 + 225) / 3 = 100; sd 10; quartiles at positions 0.75 and 2.25
        QTest::newRow("skewed") << QList<int>{0, 20, 0, 0} << 5.0 << 10.0 << 0.0 << 0.0 << 5.0 << 0 << 20;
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
        QVERIFY2(same(figures.lowerQuartile, lowerQuartile), qPrintable(QString::number(figures.lowerQuartile)));
        QVERIFY2(same(figures.upperQuartile, upperQuartile), qPrintable(QString::number(figures.upperQuartile)));
        if (!scores.isEmpty()) {
            QTEST(figures.minimum, "minimum");
            QTEST(figures.maximum, "maximum");
        }
        // The total was given the same values, the other scales zeros.
        QVERIFY(same(statistics.figures(GroupStatistics::Total).mean, mean));
        QCOMPARE(statistics.figures(GroupStatistics::Belief).maximum, 0);
    }

    void figuresAsShown()
    {
        GroupStatistics one;
        one.addScored({10, 8, 6, 24});
        QCOMPARE(StatisticsReport::figureRow(one, GroupStatistics::Total),
                 QStringList({"نمره کل", "1", "24.00", "—", "24.0", "24", "24"}));
        GroupStatistics none;
        none.addUnscored();
        QCOMPARE(StatisticsReport::figureRow(none, GroupStatistics::Health).mid(1), QStringList({"0", "—", "—", "—", "—", "—"}));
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

    // Read from the file: a group's scored subjects only, unscored ones counted apart, and the
    // box chart holding the figures; opened from the subject code list for the chosen group or all.
    void windowFromTheSubjectList()
    {
        QFETCH_GLOBAL(QString, store);
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, store);
        QVERIFY(folder.openData());
        Dialogs::setScripted(true);
        Dialogs::resetScript();
        addSubject(QStringLiteral("1"), QStringLiteral("A"), {5, 10, 3, 18}, QStringLiteral("1"));
        addSubject(QStringLiteral("2"), QStringLiteral("A"), {15, 20, 9, 44}, QStringLiteral("3"));
        addSubject(QStringLiteral("3"), QStringLiteral("A"), {QVariant(), QVariant(), QVariant(), QVariant()}, QString());
        addSubject(QStringLiteral("4"), QStringLiteral("B"), {20, 20, 12, 52}, QStringLiteral("4"));

        auto list = std::make_unique<FrmCode>();
        list->show();
        Driver::child<QComboBox>(list.get(), "Combo3")->setCurrentIndex(0);
        QTest::mouseClick(Driver::child<QPushButton>(list.get(), "Command4"), Qt::LeftButton);
        auto* window = list->findChild<StatisticsWindow*>();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->statistics().scored(), 2);
        QCOMPARE(window->statistics().unscored(), 1);
        QCOMPARE(Driver::child<QLabel>(window, "StatisticsCounts")->text(),
                 QStringLiteral("2 آزمودنی نمره‌گذاری‌شده؛ 1 آزمودنی بدون نمره در محاسبه نیامده‌اند."));
        auto* figures = Driver::child<QTableWidget>(window, "FiguresTable");
        // Total: 18 and 44, mean 31, sd sqrt(338) = 18.38
        QCOMPARE(figures->item(3, 1)->text(), QStringLiteral("2"));
        QCOMPARE(figures->item(3, 2)->text(), QStringLiteral("31.00"));
        QCOMPARE(figures->item(3, 3)->text(), QStringLiteral("18.38"));
        auto* items = Driver::child<QTableWidget>(window, "ItemsTable");
        QCOMPARE(items->item(0, 2)->text(), QStringLiteral("1")); // item 1 answered 3 once
        QCOMPARE(items->item(0, 4)->text(), QStringLiteral("1")); // and 1 once

        QChart* chart = Driver::child<QChartView>(window, "DistributionChart")->chart();
        auto* boxes = qobject_cast<QBoxPlotSeries*>(chart->series().value(0));
        QVERIFY(boxes);
        QCOMPARE(boxes->count(), 4);
        QBoxSet* total = boxes->boxSets().at(3);
        QCOMPARE(total->label(), QStringLiteral("نمره کل"));
        QCOMPARE(total->at(QBoxSet::LowerExtreme), 18.0);
        QCOMPARE(total->at(QBoxSet::LowerQuartile), 24.5);
        QCOMPARE(total->at(QBoxSet::Median), 31.0);
        QCOMPARE(total->at(QBoxSet::UpperQuartile), 37.5);
        QCOMPARE(total->at(QBoxSet::UpperExtreme), 44.0);

        // The chart as PNG, through the file chooser.
        const QString png = folder.filePath(QStringLiteral("chart"));
        Dialogs::queueAnswer(png);
        QTest::mouseClick(Driver::child<QPushButton>(window, "StatisticsPng"), Qt::LeftButton);
        QCOMPARE(Dialogs::takeShown().last().kind, Dialogs::Kind::Notice);
        QImage picture(png + QStringLiteral(".png"));
        QVERIFY(!picture.isNull());
        QVERIFY(picture.width() >= 640);

        // Printing opens the non-modal preview; its document holds the same figures.
        QTest::mouseClick(Driver::child<QPushButton>(window, "StatisticsPrint"), Qt::LeftButton);
        auto* preview = window->findChild<QPrintPreviewDialog*>(QStringLiteral("ReportPreview"));
        QVERIFY(preview && preview->isVisible() && !preview->isModal());
        std::unique_ptr<ReportDocument> document =
            StatisticsReport::document(window->statistics(), QStringLiteral("A"), false, {});
        document->paginate(ReportDocument::a4Twips());
        QCOMPARE(document->pageCount(), 1);
        QStringList totalRow;
        for (const ReportDocument::Drawn& drawn : document->drawn(0)) {
            if (drawn.name.startsWith(QStringLiteral("Figures4_")))
                totalRow.append(drawn.text);
        }
        QCOMPARE(totalRow, QStringList({"نمره کل", "2", "31.00", "18.38", "31.0", "18", "44"}));
        QCOMPARE(document->renderImages(30).size(), 1);
        window->close();

        // No group chosen: every subject.
        Driver::child<QComboBox>(list.get(), "Combo3")->setCurrentIndex(-1);
        Driver::child<QComboBox>(list.get(), "Combo3")->setEditText(QString());
        QTest::mouseClick(Driver::child<QPushButton>(list.get(), "Command4"), Qt::LeftButton);
        // The closed window is deleted later; the new one comes last.
        window = list->findChildren<StatisticsWindow*>().value(list->findChildren<StatisticsWindow*>().size() - 1);
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->statistics().scored(), 3);
        QCOMPARE(window->statistics().unscored(), 1);
        list.reset();
    }

    void emptyGroupDrawsNoBox()
    {
        GroupStatistics empty;
        std::unique_ptr<QChart> chart(ScoreCharts::distribution(empty));
        auto* boxes = qobject_cast<QBoxPlotSeries*>(chart->series().value(0));
        QVERIFY(boxes);
        QCOMPARE(boxes->count(), 0);
        QVERIFY(!chart->title().isEmpty());
    }
};

QTEST_MAIN(TestGroupStatistics)
#include "tst_groupstatistics.moc"
