// Figures for the results of many subjects: the group statistics window with its chart, from the
// click in the subject code list to the window shown and painted; the SPSS export of the listed
// subjects with its time and the growth of the peak resident memory while it writes; the
// comparison of two halves of the subjects; and the export of the score history (three
// administrations a subject). Where GNU PSPP is installed, its time on the same files is printed
// beside ours. The window and the comparison are timed several times and their medians printed.
#include "BenchSupport.h"
#include "ClinicNorms.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "FrmCode.h"
#include "GroupComparison.h"
#include "GroupReading.h"
#include "GroupStatistics.h"
#include "HistoryExport.h"
#include "ScoreHistoryWindow.h"
#include "SearchKey.h"
#include "SpssExport.h"
#include "StatisticsWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <vector>
#include <ctime>

using namespace Zavo;

namespace {

double millisecondsSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The processor time this thread has used: on a busy machine the wall time says more about the
// neighbours than about the program.
double cpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Click to the statistics window shown and painted once (*cpuMs its processor time), and to its
// answers counted as well, which a worker does from its first paint on while the window goes on
// (*wholeMs, *wholeCpuMs); *longestMs the longest the window thread was held meanwhile.
double statisticsWindow(FrmCode* list, double* cpuMs = nullptr, double* wholeMs = nullptr,
                        double* wholeCpuMs = nullptr, double* longestMs = nullptr)
{
    const double cpuStart = cpuMilliseconds();
    QElapsedTimer timer;
    timer.start();
    list->findChild<QPushButton*>(QStringLiteral("Command4"))->click();
    const QList<StatisticsWindow*> windows = list->findChildren<StatisticsWindow*>();
    StatisticsWindow* window = windows.value(windows.size() - 1);
    if (!window)
        return -1;
    window->grab(); // lays out and paints the tables and the chart
    const double ms = millisecondsSince(timer);
    if (cpuMs)
        *cpuMs = cpuMilliseconds() - cpuStart;
    // The events as the window thread takes them, each turn timed, until the counts are shown
    // (or said to be unread); the counting text ends in an ellipsis.
    auto* counts = window->findChild<QLabel*>(QStringLiteral("StatisticsCounts"));
    double longest = 0;
    do {
        QElapsedTimer turn;
        turn.start();
        QApplication::processEvents();
        longest = std::max(longest, millisecondsSince(turn));
        QThread::usleep(200);
    } while (counts && counts->text().endsWith(QChar(0x2026)) && millisecondsSince(timer) < 600000);
    if (wholeMs)
        *wholeMs = millisecondsSince(timer);
    if (wholeCpuMs)
        *wholeCpuMs = cpuMilliseconds() - cpuStart;
    if (longestMs)
        *longestMs = longest;
    window->close();
    QApplication::processEvents();
    return ms;
}

// PSPP running a program on a file, in milliseconds of wall time; -1 when PSPP is missing or fails.
double psppMilliseconds(const QString& folder, const QString& sav, const QByteArray& commands)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pspp")).isEmpty())
        return -1;
    const QString syntax = folder + QStringLiteral("/bench.sps");
    QFile file(syntax);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    file.write("GET FILE='" + sav.toUtf8() + "'.\n" + commands);
    file.close();
    QElapsedTimer timer;
    timer.start();
    QProcess pspp;
    pspp.start(QStringLiteral("pspp"), {syntax, QStringLiteral("-o"), folder + QStringLiteral("/bench.csv"),
                                        QStringLiteral("-O"), QStringLiteral("format=csv")});
    if (!pspp.waitForFinished(600000) || pspp.exitCode() != 0)
        return -1;
    return millisecondsSince(timer);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void printPspp(double ms)
{
    if (ms < 0)
        std::printf("  PSPP: not installed or failed\n");
    else
        std::printf("  PSPP on the same file: %.1f ms wall\n", ms);
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The database is filled by a second run of this program, so that filling it leaves no mark
    // on this process's peak memory.
    if (argc == 4 && qstrcmp(argv[1], "--fill") == 0)
        return Bench::openFilledDatabase(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3])) ? 0 : 1;
    registerFontSubstitutions();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // bench_results [subjects] [--server]: the server store is the one scripts/with-postgres starts.
    const QStringList arguments = QCoreApplication::arguments();
    const bool server = arguments.contains(QStringLiteral("--server"));
    const QStringList counts = arguments.mid(1).filter(QRegularExpression(QStringLiteral("^[0-9]+$")));
    const int subjects = counts.isEmpty() ? 100000 : counts.first().toInt();
    // --statistics: the statistics window and the comparison only, each read many times over
    // (for a profiler).
    const bool statisticsOnly = arguments.contains(QStringLiteral("--statistics"));
    // --export: the SPSS exports alone.
    const bool exportOnly = arguments.contains(QStringLiteral("--export"));
    QTemporaryDir dir;
    const QString schema = QStringLiteral("bench_results_%1").arg(QCoreApplication::applicationPid());
    if (server) {
        if (qEnvironmentVariableIsEmpty("ZAVO_TEST_PGHOST")) {
            std::printf("server store not measured: run under scripts/with-postgres\n");
            return 1;
        }
        QSettings ini(dir.filePath(QStringLiteral("zavo.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("database/store"), QStringLiteral("server"));
        for (const char* key : {"host", "port", "dbname", "user"}) {
            const QByteArray variable =
                QByteArray(qstrcmp(key, "dbname") == 0 ? "ZAVO_TEST_PGDATABASE" : "ZAVO_TEST_PG") +
                (qstrcmp(key, "dbname") == 0 ? QByteArray() : QByteArray(key).toUpper());
            ini.setValue(QStringLiteral("database/") + QLatin1String(key),
                         qEnvironmentVariable(variable.constData()));
        }
        ini.setValue(QStringLiteral("database/schema"), schema);
    }
    std::printf("store: %s\n", server ? "server" : "files");
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--fill"), dir.path(), QString::number(subjects)}) != 0)
        return 1;
    qputenv("ZAVO_HOME", dir.path().toLocal8Bit());
    if (!DataFiles::openAll(nullptr))
        return 1;
    Dialogs::setScripted(true);
    // The schema goes again however the run ends.
    const auto dropSchema = qScopeGuard([&] {
        if (server)
            Bench::dropServerSchema(schema);
    });

    // Each scored subject's scores are the sums of its answers, as scoring makes them: the
    // reliability then rests on every scored subject.
    {
        QSqlQuery consistent(DataFiles::database(DataFile::Main));
        auto sum = [](int first, int last) -> QString {
            QStringList terms;
            for (int item = first; item <= last; ++item)
                terms.append(QStringLiteral("CAST(a.") + quoted(QString::number(item)) +
                             QStringLiteral(" AS INTEGER)"));
            return QStringLiteral("(SELECT ") + terms.join(u'+') +
                   QStringLiteral(" FROM \"Answer\" a WHERE a.\"Code\" = \"IDE\".\"Code\")");
        };
        if (!consistent.exec(QStringLiteral("UPDATE \"IDE\" SET \"Afsalamati\" = ") + sum(1, 5) +
                             QStringLiteral(", \"AnxDep\" = ") + sum(6, 10) +
                             QStringLiteral(", \"Eteghad\" = ") + sum(11, 13) +
                             QStringLiteral(", \"Kol\" = ") + sum(1, 13) +
                             QStringLiteral(" WHERE \"Kol\" IS NOT NULL"))) {
            std::printf("scores not made consistent\n");
            return 1;
        }
    }

    struct Run
    {
        const char* name;
        SubjectSelection selection;
    } runs[] = {{"group A", SubjectSelection::group(QStringLiteral("A"))}, {"all subjects", {}}};
    for (const Run& run : runs) {
        if (statisticsOnly)
            break;
        const QString path = dir.filePath(QStringLiteral("export.sav"));
        const long peakBefore = Bench::statusKiB("VmHWM:");
        const double cpuStart = cpuMilliseconds();
        QElapsedTimer timer;
        timer.start();
        qint64 rows = 0;
        QString error;
        if (!SpssExport::write(path, run.selection, &rows, &error)) {
            std::printf("export failed: %s\n", qPrintable(error));
            return 1;
        }
        const double ms = millisecondsSince(timer);
        const double cpuMs = cpuMilliseconds() - cpuStart;
        const long peakAfter = Bench::statusKiB("VmHWM:");
        std::printf(
            "SPSS export, %s: %lld rows in %.1f ms wall, %.1f ms processor (target < 3000 ms for 100,000), "
            "%.1f MB file; peak memory %ld KiB before, %ld KiB after\n",
            run.name, static_cast<long long>(rows), ms, cpuMs, double(QFileInfo(path).size()) / 1e6,
            peakBefore, peakAfter);
    }
    if (exportOnly)
        return 0;
    // PSPP's EXAMINE on every subject's scores, with the item counts and the reliability of each
    // scale, in one run: what the statistics window shows.
    const QString allSav = dir.filePath(QStringLiteral("all.sav"));
    if (!statisticsOnly)
        SpssExport::write(allSav, {}, nullptr, nullptr);
    const double psppExamine =
        statisticsOnly
            ? -1
            : psppMilliseconds(
                  dir.path(), allSav,
                  "EXAMINE VARIABLES=Afsalamati AnxDep Eteghad Kol /PERCENTILES(25 50 75) /STATISTICS=DESCRIPTIVES.\n"
                  "FREQUENCIES VARIABLES=Q1 TO Q13.\n"
                  "RELIABILITY /VARIABLES=Q1 TO Q5 /MODEL=ALPHA /SUMMARY=TOTAL.\n"
                  "RELIABILITY /VARIABLES=Q6 TO Q10 /MODEL=ALPHA /SUMMARY=TOTAL.\n"
                  "RELIABILITY /VARIABLES=Q11 TO Q13 /MODEL=ALPHA /SUMMARY=TOTAL.\n"
                  "RELIABILITY /VARIABLES=Q1 TO Q13 /MODEL=ALPHA /SUMMARY=TOTAL.\n");

    // Each figure is the median of several runs: one slow run on a shared machine says little.
    const int times = statisticsOnly ? 30 : 5;
    auto* list = new FrmCode;
    list->show();
    QApplication::processEvents();
    statisticsWindow(list); // the first opening loads fonts and the charts module
    std::vector<double> allMs, allCpuMs, wholeMs, wholeCpuMs, readCpuMs, longestMs;
    qint64 scored = 0;
    for (int run = 0; run < times; ++run) {
        double cpuMs = 0, whole = 0, wholeCpu = 0, longest = 0;
        allMs.push_back(statisticsWindow(list, &cpuMs, &whole, &wholeCpu, &longest));
        allCpuMs.push_back(cpuMs);
        longestMs.push_back(longest);
        wholeMs.push_back(whole);
        wholeCpuMs.push_back(wholeCpu);
        const double readStart = cpuMilliseconds();
        const GroupStatistics figures = GroupReading::statistics(SubjectSelection::all());
        readCpuMs.push_back(cpuMilliseconds() - readStart);
        scored = figures.scored();
    }
    std::printf(
        "statistics window, all %d subjects (median of %d): shown and painted in %.1f ms wall, %.1f ms processor "
        "(target <= 100 ms); with its answers counted and the reliability of its scales %.1f ms wall, %.1f ms "
        "processor; reading the figures alone %.1f ms processor (%lld scored)\n",
        subjects, times, median(allMs), median(allCpuMs), median(wholeMs), median(wholeCpuMs),
        median(readCpuMs), static_cast<long long>(scored));
    std::printf(
        "  the window thread held at most %.1f ms at a time while the answers were counted (median of "
        "%d; target <= 16 ms), the most of all runs %.1f ms\n",
        median(longestMs), times, *std::max_element(longestMs.begin(), longestMs.end()));
    if (!statisticsOnly) {
        std::printf("  PSPP's EXAMINE, FREQUENCIES of the items and RELIABILITY of the four scales:\n");
        printPspp(psppExamine);
        if (psppExamine > 0)
            std::printf("  window with answers and reliability / PSPP: %.3f (target <= 0.10)\n",
                        median(wholeMs) / psppExamine);
    }
    list->findChild<QComboBox*>(QStringLiteral("Combo3"))->setCurrentIndex(0);
    QApplication::processEvents();
    std::vector<double> groupMs, groupWholeMs;
    for (int run = 0; run < times; ++run) {
        double whole = 0;
        groupMs.push_back(statisticsWindow(list, nullptr, &whole));
        groupWholeMs.push_back(whole);
    }
    std::printf(
        "statistics window, group A (median of %d): shown and painted in %.1f ms wall; with its answers counted %.1f ms wall\n",
        times, median(groupMs), median(groupWholeMs));
    delete list;

    // Two groups, half the subjects each: read and compared on every scale.
    // The group and its search key, as the registration window writes them.
    QSqlQuery query(DataFiles::database(DataFile::Main));
    if (!query.prepare(
            QStringLiteral(
                "UPDATE \"IDE\" SET \"Group\" = CASE WHEN \"RowKey\" % 2 = 0 THEN 'X' ELSE 'Y' END, ") +
            quoted(SearchKey::keyColumn(QStringLiteral("IDE"), QStringLiteral("Group"))) +
            QStringLiteral(" = CASE WHEN \"RowKey\" % 2 = 0 THEN ? ELSE ? END")))
        return 1;
    query.addBindValue(SearchKey::fold(QStringLiteral("X")));
    query.addBindValue(SearchKey::fold(QStringLiteral("Y")));
    if (!query.exec())
        return 1;
    {
        std::vector<double> wallMs, cpuMs;
        qint64 scoredX = 0, scoredY = 0;
        for (int run = 0; run < times; ++run) {
            const double cpuStart = cpuMilliseconds();
            QElapsedTimer timer;
            timer.start();
            // Read as the statistics window reads them: both groups together, their scores alone.
            const QList<GroupStatistics> both = GroupReading::scoreStatistics(
                {SubjectSelection::group(QStringLiteral("X")), SubjectSelection::group(QStringLiteral("Y"))});
            const GroupStatistics& x = both.at(0);
            const GroupStatistics& y = both.at(1);
            double sink = 0;
            for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale)
                sink += GroupComparison::compare(x, y, GroupStatistics::Scale(scale)).uP;
            wallMs.push_back(millisecondsSince(timer));
            cpuMs.push_back(cpuMilliseconds() - cpuStart);
            scoredX = x.scored() + (sink < 0 ? 1 : 0);
            scoredY = y.scored();
        }
        std::printf(
            "comparison of two groups of %d and %d subjects (%lld and %lld scored, median of %d): %.1f ms wall, "
            "%.1f ms processor (target <= 200 ms)\n",
            subjects - subjects / 2, subjects / 2, static_cast<long long>(scoredY),
            static_cast<long long>(scoredX), times, median(wallMs), median(cpuMs));
        if (statisticsOnly)
            return 0;
        SpssExport::write(allSav, {}, nullptr, nullptr);
        printPspp(psppMilliseconds(dir.path(), allSav,
                                   "T-TEST GROUPS=Group('X' 'Y') /VARIABLES=Afsalamati AnxDep Eteghad Kol.\n"
                                   "NPAR TESTS /M-W = Afsalamati AnxDep Eteghad Kol BY Group('X' 'Y').\n"));
    }

    // Three administrations a subject, written in the database itself, then exported.
    QStringList answers;
    for (int item = 1; item <= 13; ++item)
        answers.append(QStringLiteral("a.") + quoted(QString::number(item)));
    const QString fill =
        QStringLiteral("INSERT INTO \"ScoreHistory\" (\"Code\", \"Date\", \"Time\", ") +
        QStringList(answers).replaceInStrings(QStringLiteral("a."), QString()).join(u',') +
        QStringLiteral(", \"Afsalamati\", \"AnxDep\", \"Eteghad\", \"Kol\", \"Note\", \"InError\") "
                       "SELECT i.\"Code\", '1403/0' || k.m || '/15', '10:00:00', ") +
        answers.join(u',') +
        QStringLiteral(
            ", i.\"Afsalamati\", i.\"AnxDep\", i.\"Eteghad\", i.\"Kol\", "
            "CASE WHEN k.m = 2 THEN 'پس از جلسه' END, 0 FROM \"IDE\" i "
            "LEFT JOIN \"Answer\" a ON a.\"Code\" = i.\"Code\" "
            "CROSS JOIN (SELECT 1 AS m UNION ALL SELECT 2 UNION ALL SELECT 3) k ORDER BY k.m, i.\"RowKey\"");
    if (!query.exec(fill)) {
        std::printf("history fill failed\n");
        return 1;
    }
    query.finish();
    // One subject of 50 administrations: the history window with its reliable change marks,
    // first with the clinic's norms still to be read, then as it opens again.
    {
        const QString many =
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 47) "
                           "INSERT INTO \"ScoreHistory\" (\"Code\", \"Date\", \"Time\", ") +
            QStringList(answers).replaceInStrings(QStringLiteral("a."), QString()).join(u',') +
            QStringLiteral(
                ", \"Afsalamati\", \"AnxDep\", \"Eteghad\", \"Kol\", \"Note\", \"InError\") "
                "SELECT '1', '1404/01/' || substr('0' || CAST(1 + n.i % 28 AS TEXT), -2), '10:00:00', ") +
            QStringList(13, QStringLiteral("'1'")).join(u',') +
            QStringLiteral(", 5, 5, 3, 13, NULL, 0 FROM n");
        if (!query.exec(many)) {
            std::printf("history of one subject not filled\n");
            return 1;
        }
        query.finish();
        ClinicNorms::forget();
        // The window as it is first drawn, and until the figures resting on the clinic's norms are
        // in (counted after the first drawing while none are kept).
        auto open = [] {
            QElapsedTimer timer;
            timer.start();
            auto* window = new ScoreHistoryWindow(QStringLiteral("1"));
            window->show();
            window->grab();
            const double ms = millisecondsSince(timer);
            while (window->normsPending())
                QApplication::processEvents();
            const double filledMs = millisecondsSince(timer);
            const int administrations = int(window->entries().size());
            window->close();
            QApplication::processEvents();
            return std::tuple{ms, filledMs, administrations};
        };
        const auto [firstMs, firstFilledMs, administrations] = open();
        std::vector<double> again;
        for (int run = 0; run < 5; ++run)
            again.push_back(std::get<0>(open()));
        std::printf(
            "history window, one subject of %d administrations with its reliable change marks: %.1f ms wall "
            "as it opens again (median of 5; target <= 50 ms); %.1f ms the first time, drawn before the "
            "clinic's norms are read (target <= 50 ms), %.1f ms until the figures resting on them are in\n",
            administrations, median(again), firstMs, firstFilledMs);
    }

    // The answers counted and exported are those of each subject's counted administration: with
    // the history filled, and the newest administration of one subject in a hundred given in error,
    // the readers also look through the history for the subjects whose answers differ.
    {
        if (!query.exec(QStringLiteral("UPDATE \"ScoreHistory\" SET \"InError\" = 1 WHERE \"Date\" = "
                                       "'1403/03/15' AND \"RowKey\" % 100 = 0"))) {
            std::printf("history not marked\n");
            return 1;
        }
        query.finish();
        std::vector<double> reading;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer timer;
            timer.start();
            GroupReading::statistics(SubjectSelection::all());
            reading.push_back(millisecondsSince(timer));
        }
        const QString path = dir.filePath(QStringLiteral("counted.sav"));
        QElapsedTimer timer;
        timer.start();
        qint64 rows = 0;
        QString error;
        if (!SpssExport::write(path, {}, &rows, &error)) {
            std::printf("export failed: %s\n", qPrintable(error));
            return 1;
        }
        std::printf(
            "with three administrations a subject, one newest in a hundred given in error: statistics "
            "with answers read in %.1f ms wall (median of 5); SPSS export of %lld rows in %.1f ms wall\n",
            median(reading), static_cast<long long>(rows), millisecondsSince(timer));
    }

    for (const bool sav : {true, false}) {
        const QString path =
            dir.filePath(sav ? QStringLiteral("history.sav") : QStringLiteral("history.csv"));
        const long peakBefore = Bench::statusKiB("VmHWM:");
        const double cpuStart = cpuMilliseconds();
        QElapsedTimer timer;
        timer.start();
        qint64 rows = 0;
        QString error;
        if (!(sav ? HistoryExport::writeSav(path, {}, &rows, &error)
                  : HistoryExport::writeCsv(path, {}, &rows, &error))) {
            std::printf("history export failed: %s\n", qPrintable(error));
            return 1;
        }
        const double ms = millisecondsSince(timer);
        std::printf(
            "history export (%s), %lld administrations: %.1f ms wall, %.1f ms processor (target <= 3000 ms), "
            "%.1f MB file; peak memory %ld KiB before, %ld KiB after\n",
            sav ? "SPSS" : "CSV", static_cast<long long>(rows), ms, cpuMilliseconds() - cpuStart,
            double(QFileInfo(path).size()) / 1e6, peakBefore, Bench::statusKiB("VmHWM:"));
        if (sav)
            printPspp(psppMilliseconds(dir.path(), path, "DESCRIPTIVES VARIABLES=Kol Date.\n"));
    }
    return 0;
}
