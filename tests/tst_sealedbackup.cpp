/*
 * Drives the backup window and the passphrase dialogs with scripted answers, then checks the
 * sealed file, the messages shown and the data left behind. A test sets up a data folder with
 * newComputer, stores a recovery key, seals through backUp and reads back through restoreFrom. The
 * dialog script and the count of program ends are shared by the helpers and reset before each run.
 * Open data files must be closed before their folder is replaced or dropped.
 */
#include "AuditTrail.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "Frmbackup.h"
#include "ProgramEnd.h"
#include "RecoveryPassphrase.h"
#include "SealedBackup.h"
#include "Settings.h"
#include "Subjects.h"
#include "TempProgramFolder.h"
#include "WindowDriver.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <functional>
#include <memory>

using namespace Zavo;

namespace {

const QString passphrase = QStringLiteral("کوه دماوند ۵۶۱۰ متر");
// The two sizes give the offsets at which the spoiling rows cut and patch: the second chunk starts
// at 166 + 1048593 = 1048759, and three whole chunks end at 166 + 3 * 1048593 = 3145945. If the
// sealed layout changes, these must change with it, or the rows would spoil other places than
// their names say.
constexpr qint64 headerBytes = 166;
constexpr qint64 sealedChunk = (1 << 20) + 17;

QByteArray readFile(const QString& path)
{
    // A file that cannot be opened reads as empty, just like an empty one, so a check that some
    // text is absent needs a check beside it that expected text is present.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed QVERIFY or QCOMPARE returns from this helper alone; the test is marked as failed
    // but its caller runs on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A key of low costs, for the tests that need many derivations; the costs travel in each file.
void useCheapKey(const QString& words)
{
    // Stores the key without going through the passphrase dialogs. Call it after newComputer,
    // since a new folder starts with no key configured.
    RecoveryKey key;
    QString why;
    QVERIFY2(SealedBackup::derive(words, &key, &why, 1, 8 * 1024), qPrintable(why));
    QVERIFY(Settings::store(Settings::BackupRecoveryKey, key.text(), &why));
}

} // namespace

class TestSealedBackup : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;
    // Counts calls of the program end handler, which a completed backup or restore reaches.
    int m_ends = 0;
    QTemporaryDir m_elsewhere; // a USB stick: outlives each computer's data folder

    // Makes a backup through the window; the texts it showed.
    QList<Dialogs::Shown> backUp(const QString& destination)
    {
        // The window is driven through its field's object name and its method, with no click.
        // Taking the shown texts also empties the list, so that the next call reports its own
        // dialogs alone.
        Frmbackup window;
        window.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(destination);
        window.backup();
        return Dialogs::takeShown();
    }
    // Restores through the window, answering yes and then the passphrase.
    QList<Dialogs::Shown> restoreFrom(const QString& source, const QString& words)
    {
        Frmbackup window;
        window.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(source);
        // Both answers must be queued before restore() runs, because the dialogs are answered
        // inside that call and in this order.
        Dialogs::queueAnswer(true);
        Dialogs::queueAnswer(words);
        window.restore();
        // A completed restore ends the program; the tests read the data it left.
        if (!DataFiles::isOpen(DataFile::Main))
            DataFiles::open(DataFile::Main, nullptr);
        return Dialogs::takeShown();
    }
    void newComputer(const QString& store)
    {
        // The old folder is destroyed before the new one is built. With the assignment alone the
        // new folder would be constructed first, and the two would exist side by side for a
        // moment.
        m_folder.reset();
        m_folder = std::make_unique<TempProgramFolder>();
        // "files" is the store a folder has without further setup; another store has to be chosen
        // before openData.
        if (store != QStringLiteral("files")) {
            QString skip;
            if (!m_folder->useStore(store, &skip))
                QSKIP(qPrintable(skip));
        }
        QVERIFY(m_folder->openData());
    }

private slots:
    void init()
    {
        // Runs before each test and each data row, so answers left over by a failed row cannot
        // reach the next one.
        Dialogs::setScripted(true);
        Dialogs::resetScript();
        m_ends = 0;
        // Stands in for the real end of the program, so the test process lives on after a backup
        // or restore and can look at the result.
        setProgramEndHandler([this] { ++m_ends; });
    }

    void cleanup()
    {
        // Runs after a failed test too. The files are closed first, while their folder still
        // exists, and the handler is cleared last because it captures this object.
        DataFiles::closeAll();
        m_folder.reset();
        setProgramEndHandler(nullptr);
    }

    // The old computer is lost: a new one with no settings at all opens the backup with the
    // passphrase alone.
    void sealOnOneComputerRestoreOnAFreshOne_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("restoredOn");
        QTest::newRow("files") << QStringLiteral("files") << QStringLiteral("files");
        QTest::newRow("server") << QStringLiteral("server") << QStringLiteral("server");
        // The mixed rows show that a sealed file does not depend on the kind of store that made
        // it.
        QTest::newRow("server to files") << QStringLiteral("server") << QStringLiteral("files");
        QTest::newRow("files to server") << QStringLiteral("files") << QStringLiteral("server");
    }

    void sealOnOneComputerRestoreOnAFreshOne()
    {
        QFETCH(QString, store);
        QFETCH(QString, restoredOn);
        newComputer(store);
        QVERIFY(Subjects::add(QStringLiteral("41"), {{QStringLiteral("FName"), QStringLiteral("شهرزاد")},
                                                     {QStringLiteral("LName"), QStringLiteral("بهرامی")}}));
        QString why;
        // The derivation at its real costs, as the settings panel runs it.
        QVERIFY2(SealedBackup::setPassphrase(passphrase, &why), qPrintable(why));
        const QByteArray settings = readFile(Settings::fileName());
        // What is kept is a text of the derived key; the next check makes sure that the passphrase
        // is not written beside it.
        QVERIFY(settings.contains("recoveryKey=zavo-recovery-1:"));
        QVERIFY(!settings.contains(passphrase.toUtf8()));

        const QString sealed = Frmbackup::backFolder() + QStringLiteral("/day") + SealedBackup::extension();
        QList<Dialogs::Shown> shown = backUp(sealed);
        // One dialog only: sealing uses the stored key and does not ask for the passphrase.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).text, QStringLiteral("نسخه پشتيبان تهيه گرديد"));
        const QByteArray bytes = readFile(sealed);
        QVERIFY(bytes.startsWith("ZAVOSEAL"));
        // An SQLite database file begins with this text, so finding it would mean that a database
        // went into the backup unsealed.
        QVERIFY(!bytes.contains("SQLite format 3"));
        QVERIFY(!bytes.contains(QStringLiteral("شهرزاد").toUtf8()));
        // Nothing in the clear is left in the data folder once the seal is made.
        QCOMPARE(
            QDir(m_folder->path()).entryList({QStringLiteral(".zavo-scratch-*")}, QDir::Dirs | QDir::Hidden),
            QStringList());
        const QString carried = m_elsewhere.filePath(QStringLiteral("carried") + SealedBackup::extension());
        // QFile::copy does not overwrite, and the folder outlives a single data row, so the copy
        // of the row before must go first.
        QFile::remove(carried);
        QVERIFY(QFile::copy(sealed, carried));

        DataFiles::closeAll();
        newComputer(restoredOn);
        // With no key here, the restore can rely only on the typed words and on what the file
        // carries.
        QVERIFY(!SealedBackup::configured().isValid());
        // The table must start out empty, or the row found after the restore could be one that was
        // there already.
        QCOMPARE(Driver::firstColumn(QStringLiteral("SELECT count(*) FROM \"IDE\"")),
                 QStringList{QStringLiteral("0")});
        shown = restoreFrom(carried, passphrase);
        QCOMPARE(shown.constLast().text, QStringLiteral("بازيابي اطلاعات انجام شد"));
        // Dialog 0 is the question whether to restore, dialog 1 asks for the passphrase.
        QCOMPARE(shown.at(1).kind, Dialogs::Kind::Password);
        QCOMPARE(Driver::firstRow(QStringLiteral("SELECT \"Code\", \"FName\", \"LName\" FROM \"IDE\"")),
                 (QStringList{QStringLiteral("41"), QStringLiteral("شهرزاد"), QStringLiteral("بهرامی")}));
        QCOMPARE(
            QDir(m_folder->path()).entryList({QStringLiteral(".zavo-scratch-*")}, QDir::Dirs | QDir::Hidden),
            QStringList());
        // The trail came along whole, whichever store made it.
        QVERIFY(AuditTrail::check().whole());
    }

    // Every file that is not the whole, unchanged backup sealed for this passphrase is refused
    // with its own message, and the data stays exactly as it was.
    void badSealedFilesChangeNothing_data()
    {
        using Spoil = std::function<void(QByteArray*)>;
        QTest::addColumn<Spoil>("spoil");
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("refusal");
        using R = SealedBackup::Refusal;
        // Leaves the file as it was sealed, so the words alone cause the refusal.
        const Spoil none = [](QByteArray*) {};
        QTest::newRow("wrong passphrase") << none << QStringLiteral("کوه البرز") << int(R::WrongPassphrase);
        // Offset 166 + 1048593 + 1000 = 1049759 lies 1000 bytes into the second chunk, so the
        // first chunk is still intact when the damage is met.
        QTest::newRow("a bit flipped in the second chunk")
            << Spoil([](QByteArray* b) { (*b)[int(headerBytes + sealedChunk + 1000)] ^= 0x04; }) << passphrase
            << int(R::Damaged);
        // Byte 136 of the 166 header bytes. The passphrase is right, so the refusal must speak of
        // damage and not of a wrong passphrase.
        QTest::newRow("a bit flipped in the header")
            << Spoil([](QByteArray* b) { (*b)[int(headerBytes - 30)] ^= 0x01; }) << passphrase
            << int(R::Damaged);
        // Both chunks keep their own bytes and the file its length; only the order is wrong. The
        // copies are taken before the first replace, which would otherwise overwrite one of them.
        QTest::newRow("two chunks swapped") << Spoil([](QByteArray* b) {
            const QByteArray first = b->mid(headerBytes, sealedChunk);
            const QByteArray second = b->mid(headerBytes + sealedChunk, sealedChunk);
            b->replace(headerBytes, sealedChunk, second);
            b->replace(headerBytes + sealedChunk, sealedChunk, first);
        }) << passphrase << int(R::Damaged);
        // The third chunk moves up to follow the first, and the file still has its proper last
        // chunk, so this counts as damage and not as a cut.
        QTest::newRow("a chunk missing")
            << Spoil([](QByteArray* b) { b->remove(headerBytes + sealedChunk, sealedChunk); }) << passphrase
            << int(R::Damaged);
        // The added chunk is a true copy of the first, put in front of the second: a genuine chunk
        // in the wrong place must be refused as well.
        QTest::newRow("a chunk added") << Spoil([](QByteArray* b) {
            b->insert(headerBytes + sealedChunk, b->mid(headerBytes, sealedChunk));
        }) << passphrase << int(R::Damaged);
        QTest::newRow("bytes added after the last chunk")
            << Spoil([](QByteArray* b) { b->append("more"); }) << passphrase << int(R::Damaged);
        // The cut falls exactly between two chunks, at byte 3145945, so no chunk is left half
        // read; the file must still be known as incomplete.
        QTest::newRow("the last chunk cut off")
            << Spoil([](QByteArray* b) { b->truncate(headerBytes + 3 * sealedChunk); }) << passphrase
            << int(R::Truncated);
        QTest::newRow("cut inside a chunk")
            << Spoil([](QByteArray* b) { b->chop(5000); }) << passphrase << int(R::Truncated);
        QTest::newRow("cut inside the header")
            << Spoil([](QByteArray* b) { b->truncate(100); }) << passphrase << int(R::Truncated);
        // Byte 8 is the first one after the eight letters of "ZAVOSEAL", so the mark itself still
        // matches.
        QTest::newRow("a format of a later version")
            << Spoil([](QByteArray* b) { (*b)[8] = 2; }) << passphrase << int(R::NotSealed);
    }

    void badSealedFilesChangeNothing()
    {
        QFETCH(std::function<void(QByteArray*)>, spoil);
        QFETCH(QString, words);
        QFETCH(int, refusal);
        newComputer(QStringLiteral("files"));
        useCheapKey(passphrase);
        QVERIFY(Subjects::add(QStringLiteral("7"), {{QStringLiteral("FName"), QStringLiteral("آرش")}}));
        // More than three chunks of data.
        QVERIFY(Driver::execSql(QStringLiteral("CREATE TABLE padding (x BLOB)")));
        // Random bytes do not compress, so 3500000 of them pass three chunks of 1048576 and reach
        // into a fourth.
        QVERIFY(Driver::execSql(QStringLiteral("INSERT INTO padding VALUES (randomblob(3500000))")));
        const QString sealed = Frmbackup::backFolder() + QStringLiteral("/bad") + SealedBackup::extension();
        QCOMPARE(backUp(sealed).constLast().text, QStringLiteral("نسخه پشتيبان تهيه گرديد"));
        QByteArray bytes = readFile(sealed);
        // The row that cuts the file after three chunks needs something behind them to cut off.
        QCOMPARE(bytes.size() > headerBytes + 3 * sealedChunk, true);
        spoil(&bytes);
        writeFile(sealed, bytes);
        // The data changed since: a restore would undo it.
        QVERIFY(Subjects::add(QStringLiteral("8")));
        const QByteArray before = readFile(DataFiles::path(DataFile::Main));

        const QList<Dialogs::Shown> shown = restoreFrom(sealed, words);
        // The data column carries the refusal as an int; here it becomes the enum value again.
        const auto kind = SealedBackup::Refusal(refusal);
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.constLast().kind, Dialogs::Kind::Error);
        // Only the beginning is compared, because the note that the data was left untouched
        // follows in the same message.
        QVERIFY2(shown.constLast().text.startsWith(SealedBackup::refusalText(kind)),
                 qPrintable(shown.constLast().text));
        QVERIFY(shown.constLast().text.contains(QStringLiteral("اطلاعات برنامه دست نخورده ماند")));
        // A refused restore must not end the program, so the count stays where the backup left it.
        QCOMPARE(m_ends, 1); // the backup's end alone
        QVERIFY(readFile(DataFiles::path(DataFile::Main)) == before);
        QVERIFY(DataFiles::isOpen(DataFile::Main));
        // Subject 8 was added after the backup, so its presence shows that nothing was put back.
        QCOMPARE(Driver::firstColumn(QStringLiteral("SELECT \"Code\" FROM \"IDE\" ORDER BY \"Code\"")),
                 (QStringList{QStringLiteral("7"), QStringLiteral("8")}));
        QCOMPARE(
            QDir(m_folder->path()).entryList({QStringLiteral(".zavo-scratch-*")}, QDir::Dirs | QDir::Hidden),
            QStringList());
    }

    // A new passphrase seals the later backups; the older ones open with the old one alone, and a
    // file of another clinic is told apart from a mistyped passphrase.
    void aChangedPassphraseLeavesOlderBackupsToTheOldOne()
    {
        newComputer(QStringLiteral("files"));
        // Subject 1 goes into both backups and subject 2 into the newer one alone, which tells
        // later which of them was restored.
        QVERIFY(Subjects::add(QStringLiteral("1")));
        useCheapKey(QStringLiteral("رمز نخست کلینیک"));
        const QString older = Frmbackup::backFolder() + QStringLiteral("/older") + SealedBackup::extension();
        QCOMPARE(backUp(older).constLast().text, QStringLiteral("نسخه پشتيبان تهيه گرديد"));

        // The settings panel's flow: the question, the passphrase twice, the note on older backups.
        Dialogs::queueAnswer(true);
        Dialogs::queueAnswer(passphrase);
        Dialogs::queueAnswer(passphrase);
        QVERIFY(askRecoveryPassphrase(nullptr));
        QList<Dialogs::Shown> shown = Dialogs::takeShown();
        // The question, two passphrase prompts and the closing note make four.
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown.at(0).kind, Dialogs::Kind::Question);
        QVERIFY(shown.at(3).text.contains(QStringLiteral("فقط با رمز پیشین")));
        const QString newer = Frmbackup::backFolder() + QStringLiteral("/newer") + SealedBackup::extension();
        QVERIFY(Subjects::add(QStringLiteral("2")));
        QCOMPARE(backUp(newer).constLast().text, QStringLiteral("نسخه پشتيبان تهيه گرديد"));

        // These words are right for the key configured here, so they are not mistyped: the file
        // belongs to another key.
        shown = restoreFrom(older, passphrase);
        QVERIFY(
            shown.constLast().text.startsWith(SealedBackup::refusalText(SealedBackup::Refusal::OtherKey)));
        // Here the file was sealed with the configured key and the words are what is wrong.
        shown = restoreFrom(newer, QStringLiteral("رمز نخست کلینیک"));
        QVERIFY(shown.constLast().text.startsWith(
            SealedBackup::refusalText(SealedBackup::Refusal::WrongPassphrase)));
        QCOMPARE(Driver::firstColumn(QStringLiteral("SELECT count(*) FROM \"IDE\"")),
                 QStringList{QStringLiteral("2")});
        // The old words open the old file although another key is configured by now. Subject 2 is
        // gone afterwards, as a restore replaces the data and does not merge it.
        shown = restoreFrom(older, QStringLiteral("رمز نخست کلینیک"));
        QCOMPARE(shown.constLast().text, QStringLiteral("بازيابي اطلاعات انجام شد"));
        QCOMPARE(Driver::firstColumn(QStringLiteral("SELECT \"Code\" FROM \"IDE\"")),
                 QStringList{QStringLiteral("1")});
    }

    void passphrasesThatDoNotMatchSetNothing()
    {
        newComputer(QStringLiteral("files"));
        // No key is configured yet, so the question about changing it does not come and the first
        // answer goes to the passphrase prompt.
        Dialogs::queueAnswer(passphrase);
        Dialogs::queueAnswer(QString(passphrase + u'!'));
        QVERIFY(!askRecoveryPassphrase(nullptr));
        QVERIFY(Dialogs::takeShown().constLast().text.contains(QStringLiteral("یکی نیستند")));
        Dialogs::queueAnswer(QStringLiteral("کوتاه"));
        QVERIFY(!askRecoveryPassphrase(nullptr));
        QVERIFY(Dialogs::takeShown().constLast().text.contains(QStringLiteral("دست کم")));
        // Neither refused attempt may leave a key behind; the backup below depends on there being
        // none.
        QVERIFY(!SealedBackup::configured().isValid());
        // Without a passphrase a sealed backup is refused and says where to set one.
        const QString sealed = Frmbackup::backFolder() + QStringLiteral("/none") + SealedBackup::extension();
        const QList<Dialogs::Shown> shown = backUp(sealed);
        QCOMPARE(shown.constLast().kind, Dialogs::Kind::Error);
        QVERIFY(shown.constLast().text.contains(QStringLiteral("تنظيمات")));
        // The refusal must not leave an empty or partial file at the destination.
        QVERIFY(!QFileInfo::exists(sealed));
    }
};

// The test opens widgets and so needs the application object that this macro creates. The moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSealedBackup)
#include "tst_sealedbackup.moc"
