// Figures for a batch of the clinic's operations, as an import writes them: SUBJECTS subjects
// registered, answered and scored through one RecordBatch, in one transaction, into an empty
// clinic; the time of the whole batch and of its commit, and the rate per subject.
// "bench_records [SUBJECTS...]" runs 100,000 subjects (or the sizes given) on the files and,
// under scripts/with-postgres, on the server.
#include "BenchSupport.h"
#include "DataFiles.h"
#include "Records.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace Zavo;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 4 || QByteArray(argv[1]) != "--one") {
        QList<int> sizes;
        for (int i = 1; i < argc; ++i)
            sizes.append(std::atoi(argv[i]));
        return Bench::runSideBySide(argv[0], sizes.isEmpty() ? QList<int>{100000} : sizes);
    }
    const int subjects = std::atoi(argv[2]);
    const bool server = QByteArray(argv[3]) == "server";
    QTemporaryDir dir;
    const QString schema = QStringLiteral("bench_records_%1").arg(QCoreApplication::applicationPid());
    if (server && !Bench::useServer(dir.path(), schema))
        return 1;
    // An empty clinic.
    qputenv("ZAVO_HOME", dir.path().toLocal8Bit());
    if (!DataFiles::openAll(nullptr))
        return 2;
    const RecordSource source = RecordSource::import(QStringLiteral("bench.mdb"));
    const QStringList answers{QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("2"),
                              QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1"),
                              QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                              QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1"),
                              QStringLiteral("0")};
    QElapsedTimer timer;
    timer.start();
    double commitMs = 0;
    {
        RecordBatch batch;
        if (batch.begun())
            return 3;
        for (int i = 1; i <= subjects; ++i) {
            const QString code = QString::number(i);
            RecordOutcome refused =
                batch.registerSubject({{QStringLiteral("Code"), code},
                                       {QStringLiteral("FName"), QStringLiteral("نام %1").arg(i)},
                                       {QStringLiteral("Group"), QStringLiteral("G%1").arg(i % 7)}},
                                      source);
            if (!refused)
                refused = batch.saveAnswers(code, answers, source, QStringLiteral("1401/05/06"),
                                            QStringLiteral("09:00:00"));
            if (!refused)
                refused = batch.score(code, source);
            if (refused) {
                std::fprintf(stderr, "subject %d: %s\n", i, qPrintable(refused->message));
                return 4;
            }
        }
        QElapsedTimer commit;
        commit.start();
        if (batch.commit())
            return 5;
        commitMs = double(commit.nsecsElapsed()) / 1e6;
    }
    const double totalMs = double(timer.nsecsElapsed()) / 1e6;
    Bench::figure("registered, answered and scored in one batch", totalMs, "ms");
    Bench::figure("of it the commit", commitMs, "ms");
    Bench::figure("per subject", totalMs * 1000 / subjects, "us");
    if (server)
        Bench::dropServerSchema(schema);
    return 0;
}
