/*
 * Exercises copying files for backup and restore on real files in temporary folders, and the text
 * of backup file names. A typical case writes a source and perhaps an older destination, calls
 * FileCopy::copy, then checks the result (1 done, 0 failed), the bytes on disk, the files left
 * behind and the messages recorded by Dialogs. Some cases step in while a copy runs, through
 * zero-delay timers or the check callback of copyFile. The recorded messages are shared between
 * cases, so init clears them before each one.
 */
#include "BackupName.h"
#include "Dialogs.h"
#include "FileCopy.h"
#include "TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QProcess>
#include <QTimer>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

using namespace Zavo;

namespace {

// The same length and seed give the same bytes, so a failure can be repeated. Varied bytes also
// reveal a block that was lost, doubled or misplaced.
QByteArray randomBytes(qsizetype length, quint32 seed)
{
    QByteArray bytes(length, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

// A small file system of its own for one test, mounted when the test runs as root.
class SmallDisk
{
public:
    // Makes the folder first, because a mount needs an existing mount point. Without root the
    // object is just that folder with mounted() false, so a test has to ask mounted() before
    // relying on the size limit.
    SmallDisk(const QString& folder, const QString& size)
        : m_folder(folder)
    {
        QDir().mkpath(folder);
        if (::geteuid() == 0)
            m_mounted =
                QProcess::execute(QStringLiteral("mount"),
                                  {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                   QStringLiteral("size=") + size, QStringLiteral("tmpfs"), folder}) == 0;
    }
    // Unmounts only what the constructor mounted. The object must go before the temporary folder
    // around it, since an active mount point cannot be deleted.
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_folder});
    }
    // A copy would unmount the same folder a second time from its own destructor.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return m_mounted; }
    bool makeReadOnly()
    {
        return QProcess::execute(QStringLiteral("mount"),
                                 {QStringLiteral("-o"), QStringLiteral("remount,ro"), m_folder}) == 0;
    }

private:
    QString m_folder;
    bool m_mounted = false;
};

} // namespace

// Slots ending in _data fill the table for the slot of the same name, which runs once per row. A
// column's type must be the one QFETCH asks for, hence the qsizetype() around the numbers.
class TestFileCopy : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Dialogs::setScripted(true);
        Dialogs::resetScript();
    }

    // The lengths sit just below, on and just above 4048, on a multiple of it, at 0 and 1, and at
    // several megabytes. Each also runs over a file 9000 bytes longer, whose tail must vanish: for
    // 4049 the old file has 13049 bytes.
    void copiesExactBytes_data()
    {
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<qsizetype>("existing"); // -1: no destination file yet
        for (qsizetype length : {qsizetype(0), qsizetype(1), qsizetype(4047), qsizetype(4048),
                                 qsizetype(4049), qsizetype(3 * 4048), qsizetype(5 * 1024 * 1024 + 17)}) {
            QTest::addRow("%lld new", qlonglong(length)) << length << qsizetype(-1);
            QTest::addRow("%lld over longer", qlonglong(length)) << length << length + 9000;
        }
        QTest::addRow("4049 over shorter") << qsizetype(4049) << qsizetype(100);
    }

    void copiesExactBytes()
    {
        QFETCH(qsizetype, length);
        QFETCH(qsizetype, existing);
        TempProgramFolder folder;
        const QByteArray source = randomBytes(length, quint32(length) + 1);
        folder.write(QStringLiteral("a.mdb"), source);
        // A value of -1 writes nothing, so the destination is absent; 0 would make an empty file.
        if (existing >= 0)
            folder.write(QStringLiteral("b.mdbB"), QByteArray(existing, 'x'));
        QCOMPARE(FileCopy::copy(folder.filePath(QStringLiteral("a.mdb")),
                                folder.filePath(QStringLiteral("b.mdbB"))),
                 1);
        const QByteArray copied = folder.read(QStringLiteral("b.mdbB"));
        QCOMPARE(copied.size(), source.size());
        QVERIFY(copied == source);
        QVERIFY(Dialogs::shown().isEmpty());
    }

    // Shows that FileCopy::copy lets events be handled in the thread that called it: the ticker
    // can fire only while events are processed, and control does not come back here until the copy
    // is over.
    void windowStaysLiveDuringTheCopy()
    {
        TempProgramFolder folder;
        const qint64 length = 40 * 1024 * 1024;
        folder.write(QStringLiteral("a.mdb"), randomBytes(length, 7));
        const QString destination = folder.filePath(QStringLiteral("b.mdbB"));
        // What the copy had written (into its temporary file beside the destination) each time
        // the window got to handle its events.
        QList<qint64> writtenAtTicks;
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&] {
            // The pattern needs a further dot after the destination's name, so b.mdbB itself is
            // not sampled. A tick before the temporary file exists counts as 0.
            const QFileInfoList partial =
                QDir(folder.path()).entryInfoList({QStringLiteral("b.mdbB.*")}, QDir::Files);
            writtenAtTicks.append(partial.isEmpty() ? 0 : partial.first().size());
        });
        ticker.start();
        QCOMPARE(FileCopy::copy(folder.filePath(QStringLiteral("a.mdb")), destination), 1);
        ticker.stop();
        // Samples of 0 or of the full 41943040 bytes say nothing about progress and are left out.
        // Three in between are asked for, so handling events once before or after the writing is
        // not enough.
        const qsizetype midway =
            std::count_if(writtenAtTicks.cbegin(), writtenAtTicks.cend(),
                          [&](qint64 written) { return written > 0 && written < length; });
        QVERIFY2(midway >= 3, qPrintable(QString::number(midway)));
    }

    void failuresAreReportedAndTouchNothing_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QByteArray>("destinationBefore"); // empty: must not exist after
        QTest::newRow("missing source, existing destination")
            << QStringLiteral("missing.mdb") << QStringLiteral("old.mdbB") << QByteArray("old backup");
        QTest::newRow("missing source, new destination")
            << QStringLiteral("missing.mdb") << QStringLiteral("new.mdbB") << QByteArray();
        // The copy is expected to fail here, not to create the missing folder, which is why the
        // replace test below makes DBZavo itself.
        QTest::newRow("destination folder missing")
            << QStringLiteral("a.mdb") << QStringLiteral("NoSuchFolder/b.mdbB") << QByteArray();
        QTest::newRow("destination is a folder")
            << QStringLiteral("a.mdb") << QStringLiteral("Back") << QByteArray();
        // The bytes must equal those the test writes to a.mdb, because this row writes the same
        // file twice.
        QTest::newRow("destination is the source")
            << QStringLiteral("a.mdb") << QStringLiteral("a.mdb") << QByteArray("database bytes");
    }

    void failuresAreReportedAndTouchNothing()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(QByteArray, destinationBefore);
        TempProgramFolder folder;
        folder.write(QStringLiteral("a.mdb"), QByteArray("database bytes"));
        QDir(folder.path()).mkdir(QStringLiteral("Back"));
        if (!destinationBefore.isEmpty())
            folder.write(destination, destinationBefore);

        QCOMPARE(FileCopy::copy(folder.filePath(source), folder.filePath(destination)), 0);

        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).kind, Dialogs::Kind::Error);
        QCOMPARE(shown.at(0).title, QStringLiteral("Zavo"));
        const QString lead = QStringLiteral("اشکال در ايجاد نسخه پشتيباني\r\n");
        QVERIFY(shown.at(0).text.startsWith(lead));
        QVERIFY2(shown.at(0).text.size() > lead.size(), "the error's description follows");
        if (destinationBefore.isEmpty())
            QVERIFY(!QFileInfo(folder.filePath(destination)).isFile());
        else
            QCOMPARE(folder.read(destination), destinationBefore);
        QCOMPARE(folder.read(QStringLiteral("a.mdb")), QByteArray("database bytes"));
    }

    // A backup onto a disk that fills up, or into a folder that cannot be written: the failure
    // is said in Persian, the old backup there stays whole and no partial file is left.
    void aFullOrReadOnlyDiskKeepsTheOldBackup_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full disk") << true << QStringLiteral("جای خالی دیسک مقصد کافی نیست");
        QTest::newRow("read-only disk") << false << QStringLiteral("فقط‌خواندنی");
    }
    // In the full case 400 KiB cannot fit on a disk of 256 KiB, whether or not the old 100 KiB
    // stay. In the read-only case the source is 10 KiB, which would fit, so space cannot be the
    // cause.
    void aFullOrReadOnlyDiskKeepsTheOldBackup()
    {
        QFETCH(bool, full);
        QFETCH(QString, reason);
        TempProgramFolder folder;
        const QString stick = folder.filePath(QStringLiteral("stick"));
        // Declared after the temporary folder, so it is destroyed first and the disk is unmounted
        // before the folder around it is deleted.
        SmallDisk disk(stick, QStringLiteral("256k"));
        if (!disk.mounted())
            QSKIP("mounting a small file system needs root (and a system that allows it); not tested here");
        const QByteArray old = randomBytes(100 * 1024, 5);
        folder.write(QStringLiteral("stick/old.mdbB"), old);
        folder.write(QStringLiteral("a.mdb"), randomBytes(full ? 400 * 1024 : 10 * 1024, 6));
        // The remount has to follow the writing of the old backup, which a read-only disk would
        // refuse.
        if (!full)
            QVERIFY(disk.makeReadOnly());

        QCOMPARE(FileCopy::copy(folder.filePath(QStringLiteral("a.mdb")),
                                folder.filePath(QStringLiteral("stick/old.mdbB"))),
                 0);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.at(0).text.startsWith(QStringLiteral("اشکال در ايجاد نسخه پشتيباني\r\n")));
        QVERIFY2(shown.at(0).text.contains(reason), qPrintable(shown.at(0).text));
        QVERIFY(folder.read(QStringLiteral("stick/old.mdbB")) == old);
        QCOMPARE(QDir(stick).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.mdbB")});
    }

    // This is the restore direction, from a backup onto the database file. The result has to
    // depend on the source alone: an empty source over 5000 bytes must leave 0 bytes.
    void replaceLeavesExactlyTheSourceBytes_data()
    {
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<qsizetype>("existing"); // -1: no target yet
        QTest::newRow("smaller over larger") << qsizetype(3 * 4048 + 5) << qsizetype(40000);
        QTest::newRow("larger over smaller") << qsizetype(100000) << qsizetype(10);
        QTest::newRow("empty over larger") << qsizetype(0) << qsizetype(5000);
        QTest::newRow("no target yet") << qsizetype(4048) << qsizetype(-1);
    }

    void replaceLeavesExactlyTheSourceBytes()
    {
        QFETCH(qsizetype, length);
        QFETCH(qsizetype, existing);
        TempProgramFolder folder;
        const QByteArray source = randomBytes(length, 3);
        folder.write(QStringLiteral("b.mdbB"), source);
        if (existing >= 0)
            folder.write(QStringLiteral("DBZavo/DBZavo.mdb"), QByteArray(existing, 'o'));
        // With no target yet, nothing has made the folder, and the copy would fail without it. For
        // the other rows it already exists and mkpath changes nothing.
        QDir(folder.path()).mkpath(QStringLiteral("DBZavo"));
        const QString target = folder.filePath(QStringLiteral("DBZavo/DBZavo.mdb"));
        QCOMPARE(FileCopy::copy(folder.filePath(QStringLiteral("b.mdbB")), target), 1);
        QVERIFY(folder.read(QStringLiteral("DBZavo/DBZavo.mdb")) == source);
        // Nothing but the database is left beside it.
        QCOMPARE(QDir(folder.filePath(QStringLiteral("DBZavo"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("DBZavo.mdb")});
    }

    // New contents must not reach the target until the copy is known to be complete. A copy
    // written straight into it would have replaced part of the old database by the time the short
    // source is noticed.
    void replaceFailingPartWayLeavesTheTargetWhole()
    {
        TempProgramFolder folder;
        const QByteArray old = randomBytes(20000, 11);
        folder.write(QStringLiteral("DBZavo/DBZavo.mdb"), old);
        const QString sourcePath = folder.filePath(QStringLiteral("b.mdbB"));
        folder.write(QStringLiteral("b.mdbB"), randomBytes(2 * 1024 * 1024, 12));
        // While the copy runs, the backup file is cut short under it.
        bool cut = false;
        // The timer is queued before the copy and can fire only once the copy handles events, so
        // the source shrinks from 2097152 to 1000 bytes after the copy has been called.
        QTimer::singleShot(0, this, [&] {
            QFile file(sourcePath);
            cut = file.resize(1000);
        });
        QCOMPARE(FileCopy::copy(sourcePath, folder.filePath(QStringLiteral("DBZavo/DBZavo.mdb"))), 0);
        // Guards the test itself: if the timer had not run or the resize had failed, the failed
        // copy would have some other cause.
        QVERIFY(cut);
        QVERIFY(folder.read(QStringLiteral("DBZavo/DBZavo.mdb")) == old);
        QCOMPARE(QDir(folder.filePath(QStringLiteral("DBZavo"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("DBZavo.mdb")});
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.at(0).text.startsWith(QStringLiteral("اشکال در ايجاد نسخه پشتيباني\r\n")));
    }

    void replaceFromMissingSourceLeavesTheTargetWhole()
    {
        TempProgramFolder folder;
        folder.write(QStringLiteral("DBZavo/DBZavo.mdb"), QByteArray("clinic data"));
        QCOMPARE(FileCopy::copy(folder.filePath(QStringLiteral("none.mdbB")),
                                folder.filePath(QStringLiteral("DBZavo/DBZavo.mdb"))),
                 0);
        QCOMPARE(folder.read(QStringLiteral("DBZavo/DBZavo.mdb")), QByteArray("clinic data"));
        QCOMPARE(Dialogs::takeShown().size(), 1);
    }

    // A copy killed part way leaves its temporary file; the next clean-up takes those of our
    // naming that nobody holds, and nothing else.
    void leftoversOfKilledCopiesAreRemoved()
    {
        TempProgramFolder folder;
        // A leftover is the name of a wanted file followed by .part, .part-journal, or .part- and
        // six letters or digits, as in a1B2c3.
        const QStringList gone{
            QStringLiteral("DBZavo.mdb.part-a1B2c3"),      // a killed restore
            QStringLiteral("1402.5.12.mdbB.part-Zz09Qx"),  // a killed backup
            QStringLiteral("1402.5.13.mdbB.part"),         // a killed backup taken from the server
            QStringLiteral("1402.5.13.mdbB.part-journal"), // and its journal
        };
        // These names are spared for different reasons: notes.txt matches neither pattern given
        // below, abc12 has five characters and abc1234 seven, and .partial is another ending. The
        // journal has no lock of its own and stays because today.mdbB.part is locked.
        const QStringList kept{
            QStringLiteral("DBZavo.mdb.part-held00"), // a copy that still writes it
            QStringLiteral("today.mdbB.part"),        // a backup from the server being written
            QStringLiteral("today.mdbB.part-journal"),
            QStringLiteral("notes.txt.part-abc123"), // someone else's
            QStringLiteral("notes.txt.part"),
            QStringLiteral("DBZavo.mdb.part-abc12"), // not our naming
            QStringLiteral("DBZavo.mdb.part-abc1234"), QStringLiteral("DBZavo.mdb.partial"),
        };
        for (const QString& name : gone + kept)
            folder.write(name, QByteArray(1000, 'x'));
        QList<int> holders;
        // A flock lock belongs to the open file description, so it conflicts with a second open of
        // the same file even inside one process. That lets the test play the other writer.
        for (const char* held : {"DBZavo.mdb.part-held00", "today.mdbB.part"}) {
            const int fd = ::open(QFile::encodeName(folder.filePath(QString::fromLatin1(held))).constData(),
                                  O_RDONLY | O_CLOEXEC);
            QVERIFY(fd >= 0);
            QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
            holders.append(fd);
        }

        QCOMPARE(FileCopy::removeLeftovers(folder.path(),
                                           {QStringLiteral("DBZavo.mdb"), QStringLiteral("*.mdbB")}),
                 int(gone.size()));
        // Closing the descriptors releases the locks, which turns the held files into leftovers
        // for the second call. That call removes three: the two held files and the journal that
        // goes with one of them.
        for (const int fd : std::as_const(holders))
            ::close(fd);
        QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        QStringList expected = kept;
        left.sort();
        expected.sort();
        QCOMPARE(left, expected);
        // Once their writers have let go, they are leftovers like the others.
        QCOMPARE(FileCopy::removeLeftovers(folder.path(),
                                           {QStringLiteral("DBZavo.mdb"), QStringLiteral("*.mdbB")}),
                 3);
    }

    // The clean-up is called from inside a copy in progress, when the temporary file is complete
    // but not yet in its place.
    void aCopyThatRunsKeepsItsTemporaryFile()
    {
        TempProgramFolder folder;
        folder.write(QStringLiteral("b.mdbB"), randomBytes(300000, 5));
        QStringList seen;
        // No count can be -1, so a check that did not run cannot pass for one that removed
        // nothing.
        int removed = -1;
        // The check runs on the complete temporary copy, after its writing handle has closed.
        const auto check = [&](const QString& temporary, QString*) {
            seen = QDir(folder.path()).entryList({QStringLiteral("*.part-*")}, QDir::Files);
            removed = FileCopy::removeLeftovers(folder.path(), {QStringLiteral("*.mdbB")});
            return QFile::exists(temporary);
        };
        QVERIFY(FileCopy::copyFile(folder.filePath(QStringLiteral("b.mdbB")),
                                   folder.filePath(QStringLiteral("c.mdbB")), nullptr, check));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(removed, 0);
        QVERIFY(folder.read(QStringLiteral("c.mdbB")) == folder.read(QStringLiteral("b.mdbB")));
    }

    // Dates are in the Iranian solar calendar without leading zeros: 3 August 2023 is 1402.5.12.
    // Hours have none either, but minutes keep two digits, so 9:05 becomes 9.05 and midnight 0.00.
    // Day 30 of month 12 exists only in leap years such as 1399.
    void defaultBackupName_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("name");
        QTest::newRow("afternoon") << QDateTime(QDate(2023, 8, 3), QTime(14, 35))
                                   << QStringLiteral("در تاريخ1402.5.12 ساعت)14.35).mdbB");
        QTest::newRow("before ten, one-digit month and day")
            << QDateTime(QDate(2024, 3, 20), QTime(9, 5))
            << QStringLiteral("در تاريخ1403.1.1 ساعت)9.05).mdbB");
        QTest::newRow("midnight") << QDateTime(QDate(2023, 10, 1), QTime(0, 0))
                                  << QStringLiteral("در تاريخ1402.7.9 ساعت)0.00).mdbB");
        QTest::newRow("last minute of a leap year") << QDateTime(QDate(2021, 3, 20), QTime(23, 59))
                                                    << QStringLiteral("در تاريخ1399.12.30 ساعت)23.59).mdbB");
    }

    void defaultBackupName()
    {
        QFETCH(QDateTime, when);
        QFETCH(QString, name);
        QCOMPARE(
            BackupName::defaultFileName(BackupName::dateText(when.date()), BackupName::timeText(when.time())),
            name);
    }

    // Qt's file dialogs take the patterns from the parentheses, so the suffix here has to stay the
    // .mdbB that the default names end in.
    void chooserFilterShowsOnlyBackups()
    {
        QCOMPARE(BackupName::chooserFilter(), QStringLiteral("Database Backup (*.mdbB)"));
    }
};

QTEST_MAIN(TestFileCopy)
#include "tst_filecopy.moc"
