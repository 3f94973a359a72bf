#include "Bidi.h"
#include "ClinicNorms.h"
#include "Clock.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "FrmCode.h"
#include "FrmkLID.h"
#include "FrmTest.h"
#include "GroupReading.h"
#include "GroupStatistics.h"
#include "Records.h"
#include "PersianDate.h"
#include "Reliability.h"
#include "Reports.h"
#include "ResultData.h"
#include "ScoreCharts.h"
#include "ScoreHistory.h"
#include "ScoreHistoryWindow.h"
#include "ScoreMeaning.h"
#include "SpssExport.h"
#include "Settings.h"
#include "Subjects.h"
#include "TypedText.h"
#include "TempProgramFolder.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLegendMarker>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QPointer>
#include <QPushButton>
#include <QScatterSeries>
#include <QSqlError>
#include <QSqlQuery>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Zavo;
using namespace Qt::StringLiterals;

namespace {

void addSubject(const QString& code, const QStringList& answers)
{
    QVERIFY(Subjects::add(
        code,
        {{QStringLiteral("FName"), QStringLiteral("n")}, {QStringLiteral("Group"), QStringLiteral("A")}},
        answers));
}

// Makes every insert or delete on the score history fail with the given word, on either store.
void refuseHistory(const char* event, const QString& word)
{
    QSqlQuery query(DataFiles::database(DataFile::Main));
    const QString on = QStringLiteral(" BEFORE %1 ON \"ScoreHistory\" ").arg(QString::fromLatin1(event));
    if (Driver::onServer()) {
        QVERIFY2(query.exec(QStringLiteral("CREATE FUNCTION refuse_%1() RETURNS trigger LANGUAGE plpgsql AS "
                                           "$$ BEGIN RAISE EXCEPTION '%1'; END $$")
                                .arg(word)),
                 qPrintable(query.lastError().text()));
        QVERIFY2(query.exec(QStringLiteral("CREATE TRIGGER ") + word + on +
                            QStringLiteral("FOR EACH ROW EXECUTE FUNCTION refuse_%1()").arg(word)),
                 qPrintable(query.lastError().text()));
    } else {
        QVERIFY2(query.exec(QStringLiteral("CREATE TRIGGER ") + word + on +
                            QStringLiteral("BEGIN SELECT RAISE(ABORT, '%1'); END").arg(word)),
                 qPrintable(query.lastError().text()));
    }
}

int historyRows(const QString& code)
{
    return Driver::firstRow(QStringLiteral("SELECT COUNT(*) FROM \"ScoreHistory\" WHERE \"Code\" = ?"),
                            {code})
        .value(0)
        .toInt();
}

// Gives the points of the series with exactly this object name. Only the names of line series may
// be passed, since the cast is unchecked; the dots of a scale carry the same name with "Points"
// added and so do not match.
QList<QPointF> points(QChart* chart, const char* name)
{
    for (QAbstractSeries* series : chart->series()) {
        if (series->objectName() == QLatin1String(name))
            return static_cast<QLineSeries*>(series)->points();
    }
    // An unknown name gives an empty list, so the caller's comparison fails instead of crashing.
    return {};
}

// Finds the first drawn item of that name, or null when the page has none. The pointer leads into
// the caller's list, so a result that is read further needs a list kept in a variable; a temporary
// list will do for a mere null check.
const ReportDocument::Drawn* find(const QList<ReportDocument::Drawn>& drawn, const QString& name)
{
    for (const ReportDocument::Drawn& item : drawn) {
        if (item.name == name)
            return &item;
    }
    return nullptr;
}

// Chooses a row as a click on it does.
void chooseRow(QTableWidget* table, int row)
{
    // Sets the current cell and selects the whole row in one step, replacing the earlier
    // selection, so the row is chosen whether the window looks at the current row or at the
    // selection.
    table->setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Builds an entry in memory for the chart cases, without touching the database. The four scores
// are health, anxiety, belief and total in that order; the total is taken as given and not added
// up, and a shorter list would run out of range.
ScoreHistory::Entry administration(const char* date, const char* time, QList<int> scores)
{
    ScoreHistory::Entry entry;
    entry.date = QString::fromLatin1(date);
    entry.time = QString::fromLatin1(time);
    entry.health = scores.at(0);
    entry.anxiety = scores.at(1);
    entry.belief = scores.at(2);
    entry.total = scores.at(3);
    return entry;
}

// Where a legend entry's text stands in the scene, found by its words.
QList<QGraphicsTextItem*> textItems(QGraphicsItem* item)
{
    QList<QGraphicsTextItem*> found;
    for (QGraphicsItem* child : item->childItems()) {
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(child))
            found.append(text);
        // Descends into the children of text items too, so the depth at which the legend nests its
        // labels does not matter. The item passed in is not itself part of the result.
        found += textItems(child);
    }
    return found;
}

} // namespace

// A text as stored, without the marks that keep its numbers in order on screen.
QString plainText(QString text)
{
    return withoutIsolates(text.remove(QChar(0x200E)));
}

class TestScoreHistory : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;
    // The main window, from which cases score with Command1 and open the history with Command7.
    // Cases that reopen the database drop it first.
    std::unique_ptr<FrmkLID> m_window;

    // Scores a subject through the main window at the given moment and hands back the dialogs
    // shown. The code is queued before the click because the click itself asks for it and would
    // otherwise find no answer waiting. The clock stays at this moment afterwards.
    QList<Dialogs::Shown> score(const QString& code, const QDateTime& when)
    {
        Clock::setFixed(when);
        Dialogs::queueAnswer(code);
        QTest::mouseClick(Driver::child<QPushButton>(m_window.get(), "Command1"), Qt::LeftButton);
        return Dialogs::takeShown();
    }

    // Answers the questionnaire for a subject at a moment, through the window: every item, then
    // Save and exit.
    void administer(const QString& code, const QStringList& answers, const QDateTime& when)
    {
        Clock::setFixed(when);
        FrmTest questionnaire;
        questionnaire.show();
        QVERIFY(questionnaire.narrowTo(code));
        // On a later day than the last administration the run is a new one.
        const QList<ScoreHistory::Entry> given = ScoreHistory::entries(code);
        const bool asked = !given.isEmpty() && given.last().date != PersianDate::text(when.date(), 0);
        if (asked)
            Dialogs::queueAnswer(true);
        Driver::click(&questionnaire, "Command1");
        if (asked)
            QCOMPARE(Dialogs::shown().last().kind, Dialogs::Kind::Question);
        for (int item = 0; item < 13; ++item) {
            Driver::child<QRadioButton>(
                &questionnaire, qPrintable(QStringLiteral("Option%1").arg(5 - answers.at(item).toInt())))
                ->click();
            if (item < 12)
                Driver::click(&questionnaire, "CmdNext");
        }
        Driver::click(&questionnaire, "Command5");
    }

    // An administration written straight through the history, as the questionnaire writes it.
    static void record(const QString& code, const QStringList& answers, const char* date, const char* time)
    {
        QString why;
        QVERIFY2(ScoreHistory::recordAnswers(code, answers, QString::fromLatin1(date),
                                             QString::fromLatin1(time), nullptr, &why),
                 qPrintable(why));
    }

private slots:
    // Every case runs on both stores: the files and the PostgreSQL server.
    void initTestCase_data() { TempProgramFolder::addStoreRows(); }
    // The order matters: the folder and the store are set up before the data opens, the dialogs
    // are scripted before a window could show one, and the main window comes last, when its data
    // is ready.
    void init()
    {
        QFETCH_GLOBAL(QString, store);
        m_folder = std::make_unique<TempProgramFolder>();
        ZAVO_USE_STORE(*m_folder, store);
        QVERIFY(m_folder->openData());
        Dialogs::setScripted(true);
        // Clears answers and shown dialogs that an earlier case may have left, so that none is
        // taken for this case's own.
        Dialogs::resetScript();
        m_window = std::make_unique<FrmkLID>();
        m_window->show();
    }
    void cleanup()
    {
        // An empty moment replaces the one the case fixed, so no date is carried into the next
        // case.
        Clock::setFixed({});
        // The window goes before the folder, so it does not outlive the data it works on.
        // Remaining top-level windows are removed last.
        m_window.reset();
        m_folder.reset();
        Driver::deleteTopLevels();
    }

    // Two administrations on two days: two rows, a two-point line per scale, newest first in the
    // window's table, and a second page on the result sheet.
    void twoDaysGiveTwoAdministrations()
    {
        addSubject(QStringLiteral("7"), QStringList(13, QString()));
        administer(QStringLiteral("7"), QStringList(13, QStringLiteral("1")),
                   QDateTime(QDate(2024, 3, 20), QTime(9, 15, 0)));
        score(QStringLiteral("7"), QDateTime(QDate(2024, 3, 20), QTime(9, 16, 0)));
        administer(QStringLiteral("7"), QStringList(13, QStringLiteral("3")),
                   QDateTime(QDate(2024, 4, 2), QTime(16, 40, 5)));
        const QList<Dialogs::Shown> shown =
            score(QStringLiteral("7"), QDateTime(QDate(2024, 4, 2), QTime(16, 45, 0)));
        QCOMPARE(shown.last().text, QStringLiteral("اطلاعات با موفقيت محاسبه و ذخيره شد"));

        const QList<ScoreHistory::Entry> entries = ScoreHistory::entries(QStringLiteral("7"));
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).date, QStringLiteral("1403/01/01"));
        QCOMPARE(entries.at(0).time, QStringLiteral("09:15:00"));
        QCOMPARE(entries.at(0).answers, QStringList(13, QStringLiteral("1")));
        QCOMPARE(entries.at(1).date, QStringLiteral("1403/01/14"));
        QCOMPARE((QList<int>{entries.at(1).health, entries.at(1).anxiety, entries.at(1).belief,
                             entries.at(1).total}),
                 (QList<int>{15, 15, 9, 39}));

        QTest::mouseClick(Driver::child<QPushButton>(m_window.get(), "Command7"), Qt::LeftButton);
        auto* window = m_window->findChild<ScoreHistoryWindow*>();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        auto* table = Driver::child<QTableWidget>(window, "HistoryTable");
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("1403/01/14"));
        QCOMPARE(table->item(0, 5)->text(), QStringLiteral("39"));
        QCOMPARE(table->item(1, 0)->text(), QStringLiteral("1403/01/01"));
        QCOMPARE(table->item(1, 5)->text(), QStringLiteral("13"));

        QChart* chart = Driver::child<QChartView>(window, "HistoryChart")->chart();
        // x is the day from the first administration: 13 days, 7 hours, 25 minutes and 5 seconds.
        const double later = QDateTime(QDate(2024, 3, 20), QTime(9, 15), Qt::UTC)
                                 .msecsTo(QDateTime(QDate(2024, 4, 2), QTime(16, 40, 5), Qt::UTC)) /
                             86400000.0;
        QCOMPARE(points(chart, "Afsalamati"), (QList<QPointF>{{0, 5}, {later, 15}}));
        QCOMPARE(points(chart, "AnxDep"), (QList<QPointF>{{0, 5}, {later, 15}}));
        QCOMPARE(points(chart, "Eteghad"), (QList<QPointF>{{0, 3}, {later, 9}}));
        QCOMPARE(points(chart, "Kol"), (QList<QPointF>{{0, 13}, {later, 39}}));
        auto* axis = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
        QVERIFY(axis);
        QCOMPARE(axis->categoriesLabels(), QStringList({"1403/01/01", "1403/01/14"}));
        QCOMPARE(axis->titleText(), QStringLiteral("تاریخ اجرا"));
        QStringList legend;
        for (QLegendMarker* marker : chart->legend()->markers()) {
            if (marker->isVisible())
                legend.prepend(marker->label()); // laid out right to left
        }
        QCOMPARE(legend, QStringList({"افزايش سلامتي و اعتماد به نفس", "کاهش اضطراب و افسردگي",
                                      "اعتقاد به خدا", "نمره کل"}));

        QVERIFY(Driver::execSql(
            QStringLiteral("UPDATE \"IDE\" SET \"FName\" = ?, \"LName\" = ? WHERE \"Code\" = ?"),
            {QStringLiteral("مریم"), QStringLiteral("کاظمی"), QStringLiteral("7")}));
        QVERIFY(Driver::execSql(QStringLiteral("UPDATE \"Theme\" SET \"Name\" = ?"),
                                {QStringLiteral("درمانگاه آرامش")}));
        Clock::setFixed(QDateTime(QDate(2024, 4, 9), QTime(11, 0)));
        std::unique_ptr<ReportDocument> sheet = Reports::subjectSheet(QStringLiteral("7"));
        QVERIFY(sheet);
        sheet->paginate(ReportDocument::a4Twips());
        QCOMPARE(sheet->pageCount(), 2);
        QVERIFY(!find(sheet->drawn(0), QStringLiteral("HistoryChart")));
        const QList<ReportDocument::Drawn> second = sheet->drawn(1);
        QVERIFY(find(second, QStringLiteral("HistoryChart")));
        // The second page says whose it is, where and when it was printed, under one title.
        QCOMPARE(find(second, QStringLiteral("HistorySubject"))->text, QStringLiteral("کد: 7   مریم کاظمی"));
        QCOMPARE(find(second, QStringLiteral("HistoryClinic"))->text, QStringLiteral("درمانگاه آرامش"));
        QCOMPARE(find(second, QStringLiteral("HistoryPrinted"))->text,
                 QStringLiteral("تاریخ چاپ: 1403/01/21"));
        int titles = 0;
        for (const ReportDocument::Drawn& item : second)
            titles += item.text == QStringLiteral("روند نمره‌ها در اجراهای آزمون")
                          ? 1
                          : 0;
        QCOMPARE(titles, 1);
        QCOMPARE(find(second, QStringLiteral("History1Date"))->text, QStringLiteral("1403/01/14"));
        QCOMPARE(find(second, QStringLiteral("History1Kol"))->text, QStringLiteral("39"));
        QCOMPARE(find(second, QStringLiteral("History2Kol"))->text, QStringLiteral("13"));
        QVERIFY(!find(second, QStringLiteral("History3Kol")));
        // The page paints, chart included.
        QCOMPARE(sheet->renderImages(40).size(), 2);
        if (!qEnvironmentVariableIsEmpty("ZAVO_REPORT_SNAPSHOTS"))
            sheet->renderImages(150).at(1).save(qEnvironmentVariable("ZAVO_REPORT_SNAPSHOTS") +
                                                QStringLiteral("/trend-page.png"));
    }

    // Each administration after the first, per scale: its change from the previous and the first
    // and the reliable change index from the clinic's SD and the scale's reliability (a value set
    // in the settings, else the clinic's own alpha), marked where it reaches 1.96, in the window,
    // on the chart and on the sheet; each score's percentile rank among the clinic's subjects, by
    // sex where 30 share it, never by an age band of fewer.
    void reliableChangeAndRanks()
    {
        quint32 seed = 9;
        auto next = [&seed](int range) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 16) % quint32(range));
        };
        Reliability clinic;
        QList<int> totals, healths;
        for (int subject = 0; subject < 40; ++subject) {
            const int lean = next(5);
            QList<int> answers;
            QStringList texts;
            int sums[3] = {};
            for (int item = 0; item < 13; ++item) {
                answers.append(qBound(0, lean + next(3) - 1, 4));
                texts.append(QString::number(answers.last()));
                sums[item < 5 ? 0 : item < 10 ? 1 : 2] += answers.last();
            }
            clinic.add(answers);
            totals.append(sums[0] + sums[1] + sums[2]);
            healths.append(sums[0]);
            QVariantMap fields = Subjects::scores(sums[0], sums[1], sums[2], sums[0] + sums[1] + sums[2]);
            fields.insert(QStringLiteral("Jens"), QStringLiteral("زن"));
            fields.insert(QStringLiteral("Sen"), QString::number(20 + subject));
            QVERIFY(Subjects::add(QStringLiteral("c%1").arg(subject), fields, texts));
        }
        // The subject: every answer 1, then 3, then 2: totals 13, 39, 26.
        const QString code = QStringLiteral("7");
        QVariantMap own = Subjects::scores(10, 10, 6, 26);
        own.insert(QStringLiteral("Jens"), QStringLiteral("زن"));
        own.insert(QStringLiteral("Sen"), QStringLiteral("34"));
        QVERIFY(Subjects::add(code, own, QStringList(13, QStringLiteral("2"))));
        const char* days[] = {"1403/01/05", "1403/02/05", "1403/03/05"};
        for (int at = 0; at < 3; ++at) {
            const int a = at == 0 ? 1 : at == 1 ? 3 : 2;
            const QStringList answers(13, QString::number(a));
            record(code, answers, days[at], "10:00:00");
            QString why;
            QVERIFY2(ScoreHistory::fillScores(code, answers, {5 * a, 5 * a, 3 * a, 13 * a}, nullptr, &why),
                     qPrintable(why));
        }
        clinic.add(QList<int>(13, 2));
        totals.append(26);
        healths.append(10);
        auto deviation = [](const QList<int>& scores) {
            double mean = 0, squares = 0;
            for (int score : scores)
                mean += score;
            mean /= double(scores.size());
            for (int score : scores)
                squares += (score - mean) * (score - mean);
            return std::sqrt(squares / double(scores.size() - 1));
        };
        // Every key of these settings is one zavo.ini may hold.
        for (const char* scale : {"health", "anxiety", "belief", "total"}) {
            QVERIFY(Settings::isKnownKey(QStringLiteral("scores/reliability_") + QLatin1String(scale)));
            QVERIFY(Settings::isKnownKey(QStringLiteral("scores/direction_") + QLatin1String(scale)));
        }
        // The total's reliability is set in the settings; the health scale's is the clinic's alpha.
        {
            QSettings ini(Settings::fileName(), QSettings::IniFormat);
            ini.setValue(QStringLiteral("scores/reliability_total"), QStringLiteral("0.8"));
        }
        const double healthAlpha = clinic.scale({0, 1, 2, 3, 4}).alpha;
        const double totalBand = 1.96 * std::sqrt(2.0) * deviation(totals) * std::sqrt(0.2);
        const double healthBand = 1.96 * std::sqrt(2.0) * deviation(healths) * std::sqrt(1 - healthAlpha);
        QVERIFY2(26 > totalBand && 13 < totalBand, qPrintable(QString::number(totalBand)));

        score(code, QDateTime(QDate(2024, 5, 26), QTime(10, 5)));
        // As at the first opening after the start: no norms kept yet.
        ClinicNorms::forget();
        QTest::mouseClick(Driver::child<QPushButton>(m_window.get(), "Command7"), Qt::LeftButton);
        auto* window = m_window->findChild<ScoreHistoryWindow*>();
        QVERIFY(window);
        auto* table = Driver::child<QTableWidget>(window, "ReliableChangeTable");
        QCOMPARE(table->rowCount(), 12);
        auto cell = [table](int administrationFromNewest, GroupStatistics::Scale scale, int column) {
            return plainText(table->item(administrationFromNewest * 4 + int(scale), column)->text());
        };
        // Until the norms are counted, after the window is drawn, the scores and changes show and
        // nothing that rests on the norms does: no rank, index or mark, no band or ring.
        QVERIFY(window->normsPending());
        const QString counting = QStringLiteral("در حال محاسبه…");
        QCOMPARE(cell(1, GroupStatistics::Total, 2), QStringLiteral("39"));
        QCOMPARE(cell(1, GroupStatistics::Total, 6), QStringLiteral("+26"));
        for (int column : {3, 5, 7, 8})
            QCOMPARE(cell(1, GroupStatistics::Total, column), counting);
        QCOMPARE(cell(2, GroupStatistics::Total, 3), counting);
        QCOMPARE(cell(2, GroupStatistics::Total, 5), QStringLiteral("—"));
        QVERIFY(Driver::child<QLabel>(window, "ReliableChangeBasis")
                    ->text()
                    .contains(QStringLiteral("در حال محاسبه")));
        for (QAbstractSeries* series : Driver::child<QChartView>(window, "HistoryChart")->chart()->series())
            QVERIFY2(!series->objectName().endsWith(QStringLiteral("Band")) &&
                         !series->objectName().endsWith(QStringLiteral("Reliable")),
                     qPrintable(series->objectName()));
        if (!qEnvironmentVariableIsEmpty("ZAVO_REPORT_SNAPSHOTS")) {
            Driver::child<QTabWidget>(window, "HistoryPages")->setCurrentIndex(1);
            window->repaint();
            window->grab().save(qEnvironmentVariable("ZAVO_REPORT_SNAPSHOTS") +
                                QStringLiteral("/history-counting.png"));
            Driver::child<QTabWidget>(window, "HistoryPages")->setCurrentIndex(0);
        }
        QTRY_VERIFY(!window->normsPending());
        // Once counted, every cell is what the norms read at once give.
        {
            const QList<ScoreHistory::Entry> counted = ScoreHistory::counted(ScoreHistory::entries(code));
            const ScoreMeaning direct(counted, ClinicNorms::current(), QStringLiteral("زن"),
                                      QStringLiteral("34"));
            QCOMPARE(direct.count(), 3);
            for (int at = 0; at < 3; ++at) {
                for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
                    const auto which = GroupStatistics::Scale(scale);
                    const ScoreMeaning::Figures& figures = direct.at(at, which);
                    const int fromNewest = 2 - at;
                    QCOMPARE(cell(fromNewest, which, 3), plainText(ClinicNorms::shownRanks(figures.ranks)));
                    QCOMPARE(cell(fromNewest, which, 5), plainText(ScoreMeaning::shownIndex(
                                                             figures.rciPrevious, figures.reliablePrevious)));
                    QCOMPARE(cell(fromNewest, which, 7),
                             plainText(ScoreMeaning::shownIndex(figures.rciFirst, figures.reliableFirst)));
                    QCOMPARE(cell(fromNewest, which, 8), plainText(direct.mark(at, which)));
                }
            }
            QCOMPARE(Driver::child<QLabel>(window, "ReliableChangeBasis")->text(), direct.explanation());
        }
        auto rci = [](double change, double band) { return QString::number(change / (band / 1.96), 'f', 2); };
        // The second administration: 26 above the first on the total, reliably; the newest: 13
        // above the first (not reliably) and 13 below the previous.
        QCOMPARE(cell(1, GroupStatistics::Total, 2), QStringLiteral("39"));
        QCOMPARE(cell(1, GroupStatistics::Total, 6), QStringLiteral("+26"));
        QCOMPARE(cell(1, GroupStatistics::Total, 7), rci(26, totalBand) + QStringLiteral(" ✱"));
        QCOMPARE(cell(0, GroupStatistics::Total, 4), QStringLiteral("-13"));
        QCOMPARE(cell(0, GroupStatistics::Total, 5), rci(-13, totalBand));
        QCOMPARE(cell(0, GroupStatistics::Total, 7), rci(13, totalBand));
        QCOMPARE(cell(0, GroupStatistics::Health, 7),
                 rci(5, healthBand) + (5 >= healthBand ? QStringLiteral(" ✱") : QString()));
        // The first has nothing to change from.
        QCOMPARE(cell(2, GroupStatistics::Total, 4), QStringLiteral("—"));
        // Which way is better is not set: the change reads "higher", never "better".
        QCOMPARE(cell(1, GroupStatistics::Total, 8), QStringLiteral("نخست: بالاتر؛ قبلی: بالاتر"));
        const QString basis = Driver::child<QLabel>(window, "ReliableChangeBasis")->text();
        QVERIFY2(plainText(basis).contains(QStringLiteral(
                     "نمره کل: پایایی 0.80 (تعیین‌شده در تنظیمات)")),
                 qPrintable(basis));
        QVERIFY2(plainText(basis).contains(QStringLiteral("پایایی %1 (آلفای کرونباخ درمانگاه، n = 41)")
                                               .arg(QString::number(healthAlpha, 'f', 2))),
                 qPrintable(basis));
        QVERIFY(!basis.contains(QStringLiteral("بهتر")));
        // A value that is not a reliability is said so, and not used.
        {
            QSettings ini(Settings::fileName(), QSettings::IniFormat);
            ini.setValue(QStringLiteral("scores/reliability_belief"), QStringLiteral("1.5"));
        }
        QVERIFY(
            plainText(ScoreMeaning(ScoreHistory::counted(ScoreHistory::entries(code)), ClinicNorms::current())
                          .explanation())
                .contains(QStringLiteral("مقدار «1.5» برای کلید scores/reliability_belief")));
        QVERIFY(ScoreMeaning(ScoreHistory::counted(ScoreHistory::entries(code)), ClinicNorms::current())
                    .basis(GroupStatistics::Belief)
                    .contains(QStringLiteral("آلفای کرونباخ درمانگاه")));
        // Ranks among all 41 and the 41 women; no age band holds 30.
        std::sort(totals.begin(), totals.end());
        const qsizetype below = std::lower_bound(totals.begin(), totals.end(), 26) - totals.begin();
        const qsizetype equal = std::upper_bound(totals.begin(), totals.end(), 26) - totals.begin() - below;
        const QString rank = QString::number(100.0 * (double(below) + double(equal) / 2) / 41, 'f', 0);
        QCOMPARE(cell(0, GroupStatistics::Total, 3), QStringLiteral("%1 همه (n=41)؛ %1 زن (n=41)").arg(rank));

        // The chart: the band around the first score, a ring around the reliable change.
        QChart* chart = Driver::child<QChartView>(window, "HistoryChart")->chart();
        QAreaSeries* band = nullptr;
        QScatterSeries* rings = nullptr;
        for (QAbstractSeries* series : chart->series()) {
            if (series->objectName() == QStringLiteral("KolBand"))
                band = qobject_cast<QAreaSeries*>(series);
            if (series->objectName() == QStringLiteral("KolReliable"))
                rings = qobject_cast<QScatterSeries*>(series);
        }
        QVERIFY(band && rings);
        QCOMPARE(band->upperSeries()->at(0).y(), 13 + totalBand);
        QCOMPARE(band->lowerSeries()->at(0).y(), qMax(0.0, 13 - totalBand));
        QCOMPARE(rings->count(), 1);
        QCOMPARE(rings->at(0).y(), 39.0);

        // A direction set for the total: a rise reads "worse" when lower is better.
        {
            QSettings ini(Settings::fileName(), QSettings::IniFormat);
            ini.setValue(QStringLiteral("scores/direction_total"), QStringLiteral("lower"));
        }
        chooseRow(Driver::child<QTableWidget>(window, "HistoryTable"), 0);
        Dialogs::queueAnswer(QStringLiteral("جلسه ۸"));
        Driver::click(window, "HistoryNote");
        QCOMPARE(cell(1, GroupStatistics::Total, 8), QStringLiteral("نخست: بدتر؛ قبلی: بدتر"));
        if (!qEnvironmentVariableIsEmpty("ZAVO_REPORT_SNAPSHOTS")) {
            Driver::child<QTabWidget>(window, "HistoryPages")->setCurrentIndex(1);
            window->grab().save(qEnvironmentVariable("ZAVO_REPORT_SNAPSHOTS") +
                                QStringLiteral("/history-meaning.png"));
            Driver::child<QTabWidget>(window, "HistoryPages")->setCurrentIndex(0);
            window->grab().save(qEnvironmentVariable("ZAVO_REPORT_SNAPSHOTS") +
                                QStringLiteral("/history-band.png"));
        }

        // The sheet: the ranks under the scores, the star and index on the trend page, the
        // reliabilities under its table.
        std::unique_ptr<ReportDocument> sheet = Reports::subjectSheet(code);
        QVERIFY(sheet);
        sheet->paginate(ReportDocument::a4Twips());
        QCOMPARE(sheet->pageCount(), 2);
        QCOMPARE(plainText(find(sheet->drawn(0), QStringLiteral("Rank4"))->text),
                 QStringLiteral("رتبه درصدی همه: %1 (n = 41)\nرتبه درصدی زن: %1 (n = 41)").arg(rank));
        const QList<ReportDocument::Drawn> second = sheet->drawn(1);
        QCOMPARE(plainText(find(second, QStringLiteral("History2Kol"))->text),
                 QStringLiteral("39 (") + rci(26, totalBand) + QStringLiteral(" ✱)"));
        QCOMPARE(find(second, QStringLiteral("History1Kol"))->text, QStringLiteral("26"));
        QVERIFY(find(second, QStringLiteral("HistoryBasis"))
                    ->text.contains(QStringLiteral("تعیین‌شده در تنظیمات")));
        if (!qEnvironmentVariableIsEmpty("ZAVO_REPORT_SNAPSHOTS")) {
            const QList<QImage> pages = sheet->renderImages(150);
            pages.at(0).save(qEnvironmentVariable("ZAVO_REPORT_SNAPSHOTS") +
                             QStringLiteral("/sheet-ranks.png"));
            pages.at(1).save(qEnvironmentVariable("ZAVO_REPORT_SNAPSHOTS") +
                             QStringLiteral("/trend-rci.png"));
        }
    }

    // A history window closed before the clinic's norms are counted, drawn or not, goes without
    // counting them; one kept open counts them, and counts them again after a mark in error.
    void closingWhileTheNormsAreCountedIsSafe()
    {
        const QString code = QStringLiteral("7");
        QVERIFY(Subjects::add(code, Subjects::scores(10, 10, 6, 26), QStringList(13, QStringLiteral("2"))));
        for (int at = 0; at < 2; ++at) {
            const QStringList answers(13, QString::number(at + 1));
            record(code, answers, at == 0 ? "1403/01/05" : "1403/02/05", "10:00:00");
            QVERIFY(ScoreHistory::fillScores(code, answers,
                                             {5 * (at + 1), 5 * (at + 1), 3 * (at + 1), 13 * (at + 1)}));
        }
        ClinicNorms::forget();
        for (bool drawn : {false, true}) {
            QPointer<ScoreHistoryWindow> window = new ScoreHistoryWindow(code);
            window->show();
            if (drawn)
                window->grab();
            QVERIFY(window->normsPending());
            window->close();
            QTRY_VERIFY(!window);
            QVERIFY(!ClinicNorms::kept());
        }
        QPointer<ScoreHistoryWindow> window = new ScoreHistoryWindow(code);
        window->show();
        QTRY_VERIFY(!window->normsPending());
        QVERIFY(ClinicNorms::kept());
        auto* table = Driver::child<QTableWidget>(window, "ReliableChangeTable");
        const QString counting = QStringLiteral("در حال محاسبه…");
        QVERIFY(table->item(0, 3)->text() != counting);
        chooseRow(Driver::child<QTableWidget>(window, "HistoryTable"), 0);
        Dialogs::queueAnswer(true);
        Driver::click(window, "HistoryInError");
        QCOMPARE(table->rowCount(), 4);
        QVERIFY(window->normsPending());
        QTRY_VERIFY(!window->normsPending());
        QVERIFY(ClinicNorms::kept());
        QVERIFY(table->item(0, 3)->text() != counting);
        window->close();
        QTRY_VERIFY(!window);
    }

    // One administration: the sheet stays one page, exactly as without a history.
    void oneAdministrationKeepsTheSheet()
    {
        addSubject(QStringLiteral("3"), QStringList(13, QStringLiteral("2")));
        record(QStringLiteral("3"), QStringList(13, QStringLiteral("2")), "1403/01/01", "09:00:00");
        score(QStringLiteral("3"), QDateTime(QDate(2024, 3, 20), QTime(9, 0)));
        QCOMPARE(historyRows(QStringLiteral("3")), 1);
        std::unique_ptr<ReportDocument> sheet = Reports::subjectSheet(QStringLiteral("3"));
        sheet->paginate(ReportDocument::a4Twips());
        QCOMPARE(sheet->pageCount(), 1);
        // The report footer keeps its height and stays without elements, so a single
        // administration leaves no empty trend area that could push the sheet onto a second page.
        QCOMPARE(sheet->layout().band(ReportLayout::ReportFooter).height, 30);
        QVERIFY(sheet->layout().band(ReportLayout::ReportFooter).elements.isEmpty());
    }

    // Administrations come from the questionnaire alone: scoring again (a reprint, days later)
    // adds nothing; changed answers saved on the newest one's day replace it, on a later day add one.
    void administrationsComeFromTheQuestionnaire()
    {
        const QString code = QStringLiteral("5");
        addSubject(code, QStringList(13, QString()));
        const QDateTime day(QDate(2024, 5, 1), QTime(9, 0));
        const QStringList twos(13, QStringLiteral("2"));
        administer(code, twos, day);
        QCOMPARE(historyRows(code), 1);
        QVERIFY(!ScoreHistory::entries(code).first().scored);
        score(code, day.addSecs(60));
        QCOMPARE(ScoreHistory::entries(code).first().total, 26);

        // A week later the clinician scores again only to reprint the sheet.
        score(code, day.addDays(7));
        score(code, day.addDays(7).addSecs(5));
        QCOMPARE(historyRows(code), 1);
        QCOMPARE(ScoreHistory::entries(code).first().date, QStringLiteral("1403/02/12"));
        QTest::mouseClick(Driver::child<QPushButton>(m_window.get(), "Command7"), Qt::LeftButton);
        auto* window = m_window->findChild<ScoreHistoryWindow*>();
        QVERIFY(window);
        QCOMPARE(Driver::child<QLabel>(window, "HistoryHeading")->text(),
                 QStringLiteral("آزمودنی n (کد 5) — 1 بار اجرا"));
        window->close();

        // Saving the same answers again is no administration.
        administer(code, twos, day.addDays(8));
        QCOMPARE(historyRows(code), 1);

        // A correction the same day replaces the administration, which is scored anew.
        QStringList corrected = twos;
        corrected[4] = QStringLiteral("4");
        administer(code, corrected, day.addSecs(3600));
        QList<ScoreHistory::Entry> entries = ScoreHistory::entries(code);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().answers, corrected);
        QCOMPARE(entries.first().time, QStringLiteral("10:00:00"));
        QVERIFY(!entries.first().scored);
        score(code, day.addSecs(3700));
        QCOMPARE(ScoreHistory::entries(code).first().total, 28);

        // Changed answers on a later day are a new administration; the first keeps its scores.
        administer(code, QStringList(13, QStringLiteral("3")), day.addDays(9));
        entries = ScoreHistory::entries(code);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).total, 28);
        QCOMPARE(entries.at(1).date, QStringLiteral("1403/02/21"));
        QVERIFY(!entries.at(1).scored);
        score(code, day.addDays(9).addSecs(60));
        QCOMPARE(ScoreHistory::entries(code).at(1).total, 39);
        QCOMPARE(historyRows(code), 2);
    }

    // An administration given in error stays in the history, struck through, but leaves the
    // chart, the sheet's trend and the statistics; unmarking brings it back.
    void administrationInErrorIsLeftOut()
    {
        const QString code = QStringLiteral("8");
        addSubject(code, QStringList(13, QString()));
        administer(code, QStringList(13, QStringLiteral("1")), QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
        score(code, QDateTime(QDate(2024, 5, 1), QTime(9, 1)));
        administer(code, QStringList(13, QStringLiteral("4")), QDateTime(QDate(2024, 5, 8), QTime(9, 0)));
        score(code, QDateTime(QDate(2024, 5, 8), QTime(9, 1)));
        administer(code, QStringList(13, QStringLiteral("3")), QDateTime(QDate(2024, 5, 15), QTime(9, 0)));
        score(code, QDateTime(QDate(2024, 5, 15), QTime(9, 1)));
        QCOMPARE(GroupReading::statistics(SubjectSelection()).figures(GroupStatistics::Total).mean, 39.0);

        QTest::mouseClick(Driver::child<QPushButton>(m_window.get(), "Command7"), Qt::LeftButton);
        auto* window = m_window->findChild<ScoreHistoryWindow*>();
        QVERIFY(window);
        auto* table = Driver::child<QTableWidget>(window, "HistoryTable");
        // The newest (row 0) was given in error; then the middle one gets a note.
        chooseRow(table, 0);
        Dialogs::queueAnswer(true);
        Driver::click(window, "HistoryInError");
        chooseRow(table, 1);
        Dialogs::queueAnswer(QStringLiteral("بیمار خسته بود"));
        Driver::click(window, "HistoryNote");
        QCOMPARE(Driver::child<QPushButton>(window, "HistoryInError")->text(),
                 QStringLiteral("اجرای نادرست"));

        QCOMPARE(table->rowCount(), 3);
        if (!qEnvironmentVariableIsEmpty("ZAVO_REPORT_SNAPSHOTS"))
            window->grab().save(qEnvironmentVariable("ZAVO_REPORT_SNAPSHOTS") +
                                QStringLiteral("/history-window.png"));
        QVERIFY(table->item(0, 5)->font().strikeOut());
        QVERIFY(!table->item(1, 5)->font().strikeOut());
        QCOMPARE(table->item(1, 6)->text(), QStringLiteral("بیمار خسته بود"));
        QChart* chart = Driver::child<QChartView>(window, "HistoryChart")->chart();
        QCOMPARE(points(chart, "Kol"), (QList<QPointF>{{0, 13}, {7, 52}}));
        const QList<ScoreHistory::Entry> entries = ScoreHistory::entries(code);
        QVERIFY(entries.at(2).inError);
        QCOMPARE(entries.at(1).note, QStringLiteral("بیمار خسته بود"));
        // The subject's scores, and so the statistics, are those of the newest that counts.
        QCOMPARE(Driver::firstRow(QStringLiteral("SELECT \"Kol\" FROM \"IDE\" WHERE \"Code\" = '8'")),
                 QStringList({"52"}));
        QCOMPARE(GroupReading::statistics(SubjectSelection()).figures(GroupStatistics::Total).mean, 52.0);
        // The printed list and its CSV read the same scores.
        bool listed = false;
        const QList<SubjectResult> list = ResultData::subjects(SubjectSelection(), &listed);
        QVERIFY(listed);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().value(QStringLiteral("Kol")), QStringLiteral("52"));
        // Scoring again keeps them so.
        score(code, QDateTime(QDate(2024, 5, 20), QTime(9, 0)));
        QCOMPARE(Driver::firstRow(QStringLiteral("SELECT \"Kol\" FROM \"IDE\" WHERE \"Code\" = '8'")),
                 QStringList({"52"}));
        std::unique_ptr<ReportDocument> sheet = Reports::subjectSheet(code);
        sheet->paginate(ReportDocument::a4Twips());
        const QList<ReportDocument::Drawn> second = sheet->drawn(1);
        QCOMPARE(find(second, QStringLiteral("History1Kol"))->text, QStringLiteral("52"));
        QCOMPARE(find(second, QStringLiteral("History2Kol"))->text, QStringLiteral("13"));
        QVERIFY(!find(second, QStringLiteral("History3Kol")));

        // Unmarked, it counts again.
        chooseRow(table, 0);
        Driver::click(window, "HistoryInError");
        QVERIFY(!table->item(0, 5)->font().strikeOut());
        QCOMPARE(points(Driver::child<QChartView>(window, "HistoryChart")->chart(), "Kol").size(), 3);
        QCOMPARE(GroupReading::statistics(SubjectSelection()).figures(GroupStatistics::Total).mean, 39.0);
    }

    // Every door takes per subject the same administration, the newest one not given in error,
    // with its answers and its scores together: one whose newest run was given in error (13 "4"s
    // after 13 "1"s), one whose newest run is unscored (13 "3"s after 13 "2"s), one whose re-test
    // was left after two answers (two "4"s after 13 "2"s), and one of a single run (13 "3"s).
    // Each way of counting the answers gives the same item counts.
    void everyDoorTakesTheCountedAdministration_data()
    {
        QTest::addColumn<int>("counting");
        QTest::newRow("as the store does best") << int(GroupReading::Counting::AsTheStoreDoesBest);
        QTest::newRow("by the engine") << int(GroupReading::Counting::ByTheEngine);
        QTest::newRow("here") << int(GroupReading::Counting::Here);
    }
    void everyDoorTakesTheCountedAdministration()
    {
        QFETCH(int, counting);
        const QDateTime first(QDate(2024, 5, 1), QTime(9, 0));
        const QDateTime later(QDate(2024, 5, 8), QTime(9, 0));
        auto given = [](const char* answer) { return QStringList(13, QString::fromLatin1(answer)); };
        for (const char* code : {"1", "2", "3", "4"})
            addSubject(QString::fromLatin1(code), QStringList(13, QString()));
        administer(QStringLiteral("1"), given("1"), first);
        score(QStringLiteral("1"), first.addSecs(60));
        administer(QStringLiteral("1"), given("4"), later);
        score(QStringLiteral("1"), later.addSecs(60));
        QVERIFY(!Records::markInError(QStringLiteral("1"),
                                      ScoreHistory::entries(QStringLiteral("1")).last().key, true));
        administer(QStringLiteral("2"), given("2"), first);
        score(QStringLiteral("2"), first.addSecs(60));
        administer(QStringLiteral("2"), given("3"), later);
        administer(QStringLiteral("3"), given("3"), first);
        score(QStringLiteral("3"), first.addSecs(60));
        administer(QStringLiteral("4"), given("2"), first);
        score(QStringLiteral("4"), first.addSecs(60));
        Clock::setFixed(later);
        {
            FrmTest questionnaire;
            questionnaire.show();
            QVERIFY(questionnaire.narrowTo(QStringLiteral("4")));
            Dialogs::queueAnswer(true);
            Driver::click(&questionnaire, "Command1");
            for (int item = 0; item < 2; ++item) {
                Driver::child<QRadioButton>(&questionnaire, "Option1")->click();
                Driver::click(&questionnaire, "CmdNext");
            }
            Driver::click(&questionnaire, "Command2");
        }
        Dialogs::takeShown();

        // The statistics: three scored subjects, and the answers of their counted runs only.
        GroupReading reading({SubjectSelection(), SubjectSelection::group(QStringLiteral("A"))},
                             GroupReading::ScoresAndAnswers, GroupReading::Counting(counting));
        QVERIFY(reading.readScores());
        QVERIFY(reading.readAnswers());
        for (const GroupStatistics& statistics : reading.groups()) {
            QCOMPARE(statistics.scored(), 3);
            QCOMPARE(statistics.unscored(), 1);
            for (int item : {1, 2, 13}) {
                const QList<qint64> counts{statistics.answerCount(item, 0), statistics.answerCount(item, 1),
                                           statistics.answerCount(item, 2), statistics.answerCount(item, 3),
                                           statistics.answerCount(item, 4)};
                QCOMPARE(counts, (QList<qint64>{0, 1, 1, 1, 0}));
            }
        }

        // The printed list and its CSV: the counted runs' scores, none for the unscored one.
        bool listed = false;
        const QList<SubjectResult> list = ResultData::subjects(SubjectSelection(), &listed);
        QVERIFY(listed);
        QStringList totals;
        for (const SubjectResult& subject : list)
            totals.append(subject.value(QStringLiteral("Kol")));
        QCOMPARE(totals, (QStringList{"13", "", "39", "26"}));
        const QStringList csv = QString::fromUtf8(Reports::csv(list))
                                    .split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
        QCOMPARE(csv.size(), 5);
        // Its total stands after the subject's six details.
        for (int subject = 0; subject < 4; ++subject)
            QCOMPARE(csv.at(subject + 1).split(u',').value(7), totals.at(subject));

        // The SPSS file, as PSPP reads it: each subject's answers beside the scores of their run.
        const QString sav = m_folder->filePath(QStringLiteral("all.sav"));
        QString error;
        QVERIFY2(SpssExport::write(sav, SubjectSelection(), nullptr, &error), qPrintable(error));
        const QString converted = m_folder->filePath(QStringLiteral("all.csv"));
        QProcess convert;
        convert.start(QStringLiteral("pspp-convert"), {sav, converted});
        QVERIFY(convert.waitForFinished(120000));
        QCOMPARE(convert.exitCode(), 0);
        QFile file(converted);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5);
        const int kol = int(SpssExport::variableNames().indexOf(QStringLiteral("Kol")));
        const QList<std::pair<QString, QString>> expected{{QStringLiteral("1"), QStringLiteral("13")},
                                                          {QStringLiteral("3"), QStringLiteral(" ")},
                                                          {QStringLiteral("3"), QStringLiteral("39")},
                                                          {QStringLiteral("2"), QStringLiteral("26")}};
        for (int subject = 0; subject < 4; ++subject) {
            const QStringList values = lines.at(subject + 1).split(u',');
            QCOMPARE(values.mid(kol - 16, 13), QStringList(13, expected.at(subject).first));
            QCOMPARE(values.at(kol), expected.at(subject).second);
        }
    }

    // A subject answered again on a later day and not scored yet counts as not scored, in the
    // subject's row, the statistics and the printed list, until it is scored.
    void aNewestUnscoredAdministrationLeavesTheSubjectUnscored()
    {
        addSubject(QStringLiteral("9"), QStringList(13, QString()));
        administer(QStringLiteral("9"), QStringList(13, QStringLiteral("1")),
                   QDateTime(QDate(2024, 3, 20), QTime(9, 0)));
        score(QStringLiteral("9"), QDateTime(QDate(2024, 3, 20), QTime(9, 5)));
        QCOMPARE(GroupReading::statistics(SubjectSelection()).scored(), 1);
        administer(QStringLiteral("9"), QStringList(13, QStringLiteral("3")),
                   QDateTime(QDate(2024, 4, 2), QTime(9, 0)));
        QCOMPARE(ScoreHistory::entries(QStringLiteral("9")).size(), 2);
        QCOMPARE(Driver::firstRow(QStringLiteral("SELECT \"Kol\" FROM \"IDE\" WHERE \"Code\" = '9'")),
                 QStringList({""}));
        const GroupStatistics unscored = GroupReading::statistics(SubjectSelection());
        QCOMPARE(unscored.scored(), 0);
        QCOMPARE(unscored.unscored(), 1);
        QCOMPARE(ResultData::subjects(SubjectSelection()).value(0).value(QStringLiteral("Kol")), QString());
        score(QStringLiteral("9"), QDateTime(QDate(2024, 4, 2), QTime(9, 5)));
        QCOMPARE(GroupReading::statistics(SubjectSelection()).figures(GroupStatistics::Total).mean, 39.0);
    }

    // A re-test on a later day begins as a new administration from no answers; left half way it
    // makes none: the history keeps the earlier administration whole, the subject its scores,
    // and scoring refuses the unfinished run. Chosen as a correction, it corrects the last one.
    void aRetestLeftHalfWayMakesNoAdministration_data()
    {
        QTest::addColumn<bool>("newRun");
        QTest::newRow("a new administration") << true;
        QTest::newRow("a correction of the last") << false;
    }
    void aRetestLeftHalfWayMakesNoAdministration()
    {
        QFETCH(bool, newRun);
        addSubject(QStringLiteral("4"), QStringList(13, QString()));
        administer(QStringLiteral("4"), QStringList(13, QStringLiteral("3")),
                   QDateTime(QDate(2024, 5, 10), QTime(9, 0)));
        score(QStringLiteral("4"), QDateTime(QDate(2024, 5, 10), QTime(9, 5)));
        Clock::setFixed(QDateTime(QDate(2024, 6, 28), QTime(10, 0)));
        {
            FrmTest questionnaire;
            questionnaire.show();
            QVERIFY(questionnaire.narrowTo(QStringLiteral("4")));
            Dialogs::queueAnswer(newRun);
            Driver::click(&questionnaire, "Command1");
            const QList<Dialogs::Shown> shown = Dialogs::takeShown();
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown.first().text.contains(QStringLiteral("1403/02/21")),
                     qPrintable(shown.first().text));
            // Items 1 and 2 answered 1 with Next, then Exit.
            for (int item = 0; item < 2; ++item) {
                if (newRun)
                    QVERIFY(!Driver::child<QRadioButton>(&questionnaire, "Option4")->isChecked());
                Driver::child<QRadioButton>(&questionnaire, "Option4")->click();
                Driver::click(&questionnaire, "CmdNext");
            }
            Driver::click(&questionnaire, "Command2");
        }
        const QList<ScoreHistory::Entry> entries = ScoreHistory::entries(QStringLiteral("4"));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().date, QStringLiteral("1403/02/21"));
        if (newRun) {
            QCOMPARE(entries.first().answers, QStringList(13, QStringLiteral("3")));
            QCOMPARE(entries.first().total, 39);
            QCOMPARE(GroupReading::statistics(SubjectSelection()).figures(GroupStatistics::Total).mean, 39.0);
            // The unfinished run is refused by scoring, which names the items it lacks.
            const QList<Dialogs::Shown> shown =
                score(QStringLiteral("4"), QDateTime(QDate(2024, 6, 28), QTime(10, 5)));
            QCOMPARE(shown.last().kind, Dialogs::Kind::Warning);
            QCOMPARE(ScoreHistory::entries(QStringLiteral("4")).first().total, 39);
            // The history window shows the run as unfinished above the administration, until it
            // is discarded: the answers are then those of the administration again, with an
            // entry in the trail, and the next run on a later day asks again.
            auto* window = new ScoreHistoryWindow(QStringLiteral("4"));
            window->show();
            auto* table = Driver::child<QTableWidget>(window, "HistoryTable");
            QCOMPARE(table->rowCount(), 2);
            QCOMPARE(table->item(0, 7)->text(), QStringLiteral("ناتمام: 2 از 13 پاسخ"));
            QCOMPARE(table->item(1, 0)->text(), QStringLiteral("1403/02/21"));
            QVERIFY(Driver::child<QLabel>(window, "HistoryHeading")->text().contains(u"ناتمام"_qs));
            // The unfinished row takes no note or mark.
            chooseRow(table, 0);
            Driver::click(window, "HistoryInError");
            QCOMPARE(Dialogs::takeShown().value(0).kind, Dialogs::Kind::Notice);
            QVERIFY(!ScoreHistory::entries(QStringLiteral("4")).first().inError);
            auto* discard = Driver::child<QPushButton>(window, "HistoryDiscard");
            QVERIFY(discard->isEnabled());
            Dialogs::queueAnswer(false);
            discard->click();
            QCOMPARE(table->rowCount(), 2);
            Dialogs::queueAnswer(true);
            discard->click();
            QCOMPARE(Dialogs::takeShown().size(), 2);
            QCOMPARE(table->rowCount(), 1);
            QVERIFY(!discard->isEnabled());
            QStringList stored;
            for (int item = 1; item <= 13; ++item)
                stored.append(QStringLiteral("\"%1\"").arg(item));
            QCOMPARE(Driver::firstRow(QStringLiteral("SELECT ") + stored.join(u',') +
                                      QStringLiteral(" FROM \"Answer\" WHERE \"Code\" = '4'")),
                     QStringList(13, QStringLiteral("3")));
            QCOMPARE(Driver::firstRow(QStringLiteral("SELECT \"Action\" FROM \"AuditTrail\" ORDER BY "
                                                     "\"Seq\" DESC LIMIT 1")),
                     QStringList({"discard"}));
            QCOMPARE(ScoreHistory::entries(QStringLiteral("4")).size(), 1);
            window->close();
            Clock::setFixed(QDateTime(QDate(2024, 6, 29), QTime(10, 0)));
            FrmTest again;
            again.show();
            QVERIFY(again.narrowTo(QStringLiteral("4")));
            Dialogs::queueAnswer(true);
            Driver::click(&again, "Command1");
            QCOMPARE(Dialogs::takeShown().value(0).kind, Dialogs::Kind::Question);
        } else {
            QStringList corrected(13, QStringLiteral("3"));
            corrected[0] = corrected[1] = QStringLiteral("1");
            QCOMPARE(entries.first().answers, corrected);
            // Corrected answers are unscored until they are scored, and the subject with them.
            QVERIFY(!entries.first().scored);
            UnfinishedRun run;
            QVERIFY(Records::unfinishedRun(QStringLiteral("4"), &run));
            QVERIFY(!run.unfinished);
            QCOMPARE(GroupReading::statistics(SubjectSelection()).scored(), 0);
            score(QStringLiteral("4"), QDateTime(QDate(2024, 6, 28), QTime(10, 5)));
            QCOMPARE(ScoreHistory::entries(QStringLiteral("4")).first().total, 35);
        }
    }

    // The answers and their administration are saved together: a history that refuses the row
    // keeps the last answer unsaved, and the questionnaire says so.
    void failedAdministrationKeepsTheAnswerUnsaved()
    {
        addSubject(QStringLiteral("6"), QStringList(13, QString()));
        refuseHistory("INSERT", QStringLiteral("refusedrow"));
        administer(QStringLiteral("6"), QStringList(13, QStringLiteral("2")),
                   QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.first().kind, Dialogs::Kind::Error);
        QVERIFY(shown.first().text.contains(QStringLiteral("refusedrow")));
        QCOMPARE(
            Driver::firstRow(QStringLiteral("SELECT \"12\", \"13\" FROM \"Answer\" WHERE \"Code\" = '6'")),
            QStringList({"2", ""}));
        QCOMPARE(historyRows(QStringLiteral("6")), 0);
    }

    // The trend chart: time spaced by the calendar, close administrations sharing one label that
    // names each time, every series seen where scores coincide, the legend right to left in the
    // table's order, and text that stays readable on paper.
    void trendChartIsSpacedByTimeAndShowsEverySeries()
    {
        const QList<ScoreHistory::Entry> entries{administration("1403/01/01", "09:15:00", {5, 5, 3, 13}),
                                                 administration("1403/01/10", "10:00:00", {10, 10, 6, 26}),
                                                 administration("1403/01/10", "10:00:30", {10, 10, 6, 26}),
                                                 administration("1403/02/01", "08:00:00", {12, 12, 6, 30})};
        const QList<double> days = ScoreCharts::historyDays(entries);
        QCOMPARE(days.size(), 4);
        QCOMPARE(days.at(0), 0.0);
        QCOMPARE(days.at(1), 9 + 45.0 / (24 * 60));
        QCOMPARE(days.at(2) - days.at(1), 30.0 / 86400);
        QCOMPARE(days.at(3), 31 - 75.0 / (24 * 60)); // Farvardin has 31 days
        QStringList labels;
        for (const ScoreCharts::AxisMark& mark : ScoreCharts::historyMarks(entries))
            labels.append(mark.label);
        QCOMPARE(labels, QStringList({"1403/01/01", "1403/01/10 10:00:00، 10:00:30", "1403/02/01"}));

        QChartView view(ScoreCharts::history(entries));
        view.resize(700, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QChart* chart = view.chart();
        // Health and anxiety lie on each other: each scale's dash and marker differ, and of two
        // coinciding points the one drawn over the other is the smaller.
        QList<QLineSeries*> lines;
        QList<QScatterSeries*> dots;
        for (const char* name : {"Afsalamati", "AnxDep", "Eteghad", "Kol"}) {
            lines.append(chart->findChild<QLineSeries*>(QLatin1StringView(name)));
            dots.append(
                chart->findChild<QScatterSeries*>(QLatin1StringView(name) + QStringLiteral("Points")));
            QVERIFY2(lines.last() && dots.last(), name);
            QCOMPARE(dots.last()->points(), lines.last()->points());
            QVERIFY(lines.last()->isVisible() && dots.last()->isVisible());
        }
        QSet<int> dashes, shapes;
        for (int scale = 0; scale < 4; ++scale) {
            dashes.insert(int(lines.at(scale)->pen().style()));
            shapes.insert(int(dots.at(scale)->markerShape()));
        }
        QCOMPARE(dashes.size(), 4);
        QCOMPARE(shapes.size(), 4);
        const QList<QAbstractSeries*> drawOrder = chart->series();
        QVERIFY(drawOrder.indexOf(dots.at(0)) > drawOrder.indexOf(dots.at(1)));
        QVERIFY(dots.at(0)->markerSize() < dots.at(1)->markerSize());

        // The legend: one entry a scale, the first scale rightmost.
        QStringList rightToLeft;
        QList<std::pair<qreal, QString>> placed;
        for (QGraphicsTextItem* text : textItems(chart->legend())) {
            if (text->isVisible() && !text->toPlainText().isEmpty())
                placed.append({text->sceneBoundingRect().center().x(), text->toPlainText()});
        }
        std::sort(placed.begin(), placed.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [x, text] : placed)
            rightToLeft.append(text);
        QCOMPARE(rightToLeft, QStringList({"افزايش سلامتي و اعتماد به نفس", "کاهش اضطراب و افسردگي",
                                           "اعتقاد به خدا", "نمره کل"}));
        QCOMPARE(chart->legend()->labelColor(), QColor(Qt::black));
        if (!qEnvironmentVariableIsEmpty("ZAVO_REPORT_SNAPSHOTS"))
            view.grab().save(qEnvironmentVariable("ZAVO_REPORT_SNAPSHOTS") +
                             QStringLiteral("/trend-chart.png"));

        // Laid out for paper a point prints as a point: no text under 8 points.
        QCOMPARE(ScoreCharts::printedSize(QSizeF(1440, 720)), QSizeF(96, 48));
        QVERIFY(chart->legend()->font().pointSizeF() >= 8);
        for (QAbstractAxis* axis : chart->axes()) {
            QVERIFY(axis->labelsFont().pointSizeF() >= 8);
            QVERIFY(axis->titleFont().pointSizeF() >= 8);
            QCOMPARE(axis->labelsColor(), QColor(Qt::black));
        }
    }

    // One administration stands in the middle of the time axis.
    void singleAdministrationIsCentred()
    {
        std::unique_ptr<QChart> chart(
            ScoreCharts::history({administration("1403/05/05", "12:00:00", {4, 4, 4, 12})}));
        auto* axis = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
        QVERIFY(axis);
        QCOMPARE(points(chart.get(), "Kol"), (QList<QPointF>{{0, 12}}));
        QCOMPARE((axis->min() + axis->max()) / 2, 0.0);
        QVERIFY(axis->max() > axis->min());
        QCOMPARE(axis->categoriesLabels(), QStringList({"1403/05/05"}));
    }

    // A failed history write leaves the scores unstored and says so.
    void failedHistoryWriteStoresNothing()
    {
        addSubject(QStringLiteral("9"), QStringList(13, QStringLiteral("4")));
        record(QStringLiteral("9"), QStringList(13, QStringLiteral("4")), "1403/02/12", "09:00:00");
        refuseHistory("UPDATE", QStringLiteral("refused"));
        const QList<Dialogs::Shown> shown =
            score(QStringLiteral("9"), QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
        QCOMPARE(shown.last().kind, Dialogs::Kind::Error);
        QVERIFY(shown.last().text.contains(QStringLiteral("refused")));
        QCOMPARE(Driver::firstRow(QStringLiteral("SELECT \"Kol\" FROM \"IDE\" WHERE \"Code\" = '9'")),
                 QStringList({""}));
        QVERIFY(!ScoreHistory::entries(QStringLiteral("9")).first().scored);
    }

    // With nothing scored since the main window opened there is no subject to show, so Command7
    // gives a single notice and creates no history window.
    void historyNeedsAScoredSubject()
    {
        QTest::mouseClick(Driver::child<QPushButton>(m_window.get(), "Command7"), Qt::LeftButton);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, Dialogs::Kind::Notice);
        QVERIFY(!m_window->findChild<ScoreHistoryWindow*>());
    }

    // Deleting a subject removes its history with its rows; other subjects keep theirs.
    void deletionRemovesTheHistory()
    {
        addSubject(QStringLiteral("1"), QStringList(13, QStringLiteral("1")));
        addSubject(QStringLiteral("2"), QStringList(13, QStringLiteral("1")));
        // Subject 1 gets two rows, on different days and with different answers. Subject 2 shares
        // a date, a time and one set of answers with it, so a deletion matching on something other
        // than the code would show.
        record(QStringLiteral("1"), QStringList(13, QStringLiteral("1")), "1403/02/12", "09:00:00");
        record(QStringLiteral("1"), QStringList(13, QStringLiteral("2")), "1403/02/13", "09:00:00");
        record(QStringLiteral("2"), QStringList(13, QStringLiteral("1")), "1403/02/13", "09:00:00");
        QCOMPARE(historyRows(QStringLiteral("1")), 2);

        FrmCode list;
        list.show();
        Driver::child<QLineEdit>(&list, "Text2")->setText(QStringLiteral("1"));
        // The deletion asks first, so the yes is queued before the click. The last dialog shown is
        // the message that it succeeded.
        Dialogs::queueAnswer(true);
        QTest::mouseClick(Driver::child<QPushButton>(&list, "Command1"), Qt::LeftButton);
        QCOMPARE(Dialogs::takeShown().last().text, QStringLiteral("حذف با موفقيت انجام گرفت"));
        QCOMPARE(historyRows(QStringLiteral("1")), 0);
        QCOMPARE(historyRows(QStringLiteral("2")), 1);
        QCOMPARE(Driver::firstRow(QStringLiteral("SELECT COUNT(*) FROM \"IDE\"")), QStringList({"1"}));
    }

    // A deletion whose history part fails removes nothing at all.
    void failedHistoryDeletionKeepsTheSubject()
    {
        addSubject(QStringLiteral("1"), QStringList(13, QStringLiteral("1")));
        record(QStringLiteral("1"), QStringList(13, QStringLiteral("1")), "1403/02/12", "09:00:00");
        refuseHistory("DELETE", QStringLiteral("kept"));
        FrmCode list;
        list.show();
        Driver::child<QLineEdit>(&list, "Text2")->setText(QStringLiteral("1"));
        Dialogs::queueAnswer(true);
        QTest::mouseClick(Driver::child<QPushButton>(&list, "Command1"), Qt::LeftButton);
        // The entry is copied out, because the list it comes from is a temporary that ends with
        // this statement.
        const Dialogs::Shown last = Dialogs::takeShown().last();
        QCOMPARE(last.title, QStringLiteral("Error"));
        QVERIFY(last.text.contains(QStringLiteral("kept")));
        // The subject, its answers and its history are all still there, so the deletion across the
        // three tables is undone as a whole when one part is refused.
        QCOMPARE(Driver::firstRow(QStringLiteral("SELECT COUNT(*) FROM \"IDE\"")), QStringList({"1"}));
        QCOMPARE(Driver::firstRow(QStringLiteral("SELECT COUNT(*) FROM \"Answer\"")), QStringList({"1"}));
        QCOMPARE(historyRows(QStringLiteral("1")), 1);
    }

    // A history table made before notes and marks gains their columns at start and keeps its rows.
    // A note is stored exactly as written, or refused in one Persian sentence, the same on both
    // stores: never cut short, never passed on with a character one store cannot keep.
    void notesAreStoredExactlyOrRefused_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("refusal"); // empty: stored as written
        QTest::newRow("the longest note") << QString(ScoreHistory::NoteLength, QChar(0x0628)) << QString();
        QTest::newRow("a character beyond the first plane") << QStringLiteral("a\U0001F600b") << QString();
        QTest::newRow("one character too long")
            << QString(ScoreHistory::NoteLength + 1, QChar(0x0628))
            << QStringLiteral(
                   "یادداشت بیش از 200 نویسه است و ذخیره نشد؛ آن را کوتاه‌تر بنویسید.");
        QTest::newRow("a NUL") << (QStringLiteral("a") + QChar(0) + QStringLiteral("b"))
                               << TypedText::nulRefusal();
        QTest::newRow("half a character")
            << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")) << TypedText::surrogateRefusal();
        QTest::newRow("a byte order mark leading it")
            << (QChar(0xFEFF) + QStringLiteral("یادداشت")) << TypedText::byteOrderMarkRefusal();
        QTest::newRow("lines ended by CR LF") << QStringLiteral("یک\r\nدو") << QString();
    }
    void notesAreStoredExactlyOrRefused()
    {
        QFETCH(QString, note);
        QFETCH(QString, refusal);
        addSubject(QStringLiteral("4"), QStringList(13, QStringLiteral("2")));
        record(QStringLiteral("4"), QStringList(13, QStringLiteral("2")), "1403/02/12", "09:00:00");
        const QList<ScoreHistory::Entry> entries = ScoreHistory::entries(QStringLiteral("4"));
        QCOMPARE(entries.size(), 1);
        const RecordOutcome refused =
            Records::noteAdministration(QStringLiteral("4"), entries.first().key, note);
        QCOMPARE(refused ? refused->message : QString(),
                 refusal.isEmpty() ? QString() : QStringLiteral("یادداشت ذخیره نشد:\n") + refusal);
        QCOMPARE(ScoreHistory::entries(QStringLiteral("4")).first().note,
                 refusal.isEmpty() ? note : QString());
    }

    void olderHistoryGainsNoteAndMark()
    {
        addSubject(QStringLiteral("4"), QStringList(13, QStringLiteral("1")));
        record(QStringLiteral("4"), QStringList(13, QStringLiteral("1")), "1403/02/12", "09:00:00");
        {
            QSqlQuery query(DataFiles::database(DataFile::Main));
            for (const char* column : {"Note", "InError"})
                QVERIFY2(query.exec(QStringLiteral("ALTER TABLE \"ScoreHistory\" DROP COLUMN \"%1\"")
                                        .arg(QLatin1StringView(column))),
                         qPrintable(query.lastError().text()));
        }
        m_window.reset();
        DataFiles::closeAll();
        QVERIFY(m_folder->openData());
        const QList<ScoreHistory::Entry> entries = ScoreHistory::entries(QStringLiteral("4"));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().answers, QStringList(13, QStringLiteral("1")));
        QVERIFY(!entries.first().inError);
        QVERIFY(!Records::noteAdministration(QStringLiteral("4"), entries.first().key,
                                             QStringLiteral("یادداشت")));
        QVERIFY(!Records::markInError(QStringLiteral("4"), entries.first().key, true));
        QVERIFY(ScoreHistory::entries(QStringLiteral("4")).first().inError);
    }

    // A main database made before the history existed gains the table at start and keeps its rows.
    void oldDatabaseGainsTheTable()
    {
        if (Driver::onServer())
            QSKIP(
                "an older database file is a matter of the files; the server's schema gains the table in its own test");
        m_window.reset();
        m_folder.reset(); // before the next one, which would otherwise find ZAVO_HOME reset
        m_folder = std::make_unique<TempProgramFolder>();
        const QString path = DataFiles::path(DataFile::Main);
        QVERIFY(DataFiles::create(DataFile::Main, path));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("DROP TABLE IF EXISTS \"ScoreHistory\"")));
            QVERIFY(query.exec(QStringLiteral(
                "INSERT INTO \"IDE\" (\"Code\", \"FName\", \"Kol\") VALUES ('11', 'old', 30)")));
            QVERIFY(
                query.exec(QStringLiteral("INSERT INTO \"Answer\" (\"Code\", \"1\") VALUES ('11', '3')")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("old"));
        QVERIFY(m_folder->openData());
        QCOMPARE(Driver::firstRow(QStringLiteral("SELECT \"FName\", \"Kol\" FROM \"IDE\"")),
                 QStringList({"old", "30"}));
        QCOMPARE(Driver::firstRow(QStringLiteral("SELECT \"1\" FROM \"Answer\"")), QStringList({"3"}));
        QCOMPARE(Driver::firstRow(QStringLiteral("SELECT COUNT(*) FROM \"ScoreHistory\"")),
                 QStringList({"0"}));
        // Opening again keeps what the table holds.
        QVERIFY(Driver::execSql(QStringLiteral("INSERT INTO \"ScoreHistory\" (\"Code\") VALUES ('11')")));
        DataFiles::closeAll();
        QVERIFY(m_folder->openData());
        QCOMPARE(historyRows(QStringLiteral("11")), 1);
    }
};

// Supplies main() with an application object and runs the slots above. The moc file is included
// after it because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestScoreHistory)
#include "tst_scorehistory.moc"
