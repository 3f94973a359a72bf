#include "DataFiles.h"
#include "DataStore.h"
#include "Schema.h"
#include "TempProgramFolder.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace Zavo;

class TestDataFiles : public QObject
{
    Q_OBJECT
private:
    static int count(DataFile file, const QString& sql)
    {
        QSqlQuery query(DataFiles::database(file));
        return query.exec(sql) && query.next() ? query.value(0).toInt() : -1;
    }

private slots:
    void missingFilesAreCreatedWithSeedRows()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("DBZavo/DBZavo.mdb"))));
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("DABSH.skn"))));
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("sample.mdb"))));
        QCOMPARE(count(DataFile::Main, QStringLiteral("SELECT COUNT(*) FROM \"QUS\"")), 13);
        QCOMPARE(count(DataFile::Main, QStringLiteral("SELECT COUNT(*) FROM \"QUS\" WHERE \"QU\" <> ''")), 13);
        QCOMPARE(count(DataFile::Main, QStringLiteral("SELECT \"TH\" FROM \"Theme\"")), 1);
        QCOMPARE(count(DataFile::Main, QStringLiteral("SELECT COUNT(*) FROM \"IDE\"")), 0);
        QCOMPARE(count(DataFile::Flags, QStringLiteral("SELECT COUNT(*) FROM \"Theme\" WHERE \"check1\" = 0")), 1);
        QCOMPARE(count(DataFile::Logo, QStringLiteral("SELECT COUNT(*) FROM \"Test\"")), 0);
        // Items are stored under the texts "1" to "13".
        QCOMPARE(count(DataFile::Main, QStringLiteral("SELECT COUNT(*) FROM \"QUS\" WHERE \"ID\" = '13'")), 1);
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
        QVERIFY2(message.contains(QStringLiteral("پوشه داده‌ها «") + QChar(0x202A) + folder.path() + QChar(0x202C) + u'»'),
                 qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("پوشه برنامه")), qPrintable(message));
        DataFiles::closeAll();
    }

    void existingFilesAreKept()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        QSqlQuery(DataFiles::database(DataFile::Main)).exec(QStringLiteral("UPDATE \"Theme\" SET \"TH\" = 7"));
        DataFiles::closeAll();
        QVERIFY(folder.openData());
        QCOMPARE(count(DataFile::Main, QStringLiteral("SELECT \"TH\" FROM \"Theme\"")), 7);
    }

    void foreignFilesAreRefusedAndLeftUntouched_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QByteArray random(4096, Qt::Uninitialized);
        for (int i = 0; i < random.size(); ++i)
            random[i] = char((i * 7919 + 13) % 251);
        QTest::newRow("random bytes") << QStringLiteral("DBZavo/DBZavo.mdb") << random;
        QTest::newRow("empty file") << QStringLiteral("DABSH.skn") << QByteArray();
        QTest::newRow("header only") << QStringLiteral("sample.mdb") << QByteArray("SQLite format 3\0", 16);

        // A real database of ours cut in half, and one without our tables.
        TempProgramFolder source;
        source.openData();
        DataFiles::closeAll();
        const QByteArray whole = source.read(QStringLiteral("DBZavo/DBZavo.mdb"));
        QTest::newRow("truncated") << QStringLiteral("DBZavo/DBZavo.mdb") << whole.left(whole.size() / 2);
        const QByteArray logo = source.read(QStringLiteral("sample.mdb"));
        QTest::newRow("other tables") << QStringLiteral("DBZavo/DBZavo.mdb") << logo;
        QTest::newRow("flags as logo") << QStringLiteral("sample.mdb") << source.read(QStringLiteral("DABSH.skn"));
    }
    void foreignFilesAreRefusedAndLeftUntouched()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        TempProgramFolder folder;
        folder.write(file, bytes);
        QString message;
        QStringList notices;
        if (file.startsWith(QStringLiteral("DBZavo/"))) {
            // Without its own database the program stops.
            QVERIFY(!DataFiles::openAll(&message, &notices));
        } else {
            // A flag or logo file that is not right is said, and the clinic works on without it.
            QVERIFY(DataFiles::openAll(&message, &notices));
            QCOMPARE(notices.size(), 1);
            message = notices.first();
            QVERIFY(DataFiles::isOpen(DataFile::Main));
            QVERIFY(!DataFiles::isOpen(file == QStringLiteral("DABSH.skn") ? DataFile::Flags : DataFile::Logo));
        }
        QVERIFY2(message.contains(file.section(u'/', -1)), qPrintable(message));
        DataFiles::closeAll();
        QCOMPARE(folder.read(file), bytes);
    }

    void codeIsUniqueInBothTables()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        for (const QString& table : {QStringLiteral("IDE"), QStringLiteral("Answer")}) {
            QSqlQuery query(DataFiles::database(DataFile::Main));
            QVERIFY(query.prepare(QStringLiteral("INSERT INTO ") + quoted(table) + QStringLiteral(" (\"Code\") VALUES (?)")));
            query.addBindValue(QStringLiteral("1"));
            QVERIFY(query.exec());
            query.addBindValue(QStringLiteral("1"));
            QVERIFY2(!query.exec(), qPrintable(table));
        }
    }

    void answersHoldOnlyDigitsZeroToFour()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        QSqlQuery query(DataFiles::database(DataFile::Main));
        QVERIFY(query.exec(QStringLiteral("INSERT INTO \"Answer\" (\"Code\", \"1\") VALUES ('1', '4')")));
        QVERIFY(!query.exec(QStringLiteral("UPDATE \"Answer\" SET \"2\" = '5'")));
        QVERIFY(!query.exec(QStringLiteral("UPDATE \"Answer\" SET \"3\" = '1; x'")));
    }

    // Long scans read their cells straight from the engine; each kind of cell must come out as
    // Qt's own reading of it gives it, bound values included.
    void smallValuesAreReadAsQtReadsThem_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("character");
        QTest::addColumn<qint64>("expected");
        const qint64 none = DataStore::NoValue;
        QTest::newRow("number") << QStringLiteral("52") << false << qint64(52);
        QTest::newRow("negative number") << QStringLiteral("-3") << false << qint64(-3);
        QTest::newRow("no number") << QStringLiteral("NULL") << false << none;
        QTest::newRow("empty text as number") << QStringLiteral("''") << false << none;
        QTest::newRow("digits as text") << QStringLiteral("'17'") << false << qint64(17);
        QTest::newRow("words as number") << QStringLiteral("'abc'") << false << qint64(0);
        QTest::newRow("fraction") << QStringLiteral("7.6") << false << qint64(8);
        QTest::newRow("bound number") << QStringLiteral("?") << false << qint64(41);
        QTest::newRow("answer") << QStringLiteral("'3'") << true << qint64('3');
        QTest::newRow("no answer") << QStringLiteral("NULL") << true << none;
        QTest::newRow("emptied answer") << QStringLiteral("''") << true << none;
        QTest::newRow("longer text") << QStringLiteral("'4x'") << true << qint64('4');
        QTest::newRow("number as character") << QStringLiteral("2") << true << qint64('2');
        QTest::newRow("Persian digit") << QStringLiteral("'۳'") << true << qint64(0x06F3);
        QTest::newRow("bound text") << QStringLiteral("?") << true << qint64('4');
    }

    void smallValuesAreReadAsQtReadsThem()
    {
        QFETCH(QString, cell);
        QFETCH(bool, character);
        QFETCH(qint64, expected);
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        const DataStore& store = DataStore::current();
        const QString sql = QStringLiteral("SELECT 1, ") + cell + QStringLiteral(" UNION ALL SELECT 2, ") + cell;
        const QVariantList bound = cell == QStringLiteral("?") ? QVariantList{character ? QVariant(QStringLiteral("4"))
                                                                                        : QVariant(41),
                                                                              character ? QVariant(QStringLiteral("4"))
                                                                                        : QVariant(41)}
                                                               : QVariantList{};
        const QList<DataStore::Cell> cells{DataStore::Cell::Number,
                                           character ? DataStore::Cell::FirstCharacter : DataStore::Cell::Number};
        auto read = [&](bool throughQt) {
            QList<QList<qint64>> rows;
            const DataStore::RowReader row = [&rows](const qint64* values) { rows.append({values[0], values[1]}); };
            QSqlError error;
            const bool done = throughQt ? store.DataStore::readSmallValues(DataFiles::database(DataFile::Main), sql, bound, cells, row, &error)
                                        : store.readSmallValues(DataFiles::database(DataFile::Main), sql, bound, cells, row, &error);
            return done ? rows : QList<QList<qint64>>{{-1, -1}};
        };
        const QList<QList<qint64>> expectedRows{{1, expected}, {2, expected}};
        QCOMPARE(read(true), expectedRows);
        QCOMPARE(read(false), expectedRows);
    }

    void smallValuesReportAFailedQuery()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        QSqlError error;
        int rows = 0;
        QVERIFY(!DataStore::current().readSmallValues(DataFiles::database(DataFile::Main),
                                                      QStringLiteral("SELECT 1 FROM \"Nothing\""), {},
                                                      {DataStore::Cell::Number}, [&rows](const qint64*) { ++rows; }, &error));
        QVERIFY(error.isValid());
        QVERIFY(error.text().contains(QStringLiteral("Nothing")));
        QCOMPARE(rows, 0);
    }

    void transactionRollsBackWhenNotCommitted()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        {
            Transaction transaction(DataFile::Main);
            QVERIFY(transaction.begun());
            QSqlQuery(DataFiles::database(DataFile::Main)).exec(QStringLiteral("INSERT INTO \"IDE\" (\"Code\") VALUES ('9')"));
        }
        QCOMPARE(count(DataFile::Main, QStringLiteral("SELECT COUNT(*) FROM \"IDE\"")), 0);
        {
            Transaction transaction(DataFile::Main);
            QSqlQuery(DataFiles::database(DataFile::Main)).exec(QStringLiteral("INSERT INTO \"IDE\" (\"Code\") VALUES ('9')"));
            QVERIFY(transaction.commit());
        }
        QCOMPARE(count(DataFile::Main, QStringLiteral("SELECT COUNT(*) FROM \"IDE\"")), 1);
    }
};

QTEST_GUILESS_MAIN(TestDataFiles)
#include "tst_datafiles.moc"
