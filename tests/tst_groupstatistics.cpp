#include "DataFiles.h"
#include "Dialogs.h"
#include "FrmCode.h"
#include "GroupReading.h"
#include "GroupStatistics.h"
#include "Layout.h"
#include "Quartiles.h"
#include "ReliabilityReading.h"
#include "ScoreHistory.h"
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
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPointer>
#include <QProcess>
#include <QSqlQuery>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <algorithm>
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

// What is wrong with the scale names under the boxes of a laid-out distribution chart: a name
// shortened or missing, a name that runs into the next one or past the chart's edge. Empty when
// every name reads whole.
QString scaleNamesCut(QChart* chart, const QStringList& names)
{
    QList<QRectF> placed;
    QStringList problems;
    for (const QString& name : names) {
        QRectF where;
        for (QGraphicsItem* item : chart->scene()->items()) {
            auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            if (!text || !text->isVisible() || !chart->isAncestorOf(text))
                continue;
            QString plain = text->toPlainText();
            plain.replace(QChar::LineSeparator, u' ').replace(u'\n', u' ');
            if (plain == name)
                where = text->sceneBoundingRect();
        }
        if (where.isNull()) {
            problems.append(name + QStringLiteral(" is not shown whole"));
            continue;
        }
        if (!chart->sceneBoundingRect().contains(where))
            problems.append(name + QStringLiteral(" runs past the chart"));
        for (const QRectF& other : placed) {
            if (other.intersects(where))
                problems.append(name + QStringLiteral(" runs into its neighbour"));
        }
        placed.append(where);
    }
    return problems.join(QStringLiteral("; "));
}

QStringList scaleNames()
{
    QStringList names;
    for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale)
        names.append(GroupStatistics::scaleName(GroupStatistics::Scale(scale)));
    return names;
}

} // namespace

class TestGroupStatistics : public QObject
{
    Q_OBJECT

private slots:
    // The figures read from the data run on both stores: the files and the PostgreSQL server.
    void initTestCase_data() { TempProgramFolder::addStoreRows(); }
    void cleanup() { Driver::deleteTopLevels(); }

    void figuresAsShown()
    {
        GroupStatistics one;
        one.addScored({10, 8, 6, 24});
        QCOMPARE(StatisticsReport::figureRow(one, GroupStatistics::Total),
                 QStringList({"نمره کل", "1", "24.00", "—", "24.00", "24.0", "24.00", "24", "24"}));
        GroupStatistics none;
        none.addUnscored();
        QCOMPARE(StatisticsReport::figureRow(none, GroupStatistics::Health).mid(1),
                 QStringList({"0", "—", "—", "—", "—", "—", "—", "—"}));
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
        addSubject(QStringLiteral("3"), QStringLiteral("A"), {QVariant(), QVariant(), QVariant(), QVariant()},
                   QString());
        addSubject(QStringLiteral("4"), QStringLiteral("B"), {20, 20, 12, 52}, QStringLiteral("4"));

        auto list = std::make_unique<FrmCode>();
        list->show();
        Driver::child<QComboBox>(list.get(), "Combo3")->setCurrentIndex(0);
        QTest::mouseClick(Driver::child<QPushButton>(list.get(), "Command4"), Qt::LeftButton);
        auto* window = list->findChild<StatisticsWindow*>();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->statistics().scored(), 2);
        QCOMPARE(window->statistics().unscored(), 1);
        QCOMPARE(
            Driver::child<QLabel>(window, "StatisticsCounts")->text(),
            QStringLiteral(
                "2 آزمودنی نمره‌گذاری‌شده؛ 1 آزمودنی بدون نمره در محاسبه نیامده‌اند."));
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
        QCOMPARE(total->at(QBoxSet::LowerQuartile), 18.0);
        QCOMPARE(total->at(QBoxSet::Median), 31.0);
        QCOMPARE(total->at(QBoxSet::UpperQuartile), 44.0);
        QCOMPARE(total->at(QBoxSet::UpperExtreme), 44.0);

        // The chart as PNG, through the file chooser.
        const QString png = folder.filePath(QStringLiteral("chart"));
        Dialogs::queueAnswer(png);
        QTest::mouseClick(Driver::child<QPushButton>(window, "StatisticsPng"), Qt::LeftButton);
        QCOMPARE(Dialogs::takeShown().last().kind, Dialogs::Kind::Notice);
        QImage picture(png + QStringLiteral(".png"));
        QVERIFY(!picture.isNull());
        // The chart alone, laid out as on the printed page, at the printer's resolution: no frame
        // of the window around it, white to its very edges.
        QCOMPARE(picture.size(), (ScoreCharts::distributionSize() * 300 / 96).toSize());
        QCOMPARE(qRound(picture.dotsPerMeterX() * 0.0254), 300);
        for (const QPoint corner : {QPoint(0, 0), QPoint(picture.width() - 1, picture.height() - 1),
                                    QPoint(picture.width() / 2, 0), QPoint(0, picture.height() / 2)})
            QCOMPARE(picture.pixelColor(corner), QColor(Qt::white));

        // Printing opens the non-modal preview; its document holds the same figures.
        QTest::mouseClick(Driver::child<QPushButton>(window, "StatisticsPrint"), Qt::LeftButton);
        auto* preview = window->findChild<QPrintPreviewDialog*>(QStringLiteral("ReportPreview"));
        QVERIFY(preview && preview->isVisible() && !preview->isModal());
        std::unique_ptr<ReportDocument> document = StatisticsReport::document(
            window->statistics(), SubjectSelection::group(QStringLiteral("A")), {});
        document->paginate(ReportDocument::a4Twips());
        QCOMPARE(document->pageCount(), 1);
        QStringList totalRow;
        for (const ReportDocument::Drawn& drawn : document->drawn(0)) {
            if (drawn.name.startsWith(QStringLiteral("Figures4_")))
                totalRow.append(drawn.text);
        }
        QCOMPARE(totalRow,
                 QStringList({"نمره کل", "2", "31.00", "18.38", "18.00", "31.0", "44.00", "18", "44"}));
        QCOMPARE(document->renderImages(30).size(), 1);
        window->close();

        // The group box emptied as a user empties it: every subject.
        QLineEdit* groupText = Driver::child<QComboBox>(list.get(), "Combo3")->lineEdit();
        groupText->selectAll();
        QTest::keyClick(groupText, Qt::Key_Backspace);
        QTest::mouseClick(Driver::child<QPushButton>(list.get(), "Command4"), Qt::LeftButton);
        // The closed window is deleted later; the new one comes last.
        window =
            list->findChildren<StatisticsWindow*>().value(list->findChildren<StatisticsWindow*>().size() - 1);
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->statistics().scored(), 3);
        QCOMPARE(window->statistics().unscored(), 1);
        list.reset();
    }

    // The window shows the figures at once and counts the answers per item once it is painted, or
    // sooner when its print asks for them; answers that cannot be read by then are said so.
    void answersCountedOnceTheWindowIsPainted_data()
    {
        QTest::addColumn<bool>("printFirst");
        QTest::addColumn<bool>("answersLost");
        QTest::newRow("painted") << false << false;
        QTest::newRow("printed before it is painted") << true << false;
        QTest::newRow("answers lost after the scores were read") << false << true;
    }
    void answersCountedOnceTheWindowIsPainted()
    {
        QFETCH_GLOBAL(QString, store);
        QFETCH(bool, printFirst);
        QFETCH(bool, answersLost);
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, store);
        QVERIFY(folder.openData());
        Dialogs::setScripted(true);
        Dialogs::resetScript();
        addSubject(QStringLiteral("1"), QStringLiteral("A"), {5, 10, 3, 18}, QStringLiteral("1"));
        addSubject(QStringLiteral("2"), QStringLiteral("A"), {15, 20, 9, 44}, QStringLiteral("3"));
        addSubject(QStringLiteral("3"), QStringLiteral("B"), {1, 1, 1, 3}, QStringLiteral("3"));

        auto* window = new StatisticsWindow(SubjectSelection::group(QStringLiteral("A")));
        auto* items = Driver::child<QTableWidget>(window, "ItemsTable");
        auto* counts = Driver::child<QLabel>(window, "StatisticsCounts");
        QCOMPARE(Driver::child<QTableWidget>(window, "FiguresTable")->item(3, 2)->text(),
                 QStringLiteral("31.00"));
        if (answersLost) {
            QSqlQuery query(DataFiles::database(DataFile::Main));
            QVERIFY(query.exec(QStringLiteral("ALTER TABLE \"Answer\" RENAME TO \"Answer_elsewhere\"")));
        }
        if (printFirst) {
            QTest::mouseClick(Driver::child<QPushButton>(window, "StatisticsPrint"), Qt::LeftButton);
            QVERIFY(window->findChild<QPrintPreviewDialog*>(QStringLiteral("ReportPreview")));
        } else {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
        }
        if (answersLost) {
            QTRY_COMPARE(counts->text(),
                         QStringLiteral("فهرست آزمودنی‌ها خوانده نشد."));
            QCOMPARE(items->item(0, 2)->text(), QString());
            return;
        }
        // Item 1 answered 3 once and 1 once; subject 3 is of another group.
        QTRY_COMPARE(items->item(0, 2)->text(), QStringLiteral("1"));
        QCOMPARE(items->item(0, 4)->text(), QStringLiteral("1"));
        QCOMPARE(items->item(12, 1)->text(), QStringLiteral("0"));
        QCOMPARE(window->statistics().answerCount(13, 3), 1);
    }

    // The answers and the reliability are counted beside the window, on a connection of their
    // own: held up by another program's lock, the window goes on and says it is counting; the
    // counts come once the lock is let go. Closed meanwhile, it waits for the counting and goes.
    void answersCountedBesideTheWindow_data()
    {
        QTest::addColumn<bool>("closedWhileCounting");
        QTest::newRow("counts arrive") << false;
        QTest::newRow("closed while counting") << true;
    }
    void answersCountedBesideTheWindow()
    {
        QFETCH_GLOBAL(QString, store);
        QFETCH(bool, closedWhileCounting);
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, store);
        QVERIFY(folder.openData());
        addSubject(QStringLiteral("1"), QStringLiteral("A"), {5, 10, 3, 18}, QStringLiteral("1"));
        addSubject(QStringLiteral("2"), QStringLiteral("A"), {15, 20, 9, 44}, QStringLiteral("3"));
        QPointer<StatisticsWindow> window =
            new StatisticsWindow(SubjectSelection::group(QStringLiteral("A")));
        auto* items = Driver::child<QTableWidget>(window, "ItemsTable");
        auto* counts = Driver::child<QLabel>(window, "StatisticsCounts");
        auto* caption = Driver::child<QLabel>(window, "ReliabilityCaption");
        const QString countingText = QStringLiteral("در حال شمارش پاسخ\u200cها…");
        const QString otherName = QStringLiteral("zavo-test-other");
        {
            // Another program that keeps every reader of the answers waiting.
            const bool server = store == QLatin1String("server");
            QSqlDatabase other;
            if (server) {
                other = TempProgramFolder::serverConnection(otherName);
                QVERIFY(other.open());
                QVERIFY(QSqlQuery(other).exec(QStringLiteral("SET search_path TO ") + folder.schema()));
            } else {
                other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), otherName);
                other.setDatabaseName(DataFiles::path(DataFile::Main));
                QVERIFY(other.open());
            }
            QSqlQuery lock(other);
            QVERIFY(lock.exec(server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN EXCLUSIVE")));
            if (server)
                QVERIFY(lock.exec(QStringLiteral("LOCK TABLE \"Answer\" IN ACCESS EXCLUSIVE MODE")));

            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QTRY_VERIFY(counts->text().endsWith(countingText));
            QCOMPARE(caption->text(), countingText);
            // The window thread goes on while the worker waits for the lock.
            QTest::qWait(200);
            QCOMPARE(items->item(0, 2)->text(), QString());
            QVERIFY(counts->text().endsWith(countingText));
            if (closedWhileCounting)
                window->close();
            QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
            lock.finish();
            other.close();
        }
        QSqlDatabase::removeDatabase(otherName);
        if (closedWhileCounting) {
            QTRY_VERIFY(window.isNull());
            return;
        }
        // Item 1 answered 3 once and 1 once.
        QTRY_COMPARE(items->item(0, 2)->text(), QStringLiteral("1"));
        QCOMPARE(items->item(0, 4)->text(), QStringLiteral("1"));
        QVERIFY(!counts->text().contains(countingText));
        // The reliability as a reading on the window's own connection gives it.
        Reliability reliability;
        qint64 leftOut = 0;
        QVERIFY(
            ReliabilityReading::read(SubjectSelection::group(QStringLiteral("A")), &reliability, &leftOut));
        QCOMPARE(caption->text(), StatisticsReport::reliabilityCaption(reliability, leftOut));
        delete window;
    }

    // The reliability of a group's scales in the window and its print, as GNU PSPP's RELIABILITY
    // gives it on the answers behind the scores: a subject whose newest answers were given in
    // error counts with the administration its scores come from, an unscored subject and one
    // whose answers match no scores do not, nor do other groups' subjects.
    void reliabilitySameAsPspp_data()
    {
        QTest::addColumn<bool>("printFirst");
        QTest::newRow("painted") << false;
        QTest::newRow("printed before it is painted") << true;
    }
    void reliabilitySameAsPspp()
    {
        QFETCH_GLOBAL(QString, store);
        QFETCH(bool, printFirst);
        if (QStandardPaths::findExecutable(QStringLiteral("pspp")).isEmpty())
            QFAIL("GNU PSPP is needed to check the reliability");
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, store);
        QVERIFY(folder.openData());
        Dialogs::setScripted(true);
        Dialogs::resetScript();
        quint32 seed = 3;
        auto next = [&seed](int range) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 16) % quint32(range));
        };
        auto scoresOf = [](const QList<int>& answers) {
            int sums[4] = {};
            for (int item = 0; item < 13; ++item)
                sums[item < 5 ? 0 : item < 10 ? 1 : 2] += answers.at(item);
            QVariantMap fields = Subjects::scores(sums[0], sums[1], sums[2], sums[0] + sums[1] + sums[2]);
            fields.insert(QStringLiteral("Group"), QStringLiteral("A"));
            return fields;
        };
        auto texts = [](const QList<int>& answers) {
            QStringList result;
            for (int answer : answers)
                result.append(QString::number(answer));
            return result;
        };
        QList<QList<int>> counted;
        for (int subject = 0; subject < 34; ++subject) {
            const int lean = next(5);
            QList<int> answers;
            for (int item = 0; item < 13; ++item)
                answers.append(qBound(0, lean + next(3) - 1, 4));
            QVERIFY(Subjects::add(QStringLiteral("a%1").arg(subject), scoresOf(answers), texts(answers)));
            counted.append(answers);
        }
        // Scored once, then answered again in an administration given in error: the answer row
        // holds the newer answers, the scores and the history the older.
        const QList<int> older{4, 4, 3, 4, 4, 0, 1, 0, 0, 1, 2, 2, 3};
        QVERIFY(Subjects::add(QStringLiteral("h"), scoresOf(older), texts(older)));
        QString why;
        QVERIFY2(ScoreHistory::recordAnswers(QStringLiteral("h"), texts(older), QStringLiteral("1403/01/05"),
                                             QStringLiteral("10:00:00"), nullptr, &why),
                 qPrintable(why));
        QVERIFY2(ScoreHistory::fillScores(QStringLiteral("h"), texts(older), {19, 2, 7, 28}, nullptr, &why),
                 qPrintable(why));
        QVERIFY(Subjects::setAnswers(QStringLiteral("h"), QStringList(13, QStringLiteral("2"))));
        counted.append(older);
        // Scored, but its answers are not those of its scores and it has no history.
        QVariantMap stray = scoresOf(QList<int>(13, 1));
        QVERIFY(Subjects::add(QStringLiteral("s"), stray, QStringList(13, QStringLiteral("4"))));
        QVERIFY(Subjects::add(QStringLiteral("u"), {{QStringLiteral("Group"), QStringLiteral("A")}},
                              QStringList(13, QStringLiteral("3"))));
        QVariantMap other = scoresOf(QList<int>(13, 0));
        other.insert(QStringLiteral("Group"), QStringLiteral("B"));
        QVERIFY(Subjects::add(QStringLiteral("b"), other, QStringList(13, QStringLiteral("0"))));

        QByteArray syntax = "DATA LIST LIST /i1 TO i13.\nBEGIN DATA\n";
        for (const QList<int>& answers : std::as_const(counted))
            syntax += texts(answers).join(u' ').toLatin1() + '\n';
        syntax += "END DATA.\nSET FORMAT=F12.6.\n";
        for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
            syntax += "RELIABILITY /VARIABLES=";
            for (int item : ReliabilityReading::items(scale))
                syntax += 'i' + QByteArray::number(item + 1) + ' ';
            syntax += "/MODEL=ALPHA /SUMMARY=TOTAL.\n";
        }
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("r.sps")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(syntax);
        file.close();
        QProcess pspp;
        pspp.start(QStringLiteral("pspp"),
                   {QStringLiteral("-O"), QStringLiteral("format=csv"), file.fileName()});
        QVERIFY(pspp.waitForFinished(60000));
        QCOMPARE(pspp.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(pspp.readAllStandardOutput()).split(u'\n');
        // PSPP's alphas, one per scale in order; its item rows, per item its corrected item-total
        // correlation and alpha without it.
        QStringList alphas;
        QMap<QString, QStringList> itemRows;
        for (qsizetype at = 0; at < lines.size(); ++at) {
            if (lines.at(at) == QStringLiteral("Table: Reliability Statistics"))
                alphas.append(lines.value(at + 2).section(u',', 0, 0));
            if (lines.at(at).startsWith(u'i') && lines.at(at).count(u',') == 4 && alphas.size() <= 3)
                itemRows.insert(lines.at(at).section(u',', 0, 0), lines.at(at).split(u','));
        }
        QCOMPARE(alphas.size(), 4);

        auto* window = new StatisticsWindow(SubjectSelection::group(QStringLiteral("A")));
        if (printFirst) {
            QTest::mouseClick(Driver::child<QPushButton>(window, "StatisticsPrint"), Qt::LeftButton);
        } else {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
        }
        auto* table = Driver::child<QTableWidget>(window, "ReliabilityTable");
        QTRY_COMPARE(table->item(0, 1) ? table->item(0, 1)->text() : QString(), QStringLiteral("35"));
        auto shown = [](const QString& printed) { return QString::number(printed.toDouble(), 'f', 3); };
        for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale)
            QCOMPARE(table->item(scale, 2)->text(), shown(alphas.at(scale)));
        auto* items = Driver::child<QTableWidget>(window, "ItemReliabilityTable");
        for (int item = 1; item <= 13; ++item) {
            const QStringList row = itemRows.value(QStringLiteral("i%1").arg(item));
            QCOMPARE(items->item(item - 1, 2)->text(), shown(row.value(3)));
            QCOMPARE(items->item(item - 1, 3)->text(), shown(row.value(4)));
        }
        QVERIFY(Driver::child<QLabel>(window, "ReliabilityCaption")->text().contains(QStringLiteral("35")));
        // The print carries the same figures.
        std::unique_ptr<ReportDocument> printed =
            StatisticsReport::document(window->statistics(), SubjectSelection::group(QStringLiteral("A")), {},
                                       &window->reliability(), 1);
        printed->paginate(ReportDocument::a4Twips());
        bool found = false;
        for (int page = 0; page < printed->pageCount(); ++page) {
            for (const ReportDocument::Drawn& drawn : printed->drawn(page)) {
                if (drawn.name == QStringLiteral("Reliability4_2")) {
                    QCOMPARE(drawn.text, shown(alphas.at(3)));
                    found = true;
                }
            }
        }
        QVERIFY(found);
        if (!qEnvironmentVariableIsEmpty("ZAVO_REPORT_SNAPSHOTS")) {
            Driver::child<QTabWidget>(window, "StatisticsPages")->setCurrentIndex(2);
            window->show();
            QApplication::processEvents();
            window->grab().save(qEnvironmentVariable("ZAVO_REPORT_SNAPSHOTS") +
                                QStringLiteral("/reliability.png"));
            printed->renderImages(100).constLast().save(qEnvironmentVariable("ZAVO_REPORT_SNAPSHOTS") +
                                                        QStringLiteral("/statistics-page-last.png"));
        }
    }

    // Each subject's answers count in every selection the subject is in, however the answer rows
    // lie: written in another order than the subjects, missing, or left without a subject. Read
    // one selection at a time (a few subjects looked up, or every answer row read) and several
    // together in one reading.
    void answersFollowTheirSubjects_data()
    {
        QTest::addColumn<QStringList>("groups"); // "*" for every subject
        // per selection: scored, unscored, then how many answered item 13 with 0, 1, 2, 3 and 4
        QTest::addColumn<QList<QList<int>>>("expected");
        const QList<int> all{12, 1, 0, 1, 7, 0, 1};
        const QList<int> a{2, 0, 0, 1, 0, 0, 0};
        const QList<int> b{1, 1, 0, 0, 1, 0, 0};
        const QList<int> c{2, 0, 0, 0, 0, 0, 1};
        QTest::newRow("every subject") << QStringList{"*"} << QList<QList<int>>{all};
        QTest::newRow("a small group") << QStringList{"A"} << QList<QList<int>>{a};
        QTest::newRow("a group with an unscored subject") << QStringList{"B"} << QList<QList<int>>{b};
        QTest::newRow("a group with a subject without answers") << QStringList{"C"} << QList<QList<int>>{c};
        QTest::newRow("two groups together") << QStringList{"A", "B"} << QList<QList<int>>{a, b};
        // A subject in several of them counts in each.
        QTest::newRow("overlapping selections together")
            << QStringList{"C", "*", "A", "A"} << QList<QList<int>>{c, all, a, a};
        QTest::newRow("a group nobody is in")
            << QStringList{"Z", "A"} << QList<QList<int>>{{0, 0, 0, 0, 0, 0, 0}, a};
    }
    void answersFollowTheirSubjects()
    {
        QFETCH_GLOBAL(QString, store);
        QFETCH(QStringList, groups);
        QFETCH(QList<QList<int>>, expected);
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, store);
        QVERIFY(folder.openData());
        addSubject(QStringLiteral("1"), QStringLiteral("A"), {1, 1, 1, 3}, QStringLiteral("0"));
        addSubject(QStringLiteral("2"), QStringLiteral("A"), {2, 2, 2, 6}, QStringLiteral("1"));
        addSubject(QStringLiteral("3"), QStringLiteral("B"), {3, 3, 3, 9}, QStringLiteral("2"));
        addSubject(QStringLiteral("4"), QStringLiteral("B"), {QVariant(), QVariant(), QVariant(), QVariant()},
                   QStringLiteral("3"));
        addSubject(QStringLiteral("5"), QStringLiteral("C"), {4, 4, 4, 12}, QStringLiteral("4"));
        addSubject(QStringLiteral("6"), QStringLiteral("C"), {5, 5, 5, 15}, QStringLiteral("4"));
        // Many answer rows beside those of a small group.
        for (int i = 7; i <= 13; ++i)
            addSubject(QString::number(i), QStringLiteral("D"), {0, 0, 0, 0}, QStringLiteral("2"));
        QSqlQuery query(DataFiles::database(DataFile::Main));
        // Subject 6 lost its answers; an answer row has no subject; subject 1's answers were
        // written again after everyone else's, with its item 13 left unanswered.
        QVERIFY(query.exec(QStringLiteral("DELETE FROM \"Answer\" WHERE \"Code\" = '6'")));
        QVERIFY(query.exec(QStringLiteral("UPDATE \"Answer\" SET \"Code\" = '99' WHERE \"Code\" = '7'")));
        QVERIFY(query.exec(QStringLiteral("DELETE FROM \"Answer\" WHERE \"Code\" = '1'")));
        QStringList items;
        QStringList answers;
        for (int item = 1; item <= 13; ++item) {
            items.append(u'"' + QString::number(item) + u'"');
            answers.append(item == 13 ? QStringLiteral("''") : QStringLiteral("'0'"));
        }
        QVERIFY(query.exec(QStringLiteral("INSERT INTO \"Answer\" (\"Code\", ") + items.join(u',') +
                           QStringLiteral(") VALUES ('1', ") + answers.join(u',') + u')'));

        QList<SubjectSelection> selections;
        for (const QString& group : std::as_const(groups))
            selections.append(group == u"*" ? SubjectSelection::all() : SubjectSelection::group(group));
        bool ok = false;
        const QList<GroupStatistics> read = GroupReading::statistics(selections, &ok);
        QVERIFY(ok);
        QCOMPARE(read.size(), selections.size());
        for (qsizetype i = 0; i < selections.size(); ++i) {
            const GroupStatistics& statistics = read.at(i);
            const QList<int>& wanted = expected.at(i);
            QList<int> found{int(statistics.scored()), int(statistics.unscored())};
            for (int value = 0; value <= 4; ++value)
                found.append(int(statistics.answerCount(13, value)));
            QCOMPARE(found, wanted);
            // Item 1 of subject 1 (of group A) was answered 0 again; nobody else answered 0.
            const bool holdsSubject1 = groups.at(i) == u"*" || groups.at(i) == u"A";
            QCOMPARE(statistics.answerCount(1, 0), holdsSubject1 ? 1 : 0);
            // Alone, the selection reads the same.
            const GroupStatistics alone = GroupReading::statistics(selections.at(i));
            QCOMPARE(alone.scored(), statistics.scored());
            QCOMPARE(alone.figures(GroupStatistics::Total).mean,
                     statistics.figures(GroupStatistics::Total).mean);
            for (int item = 1; item <= GroupStatistics::ItemCount; ++item) {
                for (int value = 0; value <= 4; ++value)
                    QCOMPARE(alone.answerCount(item, value), statistics.answerCount(item, value));
            }
        }
    }

    // The engine's counting (rows grouped by their values) and the program's (every row read) give
    // the same figures, alone and together, however odd the rows: unscored or partly scored
    // subjects, subjects without answers or with items left empty, answers written out of order
    // or without a subject, scores outside the usual range, a group named in Persian.
    void engineAndProgramCountAlike()
    {
        QFETCH_GLOBAL(QString, store);
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, store);
        QVERIFY(folder.openData());
        const QString persian = QStringLiteral("گروه الف");
        addSubject(QStringLiteral("1"), persian, {5, 10, 3, 18}, QStringLiteral("1"));
        addSubject(QStringLiteral("2"), persian, {15, 20, 9, 44}, QStringLiteral("3"));
        addSubject(QStringLiteral("3"), persian, {15, 20, 9, 44}, QStringLiteral("3"));
        addSubject(QStringLiteral("4"), persian, {QVariant(), QVariant(), QVariant(), QVariant()},
                   QStringLiteral("2"));
        addSubject(QStringLiteral("5"), QStringLiteral("A"), {5, QVariant(), 3, 18}, QStringLiteral("4"));
        addSubject(QStringLiteral("6"), QStringLiteral("A"), {300, -2, 0, 298}, QStringLiteral("0"));
        addSubject(QStringLiteral("7"), QStringLiteral("A"), {5, 10, 3, 18}, QString());
        addSubject(QStringLiteral("8"), QString(), {1, 1, 1, 3}, QStringLiteral("4"));
        addSubject(QStringLiteral("9"), QStringLiteral("A"), {2, 2, 2, 6}, QStringLiteral("2"));
        QSqlQuery query(DataFiles::database(DataFile::Main));
        // Subject 9 lost its answers, an answer row has no subject, subject 2's answers were
        // written again last with items left empty.
        QVERIFY(query.exec(QStringLiteral("DELETE FROM \"Answer\" WHERE \"Code\" = '9'")));
        QVERIFY(query.exec(QStringLiteral("UPDATE \"Answer\" SET \"Code\" = '99' WHERE \"Code\" = '8'")));
        QVERIFY(query.exec(QStringLiteral("DELETE FROM \"Answer\" WHERE \"Code\" = '2'")));
        QVERIFY(query.exec(QStringLiteral(
            "INSERT INTO \"Answer\" (\"Code\", \"1\", \"2\", \"3\", \"13\") VALUES ('2', '4', '', '0', '1')")));
        // Subject 3 was written by something that left its group's key unwritten.
        QVERIFY(query.exec(QStringLiteral("UPDATE \"IDE\" SET \"GroupKey\" = NULL WHERE \"Code\" = '3'")));

        const QList<SubjectSelection> selections{SubjectSelection::all(), SubjectSelection::group(persian),
                                                 SubjectSelection::group(QStringLiteral("A")),
                                                 SubjectSelection::group(QStringLiteral("Z"))};
        // Everything a reading holds, as text: the counts, each scale's scores, each item's answers.
        auto held = [](const GroupStatistics& group) {
            QStringList lines{
                QStringLiteral("%1 scored, %2 unscored").arg(group.scored()).arg(group.unscored())};
            for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
                QStringList values;
                for (const auto& [value, times] : group.values(GroupStatistics::Scale(scale)))
                    values.append(QStringLiteral("%1x%2").arg(value).arg(times));
                lines.append(values.join(u' '));
            }
            for (int item = 1; item <= GroupStatistics::ItemCount; ++item) {
                QStringList answers;
                for (int value = 0; value <= 4; ++value)
                    answers.append(QString::number(group.answerCount(item, value)));
                lines.append(answers.join(u' '));
            }
            return lines;
        };
        auto read = [&](const QList<SubjectSelection>& chosen, GroupReading::Counting counting,
                        GroupReading::Parts parts) {
            GroupReading reading(chosen, parts, counting);
            const bool done = reading.readScores() && reading.readAnswers();
            QList<QStringList> result;
            for (const GroupStatistics& group : reading.groups())
                result.append(held(group));
            return done ? result : QList<QStringList>{{QStringLiteral("failed")}};
        };
        const auto countings = {GroupReading::Counting::Here, GroupReading::Counting::ByTheEngine,
                                GroupReading::Counting::ByParts, GroupReading::Counting::AsTheStoreDoesBest};
        for (const GroupReading::Parts parts : {GroupReading::ScoresAndAnswers, GroupReading::Scores}) {
            const QList<QStringList> here = read(selections, GroupReading::Counting::Here, parts);
            for (const GroupReading::Counting counting : countings) {
                QCOMPARE(read(selections, counting, parts), here);
                for (qsizetype i = 0; i < selections.size(); ++i)
                    QCOMPARE(read({selections.at(i)}, counting, parts).value(0), here.at(i));
            }
        }
        // The statistics window's way: the scores by parts, the answer rows counted with the
        // reliability, then the counted administrations that differ from them.
        const QList<QStringList> here =
            read(selections, GroupReading::Counting::Here, GroupReading::ScoresAndAnswers);
        for (qsizetype i = 0; i < selections.size(); ++i) {
            GroupReading reading({selections.at(i)}, GroupReading::ScoresAndAnswerRowsGiven);
            GroupStatistics answerRows;
            Reliability reliability;
            QVERIFY(reading.readScores());
            QVERIFY(ReliabilityReading::read(selections.at(i), &reliability, nullptr, &answerRows));
            QVERIFY(reading.readAnswers(answerRows));
            QCOMPARE(held(reading.groups().value(0)), here.at(i));
        }
        // The figures themselves, worked by hand: the Persian group holds subjects 1 to 3 scored.
        const QList<QStringList> persianRead = read(
            {selections.at(1)}, GroupReading::Counting::AsTheStoreDoesBest, GroupReading::ScoresAndAnswers);
        QCOMPARE(persianRead.value(0).mid(0, 2), QStringList({"3 scored, 1 unscored", "5x1 15x2"}));
        // Item 1: subject 1 answered 1, subject 3 answered 3, subject 2 (written again) answered 4.
        QCOMPARE(persianRead.value(0).at(5), QStringLiteral("0 1 0 1 1"));
        // Item 2 left empty by subject 2.
        QCOMPARE(persianRead.value(0).at(6), QStringLiteral("0 1 0 1 0"));
        // Every subject: 1, 2, 3, 6, 7, 8, 9 scored; 4 and 5 not.
        const QList<QStringList> allRead = read(
            {selections.at(0)}, GroupReading::Counting::AsTheStoreDoesBest, GroupReading::ScoresAndAnswers);
        QCOMPARE(allRead.value(0).mid(0, 3),
                 QStringList({"7 scored, 2 unscored", "1x1 2x1 5x2 15x2 300x1", "-2x1 1x1 2x1 10x2 20x2"}));
        // Item 1: 1 (subject 1), 3 (3), 4 (2), 0 (6); none from 7 (unanswered), 8 (answers lost to
        // another code), 9 (none).
        QCOMPARE(allRead.value(0).at(5), QStringLiteral("1 1 0 1 1"));
    }

    // The quartiles in the window's table, the box and the print are one set of figures, named by
    // their method; both tables show whole, without scrolling, under every theme.
    void quartilesShownAndTablesWholeUnderEveryTheme()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        // Totals 10 to 50: quartiles at positions 1.5 and 4.5, 15 and 45 (20 and 40 by the n - 1 rule).
        for (int i = 1; i <= 5; ++i)
            addSubject(QString::number(i), QStringLiteral("Q"), {i, i, i, 10 * i}, QStringLiteral("2"));
        StatisticsWindow window(SubjectSelection::group(QStringLiteral("Q")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* figures = Driver::child<QTableWidget>(&window, "FiguresTable");
        const QStringList headings = StatisticsReport::figureHeadings();
        const qsizetype q1 = headings.indexOf(QStringLiteral("چارک اول"));
        const qsizetype q3 = headings.indexOf(QStringLiteral("چارک سوم"));
        QVERIFY(q1 > 0 && q3 > q1);
        QCOMPARE(figures->item(3, int(q1))->text(), QStringLiteral("15.00"));
        QCOMPARE(figures->item(3, int(q3))->text(), QStringLiteral("45.00"));
        QCOMPARE(Driver::child<QLabel>(&window, "QuartileMethod")->text(), Quartiles::methodName());
        // The note's numbers in the Latin digits of the figures above it, on screen and in print.
        QVERIFY2(std::none_of(Quartiles::methodName().cbegin(), Quartiles::methodName().cend(),
                              [](QChar c) { return c.unicode() >= 0x06F0 && c.unicode() <= 0x06F9; }),
                 qPrintable(Quartiles::methodName()));
        auto* boxes = qobject_cast<QBoxPlotSeries*>(
            Driver::child<QChartView>(&window, "DistributionChart")->chart()->series().value(0));
        QVERIFY(boxes);
        QCOMPARE(boxes->boxSets().at(3)->at(QBoxSet::LowerQuartile), 15.0);
        QCOMPARE(boxes->boxSets().at(3)->at(QBoxSet::UpperQuartile), 45.0);
        std::unique_ptr<ReportDocument> document =
            StatisticsReport::document(window.statistics(), SubjectSelection::group(QStringLiteral("Q")), {});
        document->paginate(ReportDocument::a4Twips());
        QStringList printed;
        bool methodPrinted = false;
        for (const ReportDocument::Drawn& drawn : document->drawn(0)) {
            if (drawn.name == QStringLiteral("Figures4_%1").arg(q1) ||
                drawn.name == QStringLiteral("Figures4_%1").arg(q3))
                printed.append(drawn.text);
            methodPrinted =
                methodPrinted || (drawn.name == u"QuartileMethod" && drawn.text == Quartiles::methodName());
        }
        QCOMPARE(printed, QStringList({"15.00", "45.00"}));
        QVERIFY(methodPrinted);
        if (!qEnvironmentVariableIsEmpty("ZAVO_REPORT_SNAPSHOTS")) {
            window.grab().save(qEnvironmentVariable("ZAVO_REPORT_SNAPSHOTS") +
                               QStringLiteral("/statistics.png"));
            document->renderImages(100).at(0).save(qEnvironmentVariable("ZAVO_REPORT_SNAPSHOTS") +
                                                   QStringLiteral("/statistics-page.png"));
        }

        for (int theme = 1; theme <= 11; ++theme) {
            window.setStyleSheet(Layout::skinSheet(theme));
            QApplication::processEvents();
            for (const char* name : {"FiguresTable", "ItemsTable"}) {
                const QString clipped = Layout::tableClipped(Driver::child<QTableWidget>(&window, name));
                QVERIFY2(clipped.isEmpty(),
                         qPrintable(QStringLiteral("theme %1, %2: ").arg(theme).arg(QLatin1String(name)) +
                                    clipped));
            }
        }
    }

    // The long scale names under the boxes read whole, apart from each other: in the window at its
    // own size, and laid out as the printed page and the saved picture lay the chart out.
    void scaleNamesReadWholeUnderTheBoxes()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        for (int i = 1; i <= 3; ++i)
            addSubject(QString::number(i), QStringLiteral("Q"), {i, i, i, 3 * i}, QStringLiteral("1"));
        StatisticsWindow window(SubjectSelection::group(QStringLiteral("Q")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
        auto* view = Driver::child<QChartView>(&window, "DistributionChart");
        const QString onScreen = scaleNamesCut(view->chart(), scaleNames());
        QVERIFY2(onScreen.isEmpty(), qPrintable(QStringLiteral("on screen: ") + onScreen));

        std::unique_ptr<QChart> printed(ScoreCharts::distribution(window.statistics()));
        QGraphicsScene scene;
        scene.addItem(printed.get());
        printed->setGeometry(QRectF(QPointF(0, 0), ScoreCharts::distributionSize()));
        QApplication::processEvents();
        const QString onPaper = scaleNamesCut(printed.get(), scaleNames());
        scene.removeItem(printed.get());
        QVERIFY2(onPaper.isEmpty(), qPrintable(QStringLiteral("printed: ") + onPaper));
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
