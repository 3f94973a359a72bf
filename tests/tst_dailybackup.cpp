/*
 * Runs the daily backup against a temporary program folder and reads the results back from disk:
 * file names, bytes, unsealed content and the messages kept for the user. Before each test a fresh
 * folder with one subject is set up; a test then stores a recovery key, without which the backup
 * is skipped, and passes in the date itself, so that several days go by in one run. Two cases step
 * outside this pattern: one kills a second process in the middle of a backup, the other swaps the
 * prepared folder for one on the server store.
 */
#include "DailyBackup.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "SealedBackup.h"
#include "SecondCopyProcess.h"
#include "Settings.h"
#include "Startup.h"
#include "Subjects.h"
#include "TempProgramFolder.h"
#include "WindowDriver.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Zavo;

namespace {

// The stored key is derived from this text and the tests unseal with the text itself, so a
// successful unseal shows that the two belong together.
const QString passphrase = QStringLiteral("باغ ارم شیراز");
const QDate day(2027, 1, 5);

// A file that cannot be opened reads as empty, the same as a file with no bytes.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Must run before a backup is expected to succeed. Only the text of the derived key goes into the
// settings, not the passphrase.
void useCheapKey()
{
    RecoveryKey key;
    QString why;
    QVERIFY2(SealedBackup::derive(passphrase, &key, &why, 1, 8 * 1024), qPrintable(why));
    QVERIFY(Settings::store(Settings::BackupRecoveryKey, key.text(), &why));
}

// The names carry the date as year-month-day, so sorting by name is sorting by day: expected lists
// are written oldest first. A missing folder gives an empty list.
QStringList dailyFiles(const QString& folder)
{
    return QDir(folder).entryList({DailyBackup::pattern()}, QDir::Files, QDir::Name);
}

} // namespace

class TestDailyBackup : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;
    // Worked out at each call, because the server test replaces m_folder after init() has run.
    QString back() const { return m_folder->filePath(QStringLiteral("Back")); }

private slots:
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(m_folder->openData());
        QVERIFY(Subjects::add(QStringLiteral("3"), {{QStringLiteral("FName"), QStringLiteral("سیمین")}}));
    }

    void cleanup()
    {
        // The data files are closed while their folder still exists; the reset then removes the
        // folder with them.
        DataFiles::closeAll();
        m_folder.reset();
    }

    // Once a day, sealed, into Back and the second folder; each opens with the passphrase.
    void madeOnceADayIntoBothFolders()
    {
        useCheapKey();
        QTemporaryDir stick;
        // The subfolder does not exist yet: the run has to create it for the copy to be found
        // below.
        QVERIFY(Settings::store(Settings::BackupCopyTo, stick.filePath(QStringLiteral("zavo")), nullptr));
        QVERIFY(DailyBackup::due(day));
        QVERIFY(DailyBackup::runIfDue(day));
        QCOMPARE(DailyBackup::takeProblem(), QString());
        const QString name = DailyBackup::fileName(day);
        QCOMPARE(name, QStringLiteral("Zavo-daily-2027-01-05.mdbS"));
        const QString copy = stick.filePath(QStringLiteral("zavo/") + name);
        // Both copies are equal byte for byte, so unsealing one of them speaks for both.
        QVERIFY(readFile(back() + u'/' + name) == readFile(copy));
        const QString opened = m_folder->filePath(QStringLiteral("opened.mdbB"));
        QCOMPARE(SealedBackup::unseal(copy, passphrase, opened, nullptr), SealedBackup::Refusal::None);
        QVERIFY(DataFiles::isOurs(DataFile::Main, opened, nullptr, DataFiles::Check::Full));
        // The day's backup is made; the next day's is due.
        QVERIFY(!DailyBackup::due(day));
        // True here means that nothing failed, not that a backup was made: the day is already done
        // and the list stays at one file.
        QVERIFY(DailyBackup::runIfDue(day));
        QCOMPARE(dailyFiles(back()), QStringList{name});
        QVERIFY(DailyBackup::due(day.addDays(1)));
    }

    // The program's start and exit make it with its entry in the audit trail, as any backup.
    void theProgramsDailyBackupIsInTheTrail()
    {
        useCheapKey();
        makeDailyBackup(day);
        QCOMPARE(dailyFiles(back()), QStringList{DailyBackup::fileName(day)});
        const QStringList newest = Driver::firstRow(QStringLiteral(
            "SELECT \"Action\", \"Details\" FROM \"AuditTrail\" ORDER BY \"Seq\" DESC LIMIT 1"));
        QCOMPARE(newest.value(0), QStringLiteral("backup"));
        QVERIFY2(newest.value(1).contains(DailyBackup::fileName(day)), qPrintable(newest.value(1)));
    }

    // The newest N stay, and the newest whole one too when the newer ones are not whole.
    void rotationKeepsTheNewestAndTheNewestWhole()
    {
        useCheapKey();
        QVERIFY(Settings::store(Settings::BackupKeep, QStringLiteral("2"), nullptr));
        // Four runs, for 5 to 8 January, with two to keep: the 7th and the 8th remain.
        for (int i = 0; i < 4; ++i)
            QVERIFY(DailyBackup::runIfDue(day.addDays(i)));
        QCOMPARE(dailyFiles(back()),
                 (QStringList{DailyBackup::fileName(day.addDays(2)), DailyBackup::fileName(day.addDays(3))}));
        // Two newer days cut short (a stick pulled out): the last whole one is kept beyond N.
        for (int i = 4; i < 6; ++i) {
            // The files for the 9th and 10th are copies of the 8th's cut to 4000 bytes, so they
            // have valid names but are not whole.
            const QString path = back() + u'/' + DailyBackup::fileName(day.addDays(i));
            QVERIFY(QFile::copy(back() + u'/' + DailyBackup::fileName(day.addDays(3)), path));
            QVERIFY(QFile::resize(path, 4000));
            QVERIFY(!SealedBackup::looksWhole(path));
        }
        // The 9th and 10th fill the two places, the 8th stays as the newest whole one, and only
        // the 7th is removed and returned.
        QCOMPARE(DailyBackup::rotate(back(), 2), QStringList{DailyBackup::fileName(day.addDays(2))});
        QCOMPARE(dailyFiles(back()),
                 (QStringList{DailyBackup::fileName(day.addDays(3)), DailyBackup::fileName(day.addDays(4)),
                              DailyBackup::fileName(day.addDays(5))}));
    }

    // A skipped daily backup (no passphrase) is said once; a failed one each time; a made one
    // ends what was said.
    void whatFailedOrWasSkippedIsSaidAtTheNextStart()
    {
        QVERIFY(!DailyBackup::runIfDue(day));
        QVERIFY(DailyBackup::takeProblem().contains(QStringLiteral("رمز بازیابی")));
        // Taking the problem also clears it, so a second call gives nothing.
        QCOMPARE(DailyBackup::takeProblem(), QString());
        // Still skipped and still false, but the reason has been told once and is not repeated.
        QVERIFY(!DailyBackup::runIfDue(day));
        QCOMPARE(DailyBackup::takeProblem(), QString());
        useCheapKey();
        // Back cannot be a folder: the backup fails and says so.
        QVERIFY(QDir(back()).removeRecursively());
        // A plain file now has the folder's name, so no folder can be made there.
        m_folder->write(QStringLiteral("Back"), "a file in the way");
        QVERIFY(!DailyBackup::runIfDue(day));
        QVERIFY(DailyBackup::takeProblem().contains(QStringLiteral("نسخه پشتیبان روزانه تهیه نشد")));
        // A failed run does not count as the day's backup, so the same day can be tried again once
        // the way is clear.
        QVERIFY(DailyBackup::due(day));
        QVERIFY(QFile::remove(back()));
        QVERIFY(DailyBackup::runIfDue(day));
        QCOMPARE(DailyBackup::takeProblem(), QString());
    }

    // Killed part way, it leaves the older backups as they were, and the next start removes what
    // it left.
    void aKilledDailyBackupLeavesOlderOnesWholeAndNoLeftover()
    {
        useCheapKey();
        QVERIFY(DailyBackup::runIfDue(day));
        QVERIFY(DailyBackup::runIfDue(day.addDays(1)));
        const QByteArray first = readFile(back() + u'/' + DailyBackup::fileName(day));
        const QByteArray second = readFile(back() + u'/' + DailyBackup::fileName(day.addDays(1)));
        // Enough data that the seal takes a while.
        QVERIFY(Driver::execSql(QStringLiteral("CREATE TABLE padding (x BLOB)")));
        // Random bytes hardly compress, so the backup stays large whatever is done to it.
        QVERIFY(Driver::execSql(QStringLiteral("INSERT INTO padding VALUES (randomblob(80000000))")));
        bool caught = false;
        for (int attempt = 0; attempt < 3 && !caught; ++attempt) {
            // Each attempt takes a later day, since one that finished before it was caught has
            // made its own day's backup and that day is no longer due.
            SecondCopyProcess other(
                {QStringLiteral("daily"), day.addDays(2 + attempt).toString(Qt::ISODate)});
            QVERIFY2(other.waitFor("starting"), qPrintable(other.errors()));
            QElapsedTimer waited;
            waited.start();
            while (!caught && waited.elapsed() < 20000) {
                // A part file in Back shows that writing has begun and not ended; the short pause
                // between looks keeps the kill inside that time.
                caught = !QDir(back()).entryList({QStringLiteral("*.part-*")}, QDir::Files).isEmpty();
                if (!caught)
                    QThread::usleep(300);
            }
            other.kill();
        }
        QVERIFY2(caught, "the daily backup ended before it could be killed");
        QVERIFY(readFile(back() + u'/' + DailyBackup::fileName(day)) == first);
        QVERIFY(readFile(back() + u'/' + DailyBackup::fileName(day.addDays(1))) == second);
        removeWhatKilledBackupsLeft();
        // Hidden files are listed too, so a leftover with a dot name would show. Whole backups
        // from attempts that ended too early are allowed.
        const QStringList left = QDir(back()).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : left)
            QVERIFY2(name.startsWith(QStringLiteral("Zavo-daily-")) &&
                         name.endsWith(QStringLiteral(".mdbS")) &&
                         SealedBackup::looksWhole(back() + u'/' + name),
                     qPrintable(name));
        QCOMPARE(
            QDir(m_folder->path()).entryList({QStringLiteral(".zavo-scratch-*")}, QDir::Dirs | QDir::Hidden),
            QStringList());
    }

    // On the server one workstation makes it: the one named, from one snapshot of the data.
    void onTheServerOnlyTheNamedWorkstationMakesIt()
    {
        // init() has already opened data in the usual store, so that folder is given up and the
        // server store chosen before openData() runs again.
        DataFiles::closeAll();
        m_folder.reset();
        m_folder = std::make_unique<TempProgramFolder>();
        ZAVO_USE_STORE(*m_folder, QStringLiteral("server"));
        QVERIFY(m_folder->openData());
        QVERIFY(Subjects::add(QStringLiteral("9")));
        useCheapKey();
        QVERIFY(!DailyBackup::due(day));
        QVERIFY(Settings::store(Settings::BackupWorkstation, QStringLiteral("reception-pc"), nullptr));
        QVERIFY(!DailyBackup::due(day));
        // Another workstation is named: the run reports success yet writes nothing here.
        QVERIFY(DailyBackup::runIfDue(day));
        QCOMPARE(dailyFiles(back()), QStringList());
        QVERIFY(Settings::store(Settings::BackupWorkstation, QSysInfo::machineHostName(), nullptr));
        QVERIFY(DailyBackup::runIfDue(day));
        const QString opened = m_folder->filePath(QStringLiteral("opened.mdbB"));
        QCOMPARE(
            SealedBackup::unseal(back() + u'/' + DailyBackup::fileName(day), passphrase, opened, nullptr),
            SealedBackup::Refusal::None);
        // The server's backup unseals to a file that passes the same full check as one made from
        // the local data files.
        QVERIFY(DataFiles::isOurs(DataFile::Main, opened, nullptr, DataFiles::Check::Full));
    }
};

QTEST_MAIN(TestDailyBackup)
#include "tst_dailybackup.moc"
