#include "AuditTrail.h"
#include "Clock.h"
#include "DataFiles.h"
#include "DataStore.h"
#include "FileStore.h"
#include "ScopedVariable.h"
#include "TempProgramFolder.h"
#include "View.h"
#include "WindowDriver.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

#include <memory>

using namespace Zavo;

namespace {

// Adds an entry in a transaction of its own, as every write path does.
bool appendCommitted(const QString& action, const QString& code, const QJsonObject& details,
                     const QJsonObject& personal = {})
{
    Transaction transaction(DataFile::Main);
    QString why;
    if (!transaction.begun() || !AuditTrail::append(action, code, details, personal, &why)) {
        qWarning("append: %s", qPrintable(why));
        return false;
    }
    return transaction.commit();
}

// Asks for one entry below seq + 1, newest first: entryAt(3) passes 4 and gets entry 3. If that
// number were missing, the nearest lower entry would come back, so tests that rely on the number
// compare it or the content. An empty trail gives a default entry.
AuditTrail::Entry entryAt(qint64 seq)
{
    QList<AuditTrail::Entry> entries;
    AuditTrail::page({}, seq + 1, 1, &entries);
    return entries.isEmpty() ? AuditTrail::Entry() : entries.first();
}

// Doubles each quote mark, so x'y becomes 'x''y'. It is needed because the engine's own tool takes
// plain SQL text without bound values.
QString sqlText(const QString& text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Appends entries from its own connection, for the test of several writers at once.
class Writer : public QThread
{
public:
    Writer(int number, int entries)
        : m_number(number),
          m_entries(entries)
    {
        const QSqlDatabase main = DataFiles::database(DataFile::Main);
        m_driver = main.driverName();
        m_database = main.databaseName();
        m_host = main.hostName();
        m_port = main.port();
        m_user = main.userName();
        m_options = main.connectOptions();
    }
    int failures = 0;

protected:
    void run() override
    {
        const QString name = QStringLiteral("writer-%1").arg(m_number);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(m_driver, name);
            db.setDatabaseName(m_database);
            db.setHostName(m_host);
            db.setPort(m_port);
            db.setUserName(m_user);
            db.setConnectOptions(m_options);
            if (!db.open()) {
                failures = m_entries;
                return;
            }
            if (db.driverName() == QLatin1String("QSQLITE"))
                QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout = 20000"));
            const DataStore& store = DataStore::current();
            for (int entry = 0; entry < m_entries; ++entry) {
                QSqlError error;
                if (!store.begin(db, DataStore::Access::Write, &error)) {
                    ++failures;
                    continue;
                }
                const bool added =
                    AuditTrail::append(db, store, QStringLiteral("note"), QString::number(m_number),
                                       {{QStringLiteral("n"), entry}});
                if (!(added && db.commit())) {
                    ++failures;
                    db.rollback();
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

private:
    int m_number;
    int m_entries;
    QString m_driver, m_database, m_host, m_user, m_options;
    int m_port = -1;
};

} // namespace

class TestAuditTrail : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;

private slots:
    void initTestCase_data() { TempProgramFolder::addStoreRows(); }
    void init()
    {
        QFETCH_GLOBAL(QString, store);
        m_folder = std::make_unique<TempProgramFolder>();
        ZAVO_USE_STORE(*m_folder, store);
        QString message;
        // The message from openAll() is printed on failure, so a store that cannot be reached
        // tells why.
        QVERIFY2(DataFiles::openAll(&message), qPrintable(message));
    }
    void cleanup()
    {
        Clock::setFixed({});
        m_folder.reset();
    }

    // New data starts its trail with one entry; each entry added follows the one before, carries
    // who, where and when, and hashes as documented; the whole chain checks out.
    void entriesFollowOneAnother()
    {
        QCOMPARE(AuditTrail::check().entries, 1);
        const AuditTrail::Entry start = entryAt(1);
        QCOMPARE(start.action, QStringLiteral("start"));
        QCOMPARE(start.prevHash, AuditTrail::firstPrevHash());

        Clock::setFixed(QDateTime(QDate(2024, 3, 20), QTime(9, 15, 7)));
        {
            // Who wrote it is the account the program runs under, not what the environment says.
            ScopedVariable user("USER", QStringLiteral("someone-else"));
            ScopedVariable logName("LOGNAME", QString());
            QVERIFY(appendCommitted(QStringLiteral("register"), QStringLiteral("12"),
                                    {{QStringLiteral("group"), QStringLiteral("A")}}));
        }
        QVERIFY(appendCommitted(QStringLiteral("score"), QStringLiteral("12"), {}));

        const AuditTrail::Entry entry = entryAt(2);
        QCOMPARE(entry.seq, 2);
        QCOMPARE(entry.action, QStringLiteral("register"));
        QCOMPARE(entry.code, QStringLiteral("12"));
        QCOMPARE(entry.pDate, QStringLiteral("1403/01/01"));
        QCOMPARE(entry.pTime, QStringLiteral("09:15:07"));
        QCOMPARE(entry.atUtc,
                 QDateTime(QDate(2024, 3, 20), QTime(9, 15, 7)).toUTC().toString(Qt::ISODateWithMs));
        QVERIFY(!entry.computer.isEmpty());
        QCOMPARE(entry.osUser, QString::fromLocal8Bit(getpwuid(geteuid())->pw_name));
        QVERIFY(!entry.version.isEmpty());
        QCOMPARE(QJsonDocument::fromJson(entry.details.toUtf8())
                     .object()
                     .value(QStringLiteral("group"))
                     .toString(),
                 QStringLiteral("A"));
        QCOMPARE(entry.prevHash, start.hash);
        QCOMPARE(entryAt(3).prevHash, entry.hash);
        // The server tells who wrote it; the files have no roles.
        QCOMPARE(entry.dbRole,
                 Driver::onServer() ? TempProgramFolder::serverValue("ZAVO_TEST_PGUSER") : QString());

        // The documented encoding, worked by hand for the first entry.
        QByteArray encoded("ZavoAudit1");
        for (const QString& field :
             {start.prevHash, start.atUtc, start.pDate, start.pTime, start.osUser, start.computer,
              start.dbRole, start.clientAddr, start.version, start.action, start.code, start.details}) {
            const QByteArray bytes = field.toUtf8();
            for (int shift : {24, 16, 8, 0})
                encoded += char((bytes.size() >> shift) & 0xff);
            encoded += bytes;
        }
        QCOMPARE(start.hash,
                 QString::fromLatin1(QCryptographicHash::hash(encoded, QCryptographicHash::Sha256).toHex()));

        const AuditTrail::CheckResult result = AuditTrail::check();
        QVERIFY(result.whole());
        QCOMPARE(result.entries, 3);
        QCOMPARE(AuditTrail::stateSentence(result), QStringLiteral("زنجیره سالم است"));
    }

    // An entry that was not committed leaves nothing behind, and the next one follows the last
    // committed entry.
    void rolledBackEntryLeavesNoTrace()
    {
        {
            // append() succeeds here, but the block ends without commit(), so the transaction
            // undoes it.
            Transaction transaction(DataFile::Main);
            QVERIFY(transaction.begun());
            QVERIFY(AuditTrail::append(QStringLiteral("delete"), QStringLiteral("5"), {}));
        }
        QVERIFY(appendCommitted(QStringLiteral("note"), QStringLiteral("5"), {}));
        const AuditTrail::CheckResult result = AuditTrail::check();
        QVERIFY(result.whole());
        // The start and the note. The undone entry did not use up a number, so the note is entry 2
        // and no gap is left for the check to report.
        QCOMPARE(result.entries, 2);
        QCOMPARE(entryAt(2).action, QStringLiteral("note"));
    }

    // The trail changed behind the program's back with the engine's own tool: the check names the
    // first entry that does not fit, and why.
    void tamperingIsFound_data()
    {
        QTest::addColumn<QString>("tampering");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("seq");
        QTest::newRow("details edited") << "details" << int(AuditTrail::Break::Content) << 3;
        QTest::newRow("code edited") << "code" << int(AuditTrail::Break::Content) << 4;
        QTest::newRow("entry deleted") << "delete" << int(AuditTrail::Break::Missing) << 4;
        QTest::newRow("entry inserted") << "insert" << int(AuditTrail::Break::Link) << 5;
        QTest::newRow("hash recomputed without the chain") << "rehash" << int(AuditTrail::Break::Link) << 4;
        QTest::newRow("first entry replaced") << "first" << int(AuditTrail::Break::Link) << 1;
    }
    void tamperingIsFound()
    {
        QFETCH(QString, tampering);
        QFETCH(int, state);
        QFETCH(int, seq);
        for (int entry = 0; entry < 4; ++entry)
            QVERIFY(appendCommitted(QStringLiteral("note"), QString::number(entry),
                                    {{QStringLiteral("text"), entry}}));
        QVERIFY(AuditTrail::check().whole());

        const QString schema = m_folder->schema();
        AuditTrail::Entry changed = entryAt(3);
        changed.details = QStringLiteral("{\"text\":99}");
        QString sql;
        if (tampering == QLatin1String("details")) {
            sql = QStringLiteral("UPDATE \"AuditTrail\" SET \"Details\" = '{\"text\":99}' WHERE \"Seq\" = 3");
        } else if (tampering == QLatin1String("code")) {
            sql = QStringLiteral("UPDATE \"AuditTrail\" SET \"Code\" = 'x' WHERE \"Seq\" = 4");
        } else if (tampering == QLatin1String("delete")) {
            sql = QStringLiteral("DELETE FROM \"AuditTrail\" WHERE \"Seq\" = 3");
        } else if (tampering == QLatin1String("rehash")) {
            sql =
                QStringLiteral("UPDATE \"AuditTrail\" SET \"Details\" = %1, \"Hash\" = %2 WHERE \"Seq\" = 3")
                    .arg(sqlText(changed.details), sqlText(AuditTrail::hashOf(changed)));
        } else if (tampering == QLatin1String("insert")) {
            // A forged entry that fits behind entry 3 by itself: entry 4 moves up one place.
            AuditTrail::Entry forged = changed;
            forged.seq = 4;
            forged.prevHash = entryAt(3).hash;
            forged.hash = AuditTrail::hashOf(forged);
            QStringList values{QStringLiteral("4")};
            for (const QString& field :
                 {forged.atUtc, forged.pDate, forged.pTime, forged.osUser, forged.computer, forged.dbRole,
                  forged.clientAddr, forged.version, forged.action, forged.code, forged.details,
                  forged.prevHash, forged.hash})
                values.append(sqlText(field));
            sql =
                QStringLiteral(
                    "UPDATE \"AuditTrail\" SET \"Seq\" = \"Seq\" + 100 WHERE \"Seq\" >= 4; "
                    "UPDATE \"AuditTrail\" SET \"Seq\" = \"Seq\" - 99 WHERE \"Seq\" >= 100; "
                    "INSERT INTO \"AuditTrail\" (\"Seq\", \"AtUtc\", \"PDate\", \"PTime\", \"OsUser\", \"Computer\", "
                    "\"DbRole\", \"ClientAddr\", \"Version\", \"Action\", \"Code\", \"Details\", \"PrevHash\", \"Hash\") "
                    "VALUES (") +
                values.join(QStringLiteral(", ")) + QStringLiteral(")");
        } else if (tampering == QLatin1String("first")) {
            sql = QStringLiteral("UPDATE \"AuditTrail\" SET \"PrevHash\" = \"Hash\" WHERE \"Seq\" = 1");
        }
        QVERIFY(TempProgramFolder::runEngineTool(schema, sql));

        const AuditTrail::CheckResult result = AuditTrail::check();
        QCOMPARE(int(result.state), state);
        QCOMPARE(result.seq, seq);
        QVERIFY(AuditTrail::stateSentence(result).contains(QString::number(seq)));
    }

    // A subject's personal values are sealed under its own key: readable while it exists, never
    // in the trail's text, and unreadable once it is deleted, while the chain stays whole.
    void deletedSubjectsValuesAreUnreadable()
    {
        const QString name = QStringLiteral("مریم");
        QVERIFY(appendCommitted(QStringLiteral("register"), QStringLiteral("40"),
                                {{QStringLiteral("group"), QStringLiteral("B")}},
                                {{QStringLiteral("FName"), name}}));
        QVERIFY(appendCommitted(QStringLiteral("register"), QStringLiteral("41"), {},
                                {{QStringLiteral("FName"), QStringLiteral("علی")}}));
        const QStringList details =
            Driver::firstColumn(QStringLiteral("SELECT \"Details\" FROM \"AuditTrail\""));
        QVERIFY(!details.join(u' ').contains(name));

        bool erased = true;
        QCOMPARE(AuditTrail::personalOf(entryAt(2), &erased).value(QStringLiteral("FName")).toString(), name);
        QVERIFY(!erased);
        {
            Transaction transaction(DataFile::Main);
            QVERIFY(AuditTrail::forgetSubject(QStringLiteral("40")));
            QVERIFY(AuditTrail::append(QStringLiteral("delete"), QStringLiteral("40"), {}));
            QVERIFY(transaction.commit());
        }
        QVERIFY(AuditTrail::personalOf(entryAt(2), &erased).isEmpty());
        QVERIFY(erased);
        // Another subject's values stay readable.
        QCOMPARE(AuditTrail::personalOf(entryAt(3), &erased).value(QStringLiteral("FName")).toString(),
                 QStringLiteral("علی"));
        QCOMPARE(QJsonDocument::fromJson(entryAt(2).details.toUtf8())
                     .object()
                     .value(QStringLiteral("group"))
                     .toString(),
                 QStringLiteral("B"));
        QVERIFY(AuditTrail::check().whole());
    }

    // A subject whose key another workstation made, written for here afterwards: the values are
    // sealed under that key, readable, and the entry follows the other workstation's.
    void keyMadeElsewhereSealsTheValues()
    {
        QVERIFY(appendCommitted(QStringLiteral("note"), QString(), {}));
        {
            const QSqlDatabase main = DataFiles::database(DataFile::Main);
            QSqlDatabase other = QSqlDatabase::cloneDatabase(main, QStringLiteral("other-workstation"));
            QVERIFY(other.open());
            const DataStore& store = DataStore::current();
            QSqlError error;
            QVERIFY(store.begin(other, DataStore::Access::Write, &error));
            QVERIFY(AuditTrail::append(other, store, QStringLiteral("register"), QStringLiteral("50"), {},
                                       {{QStringLiteral("FName"), QStringLiteral("سارا")}}));
            QVERIFY(other.commit());
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other-workstation"));
        QVERIFY(appendCommitted(QStringLiteral("note"), QString(), {}));
        QVERIFY(appendCommitted(QStringLiteral("answers"), QStringLiteral("50"), {},
                                {{QStringLiteral("Answer"), QStringLiteral("1234")}}));
        bool erased = true;
        QCOMPARE(AuditTrail::personalOf(entryAt(5), &erased).value(QStringLiteral("Answer")).toString(),
                 QStringLiteral("1234"));
        QVERIFY(!erased);
        QCOMPARE(AuditTrail::personalOf(entryAt(3), &erased).value(QStringLiteral("FName")).toString(),
                 QStringLiteral("سارا"));
        QCOMPARE(Driver::firstColumn(QStringLiteral("SELECT \"Code\" FROM \"AuditKeys\"")),
                 QStringList{QStringLiteral("50")});
        const AuditTrail::CheckResult result = AuditTrail::check();
        QVERIFY2(result.whole(), qPrintable(AuditTrail::stateSentence(result)));
        QCOMPARE(result.entries, 5);
    }

    // Newest first, filtered by code, action and a range of Persian dates, a page at a time.
    void pagesAndFilters()
    {
        // The rows become entries 2 to 6, after the start. Their Persian dates are 1403/01/01,
        // twice 01/02, then 01/14 and 01/15.
        const struct
        {
            QDate day;
            const char* action;
            const char* code;
        } added[] = {
            {{2024, 3, 20}, "register", "1"}, {{2024, 3, 21}, "register", "2"}, {{2024, 3, 21}, "score", "1"},
            {{2024, 4, 2}, "delete", "2"},    {{2024, 4, 3}, "score", "1"},
        };
        for (const auto& entry : added) {
            Clock::setFixed(QDateTime(entry.day, QTime(10, 0)));
            QVERIFY(appendCommitted(QString::fromLatin1(entry.action), QString::fromLatin1(entry.code), {}));
        }
        // Returns just the numbers, which are easier to compare than entries. A failed read gives
        // an empty list, which none of the comparisons below expects.
        auto seqs = [](const AuditTrail::Filter& filter, qint64 before, int limit) {
            QList<AuditTrail::Entry> entries;
            QList<qint64> found;
            if (AuditTrail::page(filter, before, limit, &entries))
                for (const AuditTrail::Entry& entry : entries)
                    found.append(entry.seq);
            return found;
        };
        // A bound of 0 starts at the newest entry. The next page passes the last number seen, 4,
        // and gets 3, 2, 1: the bound itself is left out, so no entry appears twice.
        QCOMPARE(seqs({}, 0, 3), (QList<qint64>{6, 5, 4}));
        QCOMPARE(seqs({}, 4, 3), (QList<qint64>{3, 2, 1}));
        AuditTrail::Filter subject;
        subject.code = QStringLiteral("1");
        QCOMPARE(seqs(subject, 0, 10), (QList<qint64>{6, 4, 2}));
        // The conditions add up: subject 1 has entries 6, 4 and 2, "score" leaves 6 and 4, and the
        // bound of 6 leaves only 4.
        subject.action = QStringLiteral("score");
        QCOMPARE(seqs(subject, 6, 10), (QList<qint64>{4}));
        AuditTrail::Filter march;
        // Both ends of the range count: entries 3 and 4 lie on the first day and 5 on the last,
        // while 6 falls one day after it.
        march.fromDate = QStringLiteral("1403/01/02");
        march.toDate = QStringLiteral("1403/01/14");
        QCOMPARE(seqs(march, 0, 10), (QList<qint64>{5, 4, 3}));
        qint64 count = 0;
        QVERIFY(AuditTrail::count(march, &count));
        QCOMPARE(count, 3);
        // Without a filter the start entry is counted too: 1 + 5 = 6.
        QVERIFY(AuditTrail::count({}, &count));
        QCOMPARE(count, 6);
    }

    // Several writers at once, each on a connection of its own: no two entries follow the same
    // one, and none is lost.
    void writersAtOnceKeepOneChain()
    {
        // The writers are built in this thread, where their constructors may read the main
        // connection, and started in a second loop so that their work overlaps.
        std::vector<std::unique_ptr<Writer>> writers;
        for (int number = 0; number < 4; ++number)
            writers.push_back(std::make_unique<Writer>(number, 25));
        for (auto& writer : writers)
            writer->start();
        // Waiting for each thread also makes its failure count ready to be read. The two-minute
        // limit keeps a writer that hangs from stopping the whole run.
        for (auto& writer : writers)
            QVERIFY(writer->wait(120000));
        for (auto& writer : writers)
            QCOMPARE(writer->failures, 0);
        const AuditTrail::CheckResult result = AuditTrail::check();
        QVERIFY2(result.whole(), qPrintable(AuditTrail::stateSentence(result)));
        // 4 writers with 25 entries each, and the start: 101. A lost entry would lower the count,
        // and two entries following the same one would break the chain.
        QCOMPARE(result.entries, 101);
    }

    // The chain is checked over the bytes the engine keeps, read without Qt's values; each kind of
    // cell must come out as the UTF-8 of Qt's own reading of it, no value apart from the empty
    // text. A forward-only query of Qt's left half read on the same connection is no hindrance.
    void storeHandsOverTheEnginesBytes()
    {
        for (int entry = 0; entry < 3; ++entry)
            QVERIFY(appendCommitted(QStringLiteral("note"), QString::number(entry), {}));
        const QSqlDatabase db = DataFiles::database(DataFile::Main);
        QSqlQuery halfRead(db);
        halfRead.setForwardOnly(true);
        QVERIFY(halfRead.exec(QStringLiteral("SELECT \"Seq\" FROM \"AuditTrail\" ORDER BY \"Seq\"")));
        QVERIFY(halfRead.next());

        const QString persian = QStringLiteral("پس از جلسه، ك و ی");
        const struct
        {
            const char* name;
            QString sql;
            QVariant bound;
            QByteArray bytes;
            bool none;
        } cells[] = {
            {"text", QStringLiteral("'") + persian + u'\'', {}, persian.toUtf8(), false},
            {"empty text", QStringLiteral("''"), {}, QByteArray(), false},
            {"no value", QStringLiteral("NULL"), {}, QByteArray(), true},
            {"number", QStringLiteral("1403"), {}, QByteArray("1403"), false},
            {"bound text", QStringLiteral("?"), persian, persian.toUtf8(), false},
            {"bound number", QStringLiteral("?"), 41, QByteArray("41"), false},
            {"trail's key", QStringLiteral("\"Seq\""), {}, QByteArray("2"), false},
        };
        QStringList columns;
        QVariantList bound;
        for (const auto& cell : cells) {
            columns.append(cell.sql);
            if (cell.bound.isValid())
                bound.append(cell.bound);
        }
        const QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                            QStringLiteral(" FROM \"AuditTrail\" WHERE \"Seq\" >= 2 ORDER BY \"Seq\"");
        int rows = 0;
        QStringList wrong;
        QSqlError error;
        const bool read = DataStore::current().readByteRows(
            db, sql, bound, int(std::size(cells)),
            [&](const QByteArrayView* cellsRead) {
                ++rows;
                for (size_t column = 0; column < std::size(cells); ++column) {
                    if (cellsRead[column].isNull() != cells[column].none ||
                        cellsRead[column] != QByteArrayView(cells[column].bytes))
                        wrong.append(
                            QString::fromLatin1(cells[column].name) + QStringLiteral(": ") +
                            QString::fromUtf8(cellsRead[column].toByteArray()) +
                            (cellsRead[column].isNull() ? QStringLiteral(" (no value)") : QString()));
                }
                return false; // the first row is enough: no further row may come
            },
            &error);
        QVERIFY2(read, qPrintable(error.text()));
        QCOMPARE(rows, 1);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
        QVERIFY(!DataStore::current().readByteRows(
            db, QStringLiteral("SELECT 1 FROM \"Nothing\""), {}, 1,
            [](const QByteArrayView*) { return true; }, &error));
        QVERIFY(error.text().contains(QStringLiteral("Nothing")));
        QVERIFY(AuditTrail::check().whole());
    }

    // An entry's reads and writes go as batches: each statement sees what the one before it did,
    // bytes come back as they went in, and the first statement that fails stops the batch with
    // the engine's reason, also behind a forward-only query of Qt's left half read.
    void batchesRunInOrderAndStopAtTheFirstFailure()
    {
        QVERIFY(appendCommitted(QStringLiteral("note"), QStringLiteral("1"), {}));
        const QSqlDatabase db = DataFiles::database(DataFile::Main);
        const DataStore& store = DataStore::current();
        // A NUL, a byte that is no UTF-8, and what looks like the server's escape of bytes.
        const QByteArray key("\0\x01\xff\\x41'", 8);
        Transaction transaction(DataFile::Main);
        QVERIFY(transaction.begun());
        QSqlQuery halfRead(db);
        halfRead.setForwardOnly(true);
        QVERIFY(halfRead.exec(QStringLiteral(
            "SELECT \"Seq\" FROM \"AuditTrail\" UNION ALL SELECT \"Seq\" FROM \"AuditTrail\"")));
        QVERIFY(halfRead.next());
        QList<DataStore::Batched> batch{
            {QStringLiteral("SELECT COUNT(*) FROM \"AuditKeys\" WHERE \"Code\" = ?"), {QStringLiteral("کد")}},
            {QStringLiteral("INSERT INTO \"AuditKeys\" (\"Code\", \"Key\") VALUES (?, ?)"),
             {QStringLiteral("کد"), key}},
            {QStringLiteral(
                 "SELECT \"Key\", \"Code\", (SELECT MAX(\"Seq\") FROM \"AuditTrail\") FROM \"AuditKeys\" WHERE \"Code\" = ?"),
             {QStringLiteral("کد")}},
            {QStringLiteral("SELECT \"Code\" FROM \"AuditKeys\" WHERE \"Code\" = 'none'"), {}},
        };
        QSqlError error;
        QVERIFY2(store.runBatch(db, &batch, &error), qPrintable(error.text()));
        QCOMPARE(batch.at(0).firstRow, QVariantList{0});
        QCOMPARE(batch.at(1).firstRow, QVariantList());
        QCOMPARE(batch.at(2).firstRow.value(0).toByteArray(), key);
        QCOMPARE(batch.at(2).firstRow.value(1).toString(), QStringLiteral("کد"));
        QCOMPARE(batch.at(2).firstRow.value(2).toLongLong(), 2);
        QCOMPARE(batch.at(3).firstRow, QVariantList());

        // The same code again: the key's insert is refused, the read after it never runs.
        batch = {{QStringLiteral("INSERT INTO \"AuditKeys\" (\"Code\", \"Key\") VALUES (?, ?)"),
                  {QStringLiteral("کد"), key}},
                 {QStringLiteral("SELECT COUNT(*) FROM \"AuditKeys\""), {}}};
        QVERIFY(!store.runBatch(db, &batch, &error));
        QCOMPARE(DatabaseMessage::reasonOf(error), DatabaseMessage::Reason::Duplicate);
        QCOMPARE(batch.at(1).firstRow, QVariantList());
    }

    // A change to another file than the main database (the logo's flag, the logo) is kept with
    // its entry or not at all: a commit that fails takes the change back with the entry.
    void changeToAnotherFileIsKeptOnlyWithItsEntry()
    {
        View flags(DataFile::Flags, QStringLiteral("Theme"));
        QVERIFY(flags.open());
        QCOMPARE(flags.text(QStringLiteral("check1")), QStringLiteral("0"));
        const QString blockerName = QStringLiteral("commit-blocker");
        {
            // The main database's commit is made to fail: on the files another connection keeps
            // reading it (a commit waits for readers, here 200 ms), on the server a deferred
            // trigger refuses every new entry at the commit.
            QSqlDatabase blocker;
            QSqlQuery refuse(DataFiles::database(DataFile::Main));
            if (Driver::onServer()) {
                QVERIFY2(refuse.exec(QStringLiteral(
                             "CREATE FUNCTION refuse_entry() RETURNS trigger LANGUAGE plpgsql AS "
                             "$$BEGIN RAISE EXCEPTION 'refused at commit'; END$$")),
                         qPrintable(refuse.lastError().text()));
                QVERIFY2(refuse.exec(QStringLiteral(
                             "CREATE CONSTRAINT TRIGGER refuse AFTER INSERT ON \"AuditTrail\" "
                             "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse_entry()")),
                         qPrintable(refuse.lastError().text()));
            } else {
                DataFiles::setBusyTimeoutMs(200);
                blocker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), blockerName);
                blocker.setDatabaseName(DataFiles::path(DataFile::Main));
                QVERIFY(blocker.open());
                QSqlQuery read(blocker);
                QVERIFY(read.exec(QStringLiteral("BEGIN")));
                QVERIFY(read.exec(QStringLiteral("SELECT count(*) FROM \"IDE\"")) && read.next());
            }
            QVERIFY(flags.setField(QStringLiteral("check1"), 1));
            QString why;
            QVERIFY(!AuditTrail::saveWithEntry(flags, QStringLiteral("logo"), QString(), {},
                                               AuditTrail::Values::Plain, &why));
            QVERIFY(!why.isEmpty());
            if (Driver::onServer()) {
                QVERIFY(refuse.exec(QStringLiteral("DROP TRIGGER refuse ON \"AuditTrail\"")));
                QVERIFY(refuse.exec(QStringLiteral("DROP FUNCTION refuse_entry()")));
            } else {
                blocker.close();
                blocker = QSqlDatabase();
                QSqlDatabase::removeDatabase(blockerName);
                DataFiles::setBusyTimeoutMs(5000);
            }
        }
        View stored(DataFile::Flags, QStringLiteral("Theme"));
        QVERIFY(stored.open());
        QCOMPARE(stored.text(QStringLiteral("check1")), QStringLiteral("0"));
        QCOMPARE(AuditTrail::check().entries, 1);

        // Without the failure both are kept: the flag changed, a logo added as a new row.
        QVERIFY(flags.reread());
        QVERIFY(flags.setField(QStringLiteral("check1"), 1));
        QString why;
        QVERIFY2(AuditTrail::saveWithEntry(flags, QStringLiteral("logo"), QString(), {},
                                           AuditTrail::Values::Plain, &why),
                 qPrintable(why));
        View logo(DataFile::Logo, QStringLiteral("Test"));
        QVERIFY(logo.open());
        logo.addNew();
        QVERIFY(logo.setField(QStringLiteral("Establishment_Logo"), QByteArray("GIF89a")));
        QVERIFY2(AuditTrail::saveWithEntry(logo, QStringLiteral("logo"), QString(), {},
                                           AuditTrail::Values::Left, &why),
                 qPrintable(why));
        QVERIFY(stored.reread());
        QCOMPARE(stored.text(QStringLiteral("check1")), QStringLiteral("1"));
        View logos(DataFile::Logo, QStringLiteral("Test"));
        QVERIFY(logos.open());
        QCOMPARE(logos.rowCount(), 1);
        QCOMPARE(logos.field(QStringLiteral("Establishment_Logo")).toByteArray(), QByteArray("GIF89a"));
        QCOMPARE(entryAt(2).action, QStringLiteral("logo"));
        QCOMPARE(entryAt(3).action, QStringLiteral("logo"));
        if (!Driver::onServer()) {
            // The other files are let go of again: the main connection holds its own file alone.
            QSqlQuery joined(DataFiles::database(DataFile::Main));
            QVERIFY(joined.exec(
                        QStringLiteral("SELECT count(*) FROM pragma_database_list WHERE name <> 'temp'")) &&
                    joined.next());
            QCOMPARE(joined.value(0).toInt(), 1);
        }
        const AuditTrail::CheckResult result = AuditTrail::check();
        QVERIFY(result.whole());
        QCOMPARE(result.entries, 3);
        // The saved rows are the views' own again: a later change goes to the same row.
        QVERIFY(logo.setField(QStringLiteral("Establishment_Logo"), QByteArray("GIF89b")));
        QVERIFY(logo.save());
        QVERIFY(logos.reread());
        QCOMPARE(logos.rowCount(), 1);
        QCOMPARE(logos.field(QStringLiteral("Establishment_Logo")).toByteArray(), QByteArray("GIF89b"));
    }

    // A database of ours from before the trail gains it when opened, with one entry saying where
    // it starts; a file that is not ours is still never touched.
    void earlierDatabaseGainsTheTrail()
    {
        QSqlQuery drop(DataFiles::database(DataFile::Main));
        QVERIFY(drop.exec(QStringLiteral("DROP TABLE \"AuditTrail\"")));
        QVERIFY(drop.exec(QStringLiteral("DROP TABLE \"AuditKeys\"")));
        drop.finish();
        QVERIFY(Driver::execSql(QStringLiteral("INSERT INTO \"IDE\" (\"Code\") VALUES ('1')")));
        QVERIFY(Driver::execSql(QStringLiteral("INSERT INTO \"IDE\" (\"Code\") VALUES ('2')")));
        DataFiles::closeAll();
        QVERIFY(m_folder->openData());
        const AuditTrail::CheckResult result = AuditTrail::check();
        QVERIFY(result.whole());
        QCOMPARE(result.entries, 1);
        QCOMPARE(entryAt(1).action, QStringLiteral("start"));
        QCOMPARE(QJsonDocument::fromJson(entryAt(1).details.toUtf8())
                     .object()
                     .value(QStringLiteral("subjects"))
                     .toInt(),
                 2);
        // Opened again: nothing more is written.
        DataFiles::closeAll();
        QVERIFY(m_folder->openData());
        QCOMPARE(AuditTrail::check().entries, 1);
    }
};

// No windows are opened here, so the application object without a GUI is enough and the tests need
// no display.
QTEST_GUILESS_MAIN(TestAuditTrail)
#include "tst_audittrail.moc"
