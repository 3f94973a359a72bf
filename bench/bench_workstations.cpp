// Registrations per second and the 99th-percentile time of one registration with 1, 2, 4 and 8
// workstations at once on the server store, against one workstation on the files store. Each
// workstation is a process of its own (bench_workstation, the tests' workstation program) that
// registers subjects as the registration window does. The server is the one that
// scripts/with-postgres starts (its ZAVO_TEST_PG* variables); without them only the files are
// measured. Argument: registrations per workstation (default 400).
#include "DataFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Zavo;

namespace {

QString env(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

struct Figures
{
    double perSecond = 0;
    double p99Ms = 0;
    int errors = 0;
};

Figures measure(const QString& home, int workstations, int count)
{
    qputenv("ZAVO_HOME", home.toLocal8Bit());
    // The schema (or the files) exist before the clock starts.
    DataFiles::openAll(nullptr);
    DataFiles::closeAll();
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_workstation");
    QList<QProcess*> processes;
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < workstations; ++i) {
        auto* process = new QProcess;
        process->start(program, {QString::number(count), QStringLiteral("0"), QString::number(i + 1),
                                 QStringLiteral("--times"), QStringLiteral("--register-only")});
        processes.append(process);
    }
    QList<qint64> times;
    Figures figures;
    int registered = 0;
    for (QProcess* process : std::as_const(processes)) {
        process->waitForFinished(-1);
        const QList<QByteArray> lines = process->readAllStandardOutput().split('\n');
        for (const QByteArray& line : lines) {
            if (line.startsWith("registered")) {
                const QList<QByteArray> words = line.split(' ');
                registered += words.value(1).toInt();
                figures.errors += words.value(5).toInt();
            } else if (!line.isEmpty()) {
                times.append(line.toLongLong());
            }
        }
        delete process;
    }
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    std::sort(times.begin(), times.end());
    figures.perSecond = registered / seconds;
    figures.p99Ms =
        times.isEmpty()
            ? 0
            : double(times.at(std::min<qsizetype>(times.size() - 1, times.size() * 99 / 100))) / 1000.0;
    return figures;
}

void print(const char* store, int workstations, const Figures& figures)
{
    std::printf("%-7s %2d workstation(s)  %8.1f registrations/s  p99 %7.2f ms%s\n", store, workstations,
                figures.perSecond, figures.p99Ms, figures.errors ? "  ERRORS" : "");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 400;
    {
        QTemporaryDir files;
        print("files", 1, measure(files.path(), 1, count));
    }
    if (env("ZAVO_TEST_PGHOST").isEmpty()) {
        std::printf("server  not measured: run under scripts/with-postgres\n");
        return 0;
    }
    for (int workstations : {1, 2, 4, 8}) {
        QTemporaryDir home;
        {
            QSettings ini(home.filePath(QStringLiteral("zavo.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("database/store"), QStringLiteral("server"));
            ini.setValue(QStringLiteral("database/host"), env("ZAVO_TEST_PGHOST"));
            ini.setValue(QStringLiteral("database/port"), env("ZAVO_TEST_PGPORT"));
            ini.setValue(QStringLiteral("database/dbname"), env("ZAVO_TEST_PGDATABASE"));
            ini.setValue(QStringLiteral("database/user"), env("ZAVO_TEST_PGUSER"));
            ini.setValue(
                QStringLiteral("database/schema"),
                QStringLiteral("bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(workstations));
        }
        print("server", workstations, measure(home.path(), workstations, count));
        // The schema goes again.
        if (DataFiles::open(DataFile::Main, nullptr)) {
            QSqlQuery drop(DataFiles::database(DataFile::Main));
            drop.exec(QStringLiteral("SET client_min_messages TO warning"));
            drop.exec(
                QStringLiteral("DROP SCHEMA ") +
                quoted(
                    QStringLiteral("bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(workstations)) +
                QStringLiteral(" CASCADE"));
        }
        DataFiles::closeAll();
    }
    return 0;
}
