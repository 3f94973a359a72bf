/*
 * Checks JetReader against Access files kept as test data and against copies damaged on purpose.
 * Most tests follow the order a caller uses: open() a file, optionally require() tables and
 * columns, then stream rows to a callback or fetch one field's bytes, with failure() giving the
 * Persian message when a step returns false. The refusal tests also check that a refused reader is
 * closed and leaves the file's bytes as they were. Copies go into temporary folders, so the shared
 * test data is never written to.
 */
#include "JetReader.h"

#include "Bidi.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Zavo;

namespace {

// ZAVO_JET_DATA has to be a string literal set by the build, since it is joined to "/" at compile
// time.
QString jet(const QString& relative)
{
    return QStringLiteral(ZAVO_JET_DATA "/") + relative;
}

// A copy of a test file in a folder of the test's own, changed by change().
QString changedCopy(const QTemporaryDir& dir, const QString& from, const QString& name,
                    const std::function<void(QByteArray&)>& change)
{
    QFile source(jet(from));
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = source.readAll();
    change(bytes);
    const QString path = dir.filePath(name);
    QFile target(path);
    // A short write counts as a failure too. The target is closed when the function returns, so
    // its bytes are on disk before a reader opens the path.
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size())
        return {};
    return path;
}

} // namespace

class TestJetReader : public QObject
{
    Q_OBJECT

private slots:
    void clinicTablesAndFields();
    void rowsStreamedAsText();
    void logoBytesAsStored();
    // Qt Test calls this first and then runs refusals() once for each row.
    void refusals_data();
    void refusals();
    void lockFileBeside();
    void missingFieldsNamed();
};

void TestJetReader::clinicTablesAndFields()
{
    JetReader reader;
    QVERIFY2(reader.open(jet("clinic/DBZavo/DBZavo.mdb")), qPrintable(reader.failure()));
    QCOMPARE(reader.tables(), QStringList({"IDE", "Answer", "QUS", "Theme"}));
    // Names are matched without regard to case.
    QCOMPARE(reader.tableNamed("ide"), QString("IDE"));
    QCOMPARE(reader.fields("answer").size(), 14);
    QCOMPARE(reader.declaredRows("IDE"), 40);
    // "1" and "13" are column names, not positions.
    QVERIFY(reader.require({{"ide", {"code", "FNAME", "Kol"}}, {"ANSWER", {"Code", "1", "13"}}}));
    QVERIFY(reader.failure().isEmpty());
}

void TestJetReader::rowsStreamedAsText()
{
    JetReader reader;
    QVERIFY(reader.open(jet("clinic/DBZavo/DBZavo.mdb")));
    QStringList codes;
    QStringList sixth;
    // Values arrive in the order the columns were asked for, so 0 and 2 are both the Code column
    // despite the different spelling.
    QVERIFY2(reader.readRows("IDE", {"code", "Sen", "Code"},
                             [&](const QStringList& values) {
                                 codes.append(values.at(0));
                                 // One column asked for twice gives its value twice.
                                 if (values.at(0) != values.at(2))
                                     return false;
                                 if (values.at(0) == "6")
                                     sixth = values;
                                 return true;
                             }),
             qPrintable(reader.failure()));
    // A mismatch in the callback stops the reading without making readRows() fail, so this count
    // is what would reveal it.
    QCOMPARE(codes.size(), 40);
    // Codes come as stored: the blank after 3 and the apostrophe are kept.
    QCOMPARE(codes.mid(0, 4), QStringList({"007", "12a", "3 ", "O'1"}));
    QCOMPARE(sixth.at(1), QString("۴۵"));

    // A stop asked for by the caller is no refusal.
    int seen = 0;
    // The callback returns true for rows 1 and 2 and false for row 3, so exactly three rows are
    // seen.
    QVERIFY(reader.readRows("Answer", {"Code"}, [&](const QStringList&) { return ++seen < 3; }));
    QCOMPARE(seen, 3);

    // A number column and a yes/no column read as digits.
    QStringList theme;
    QVERIFY(reader.readRows("theme", {"TH", "Name", "Adress"}, [&](const QStringList& values) {
        // Each row overwrites the last, so the comparison below is with the final row read.
        theme = values;
        return true;
    }));
    QCOMPARE(theme, QStringList({"7", "کلينيک روانشناسي آرامش", "تهران، خيابان آزادي، پلاک ۱۲"}));
    JetReader flags;
    QVERIFY(flags.open(jet("clinic/DABSH.skn")));
    QStringList flag;
    QVERIFY(flags.readRows("Theme", {"check1"}, [&](const QStringList& values) {
        flag = values;
        return true;
    }));
    QCOMPARE(flag, QStringList({"1"}));
}

void TestJetReader::logoBytesAsStored()
{
    JetReader reader;
    QVERIFY(reader.open(jet("clinic/sample.mdb")));
    QByteArray logo;
    QVERIFY2(reader.readFirstBytes("test", "establishment_logo", &logo), qPrintable(reader.failure()));
    // The field holds 72 bytes (its length in the row says so, and mdb-export gives the same): the
    // 70 bytes of the BMP file and two zero bytes the writer of the file added. All are kept.
    QCOMPARE(logo.size(), 72);
    // The size in the BMP header, 46000000, is little-endian 0x46 = 70, so the last two of the 72
    // bytes lie beyond the image.
    QCOMPARE(logo.toHex().toUpper(),
             QByteArray(
                 "424D460000000000000036000000280000000200000002000000010018000000000010000000130B0000130B00"
                 "0000000000000000000000FFFFFFFF000000FF000000FF00000000"));
}

void TestJetReader::refusals_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("said");

    // Static because the copies must outlive this function: a local folder would be deleted on
    // return, before refusals() opens them.
    static QTemporaryDir dir;
    QTest::newRow("truncated") << jet("odd/truncated.mdb") << "ناقص است";
    QTest::newRow("page damaged") << jet("odd/page-damaged.mdb") << "خراب است";
    QTest::newRow("unrelated") << jet("odd/unrelated.mdb")
                               << "جدول‌های IDE، Answer، QUS، Theme را ندارد";
    // The comma after Code means that at least one more missing column must be named after it.
    QTest::newRow("without code") << jet("odd/ide-without-code.mdb") << "جدول IDE ستون Code، ";
    QTest::newRow("not jet") << changedCopy(dir, "clinic/DBZavo/DBZavo.mdb", "text.mdb",
                                            [](QByteArray& bytes) { bytes = "Code,FName\n1,x\n"; })
                             << "پایگاه داده‌ی Access نیست";
    QTest::newRow("sqlite") << changedCopy(
                                   dir, "clinic/DBZavo/DBZavo.mdb", "sqlite.mdb",
                                   [](QByteArray& bytes) { bytes.replace(0, 16, "SQLite format 3\0"); })
                            << "پایگاه داده‌ی Access نیست";
    QTest::newRow("jet 3") << changedCopy(dir, "clinic/DBZavo/DBZavo.mdb", "access97.mdb",
                                          [](QByteArray& bytes) { bytes[0x14] = 0; })
                           << "Access 97 (Jet 3)";
    // Fifteen bytes replace fifteen, so everything after them keeps its offset.
    QTest::newRow("accdb") << changedCopy(dir, "clinic/DBZavo/DBZavo.mdb", "new.accdb",
                                          [](QByteArray& bytes) { bytes.replace(4, 15, "Standard ACE DB"); })
                           << "(accdb)";
    QTest::newRow("cut in a page") << changedCopy(dir, "clinic/DBZavo/DBZavo.mdb", "cut.mdb",
                                                  [](QByteArray& bytes) { bytes.chop(100); })
                                   << "ناقص است";
    QTest::newRow("missing") << dir.filePath("none.mdb") << "چنین فایلی نیست";
}

void TestJetReader::refusals()
{
    QFETCH(QString, path);
    QFETCH(QString, said);
    // An empty path means changedCopy() failed; without this check, that could pass for a refusal.
    QVERIFY(!path.isEmpty());
    QFile original(path);
    const QByteArray before = original.open(QIODevice::ReadOnly) ? original.readAll() : QByteArray();
    original.close();

    // Each file is refused by the first step that meets its fault: the opening, the tables
    // required, or the reading of every row.
    JetReader reader;
    // The chain stops at the first false, so failure() is still that step's message.
    const bool read =
        reader.open(path) &&
        reader.require({{"IDE", {"Code", "FName", "LName", "Kol"}},
                        {"Answer", {"Code", "1", "13"}},
                        {"QUS", {"ID", "QU"}},
                        {"Theme", {"TH", "Name", "Adress"}}}) &&
        reader.readRows("IDE", {"Code", "FName", "LName"}, [](const QStringList&) { return true; }) &&
        reader.readRows("Answer", {"Code", "1"}, [](const QStringList&) { return true; });
    QVERIFY(!read);
    QVERIFY2(withoutIsolates(reader.failure()).contains(said), qPrintable(reader.failure()));
    // The message names the file.
    QVERIFY2(withoutIsolates(reader.failure()).contains(path), qPrintable(reader.failure()));
    // This holds for refusals by require() and readRows() as well, after an open() that succeeded.
    QVERIFY(!reader.isOpen());
    // Nothing more is read after a refusal.
    QVERIFY(!reader.readRows("IDE", {"Code"}, [](const QStringList&) { return true; }));

    // The row for a missing file has nothing to compare.
    if (QFile::exists(path)) {
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readAll(), before);
    }
}

void TestJetReader::lockFileBeside()
{
    QTemporaryDir dir;
    // An unchanged copy, so that the lock file can be put beside it without touching the test
    // data.
    const QString path = changedCopy(dir, "clinic/DBZavo/DBZavo.mdb", "DBZavo.mdb", [](QByteArray&) {});
    JetReader reader;
    QVERIFY(reader.open(path));
    // Access keeps "DBZavo.ldb" while it has the file open; a Windows copy may spell it in capitals.
    QFile lock(dir.filePath("DBZAVO.LDB"));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.close();
    // The lock is looked for at each open(), even on a reader that had this file open. The lock
    // file is empty: its presence is enough.
    QVERIFY(!reader.open(path));
    QVERIFY2(reader.failure().contains("DBZAVO.LDB") && reader.failure().contains("باز است"),
             qPrintable(reader.failure()));
    QVERIFY(lock.remove());
    // An earlier refusal does not stick to the reader.
    QVERIFY(reader.open(path));
}

void TestJetReader::missingFieldsNamed()
{
    JetReader reader;
    QVERIFY(reader.open(jet("odd/ide-without-code.mdb")));
    // One call reports everything missing across the tables instead of stopping at the first.
    // Columns that exist are left out: FName is not listed between Code and Sen, nor 1 between
    // Code and 2.
    QVERIFY(!reader.require(
        {{"IDE", {"Code", "FName", "Sen"}}, {"Answer", {"Code", "1", "2"}}, {"QUS", {"ID"}}}));
    const QString said = withoutIsolates(reader.failure());
    QVERIFY2(said.contains("جدول QUS را ندارد") && said.contains("جدول IDE ستون Code، Sen را ندارد") &&
                 said.contains("جدول Answer ستون Code، 2 را ندارد"),
             qPrintable(said));
}

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestJetReader)
#include "tst_jetreader.moc"
