#include "CodeLookup.h"
#include "DataFiles.h"
#include "DataStore.h"
#include "SearchKey.h"
#include "Startup.h"
#include "Subjects.h"
#include "TempProgramFolder.h"
#include "View.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using namespace Zavo;

namespace {

QStringList column(const QString& sql, const QVariantList& values = {})
{
    return Driver::firstColumn(sql, values);
}

QStringList codesOf(View& view)
{
    QStringList codes;
    for (int i = 0; i < view.rowCount(); ++i)
        codes.append(view.rowAt(i).value(0).toString());
    return codes;
}

void insertRaw(const QString& code, const QString& first, const QString& group)
{
    QVERIFY(Subjects::add(code, {{QStringLiteral("FName"), first}, {QStringLiteral("Group"), group}}));
}

void reopen()
{
    DataFiles::closeAll();
    QVERIFY(DataFiles::openAll(nullptr));
}

} // namespace

class TestSearchKey : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;

private slots:
    // Every case runs on both stores: the files and the PostgreSQL server.
    void initTestCase_data() { TempProgramFolder::addStoreRows(); }
    void init()
    {
        QFETCH_GLOBAL(QString, store);
        m_folder = std::make_unique<TempProgramFolder>();
        ZAVO_USE_STORE(*m_folder, store);
        QVERIFY(m_folder->openData());
    }
    void cleanup()
    {
        DataFiles::closeAll();
        m_folder.reset();
    }

    // The folding rules, each with a text it must find and, where it matters, one it must not.
    void foldingRules_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        QTest::newRow("Arabic yeh") << "علي"
                                    << "علی" << true;
        QTest::newRow("Persian yeh typed, Arabic stored") << "علی"
                                                          << "علي" << true;
        QTest::newRow("alef maksura") << "موسى"
                                      << "موسی" << true;
        QTest::newRow("Arabic kaf") << "كريم"
                                    << "کریم" << true;
        QTest::newRow("half-space and space") << "علی‌رضا"
                                              << "علی رضا" << true;
        QTest::newRow("two half-spaces and a space") << "محمد‌‌ امین"
                                                     << "محمد امین" << true;
        QTest::newRow("half-space typed as nothing") << "علی‌رضا"
                                                     << "علیرضا" << true;
        QTest::newRow("space typed as nothing") << "علی رضا"
                                                << "علیرضا" << true;
        QTest::newRow("nothing typed as half-space") << "علیرضا"
                                                     << "علی‌رضا" << true;
        QTest::newRow("blanks elsewhere still a different name") << "علی رضا"
                                                                 << "علیرضایی" << false;
        QTest::newRow("end blanks stored") << "  مریم "
                                           << "مریم" << true;
        QTest::newRow("end blanks typed") << "مریم"
                                          << " مریم  " << true;
        QTest::newRow("no-break space") << "مریم\u00A0احمدی"
                                        << "مریم احمدی" << true;
        QTest::newRow("Latin case") << "A"
                                    << "a" << true;
        QTest::newRow("Latin case in a name") << "O'Neil"
                                              << "o'NEIL" << true;
        QTest::newRow("Persian digits") << "۱۲"
                                        << "12" << true;
        QTest::newRow("Arabic-Indic digits") << "٣"
                                             << "۳" << true;
        QTest::newRow("quote mark means itself") << "O'Neil"
                                                 << "ONeil" << false;
        QTest::newRow("percent means itself") << "100%"
                                              << "100" << false;
        QTest::newRow("percent is no wildcard") << "1000"
                                                << "1%" << false;
        QTest::newRow("underscore is no wildcard") << "axb"
                                                   << "a_b" << false;
        QTest::newRow("whole text, not a prefix") << "علیرضا"
                                                  << "علی" << false;
        QTest::newRow("heh and teh marbuta differ") << "فاطمه"
                                                    << "فاطمة" << false;
        QTest::newRow("blanks only read as empty") << ""
                                                   << "   " << true;
    }
    void foldingRules()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, found);
        QCOMPARE(SearchKey::fold(stored) == SearchKey::fold(typed), found);
        // Through a view as the windows search.
        insertRaw(QStringLiteral("9"), stored, QStringLiteral("A"));
        reopen();
        View view(DataFile::Main, QStringLiteral("IDE"));
        view.open();
        view.narrowFolded(QStringLiteral("FName"), typed);
        QCOMPARE(view.rowCount(), found ? 1 : 0);
        if (found)
            QCOMPARE(view.text(QStringLiteral("FName")), stored); // the stored text is shown as stored
    }

    // An older file has no key columns: opening it adds them, fills every row's key and leaves
    // the stored texts as they were.
    void olderFileGetsItsKeysOnOpen()
    {
        insertRaw(QStringLiteral(" ۱۲ "), QStringLiteral("علي"), QStringLiteral("A"));
        {
            QSqlQuery query(DataFiles::database(DataFile::Main));
            // Nor the index that holds the scores by the group's key.
            QVERIFY(query.exec(QStringLiteral("DROP INDEX \"IDE_GroupScores\"")));
            for (const SearchKey::Field& field : SearchKey::fields()) {
                QVERIFY(
                    query.exec(QStringLiteral("DROP INDEX ") + quoted(field.table + u'_' + field.keyColumn)));
                QVERIFY2(query.exec(QStringLiteral("ALTER TABLE ") + quoted(field.table) +
                                    QStringLiteral(" DROP COLUMN ") + quoted(field.keyColumn)),
                         qPrintable(query.lastError().text()));
            }
        }
        QVERIFY(View(DataFile::Main, QStringLiteral("IDE")).fieldNames().indexOf(QStringLiteral("FNameKey")) <
                0);
        reopen();
        QCOMPARE(column(QStringLiteral(
                     "SELECT \"CodeKey\" || '|' || \"FNameKey\" || '|' || \"GroupKey\" FROM \"IDE\"")),
                 QStringList(QStringLiteral("12|علی|a")));
        QCOMPARE(column(QStringLiteral("SELECT \"CodeKey\" FROM \"Answer\"")),
                 QStringList(QStringLiteral("12")));
        QCOMPARE(
            column(QStringLiteral("SELECT \"Code\" || '|' || \"FName\" || '|' || \"Group\" FROM \"IDE\"")),
            QStringList(QStringLiteral(" ۱۲ |علي|A")));
        // The look-up is an index search, not a scan of the table (SQLite's plan; the server's
        // planner may scan a table of one row).
        if (Driver::onServer())
            return;
        QStringList details;
        QSqlQuery query(DataFiles::database(DataFile::Main));
        QVERIFY(query.exec(
            QStringLiteral("EXPLAIN QUERY PLAN SELECT rowid FROM \"IDE\" WHERE \"FNameKey\" = 'x' OR "
                           "(\"FNameKey\" IS NULL AND \"FName\" = 'x') ORDER BY rowid")));
        while (query.next())
            details.append(query.value(3).toString());
        QVERIFY2(!details.join(u' ').contains(QStringLiteral("SCAN \"IDE\"")) &&
                     !details.join(u' ').contains(QStringLiteral("SCAN IDE")),
                 qPrintable(details.join(u'\n')));
        // A group's scores are counted from the index made again, without reading the rows.
        details.clear();
        QVERIFY(query.exec(QStringLiteral(
            "EXPLAIN QUERY PLAN SELECT \"Afsalamati\", \"AnxDep\", \"Eteghad\", \"Kol\", COUNT(*) FROM \"IDE\" "
            "WHERE \"GroupKey\" = 'a' GROUP BY \"Afsalamati\", \"AnxDep\", \"Eteghad\", \"Kol\"")));
        while (query.next())
            details.append(query.value(3).toString());
        QVERIFY2(details.join(u' ').contains(QStringLiteral("COVERING INDEX IDE_GroupScores")) &&
                     !details.join(u' ').contains(QStringLiteral("TEMP B-TREE")),
                 qPrintable(details.join(u'\n')));
    }

    // A file with many rows lacking their keys is used at once where the store folds inside SQL:
    // the keys follow after the start between the user's events. Meanwhile a search finds the
    // exact text; afterwards every spelling, through the key indexes again.
    void manyMissingKeysAreWrittenWhileTheProgramIsInUse()
    {
        insertRaw(QStringLiteral("1"), QStringLiteral("علي"), QStringLiteral("A"));
        insertRaw(QStringLiteral("2"), QStringLiteral("كريم"), QStringLiteral("B"));
        insertRaw(QStringLiteral("3"), QStringLiteral("مریم"), QStringLiteral("C"));
        SearchKey::setFillLater(2);
        reopen();
        SearchKey::setFillLater(0);
        View view(DataFile::Main, QStringLiteral("IDE"));
        if (SearchKey::fillPending()) {
            QCOMPARE(SearchKey::pendingTotal(), 6); // three subjects, each with its answer row
            QVERIFY(view.narrowFolded(QStringLiteral("FName"), QStringLiteral("علي")));
            QCOMPARE(view.rowCount(), 1);
            QVERIFY(view.narrowFolded(QStringLiteral("FName"), QStringLiteral("علی")));
            QCOMPARE(view.rowCount(), 0);
        }
        // One row key at a time, so that the fill takes several turns of the event loop.
        fillSearchKeysInUse(1);
        QTRY_VERIFY_WITH_TIMEOUT(!SearchKey::fillPending(), 60000);
        QCOMPARE(SearchKey::pendingFilled(), SearchKey::pendingTotal());
        const struct
        {
            const char* field;
            QString typed;
            QString code;
        } searches[] = {{"FName", QStringLiteral("علی"), QStringLiteral("1")},
                        {"FName", QStringLiteral("کريم"), QStringLiteral("2")},
                        {"Group", QStringLiteral("c"), QStringLiteral("3")}};
        for (const auto& search : searches) {
            QVERIFY(view.narrowFolded(QString::fromLatin1(search.field), search.typed));
            QCOMPARE(codesOf(view), QStringList(search.code));
        }
        if (Driver::onServer())
            return;
        QStringList details;
        QSqlQuery query(DataFiles::database(DataFile::Main));
        QVERIFY(query.exec(
            QStringLiteral("EXPLAIN QUERY PLAN SELECT rowid FROM \"IDE\" WHERE \"LNameKey\" = 'x'")));
        while (query.next())
            details.append(query.value(3).toString());
        QVERIFY2(details.join(u' ').contains(QStringLiteral("IDE_LNameKey")),
                 qPrintable(details.join(u'\n')));
    }

    // The one-time fill of an older file shows its progress only when it will take more than half
    // a second: a small file's fill shows nothing; a fill going at a slow pace shows the box.
    void oneTimeFillShowsProgressWhenSlow()
    {
        for (int i = 1; i <= 3; ++i)
            insertRaw(QString::number(i), QStringLiteral("n"), QStringLiteral("A"));
        {
            OneTimeFillProgress progress;
            reopen();
            QCOMPARE(progress.rowsToFill(), 3); // the three rows written without their keys
            QVERIFY(!progress.wasShown());
        }
        OneTimeFillProgress progress;
        progress.advance(0, 100000);
        QTest::qSleep(600);
        progress.advance(10000, 100000);
        QVERIFY(progress.wasShown());
        bool boxOnScreen = false;
        for (QWidget* window : QApplication::topLevelWidgets())
            boxOnScreen = boxOnScreen || (window->objectName() == QStringLiteral("SearchKeyProgress") &&
                                          window->isVisible());
        QVERIFY(boxOnScreen);
        progress.finish();
        // Rows that have their keys are not filled again: nothing to tell.
        OneTimeFillProgress again;
        reopen();
        QCOMPARE(again.rowsToFill(), 0);
        // Once finished, a box hears of no later fill (the data opened again after a restore)
        // and so never stays on the screen over what follows.
        again.finish();
        insertRaw(QStringLiteral("4"), QStringLiteral("n"), QStringLiteral("A"));
        reopen();
        QCOMPARE(again.rowsToFill(), 0);
    }

    // Keys folded by an earlier rule (a space kept inside a name) are all written again at the
    // next open, and once only: a later open leaves the keys as they are.
    void keysOfAnEarlierRuleAreRewrittenOnce()
    {
        insertRaw(QStringLiteral("1"), QStringLiteral("علی‌رضا"), QStringLiteral("گروه الف"));
        reopen();
        QVERIFY(Driver::execSql(QStringLiteral("UPDATE \"IDE\" SET \"FNameKey\" = ?, \"GroupKey\" = ?"),
                                {QStringLiteral("علی رضا"), QStringLiteral("گروه الف")}));
        QVERIFY(Driver::execSql(QStringLiteral("DELETE FROM \"SearchKeyRule\"")));
        reopen();
        QCOMPARE(column(QStringLiteral("SELECT \"FNameKey\" || '|' || \"GroupKey\" FROM \"IDE\"")),
                 QStringList(QStringLiteral("علیرضا|گروهالف")));
        QCOMPARE(column(QStringLiteral("SELECT \"Rule\" FROM \"SearchKeyRule\"")),
                 QStringList(QString::number(SearchKey::rule)));
        View view(DataFile::Main, QStringLiteral("IDE"));
        view.open();
        view.narrowFolded(QStringLiteral("FName"), QStringLiteral("علیرضا"));
        QCOMPARE(codesOf(view), QStringList(QStringLiteral("1")));
        QCOMPARE(view.text(QStringLiteral("FName")), QStringLiteral("علی‌رضا"));

        QVERIFY(Driver::execSql(QStringLiteral("UPDATE \"IDE\" SET \"FNameKey\" = 'kept'")));
        reopen();
        QCOMPARE(column(QStringLiteral("SELECT \"FNameKey\" FROM \"IDE\"")),
                 QStringList(QStringLiteral("kept")));
    }

    // Keys of an earlier rule in a large table are written again after the start, as an older
    // file's are; afterwards every key is the new rule's and the key indexes serve the searches.
    void keysOfAnEarlierRuleAreRewrittenWhileInUse()
    {
        insertRaw(QStringLiteral("1"), QStringLiteral("علی‌رضا"), QStringLiteral("گروه الف"));
        insertRaw(QStringLiteral("2"), QStringLiteral("كريم"), QStringLiteral("B"));
        // Answer rows enough for the table's key index to be dropped while its keys are forgotten.
        QVERIFY(Driver::execSql(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                           "INSERT INTO \"Answer\" (\"Code\") SELECT CAST(i AS TEXT) FROM n")));
        reopen();
        QVERIFY(
            Driver::execSql(QStringLiteral("UPDATE \"IDE\" SET \"FNameKey\" = 'old', \"GroupKey\" = 'old'")));
        QVERIFY(Driver::execSql(QStringLiteral("UPDATE \"SearchKeyRule\" SET \"Rule\" = ?"),
                                {SearchKey::rule - 1}));
        SearchKey::setFillLater(2);
        reopen();
        SearchKey::setFillLater(0);
        // Where the store cannot fold inside SQL the keys are written inside the start.
        fillSearchKeysInUse(1);
        QTRY_VERIFY_WITH_TIMEOUT(!SearchKey::fillPending(), 60000);
        QCOMPARE(column(QStringLiteral(
                     "SELECT \"FNameKey\" || '|' || \"GroupKey\" FROM \"IDE\" ORDER BY \"Code\"")),
                 QStringList({QStringLiteral("علیرضا|گروهالف"), QStringLiteral("کریم|b")}));
        for (const char* index :
             {"IDE_CodeKey", "IDE_FNameKey", "IDE_LNameKey", "IDE_GroupKey", "Answer_CodeKey"}) {
            bool has = false;
            QString why;
            QVERIFY2(DataStore::current().holds(DataFiles::database(DataFile::Main),
                                                QString::fromLatin1(index), &has, &why),
                     qPrintable(why));
            QVERIFY2(has, index);
        }
        View view(DataFile::Main, QStringLiteral("IDE"));
        QVERIFY(view.narrowFolded(QStringLiteral("FName"), QStringLiteral("علی رضا")));
        QCOMPARE(codesOf(view), QStringList(QStringLiteral("1")));
    }

    // A view writes the key with the field; a row written without a key is still found by its
    // exact text until the next start fills it.
    void viewsKeepTheKeyWithTheField()
    {
        View view(DataFile::Main, QStringLiteral("IDE"));
        view.open();
        view.addNew();
        view.setField(QStringLiteral("Code"), QStringLiteral("1"));
        view.setField(QStringLiteral("FName"), QStringLiteral("علي"));
        QVERIFY2(view.save(), qPrintable(view.lastError()));
        QCOMPARE(column(QStringLiteral("SELECT \"FNameKey\" FROM \"IDE\"")),
                 QStringList(QStringLiteral("علی")));
        view.setField(QStringLiteral("FName"), QStringLiteral("Sara"));
        QVERIFY(view.save());
        QCOMPARE(column(QStringLiteral("SELECT \"FName\" || '|' || \"FNameKey\" FROM \"IDE\"")),
                 QStringList(QStringLiteral("Sara|sara")));
        view.narrowFolded(QStringLiteral("FName"), QStringLiteral("SARA "));
        QCOMPARE(codesOf(view), QStringList(QStringLiteral("1")));
        // The plain narrowing stays exact.
        view.narrow(QStringLiteral("FName"), QStringLiteral("sara"));
        QCOMPARE(view.rowCount(), 0);

        insertRaw(QStringLiteral("2"), QStringLiteral("كريم"), QStringLiteral("B"));
        view.narrowFolded(QStringLiteral("FName"), QStringLiteral("كريم"));
        QCOMPARE(codesOf(view), QStringList(QStringLiteral("2")));
        reopen();
        View fresh(DataFile::Main, QStringLiteral("IDE"));
        fresh.open();
        fresh.narrowFolded(QStringLiteral("FName"), QStringLiteral("کریم"));
        QCOMPARE(codesOf(fresh), QStringList(QStringLiteral("2")));
    }

    // Codes fold too, but a look-up never picks one of two subjects whose codes read alike.
    void codeLookup_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found");
        QTest::newRow("exact") << "1"
                               << "1";
        QTest::newRow("Persian digit") << "۱"
                                       << "1";
        QTest::newRow("stored with Persian digits") << "12"
                                                    << "۱۲";
        QTest::newRow("stored with a blank") << "5"
                                             << " 5";
        QTest::newRow("typed with blanks") << " 7  "
                                           << "7";
        QTest::newRow("two alike, exact wins") << "a1"
                                               << "a1";
        QTest::newRow("two alike, other exact wins") << "A1"
                                                     << "A1";
        QTest::newRow("two alike, none exact") << "A۱" << QString();
        QTest::newRow("quote mark") << "9' OR '1'='1" << QString();
        QTest::newRow("unknown") << "8" << QString();
    }
    void codeLookup()
    {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        for (const char* code : {"1", "۱۲", " 5", "7", "a1", "A1"})
            insertRaw(QString::fromUtf8(code), QStringLiteral("n"), QStringLiteral("A"));
        reopen();
        for (const char* table : {"IDE", "Answer"}) {
            View view(DataFile::Main, QString::fromLatin1(table));
            view.open();
            QCOMPARE(narrowToCode(view, typed), !found.isNull());
            const QString expected =
                QLatin1String(table) == QLatin1String("Answer") ? found.trimmed() : found;
            QCOMPARE(codesOf(view), found.isNull() ? QStringList() : QStringList(expected));
        }
    }

    // Invisible direction marks are not part of what one reads; the half-space is.
    void invisibleMarksFoldOut_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        QTest::newRow("RLO after a code") << QString(QStringLiteral("12") + QChar(0x202E)) << "12" << true;
        QTest::newRow("typed with LRM") << "12" << QString(QChar(0x200E) + QStringLiteral("12")) << true;
        QTest::newRow("RLM inside a name")
            << QString(QStringLiteral("علی") + QChar(0x200F) + QStringLiteral("رضا")) << "علیرضا" << true;
        QTest::newRow("isolates round a name")
            << QString(QChar(0x2067) + QStringLiteral("Sara") + QChar(0x2069)) << "sara" << true;
        QTest::newRow("BOM before a group")
            << QString(QChar(0xFEFF) + QStringLiteral("الف")) << "الف" << true;
        QTest::newRow("half-space still reads as a blank") << "علی‌رضا"
                                                           << "علی رضا" << true;
        QTest::newRow("half-space and blanks do not count") << "علی‌رضا"
                                                            << "علیرضا" << true;
        QTest::newRow("a mark folded out leaves the letters compared")
            << QString(QStringLiteral("12") + QChar(0x202E)) << "13" << false;
    }
    void invisibleMarksFoldOut()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, found);
        insertRaw(stored, stored, stored);
        reopen();
        for (const char* field : {"Code", "FName", "Group"}) {
            View view(DataFile::Main, QStringLiteral("IDE"));
            view.open();
            view.narrowFolded(QString::fromLatin1(field), typed);
            QVERIFY2(view.rowCount() == (found ? 1 : 0), field);
        }
    }

    // Keys written under the older folding (which kept the marks) are made again at the next open.
    void keysOfAnOlderRuleAreMadeAgain()
    {
        insertRaw(QString(QStringLiteral("12") + QChar(0x202E)), QStringLiteral("n"), QStringLiteral("A"));
        QVERIFY(Driver::execSql(QStringLiteral("UPDATE \"IDE\" SET \"CodeKey\" = \"Code\"")));
        QVERIFY(Driver::execSql(QStringLiteral("UPDATE \"SearchKeyRule\" SET \"Rule\" = 1")));
        reopen();
        QCOMPARE(column(QStringLiteral("SELECT \"CodeKey\" FROM \"IDE\"")),
                 QStringList(QStringLiteral("12")));
        View view(DataFile::Main, QStringLiteral("IDE"));
        view.open();
        QVERIFY(narrowToCode(view, QStringLiteral("12")));
        // An unchanged rule leaves the keys alone: a key set by hand stays until the rule changes.
        QVERIFY(Driver::execSql(QStringLiteral("UPDATE \"IDE\" SET \"CodeKey\" = 'by hand'")));
        reopen();
        QCOMPARE(column(QStringLiteral("SELECT \"CodeKey\" FROM \"IDE\"")),
                 QStringList(QStringLiteral("by hand")));
    }
};

QTEST_MAIN(TestSearchKey)
#include "tst_searchkey.moc"
