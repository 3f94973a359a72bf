// Figures for the view on a large subject table: narrowing to one code, saving a new row, and
// opening a whole-table view, with the resident memory after the open.
#include "BenchSupport.h"
#include "DataFiles.h"
#include "View.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace Zavo;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int subjects = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    if (!Bench::openFilledDatabase(dir.path(), subjects))
        return 1;
    const long before = Bench::statusKiB("VmRSS:");

    QElapsedTimer timer;
    timer.start();
    View view(DataFile::Main, QStringLiteral("IDE"));
    view.open();
    const double openMs = timer.nsecsElapsed() / 1e6;
    // A grid or a count reads the positions of every row.
    timer.restart();
    const int rows = view.rowCount();
    const double countMs = timer.nsecsElapsed() / 1e6;
    const long afterOpen = Bench::statusKiB("VmRSS:");

    const int narrows = 2000;
    timer.restart();
    for (int i = 0; i < narrows; ++i)
        view.narrow(QStringLiteral("Code"), QString::number(1 + (i * 7919) % subjects));
    const double narrowMs = timer.nsecsElapsed() / 1e6 / narrows;

    const int saves = 200;
    timer.restart();
    for (int i = 0; i < saves; ++i) {
        view.addNew();
        view.setField(QStringLiteral("Code"), QStringLiteral("new-%1").arg(i));
        view.setField(QStringLiteral("FName"), QStringLiteral("x"));
        view.save();
    }
    const double saveMs = timer.nsecsElapsed() / 1e6 / saves;

    std::printf("subjects            %d\n", subjects);
    std::printf("open IDE view       %.2f ms (target < 300 ms)\n", openMs);
    std::printf("count its %d rows %.2f ms\n", rows, countMs);
    std::printf("resident after open %.1f MB (before %.1f MB, target < 100 MB)\n", afterOpen / 1024.0,
                before / 1024.0);
    std::printf("narrow to one code  %.4f ms (target well under 1 ms)\n", narrowMs);
    std::printf("save a new row      %.2f ms (target < 10 ms; synchronous=FULL)\n", saveMs);
    DataFiles::closeAll();
    return 0;
}
