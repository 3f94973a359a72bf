// The import of a clinic's Access (Jet 4) files: the preview (both tables read through once) and
// the import into an empty data folder on the files and on the server, with their peak memory,
// beside `mdb-export` of the same two tables as the floor of reading alone.
//
// Reads large/DBZavo.mdb.gz (100,000 subjects) from the shared test files, gunzipped into a
// folder of its own: bench_import [path of DBZavo.mdb.gz]
#include "BenchSupport.h"
#include "DataFiles.h"
#include "ImportPreview.h"
#include "JetImport.h"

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

// One import of the unpacked file into an empty data folder on one store, in a process of its own.
int importOnce(const QString& file, const QString& store)
{
    QTemporaryDir home;
    qputenv("ZAVO_HOME", QFile::encodeName(home.path()));
    const QString schema = QStringLiteral("bench_import_%1").arg(QCoreApplication::applicationPid());
    if (store == QLatin1String("server") && !Bench::useServer(home.path(), schema))
        return 0;
    QString message;
    if (!DataFiles::openAll(&message)) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        return 1;
    }
    JetFiles files;
    files.main = file;
    Bench::resetPeakMemory();
    const long start = Bench::statusKiB("VmRSS:");
    QList<long> quarters;
    QElapsedTimer timer;
    timer.start();
    JetImport::Outcome outcome;
    const bool written = JetImport::run(
        files, {},
        [&](qint64 done, qint64 of) {
            if (of > 0 && done * 4 / of > quarters.size())
                quarters.append(Bench::statusKiB("VmRSS:") - start);
            return true;
        },
        &outcome);
    const double took = seconds(timer);
    QStringList resident;
    for (long kib : std::as_const(quarters))
        resident.append(QString::number(kib / 1024));
    std::printf("import on the %s: %s in %.2f s (%lld subjects, %lld administrations; target at most %d s); "
                "memory above the start at each quarter: %s MiB, peak %ld MiB\n",
                qPrintable(store),
                written ? "written" : qPrintable(QStringLiteral("FAILED ") + outcome.failure), took,
                outcome.counts.imported, outcome.counts.administrations,
                store == QLatin1String("server") ? 45 : 15, qPrintable(resident.join(QStringLiteral(", "))),
                (Bench::statusKiB("VmHWM:") - start) / 1024);
    if (store == QLatin1String("server"))
        Bench::dropServerSchema(schema);
    DataFiles::closeAll();
    return written ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Each figure is seen as it comes, also through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 4 && qstrcmp(argv[1], "--import") == 0)
        return importOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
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

    // The import itself, on each store, each in a process of its own.
    int failed = 0;
    for (const char* store : {"files", "server"}) {
        if (qstrcmp(store, "server") == 0 && qEnvironmentVariableIsEmpty("ZAVO_TEST_PGHOST")) {
            std::printf("import on the server: no server (run under scripts/with-postgres)\n");
            continue;
        }
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--import"), file, QString::fromLatin1(store)});
        failed += !run.waitForFinished(-1) || run.exitCode() != 0;
    }
    return failed == 0 ? 0 : 1;
}
