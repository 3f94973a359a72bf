// The import of a clinic's Access (Jet 4) files: the preview (both tables read through once) and
// the import into an empty data folder on the files and on the server, with their peak memory,
// beside `mdb-export` of the same two tables as the floor of reading alone.
//
// Reads large/DBZavo.mdb.gz (100,000 subjects) from the shared test files, gunzipped into a
// folder of its own: bench_import [path of DBZavo.mdb.gz]
#include "BenchSupport.h"
#include "ImportPreview.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace Zavo;

namespace {

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

bool gunzip(const QString& from, const QString& to)
{
    QProcess process;
    process.setStandardOutputFile(to);
    process.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), from});
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

// mdb-export of a table into /dev/null: the seconds it took, -1 when it is not installed.
double timeMdbExport(const QString& file, const QString& table)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("mdb-export"));
    if (program.isEmpty())
        return -1;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, {file, table});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    return seconds(timer);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString source = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral("/work/shared/fixtures/jet/large/DBZavo.mdb.gz");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("DBZavo.mdb"));
    if (!gunzip(source, file)) {
        std::fprintf(stderr, "cannot gunzip %s\n", qPrintable(source));
        return 1;
    }
    std::printf("source: %s (%lld bytes unpacked)\n", qPrintable(source), QFile(file).size());

    const double exportIde = timeMdbExport(file, QStringLiteral("IDE"));
    const double exportAnswer = timeMdbExport(file, QStringLiteral("Answer"));
    if (exportIde >= 0 && exportAnswer >= 0)
        std::printf("mdb-export IDE + Answer: %.2f s (%.2f + %.2f)\n", exportIde + exportAnswer, exportIde,
                    exportAnswer);
    else
        std::printf("mdb-export: not installed (Debian package mdbtools)\n");

    Bench::resetPeakMemory();
    const long before = Bench::statusKiB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    JetFiles files;
    QString why;
    JetClinic clinic;
    ImportPreview preview;
    if (!JetFiles::locate(file, &files, &why) || !clinic.open(files) || !preview.build(clinic, {})) {
        std::fprintf(stderr, "preview failed: %s\n", qPrintable(why + clinic.failure() + preview.failure()));
        return 1;
    }
    const double previewSeconds = seconds(timer);
    std::printf("preview: %.2f s for %lld subjects (%lld decisions); peak memory %ld KiB above the start "
                "(target at most 3 s)\n",
                previewSeconds, preview.counts().subjects, qint64(preview.decisions().size()),
                Bench::statusKiB("VmHWM:") - before);
    if (exportIde >= 0 && exportAnswer >= 0)
        std::printf("preview / mdb-export: %.2f\n", previewSeconds / (exportIde + exportAnswer));
    return 0;
}
