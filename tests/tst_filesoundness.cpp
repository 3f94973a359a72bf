/*
 * Checks that damaged SQLite files are told apart from sound ones, and that a backup of a damaged
 * database is refused. The damage tests build a real database, change chosen bytes of it in memory
 * and hand them to FileSoundness::checkBytes, expecting a refusal whose reason contains a given
 * phrase. Files left whole go through checkFile and must pass. The last test takes the whole path
 * through the backup window, first with a sound database and then with a torn one, and compares
 * the older backup byte for byte.
 */
#include "DataFiles.h"
#include "Dialogs.h"
#include "FileSoundness.h"
#include "FileStore.h"
#include "Frmbackup.h"
#include "ProgramEnd.h"
#include "TempProgramFolder.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <functional>

using namespace Zavo;

namespace {

constexpr int pageSize = 4096;

// A file that cannot be opened gives an empty array, the same as an empty file. Two failed reads
// would compare equal, so check for contents before comparing.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A database with every kind of page: a table of several levels, an index, rows that spill onto
// overflow pages, and free pages left by a deletion.
void buildDatabase(const QString& path)
{
    {
        // The database and query objects live in an inner block because removeDatabase, called
        // after it, requires that no object still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("build"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(
            query.exec(QStringLiteral("CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT, note TEXT)")));
        QVERIFY(query.exec(QStringLiteral("CREATE INDEX people_name ON people (name)")));
        QVERIFY(db.transaction());
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO people (name, note) VALUES (?, ?)")));
        for (int i = 0; i < 3000; ++i) {
            // 7919 and 3000 have no common factor, so the 3000 names are all different but arrive
            // out of order: i = 1 gives 1919, i = 2 gives 838. Every fiftieth note has 6000
            // characters and cannot fit in one page.
            query.addBindValue(QStringLiteral("نام %1").arg(i * 7919 % 3000));
            query.addBindValue(QString(i % 50 == 0 ? 6000 : 40, QChar(u'a' + i % 26)));
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
        QVERIFY(db.commit());
        // Ids start at 1, so i = 2000 is row 2001, which has a long note and is deleted here; its
        // overflow space becomes free.
        QVERIFY(query.exec(QStringLiteral("DELETE FROM people WHERE id % 3 = 0 AND id > 2000")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("build"));
}

// The number of a page of the given type (13 a table leaf, 5 a table interior) in the middle of
// the file, so that the damage is not to the schema.
int pageOfType(const QByteArray& bytes, char type)
{
    // Page numbers start at 1, and the formula below covers 2 to the last page, wrapping round, so
    // page 1 with the file header is skipped. With 100 pages the search goes from 52 up to 100,
    // then on from 2. The file needs at least two pages, as the divisor is pages - 1.
    const int pages = int(bytes.size() / pageSize);
    for (int step = 0; step < pages; ++step) {
        const int number = 2 + (pages / 2 + step) % (pages - 1);
        if (bytes.at((number - 1) * pageSize) == type)
            return number;
    }
    qFatal("no page of type %d", type);
}

// Stores the value high byte first, as SQLite does in its header, filling from the last byte back:
// 258 becomes 0, 0, 1, 2.
void putBe32(QByteArray* bytes, int at, quint32 value)
{
    for (int i = 3; i >= 0; --i) {
        (*bytes)[at + i] = char(value & 0xff);
        value >>= 8;
    }
}

} // namespace

class TestFileSoundness : public QObject
{
    Q_OBJECT

private slots:
    void soundFilesPass()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sound.db"));
        buildDatabase(path);
        QString why;
        QVERIFY2(FileSoundness::checkFile(path, &why), qPrintable(why));
        // A clinic database as the program makes it.
        const QString made = folder.filePath(QStringLiteral("made.mdb"));
        QVERIFY(FileStore::create(DataFile::Main, made, &why));
        QVERIFY2(FileSoundness::checkFile(made, &why), qPrintable(why));
    }

    // Each damage is one SQLite's integrity check finds too; the quick check must refuse it.
    void damageIsFound_data()
    {
        using Damage = std::function<void(QByteArray*)>;
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QString>("found");
        QTest::newRow("a leaf page overwritten with other bytes") << Damage([](QByteArray* bytes) {
            // At i = 0 the pattern below gives 11, which is none of the type bytes 2, 5, 10 and 13
            // that a tree page can start with.
            const int page = pageOfType(*bytes, 13);
            for (int i = 0; i < pageSize; ++i)
                (*bytes)[(page - 1) * pageSize + i] = char((i * 37 + 11) & 0xff);
        }) << QStringLiteral("not a tree page");
        QTest::newRow("an interior page zeroed") << Damage([](QByteArray* bytes) {
            const int page = pageOfType(*bytes, 5);
            bytes->replace((page - 1) * pageSize, pageSize, QByteArray(pageSize, '\0'));
        }) << QStringLiteral("page");
        QTest::newRow("the header counts a page more than the file holds")
            << Damage([](QByteArray* bytes) { putBe32(bytes, 28, quint32(bytes->size() / pageSize + 1)); })
            << QStringLiteral("the header counts");
        QTest::newRow("a page appended past the header's count")
            << Damage([](QByteArray* bytes) { bytes->append(QByteArray(pageSize, '\0')); })
            << QStringLiteral("the header counts");
        QTest::newRow("a torn write: the file ends inside a page")
            << Damage([](QByteArray* bytes) { bytes->chop(pageSize / 2); })
            << QStringLiteral("ends inside a page");
        QTest::newRow("a torn write: the last pages never reached the disk") << Damage([](QByteArray* bytes) {
            // The header is lowered to agree with the shortened file, so its count gives nothing
            // away; the damage shows in references to the pages that are gone.
            const int pages = int(bytes->size() / pageSize);
            bytes->chop(3 * pageSize);
            putBe32(bytes, 28, quint32(pages - 3));
        }) << QStringLiteral("past the end");
        QTest::newRow("a torn write: only the first half of a leaf page written")
            << Damage([](QByteArray* bytes) {
                   // SQLite fills a page with cell contents from its end backwards, so the page
                   // keeps its type byte and cell pointers while cells they lead to have become
                   // zeros.
                   const int page = pageOfType(*bytes, 13);
                   bytes->replace((page - 1) * pageSize + pageSize / 2, pageSize / 2,
                                  QByteArray(pageSize / 2, '\0'));
               })
            << QStringLiteral("page");
        QTest::newRow("the free-page count wrong")
            << Damage([](QByteArray* bytes) { putBe32(bytes, 36, 1); }) << QStringLiteral("free-page list");
    }

    void damageIsFound()
    {
        QFETCH(std::function<void(QByteArray*)>, damage);
        QFETCH(QString, found);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("damaged.db"));
        buildDatabase(path);
        QByteArray bytes = readFile(path);
        damage(&bytes);
        QString why;
        QVERIFY(!FileSoundness::checkBytes(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(),
                                           &why));
        QVERIFY2(why.contains(found), qPrintable(why));
    }

    // A backup of a damaged database is refused before it takes the older backup's place.
    void aDamagedDatabaseLeavesTheOlderBackupWhole()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        Dialogs::setScripted(true);
        Dialogs::resetScript();
        setProgramEndHandler([] {});
        const QString older = Frmbackup::backFolder() + QStringLiteral("/older.mdbB");
        {
            Frmbackup window;
            window.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(older);
            window.backup();
        }
        QCOMPARE(Dialogs::takeShown().constLast().text, QStringLiteral("نسخه پشتيبان تهيه گرديد"));
        const QByteArray olderBytes = readFile(older);
        QVERIFY(!olderBytes.isEmpty());
        // The database torn behind the program's back: its last page gone and counted no more (the
        // backup reads the file on a connection of its own).
        DataFiles::closeAll();
        QByteArray bytes = readFile(DataFiles::path(DataFile::Main));
        bytes.chop(pageSize);
        // Worked out after the chop, so the count agrees with the shorter file.
        putBe32(&bytes, 28, quint32(bytes.size() / pageSize));
        writeFile(DataFiles::path(DataFile::Main), bytes);
        {
            Frmbackup window;
            window.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(older);
            // The answer has to be queued before backup() runs, as the question comes up inside
            // it.
            Dialogs::queueAnswer(true); // replace the older file
            window.backup();
        }
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.constLast().kind, Dialogs::Kind::Error);
        QVERIFY2(shown.constLast().text.contains(QStringLiteral("پایگاه داده آسیب دیده است")),
                 qPrintable(shown.constLast().text));
        QVERIFY(readFile(older) == olderBytes);
        // Besides the old bytes being unchanged, no partial file may stay in the backup folder.
        QCOMPARE(QDir(folder.filePath(QStringLiteral("Back"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("older.mdbB")});
        setProgramEndHandler(nullptr);
        DataFiles::closeAll();
    }
};

QTEST_MAIN(TestFileSoundness)
#include "tst_filesoundness.moc"
