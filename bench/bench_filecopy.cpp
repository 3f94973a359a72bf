// Backup of a large database file: time and peak memory of the block copy against `cp` on the
// same file in the same run. The copy ends with the backup synced to the disk (a backup is
// announced only then), which `cp` does not do; the second ratio is against `cp` followed by
// `sync` of the copied file, the same work.
#include "FileCopy.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

long peakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool makeFile(const QString& path, qint64 megabytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < chunk.size(); ++i)
        chunk[i] = char((i * 131) ^ (i >> 7));
    for (qint64 i = 0; i < megabytes; ++i) {
        chunk[0] = char(i);
        if (file.write(chunk) != chunk.size())
            return false;
    }
    return true;
}

double timeCp(const QString& source, const QString& destination, bool synced = false)
{
    QElapsedTimer timer;
    timer.start();
    QProcess::execute(QStringLiteral("cp"), {source, destination});
    if (synced)
        QProcess::execute(QStringLiteral("sync"), {destination});
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const qint64 sizes[] = {50, 200};
    const long baseline = peakResidentKb();
    std::printf("baseline peak resident: %ld KiB\n", baseline);
    for (qint64 megabytes : sizes) {
        const QString source = dir.filePath(QStringLiteral("DBZavo.mdb"));
        const QString backup = dir.filePath(QStringLiteral("copy.mdbB"));
        const QString byCp = dir.filePath(QStringLiteral("cp.mdbB"));
        if (!makeFile(source, megabytes)) {
            std::fprintf(stderr, "cannot write the test file\n");
            return 1;
        }
        timeCp(source, byCp); // warms the cache for both
        QFile::remove(byCp);
        double best = 1e9;
        double bestCp = 1e9;
        double bestCpSynced = 1e9;
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer timer;
            timer.start();
            QString error;
            if (!Zavo::FileCopy::copyFile(source, backup, &error)) {
                std::fprintf(stderr, "copy failed: %s\n", qPrintable(error));
                return 1;
            }
            best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
            QFile::remove(backup);
            bestCp = std::min(bestCp, timeCp(source, byCp));
            QFile::remove(byCp);
            bestCpSynced = std::min(bestCpSynced, timeCp(source, byCp, true));
            QFile::remove(byCp);
        }
        std::printf(
            "%lld MB: block copy (synced) %.3f s, cp %.3f s, ratio %.2f; cp + sync %.3f s, ratio %.2f; "
            "peak resident %ld KiB (+%ld over baseline)\n",
            qlonglong(megabytes), best, bestCp, best / bestCp, bestCpSynced, best / bestCpSynced,
            peakResidentKb(), peakResidentKb() - baseline);
        QFile::remove(source);
    }
    return 0;
}
