// Figures for the results of many subjects: the group statistics window with its chart, from the
// click in the subject code list to the window shown and painted, and the SPSS export of the
// listed subjects with its time and the growth of the peak resident memory while it writes.
#include "BenchSupport.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "FrmCode.h"
#include "GroupStatistics.h"
#include "SpssExport.h"
#include "StatisticsWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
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

// Click to the statistics window shown and painted once.
double statisticsWindow(FrmCode* list, double* cpuMs = nullptr)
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
    QApplication::processEvents();
    const double ms = millisecondsSince(timer);
    if (cpuMs)
        *cpuMs = cpuMilliseconds() - cpuStart;
    window->close();
    QApplication::processEvents();
    return ms;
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
    const int subjects = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--fill"), dir.path(), QString::number(subjects)}) != 0)
        return 1;
    qputenv("ZAVO_HOME", dir.path().toLocal8Bit());
    if (!DataFiles::openAll(nullptr))
        return 1;
    Dialogs::setScripted(true);

    struct Run
    {
        const char* name;
        SubjectSelection selection;
    } runs[] = {{"group A", SubjectSelection::group(QStringLiteral("A"))}, {"all subjects", {}}};
    for (const Run& run : runs) {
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
        std::printf("SPSS export, %s: %lld rows in %.1f ms wall, %.1f ms processor (target < 3000 ms for 100,000), "
                    "%.1f MB file; peak memory %ld KiB before, %ld KiB after\n",
                    run.name, static_cast<long long>(rows), ms, cpuMs, double(QFileInfo(path).size()) / 1e6, peakBefore,
                    peakAfter);
    }

    auto* list = new FrmCode;
    list->show();
    QApplication::processEvents();
    statisticsWindow(list); // the first opening loads fonts and the charts module
    double allCpuMs = 0;
    const double allMs = statisticsWindow(list, &allCpuMs);
    const double readStart = cpuMilliseconds();
    const GroupStatistics figures = GroupStatistics::read(SubjectSelection::all());
    const double readCpuMs = cpuMilliseconds() - readStart;
    std::printf("statistics window, all %d subjects: %.1f ms wall, %.1f ms processor (target < 300 ms); "
                "reading the figures alone %.1f ms processor (%lld scored)\n",
                subjects, allMs, allCpuMs, readCpuMs, static_cast<long long>(figures.scored()));
    list->findChild<QComboBox*>(QStringLiteral("Combo3"))->setCurrentIndex(0);
    QApplication::processEvents();
    const double groupMs = statisticsWindow(list);
    std::printf("statistics window, group A: %.1f ms wall\n", groupMs);
    delete list;
    return 0;
}
