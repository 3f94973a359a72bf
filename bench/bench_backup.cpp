// A backup of a 200 MB clinic database as the backup window makes it, with the check that keeps a
// damaged database from replacing a good older backup, against `cp` and `sync` of the same file in
// the same run (alternated, best of three): the plain copy, the sealed backup, and for comparison
// SQLite's full integrity check that backups ran before. Then the recovery key's derivation from
// a passphrase at its real costs: time and peak memory.
#include "BenchSupport.h"
#include "DataFiles.h"
#include "DataStore.h"
#include "FileCopy.h"
#include "SealedBackup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Zavo;

namespace {

// Runs the step before looking at the earlier *ok, so a step is still timed after another has
// failed, and one failure keeps *ok false for the rest of the run.
double seconds(const std::function<bool()>& run, bool* ok)
{
    QElapsedTimer timer;
    timer.start();
    *ok = run() && *ok;
    return double(timer.nsecsElapsed()) / 1e9;
}

// QProcess::execute blocks until the program ends and gives a negative number when it cannot start
// or crashes, so a missing tool counts as a failure too. sync runs only after a successful cp.
bool cpAndSync(const QString& source, const QString& destination)
{
    return QProcess::execute(QStringLiteral("cp"), {source, destination}) == 0 &&
           QProcess::execute(QStringLiteral("sync"), {destination}) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // 209,715,200 bytes, which the size line below, dividing by 1e6, shows as about 209.7 MB.
    const qint64 targetBytes = 200LL * 1024 * 1024;
    // The subjects that make 200 MB, found from a smaller fill.
    int subjects = 50000;
    {
        // The trial database lives only in this block. Its size is read while it is open, and
        // closeAll() lets go of it before the folder is deleted and the real one is opened.
        QTemporaryDir probe;
        if (!Bench::openFilledDatabase(probe.path(), subjects)) {
            std::fprintf(stderr, "cannot fill the database\n");
            return 1;
        }
        const qint64 size = QFileInfo(DataFiles::path(DataFile::Main)).size();
        DataFiles::closeAll();
        // Assumes that size grows in proportion to subjects: if 50,000 subjects took 26,214,400
        // bytes, an eighth of the target, this gives 400,000. The product is formed in double
        // because it is far beyond the range of int.
        subjects = int(double(subjects) * double(targetBytes) / double(size));
    }
    QTemporaryDir dir;
    if (!Bench::openFilledDatabase(dir.path(), subjects)) {
        std::fprintf(stderr, "cannot fill the database\n");
        return 1;
    }
    const QString database = DataFiles::path(DataFile::Main);
    std::printf("database: %.1f MB, %d subjects\n", double(QFileInfo(database).size()) / 1e6, subjects);

    // Derived once, outside the timed rounds, so the sealed backup's time holds no key derivation;
    // that is measured by itself at the end.
    RecoveryKey key;
    QString why;
    if (!SealedBackup::derive(QStringLiteral("a passphrase for the bench"), &key, &why)) {
        std::fprintf(stderr, "no key: %s\n", qPrintable(why));
        return 1;
    }
    QDir().mkpath(dir.filePath(QStringLiteral("Back")));
    const QString byCp = dir.filePath(QStringLiteral("cp.mdbB"));
    const QString plain = dir.filePath(QStringLiteral("Back/plain.mdbB"));
    const QString sealed = dir.filePath(QStringLiteral("Back/sealed.mdbS"));
    const QString checked = dir.filePath(QStringLiteral("Back/checked.mdbB"));
    // Adapts copyFile to the copier that backup() takes: the check is handed on unchanged, true
    // becomes 1 and false 0, and the nullptr gives up the error text.
    const DataStore::Copier copier = [](const QString& from, const QString& to,
                                        const std::function<bool(const QString&, QString*)>& check) {
        return FileCopy::copyFile(from, to, nullptr, check) ? 1 : 0;
    };
    bool ok = cpAndSync(database, byCp); // the file in the cache for every way alike
    // The starting values are larger than any real time, so the first round replaces them and
    // std::min then keeps the fastest.
    double cp = 1e9;
    double plainTime = 1e9;
    double sealedTime = 1e9;
    double integrityTime = 1e9;
    for (int round = 0; round < 3; ++round) {
        // cp writes a new file in each round. The plain and sealed targets are not removed, so
        // from the second round on those backups find the previous one in place.
        QFile::remove(byCp);
        cp = std::min(cp, seconds([&] { return cpAndSync(database, byCp); }, &ok));
        plainTime = std::min(plainTime, seconds(
                                            [&] {
                                                StoreFailure failure;
                                                return DataStore::current().backup(plain, copier, &failure);
                                            },
                                            &ok));
        sealedTime = std::min(sealedTime, seconds(
                                              [&] {
                                                  StoreFailure failure;
                                                  return SealedBackup::make(DataStore::current(), sealed, key,
                                                                            &failure);
                                              },
                                              &ok));
        // Measured once, not as the best of three, so this figure is open to more noise than the
        // others.
        if (round == 0) {
            // What every backup cost before: the full check, then the copy.
            integrityTime = seconds(
                [&] {
                    // SQLite answers a sound database with the single row "ok" and a damaged one
                    // with rows describing the problems, so the first row decides. The copy is
                    // made only after "ok".
                    QSqlQuery check(DataFiles::database(DataFile::Main));
                    return check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next() &&
                           check.value(0).toString() == QStringLiteral("ok") &&
                           FileCopy::copyFile(database, checked);
                },
                &ok);
        }
    }
    // Stops before the ratios are printed, since a step that failed early would show a time that
    // means nothing.
    if (!ok) {
        std::fprintf(stderr, "a backup failed\n");
        return 1;
    }
    std::printf("cp + sync:                              %.3f s\n", cp);
    std::printf("plain backup with its soundness check:  %.3f s = %.2f x cp+sync (budget 4)\n", plainTime,
                plainTime / cp);
    std::printf("sealed backup with its soundness check: %.3f s = %.2f x cp+sync (budget 4)\n", sealedTime,
                sealedTime / cp);
    std::printf("before: full integrity check + copy:    %.3f s = %.2f x cp+sync\n", integrityTime,
                integrityTime / cp);

    // The resident size now is the base, and the reset drops the peak left by the backups, so the
    // later VmHWM minus this is what the derivations added.
    const long before = Bench::statusKiB("VmRSS:");
    Bench::resetPeakMemory();
    RecoveryKey derived;
    double derivation = 1e9;
    for (int round = 0; round < 3; ++round)
        derivation = std::min(
            derivation,
            seconds(
                [&] { return SealedBackup::derive(QStringLiteral("correct horse battery"), &derived, &why); },
                &ok));
    const long peak = Bench::statusKiB("VmHWM:");
    // The peak is converted from KiB to decimal MB: 262,144 KiB is 256 MiB, printed as 268 MB. The
    // budgets are only printed; going over one does not change the exit code.
    std::printf("key derivation (Argon2id, ops %u, %u MiB): %.3f s (budget 1 s), peak memory +%.0f MB "
                "(budget 300 MB)\n",
                SealedBackup::defaultOpsLimit(), SealedBackup::defaultMemLimitKiB() / 1024, derivation,
                double(peak - before) / 1024.0 * 1.048576);
    return ok ? 0 : 1;
}
