/*
 * Takes the program's main, flags and logo data files through creation, reopening, refusal of
 * wrong or damaged content, the read-through of a file changed while closed, the schema's
 * constraints, row reading and transactions. Each test works in a TempProgramFolder of its own and
 * opens the databases through openData or DataFiles::openAll. The open connections are held by
 * DataFiles, so count() and the tests ask for them by DataFile value whenever they need one. Where
 * a test alters a file's bytes, or compares them with an earlier copy, it does so with the
 * databases closed.
 */
#include "DataFiles.h"
#include "DataStore.h"
#include "Schema.h"
#include "TempProgramFolder.h"

#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace Zavo;

// Qt Test runs the private slots as tests in the order they are declared; a slot ending in _data
// runs first and fills the rows for its namesake. The helpers stand outside the slots section so
// that they are not run as tests.
class TestDataFiles : public QObject
{
    Q_OBJECT
private:
    // Gives the first column of the first row as a number, so it serves for single values such as
    // "TH" as well as for COUNT(*). A query that fails or gives no row yields -1, which keeps a
    // missing table from passing for a count of 0.
    static int count(DataFile file, const QString& sql)
    {
        QSqlQuery query(DataFiles::database(file));
        return query.exec(sql) && query.next() ? query.value(0).toInt() : -1;
    }
    // Adds 20,000 subjects to the open main database.
    static void addSubjects()
    {
        QSqlQuery query(DataFiles::database(DataFile::Main));
        // The recursion starts at 1 and ends once i reaches 20000, so the rows run from ('1',
        // 'name 1') to ('20000', 'name 20000'). They make the file large enough for the size that
        // changeClosedFile demands. A QVERIFY in a helper returns from the helper alone; the
        // calling test is marked as failed but runs on.
        QVERIFY(query.exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                           "INSERT INTO \"IDE\" (\"Code\", \"FName\") SELECT i, 'name ' || i FROM n")));
    }
    // Changes the closed main database behind the program's back: a later time of change (later
    // even where the system keeps it coarsely) and, when damaged, 64 pages overwritten in its middle.
    static void changeClosedFile(const QString& path, bool damaged)
    {
        QFile file(path);
        // ReadWrite without Truncate keeps the present content, so only the bytes written below
        // change.
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        // 160 pages of 4096 bytes are 655,360 bytes. In a larger file the damage starts about 80
        // pages in or later, and its 64 pages end before the file does: the first pages stay whole
        // and the size does not grow.
        QVERIFY(size > 160 * 4096);
        if (damaged) {
            // Dividing and multiplying by 4096 in whole numbers rounds the middle down to the
            // start of a 4096-byte block: for 1,000,000 bytes, 500,000 becomes 122 * 4096 =
            // 499,712.
            QVERIFY(file.seek(size / 2 / 4096 * 4096));
            QVERIFY(file.write(QByteArray(64 * 4096, char(0x55))) == 64 * 4096);
        }
        // Neither case alters the file's size, so for a sound file this time is the only sign that
        // something changed.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    }

private slots:
    // An empty folder must end up with all three files, each with its tables and first rows.
    void missingFilesAreCreatedWithSeedRows()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("DBZavo/DBZavo.mdb"))));
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("DABSH.skn"))));
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("sample.mdb"))));
        QCOMPARE(count(DataFile::Main, QStringLiteral("SELECT COUNT(*) FROM \"QUS\"")), 13);
        // Both an empty text and NULL fail this condition, so 13 here means that each of the 13
        // items has wording.
        QCOMPARE(count(DataFile::Main, QStringLiteral("SELECT COUNT(*) FROM \"QUS\" WHERE \"QU\" <> ''")),
                 13);
        QCOMPARE(count(DataFile::Main, QStringLiteral("SELECT \"TH\" FROM \"Theme\"")), 1);
        QCOMPARE(count(DataFile::Main, QStringLiteral("SELECT COUNT(*) FROM \"IDE\"")), 0);
        QCOMPARE(
            count(DataFile::Flags, QStringLiteral("SELECT COUNT(*) FROM \"Theme\" WHERE \"check1\" = 0")), 1);
        QCOMPARE(count(DataFile::Logo, QStringLiteral("SELECT COUNT(*) FROM \"Test\"")), 0);
        // Items are stored under the texts "1" to "13".
        QCOMPARE(count(DataFile::Main, QStringLiteral("SELECT COUNT(*) FROM \"QUS\" WHERE \"ID\" = '13'")),
                 1);
        // No half of the creation may stay behind under the .new name beside the finished
        // database.
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("DBZavo/DBZavo.mdb.new"))));
    }

    // A data folder where the file cannot be made: the message names the file and sends the user
    // to the data folder (which need not be the program's folder).
    void aFileThatCannotBeMadeNamesTheDataFolder()
    {
        TempProgramFolder folder;
        // A file where the database's folder belongs stops its creation.
        folder.write(QStringLiteral("DBZavo"), QByteArray("in the way"));
        QString message;
        QVERIFY(!DataFiles::openAll(&message));
        QVERIFY2(message.contains(folder.filePath(QStringLiteral("DBZavo/DBZavo.mdb"))), qPrintable(message));
        // The path stands between U+202A, which starts a left-to-right run, and U+202C, which ends
        // it. Without them the slashes and Latin parts of the path could be shown out of order
        // inside the right-to-left sentence. The two characters are part of the expected text, so
        // a change to the message's wrapping must be made here too.
        QVERIFY2(message.contains(QStringLiteral("پوشه داده‌ها «") + QChar(0x202A) +
                                  folder.path() + QChar(0x202C) + u'»'),
                 qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("پوشه برنامه")), qPrintable(message));
        // Closes whatever openAll may have opened before it gave up, so that nothing stays open on
        // a folder about to go.
        DataFiles::closeAll();
    }

    void existingFilesAreKept()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        // A new file holds 1 here, as the creation test shows, so a 7 after reopening can only
        // come from the kept file. The result of this update is not looked at; if it failed, the
        // comparison at the end would show it.
        QSqlQuery(DataFiles::database(DataFile::Main))
            .exec(QStringLiteral("UPDATE \"Theme\" SET \"TH\" = 7"));
        DataFiles::closeAll();
        QVERIFY(folder.openData());
        QCOMPARE(count(DataFile::Main, QStringLiteral("SELECT \"TH\" FROM \"Theme\"")), 7);
    }

    // Each row names one file and the bytes to put in its place before the start.
    void foreignFilesAreRefusedAndLeftUntouched_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        // The buffer starts uninitialized and is filled by a fixed formula, 13 for i = 0, then 151
        // for i = 1, so the "random" bytes are the same in each run and a failure can be repeated.
        QByteArray random(4096, Qt::Uninitialized);
        for (int i = 0; i < random.size(); ++i)
            random[i] = char((i * 7919 + 13) % 251);
        QTest::newRow("random bytes") << QStringLiteral("DBZavo/DBZavo.mdb") << random;
        // SQLite by itself takes a file of zero bytes for a new, empty database. The test wants it
        // refused and still empty afterwards, so opening without an error is not enough of a
        // check.
        QTest::newRow("empty file") << QStringLiteral("DABSH.skn") << QByteArray();
        // The length is given because the text holds a zero byte at its end: without it QByteArray
        // would stop there and keep 15 bytes instead of the 16 of a full SQLite signature.
        QTest::newRow("header only") << QStringLiteral("sample.mdb") << QByteArray("SQLite format 3\0", 16);

        // A real database of ours cut in half, and one without our tables.
        TempProgramFolder source;
        source.openData();
        // Closing comes before reading, so that the copied bytes are those of finished files.
        DataFiles::closeAll();
        const QByteArray whole = source.read(QStringLiteral("DBZavo/DBZavo.mdb"));
        // The first half still has a valid beginning, so a look at the start of the file alone
        // would let it pass.
        QTest::newRow("truncated") << QStringLiteral("DBZavo/DBZavo.mdb") << whole.left(whole.size() / 2);
        const QByteArray logo = source.read(QStringLiteral("sample.mdb"));
        // This is a sound database that merely has the wrong tables, so it can be told apart only
        // by looking at its schema.
        QTest::newRow("other tables") << QStringLiteral("DBZavo/DBZavo.mdb") << logo;
        QTest::newRow("flags as logo")
            << QStringLiteral("sample.mdb") << source.read(QStringLiteral("DABSH.skn"));
    }
    void foreignFilesAreRefusedAndLeftUntouched()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        TempProgramFolder folder;
        // The bytes must be in place before openAll runs, or it would create a proper file there.
        folder.write(file, bytes);
        QString message;
        QStringList notices;
        if (file.startsWith(QStringLiteral("DBZavo/"))) {
            // Without its own database the program stops.
            QVERIFY(!DataFiles::openAll(&message, &notices));
        } else {
            // A flag or logo file that is not right is said, and the clinic works on without it.
            QVERIFY(DataFiles::openAll(&message, &notices));
            // Only one file is wrong in each row and the others are created anew, so exactly one
            // notice is due.
            QCOMPARE(notices.size(), 1);
            // From here on both cases hold their text in message and share the checks below.
            message = notices.first();
            QVERIFY(DataFiles::isOpen(DataFile::Main));
            QVERIFY(
                !DataFiles::isOpen(file == QStringLiteral("DABSH.skn") ? DataFile::Flags : DataFile::Logo));
        }
        // The part after the last slash is the bare name: "DBZavo/DBZavo.mdb" gives "DBZavo.mdb",
        // and "DABSH.skn", having no slash, gives itself.
        QVERIFY2(message.contains(file.section(u'/', -1)), qPrintable(message));
        DataFiles::closeAll();
        // Compared after closing, so that anything written at closing time would show as well.
        QCOMPARE(folder.read(file), bytes);
    }

    // A main database left as this program closed it is not read through at the next start; one
    // changed since (here pages overwritten behind the program's back) is, and is refused with a
    // message that still fits the screen.
    void aFileChangedSinceItWasClosedIsReadThrough()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        addSubjects();
        QCOMPARE(DataFiles::startCheck(DataFile::Main), DataFiles::Check::Quick); // open: not noted as closed
        DataFiles::closeAll();
        // Closing has noted the file's state, and as nothing changed since, the lighter check of
        // the tables is enough.
        QCOMPARE(DataFiles::startCheck(DataFile::Main), DataFiles::Check::Tables);
        // A start with the lighter check, closed again, must leave the file noted as closed once
        // more; the change below is then measured against that note.
        QVERIFY(folder.openData());
        DataFiles::closeAll();

        changeClosedFile(folder.filePath(QStringLiteral("DBZavo/DBZavo.mdb")), true);
        const QByteArray damaged = folder.read(QStringLiteral("DBZavo/DBZavo.mdb"));
        QCOMPARE(DataFiles::startCheck(DataFile::Main), DataFiles::Check::Quick);
        QString message;
        // With no handler set through setCheckAfterStart, the pages are read within openAll
        // itself, so the damage already fails the start.
        QVERIFY(!DataFiles::openAll(&message));
        QVERIFY2(message.contains(QStringLiteral("DBZavo.mdb")), qPrintable(message));
        // A check of 64 ruined pages can find a great many errors; the message may have at most
        // six line breaks, that is seven lines.
        QVERIFY2(message.count(u'\n') <= 6, qPrintable(message));
        DataFiles::closeAll();
        QCOMPARE(folder.read(QStringLiteral("DBZavo/DBZavo.mdb")), damaged);
    }

    // When the program asks for it, a file changed since it was closed opens at once with its tables
    // checked, and its pages are read through on a thread of their own. A damage found then is said
    // in the start's own words, no write reaches the file, and the next start reads it through
    // again; a sound file is written as ever and noted as closed.
    void aChangedFileIsReadThroughAfterTheStart_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("sound") << false;
        QTest::newRow("damaged") << true;
    }

    void aChangedFileIsReadThroughAfterTheStart()
    {
        QFETCH(bool, damaged);
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        addSubjects();
        DataFiles::closeAll();
        changeClosedFile(folder.filePath(QStringLiteral("DBZavo/DBZavo.mdb")), damaged);
        // Taken after the change and before the start, as the state a damaged file must still have
        // at the end.
        const QByteArray before = folder.read(QStringLiteral("DBZavo/DBZavo.mdb"));
        QCOMPARE(DataFiles::startCheck(DataFile::Main), DataFiles::Check::Quick);

        QStringList said;
        // Setting a handler is what moves the read-through behind the start. It appends to a local
        // list, so it must not outlive this test.
        DataFiles::setCheckAfterStart([&said](const QString& message) { said.append(message); });
        // The guard is declared after the list and so is destroyed before it. It takes the handler
        // away even when a failed check leaves the test early.
        const auto noLateCheck = qScopeGuard([] { DataFiles::setCheckAfterStart({}); });
        QString message;
        // This succeeds in the damaged row too, as only the tables have been checked when openAll
        // returns.
        QVERIFY2(DataFiles::openAll(&message), qPrintable(message));
        // A write waits for the check: it is refused on the damaged file, kept on the sound one.
        QSqlQuery insert(DataFiles::database(DataFile::Main));
        QCOMPARE(insert.exec(QStringLiteral("INSERT INTO \"IDE\" (\"Code\") VALUES ('late')")), !damaged);
        // Returns true when the pages proved sound and false when they did not, the same answer
        // the insert has just met.
        QCOMPARE(DataFiles::waitForCheckAfterStart(), !damaged);
        if (damaged) {
            // The message may arrive through the event loop only after the wait is over, so events
            // are processed until it is there, for as long as QTRY_COMPARE allows.
            QTRY_COMPARE(said.size(), 1);
            QVERIFY2(said.first().contains(QStringLiteral("DBZavo.mdb")), qPrintable(said.first()));
            QVERIFY2(said.first().count(u'\n') <= 6, qPrintable(said.first()));
        } else {
            // Lets a message that may be queued come in first; otherwise an empty list could just
            // mean it had not been delivered yet.
            QCoreApplication::processEvents();
            QCOMPARE(said, QStringList());
            QCOMPARE(
                count(DataFile::Main, QStringLiteral("SELECT COUNT(*) FROM \"IDE\" WHERE \"Code\" = 'late'")),
                1);
        }
        DataFiles::closeAll();
        if (damaged)
            QCOMPARE(folder.read(QStringLiteral("DBZavo/DBZavo.mdb")), before);
        // A damaged file is not noted as closed, so the next start does not fall back to the light
        // check and pass over the damage.
        QCOMPARE(DataFiles::startCheck(DataFile::Main),
                 damaged ? DataFiles::Check::Quick : DataFiles::Check::Tables);
    }

    void codeIsUniqueInBothTables()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        for (const QString& table : {QStringLiteral("IDE"), QStringLiteral("Answer")}) {
            QSqlQuery query(DataFiles::database(DataFile::Main));
            QVERIFY(query.prepare(QStringLiteral("INSERT INTO ") + quoted(table) +
                                  QStringLiteral(" (\"Code\") VALUES (?)")));
            query.addBindValue(QStringLiteral("1"));
            QVERIFY(query.exec());
            // After exec() the positional binding starts again at the first placeholder, so the
            // same prepared insert runs a second time with the same code and must now fail.
            query.addBindValue(QStringLiteral("1"));
            QVERIFY2(!query.exec(), qPrintable(table));
        }
    }

    void answersHoldOnlyDigitsZeroToFour()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        QSqlQuery query(DataFiles::database(DataFile::Main));
        // 4 is the highest digit allowed. The row is also needed by the updates below: an UPDATE
        // that meets no row breaks no constraint and would succeed.
        QVERIFY(query.exec(QStringLiteral("INSERT INTO \"Answer\" (\"Code\", \"1\") VALUES ('1', '4')")));
        QVERIFY(!query.exec(QStringLiteral("UPDATE \"Answer\" SET \"2\" = '5'")));
        // The text begins with an allowed digit, so a constraint that looked at the first
        // character alone would let it through.
        QVERIFY(!query.exec(QStringLiteral("UPDATE \"Answer\" SET \"3\" = '1; x'")));
    }

    // Long scans read their cells straight from the engine; each kind of cell must come out as
    // Qt's own reading of it gives it, bound values included.
    void rowsAreReadAsQtReadsThem_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("text");
        const qint64 none = DataStore::NoValue;
        const int number = int(DataStore::Cell::Number), character = int(DataStore::Cell::FirstCharacter),
                  text = int(DataStore::Cell::Text);
        QTest::newRow("number") << QStringLiteral("52") << number << qint64(52) << QString();
        QTest::newRow("negative number") << QStringLiteral("-3") << number << qint64(-3) << QString();
        QTest::newRow("no number") << QStringLiteral("NULL") << number << none << QString();
        QTest::newRow("empty text as number") << QStringLiteral("''") << number << none << QString();
        QTest::newRow("digits as text") << QStringLiteral("'17'") << number << qint64(17) << QString();
        // Words count as 0, while the empty text above counts as no value; the two must not be
        // merged.
        QTest::newRow("words as number") << QStringLiteral("'abc'") << number << qint64(0) << QString();
        // Qt rounds a fraction when it turns it into a whole number, while SQLite's own conversion
        // would cut 7.6 down to 7. The direct reading has to give 8 as well.
        QTest::newRow("fraction") << QStringLiteral("7.6") << number << qint64(8) << QString();
        QTest::newRow("bound number") << QStringLiteral("?") << number << qint64(41) << QString();
        QTest::newRow("answer") << QStringLiteral("'3'") << character << qint64('3') << QString();
        QTest::newRow("no answer") << QStringLiteral("NULL") << character << none << QString();
        QTest::newRow("emptied answer") << QStringLiteral("''") << character << none << QString();
        QTest::newRow("longer text") << QStringLiteral("'4x'") << character << qint64('4') << QString();
        QTest::newRow("number as character") << QStringLiteral("2") << character << qint64('2') << QString();
        // The expected value is the character's code, not the digit 3. In UTF-8 this character
        // takes two bytes, so reading just the first byte would give a wrong result.
        QTest::newRow("Persian digit") << QStringLiteral("'۳'") << character << qint64(0x06F3) << QString();
        QTest::newRow("bound character") << QStringLiteral("?") << character << qint64('4') << QString();
        QTest::newRow("text") << QStringLiteral("'پس از جلسه'") << text << qint64(0)
                              << QStringLiteral("پس از جلسه");
        QTest::newRow("no text") << QStringLiteral("NULL") << text << none << QString();
        QTest::newRow("empty text") << QStringLiteral("''") << text << qint64(0) << QString();
        QTest::newRow("number as text")
            << QStringLiteral("1403") << text << qint64(0) << QStringLiteral("1403");
        QTest::newRow("fraction as text")
            << QStringLiteral("2.5") << text << qint64(0) << QStringLiteral("2.5");
        QTest::newRow("bound text") << QStringLiteral("?") << text << qint64(0) << QStringLiteral("4");
        QTest::newRow("bound null text") << QStringLiteral("?") << text << none << QString();
    }

    void rowsAreReadAsQtReadsThem()
    {
        QFETCH(QString, cell);
        QFETCH(int, kind);
        QFETCH(qint64, number);
        QFETCH(QString, text);
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        const DataStore& store = DataStore::current();
        const auto cellKind = DataStore::Cell(kind);
        // The cell stands in two rows, marked 1 and 2 in the first column, so a value left over or
        // lost between rows would show. For '17' the query is SELECT 1, '17' UNION ALL SELECT 2,
        // '17'.
        const QString sql =
            QStringLiteral("SELECT 1, ") + cell + QStringLiteral(" UNION ALL SELECT 2, ") + cell;
        // Picks the value behind a "?" cell: 41 for numbers, a null string where the row expects
        // no value, and "4" for the other texts and characters.
        const QVariant boundValue = cellKind == DataStore::Cell::Number ? QVariant(41)
                                    : number == DataStore::NoValue      ? QVariant(QString())
                                                                        : QVariant(QStringLiteral("4"));
        // The "?" occurs once in each half of the UNION, so it needs two values; other cells must
        // bind none.
        const QVariantList bound =
            cell == QStringLiteral("?") ? QVariantList{boundValue, boundValue} : QVariantList{};
        const QList<DataStore::Cell> cells{DataStore::Cell::Number, cellKind};
        using Read = QList<std::pair<qint64, QString>>;
        auto read = [&](bool throughQt) {
            Read rows;
            // Each result row becomes two pairs, the marker and the cell. The text is taken over
            // only for text cells; for the other kinds an empty one stands in, as the rows expect.
            const DataStore::RowReader row = [&rows, cellKind](const qint64* numbers, const QString* texts) {
                rows.append({numbers[0], QString::number(numbers[0])});
                rows.append({numbers[1], cellKind == DataStore::Cell::Text ? texts[1] : QString()});
                return true;
            };
            QSqlError error;
            const QSqlDatabase db = DataFiles::database(DataFile::Main);
            // The qualified name calls DataStore's own readRows even where the current store's
            // class overrides it; the plain call goes to the store's version. Both are held to the
            // same expected rows.
            const bool done = throughQt ? store.DataStore::readRows(db, sql, bound, cells, row, &error)
                                        : store.readRows(db, sql, bound, cells, row, &error);
            // A failed reading turns into a single pair with -1 and the error text, which can
            // never equal the four expected pairs.
            return done ? rows : Read{{-1, error.text()}};
        };
        const Read expected{
            {1, QStringLiteral("1")}, {number, text}, {2, QStringLiteral("2")}, {number, text}};
        QCOMPARE(read(true), expected);
        QCOMPARE(read(false), expected);
    }

    // The reader may stop the reading: no further row comes, and that is no failure.
    void readingStopsWhenAsked()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        int rows = 0;
        // The reader returns true for row 1 (1 < 2) and false for row 2 (2 < 2), so row 3 is not
        // delivered, and readRows still returns true. The null error pointer shows that a caller
        // may do without the error.
        QVERIFY(DataStore::current().readRows(
            DataFiles::database(DataFile::Main),
            QStringLiteral("SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3"), {}, {DataStore::Cell::Number},
            [&rows](const qint64*, const QString*) { return ++rows < 2; }, nullptr));
        QCOMPARE(rows, 2);
    }

    void smallValuesReportAFailedQuery()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        QSqlError error;
        int rows = 0;
        // The table does not exist, so the query fails before any row is read: the reader is not
        // called, and the error names the table.
        QVERIFY(!DataStore::current().readRows(
            DataFiles::database(DataFile::Main), QStringLiteral("SELECT 1 FROM \"Nothing\""), {},
            {DataStore::Cell::Number}, [&rows](const qint64*, const QString*) { return ++rows > 0; },
            &error));
        QVERIFY(error.isValid());
        QVERIFY(error.text().contains(QStringLiteral("Nothing")));
        QCOMPARE(rows, 0);
    }

    void transactionRollsBackWhenNotCommitted()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        {
            // The inner braces end the transaction's life without a commit, and its destructor
            // must then undo the insert. The insert has to run on the connection DataFiles gives
            // for the same file, or it would lie outside the transaction.
            Transaction transaction(DataFile::Main);
            QVERIFY(transaction.begun());
            QSqlQuery(DataFiles::database(DataFile::Main))
                .exec(QStringLiteral("INSERT INTO \"IDE\" (\"Code\") VALUES ('9')"));
        }
        QCOMPARE(count(DataFile::Main, QStringLiteral("SELECT COUNT(*) FROM \"IDE\"")), 0);
        {
            Transaction transaction(DataFile::Main);
            QSqlQuery(DataFiles::database(DataFile::Main))
                .exec(QStringLiteral("INSERT INTO \"IDE\" (\"Code\") VALUES ('9')"));
            // Committed within the scope, so the destructor that follows must leave the row in
            // place.
            QVERIFY(transaction.commit());
        }
        QCOMPARE(count(DataFile::Main, QStringLiteral("SELECT COUNT(*) FROM \"IDE\"")), 1);
    }
};

// Runs with a QCoreApplication and no window system. That still provides the event loop through
// which the late check's message can arrive.
QTEST_GUILESS_MAIN(TestDataFiles)
#include "tst_datafiles.moc"
