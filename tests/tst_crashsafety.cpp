// Power cuts, a second copy of the program on the same data folder, files of earlier versions:
// the data layer keeps every committed subject whole and never writes onto the wrong row.
#include "AuditTrail.h"
#include "DataFiles.h"
#include "DatabaseMessage.h"
#include "FileStore.h"
#include "Schema.h"
#include "SecondCopyProcess.h"
#include "TempProgramFolder.h"
#include "View.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <algorithm>

using namespace Zavo;

namespace {

QString mainPath()
{
    return DataFiles::path(DataFile::Main);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int number(const QString& sql)
{
    QSqlQuery query(DataFiles::database(DataFile::Main));
    return query.exec(sql) && query.next() ? query.value(0).toInt() : -1;
}

QString integrity()
{
    QSqlQuery query(DataFiles::database(DataFile::Main));
    return query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next() ? query.value(0).toString()
                                                                                : query.lastError().text();
}

// Subjects with only one of their two rows.
int halfSubjects()
{
    return number(QStringLiteral(
        "SELECT (SELECT count(*) FROM \"IDE\" WHERE \"Code\" NOT IN (SELECT \"Code\" FROM \"Answer\")) + "
        "(SELECT count(*) FROM \"Answer\" WHERE \"Code\" NOT IN (SELECT \"Code\" FROM \"IDE\"))"));
}

bool addSubject(const QString& code)
{
    View subject(DataFile::Main, QStringLiteral("IDE"));
    View answer(DataFile::Main, QStringLiteral("Answer"));
    subject.open();
    answer.open();
    Transaction transaction(DataFile::Main);
    subject.addNew();
    subject.setField(QStringLiteral("Code"), code);
    subject.setField(QStringLiteral("FName"), QString(QStringLiteral("نام ") + code));
    answer.addNew();
    answer.setField(QStringLiteral("Code"), code);
    return transaction.begun() && subject.save() && answer.save() && transaction.commit();
}

// What the trail says of each subject, replayed from its entries oldest first, against the data:
// a subject is there exactly when its last registration or deletion is a registration, and holds
// the answers and scores its entries since that registration say. Empty when they agree.
QString trailAgreesWithTheData()
{
    struct Told
    {
        bool registered = false;
        QStringList answers = QStringList(13, QString());
        QStringList scores = QStringList(4, QString());
    };
    QHash<QString, Told> told;
    QList<AuditTrail::Entry> page;
    qint64 before = 0;
    QList<AuditTrail::Entry> all;
    do {
        if (!AuditTrail::page({}, before, 5000, &page))
            return QStringLiteral("trail unreadable");
        all += page;
        before = page.isEmpty() ? 0 : page.last().seq;
    } while (page.size() == 5000);
    for (auto entry = all.crbegin(); entry != all.crend(); ++entry) {
        Told& subject = told[entry->code];
        const QJsonObject personal = AuditTrail::personalOf(*entry);
        if (entry->action == QLatin1String("register")) {
            subject = Told();
            subject.registered = true;
        } else if (entry->action == QLatin1String("delete")) {
            subject = Told();
        } else if (entry->action == QLatin1String("answers")) {
            for (auto it = personal.begin(); it != personal.end(); ++it)
                subject.answers[it.key().toInt() - 1] =
                    it.value().toObject().value(QStringLiteral("new")).toString();
        } else if (entry->action == QLatin1String("score")) {
            const QJsonArray scores = personal.value(QStringLiteral("scores")).toArray();
            for (int scale = 0; scale < 4; ++scale)
                subject.scores[scale] = QString::number(scores.at(scale).toInt());
        }
    }
    // The logo's flag, in a file of its own, holds what its newest entry says (off before any).
    QString flagTold = QStringLiteral("0");
    for (const AuditTrail::Entry& entry : std::as_const(all)) {
        if (entry.action == QLatin1String("logo")) {
            flagTold = QJsonDocument::fromJson(entry.details.toUtf8())
                           .object()
                           .value(QStringLiteral("values"))
                           .toObject()
                           .value(QStringLiteral("check1"))
                           .toObject()
                           .value(QStringLiteral("new"))
                           .toVariant()
                           .toString();
            break; // newest first
        }
    }
    QSqlQuery flag(DataFiles::database(DataFile::Flags));
    if (!flag.exec(QStringLiteral("SELECT \"check1\" FROM \"Theme\"")) || !flag.next())
        return QStringLiteral("logo flag unreadable: ") + flag.lastError().text();
    if (flag.value(0).toString() != flagTold)
        return QStringLiteral("the logo flag is %1, its newest entry says %2")
            .arg(flag.value(0).toString(), flagTold);

    QSqlQuery query(DataFiles::database(DataFile::Main));
    QHash<QString, Told> held;
    if (!query.exec(QStringLiteral(
            "SELECT i.\"Code\", i.\"Afsalamati\", i.\"AnxDep\", i.\"Eteghad\", i.\"Kol\", a.\"1\", a.\"2\", "
            "a.\"3\", a.\"4\", a.\"5\", a.\"6\", a.\"7\", a.\"8\", a.\"9\", a.\"10\", a.\"11\", a.\"12\", "
            "a.\"13\" FROM \"IDE\" i JOIN \"Answer\" a ON a.\"Code\" = i.\"Code\"")))
        return query.lastError().text();
    while (query.next()) {
        Told& subject = held[query.value(0).toString()];
        subject.registered = true;
        for (int scale = 0; scale < 4; ++scale)
            subject.scores[scale] = query.value(1 + scale).toString();
        for (int item = 0; item < 13; ++item)
            subject.answers[item] = query.value(5 + item).toString();
    }
    for (auto it = told.cbegin(); it != told.cend(); ++it) {
        const Told& data = held.value(it.key());
        if (it->registered != data.registered)
            return QStringLiteral("subject %1: the trail says %2")
                .arg(it.key(), it->registered ? QStringLiteral("there") : QStringLiteral("gone"));
        if (it->registered && (it->answers != data.answers || it->scores != data.scores))
            return QStringLiteral("subject %1: answers or scores differ from its entries").arg(it.key());
    }
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        if (!told.value(it.key()).registered)
            return QStringLiteral("subject %1 has no entry").arg(it.key());
    }
    return {};
}

} // namespace

class TestCrashSafety : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A kill loses nothing that reached the system, synced or not: the folders go to memory
        // where there is one, so that hundreds of kills take seconds.
        if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
            qputenv("TMPDIR", "/dev/shm");
    }
    void init() { DataFiles::setBusyTimeoutMs(5000); }

    // A copy of the program doing registrations, answers, scoring and deletions is killed at
    // random moments; each time the start accepts the file, which is whole and holds every
    // subject with both rows or neither.
    void killedAtAnyMomentTheStartFindsEveryCommittedSubjectWhole()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        DataFiles::closeAll();
        QRandomGenerator random(20240601);
        QElapsedTimer spent;
        spent.start();
        int kills = 0;
        int journals = 0;
        // A few hundred kills, within a bounded time also on a slow (sanitised) build; a little
        // longer while no kill has yet landed inside a save, which a slow build makes rarer.
        while (kills < 300 &&
               (kills < 40 || !spent.hasExpired(15000) || (journals == 0 && !spent.hasExpired(60000)))) {
            {
                SecondCopyProcess child({QStringLiteral("work"), QString::number(random.generate())});
                QVERIFY2(child.waitFor("step", 1), qPrintable(child.errors()));
                QElapsedTimer stepping;
                stepping.start();
                const int steps = 1 + int(random.bounded(3));
                QVERIFY2(child.waitFor("step", 1 + steps), qPrintable(child.errors()));
                // The kill lands anywhere in the step that follows, not only at its start: the
                // pause is drawn over one step's length as measured here, which a slow (sanitised)
                // build stretches.
                const quint32 stepUs = quint32(stepping.nsecsElapsed() / 1000 / steps);
                QThread::usleep(random.bounded(std::max<quint32>(stepUs, 3000)));
                child.kill();
            }
            ++kills;
            if (QFileInfo(mainPath() + QStringLiteral("-journal")).size() > 0)
                ++journals;
            QString why;
            QVERIFY2(
                DataFiles::isOurs(DataFile::Main, mainPath(), &why, DataFiles::startCheck(DataFile::Main)),
                qPrintable(QStringLiteral("kill %1: %2").arg(kills).arg(why)));
            QString message;
            QVERIFY2(DataFiles::open(DataFile::Main, &message), qPrintable(message));
            QVERIFY2(DataFiles::open(DataFile::Flags, &message), qPrintable(message));
            QCOMPARE(integrity(), QStringLiteral("ok"));
            QCOMPARE(halfSubjects(), 0);
            // No change without its entry, no entry without its change, and the chain whole.
            const AuditTrail::CheckResult chain = AuditTrail::check();
            QVERIFY2(chain.whole(),
                     qPrintable(QStringLiteral("kill %1: ").arg(kills) + AuditTrail::stateSentence(chain)));
            const QString disagreement = trailAgreesWithTheData();
            QVERIFY2(disagreement.isEmpty(),
                     qPrintable(QStringLiteral("kill %1: ").arg(kills) + disagreement));
            DataFiles::closeAll();
        }
        qInfo("%d kills, %d of them left a journal to roll back", kills, journals);
        QVERIFY(journals > 0);
    }

    // A journal left by a save cut short is rolled back at start beside our own file; beside a
    // foreign file it is never applied, and both stay as they were.
    void unfinishedSaveIsRolledBackOnlyInOurOwnFile_data()
    {
        QTest::addColumn<bool>("ours");
        QTest::newRow("our database") << true;
        QTest::newRow("a foreign database") << false;
    }
    void unfinishedSaveIsRolledBackOnlyInOurOwnFile()
    {
        QFETCH(bool, ours);
        TempProgramFolder folder;
        if (ours) {
            QVERIFY(folder.openData());
            QVERIFY(addSubject(QStringLiteral("1")));
            DataFiles::closeAll();
        } else {
            {
                QSqlDatabase db =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
                db.setDatabaseName(folder.filePath(QStringLiteral("DBZavo/DBZavo.mdb")));
                QDir().mkpath(folder.filePath(QStringLiteral("DBZavo")));
                QVERIFY(db.open());
                QSqlQuery(db).exec(QStringLiteral("CREATE TABLE \"notes\" (\"text\" TEXT)"));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
        }
        const QByteArray committed = readFile(mainPath());
        {
            SecondCopyProcess child({QStringLiteral("unfinished"), mainPath()});
            QVERIFY2(child.waitFor("written"), qPrintable(child.errors()));
            child.kill();
        }
        const QString journal = mainPath() + QStringLiteral("-journal");
        const QByteArray journalBytes = readFile(journal);
        const QByteArray interrupted = readFile(mainPath());
        QVERIFY(!journalBytes.isEmpty());
        QVERIFY(interrupted != committed); // the cut-short save had reached the file itself

        QString message;
        QStringList notices;
        if (ours) {
            QVERIFY2(DataFiles::openAll(&message, &notices), qPrintable(message));
            QCOMPARE(number(QStringLiteral("SELECT count(*) FROM \"IDE\"")), 1);
            QCOMPARE(integrity(), QStringLiteral("ok"));
            QVERIFY(!QFileInfo::exists(journal));
        } else {
            QVERIFY(!DataFiles::openAll(&message, &notices));
            QVERIFY(message.contains(QStringLiteral("DBZavo.mdb")));
            QVERIFY(readFile(mainPath()) == interrupted);
            QVERIFY(readFile(journal) == journalBytes);
        }
    }

    // A file of an earlier version gets its row key on start, keeping every row and its order;
    // a deleted subject's number is then never given out again.
    void rowsOfAnEarlierFileAreKeptAndNumbersNeverReused()
    {
        TempProgramFolder folder;
        {
            // The layout of the earlier version: the same tables without a row key.
            QDir().mkpath(folder.filePath(QStringLiteral("DBZavo")));
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
            db.setDatabaseName(folder.filePath(QStringLiteral("DBZavo/DBZavo.mdb")));
            QVERIFY(db.open());
            QSqlQuery query(db);
            for (TableSchema table : schemaOf(DataFile::Main).tables) {
                table.rowKey = false;
                QVERIFY(query.exec(FileStore().createStatement(DataFile::Main, table)));
            }
            for (const QString& index : schemaOf(DataFile::Main).indexes)
                QVERIFY(query.exec(index));
            QVERIFY(seedNewFile(DataFile::Main, db, nullptr, FileStore()));
            for (const char* code : {"10", "11", "12", "13"}) {
                QVERIFY(
                    query.exec(QStringLiteral("INSERT INTO \"IDE\" (\"Code\", \"Group\") VALUES ('%1', 'B')")
                                   .arg(QLatin1String(code))));
                QVERIFY(
                    query.exec(QStringLiteral("INSERT INTO \"Answer\" (\"Code\", \"1\") VALUES ('%1', '3')")
                                   .arg(QLatin1String(code))));
            }
            QVERIFY(query.exec(QStringLiteral("DELETE FROM \"IDE\" WHERE \"Code\" = '11'")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("old"));

        QString message;
        QStringList notices;
        QVERIFY2(DataFiles::openAll(&message, &notices), qPrintable(message));
        QVERIFY2(notices.isEmpty(), qPrintable(notices.join(u'\n')));
        QSqlQuery query(DataFiles::database(DataFile::Main));
        QVERIFY(
            query.exec(QStringLiteral("SELECT \"RowKey\", \"Code\", \"Group\" FROM \"IDE\" ORDER BY rowid")));
        QStringList rows;
        while (query.next())
            rows << query.value(0).toString() + u':' + query.value(1).toString() + u':' +
                        query.value(2).toString();
        QCOMPARE(rows, QStringList({"1:10:B", "3:12:B", "4:13:B"}));
        QCOMPARE(number(QStringLiteral("SELECT count(*) FROM \"Answer\" WHERE \"1\" = '3'")), 4);
        QCOMPARE(integrity(), QStringLiteral("ok"));
        // The indexes of the table are there again, with those of the search keys and the two
        // that hold the scores.
        QCOMPARE(number(QStringLiteral(
                     "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'IDE_%'")),
                 3 + 4 + 2);

        // The newest subject is deleted and another registered: it gets a number of its own.
        View newest(DataFile::Main, QStringLiteral("IDE"));
        newest.narrow(QStringLiteral("Code"), QStringLiteral("13"));
        {
            Transaction transaction(DataFile::Main);
            QVERIFY(newest.remove() && transaction.commit());
        }
        QVERIFY(addSubject(QStringLiteral("14")));
        QCOMPARE(number(QStringLiteral("SELECT \"RowKey\" FROM \"IDE\" WHERE \"Code\" = '14'")), 5);
        // The view shows no key field: it is the store's own.
        QVERIFY(!newest.hasField(QStringLiteral("RowKey")));

        DataFiles::closeAll();
        const QByteArray upgraded = readFile(mainPath());
        QVERIFY(DataFiles::openAll(&message, &notices));
        DataFiles::closeAll();
        QVERIFY(readFile(mainPath()) == upgraded); // an up-to-date file is not written at start
    }

    // Copy A holds subject 20; copy B deletes it and registers 21. Whatever A then writes or
    // deletes for 20 fails, says so, and leaves 21 as it is.
    void writesForADeletedSubjectNeverLandOnAnother()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        for (int code = 18; code <= 20; ++code)
            QVERIFY(addSubject(QString::number(code)));
        View answers(DataFile::Main, QStringLiteral("Answer"));
        View details(DataFile::Main, QStringLiteral("IDE"));
        View deletion(DataFile::Main, QStringLiteral("IDE"));
        answers.narrow(QStringLiteral("Code"), QStringLiteral("20"));
        details.narrow(QStringLiteral("Code"), QStringLiteral("20"));
        deletion.narrow(QStringLiteral("Code"), QStringLiteral("20"));

        SecondCopyProcess copyB({QStringLiteral("replace"), QStringLiteral("20"), QStringLiteral("21")});
        QVERIFY2(copyB.waitFor("done"), qPrintable(copyB.errors()));

        answers.setField(QStringLiteral("1"), QStringLiteral("4"));
        QVERIFY(!answers.save());
        QVERIFY(answers.lastErrorIsRowGone());
        QVERIFY(answers.errorMessage().contains(DatabaseMessage::sentence(DatabaseMessage::Reason::RowGone)));
        details.setField(QStringLiteral("FName"), QStringLiteral("نام درست"));
        QVERIFY(!details.save());
        QVERIFY(!deletion.remove());
        QVERIFY(deletion.lastErrorIsRowGone());

        QCOMPARE(number(QStringLiteral(
                     "SELECT count(*) FROM \"IDE\" WHERE \"Code\" = '21' AND \"FName\" = 'نام 21'")),
                 1);
        QCOMPARE(
            number(QStringLiteral("SELECT count(*) FROM \"Answer\" WHERE \"Code\" = '21' AND \"1\" IS NULL")),
            1);
        QCOMPARE(number(QStringLiteral("SELECT count(*) FROM \"IDE\"")), 3);
    }

    // Another program holds the database: a save waits its bounded time, then says the database
    // is in use; nothing is written.
    void aBusyDatabaseIsSaidAsBusy()
    {
        TempProgramFolder folder;
        DataFiles::setBusyTimeoutMs(200);
        QVERIFY(folder.openData());
        SecondCopyProcess holder({QStringLiteral("hold")});
        QVERIFY2(holder.waitFor("locked"), qPrintable(holder.errors()));
        Transaction transaction(DataFile::Main);
        QVERIFY(!transaction.begun());
        QCOMPARE(DatabaseMessage::reasonOf(transaction.lastError()), DatabaseMessage::Reason::Busy);
        View subject(DataFile::Main, QStringLiteral("IDE"));
        const QString message = failureOf(transaction, {&subject});
        QVERIFY2(message.startsWith(DatabaseMessage::sentence(DatabaseMessage::Reason::Busy)),
                 qPrintable(message));
        QVERIFY(message.contains(QStringLiteral("locked")));
        QVERIFY(holder.finish());
        QCOMPARE(number(QStringLiteral("SELECT count(*) FROM \"IDE\"")), 0);
    }

    void engineFailuresReachTheUserInPersian_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("reason");
        using R = DatabaseMessage::Reason;
        QTest::newRow("busy") << "5"
                              << "database is locked" << int(R::Busy);
        QTest::newRow("locked table") << "262"
                                      << "database table is locked" << int(R::Busy);
        QTest::newRow("disk full") << "13"
                                   << "database or disk is full" << int(R::Full);
        QTest::newRow("read-only") << "8"
                                   << "attempt to write a readonly database" << int(R::ReadOnly);
        QTest::newRow("read-only folder") << "1032"
                                          << "attempt to write a readonly database" << int(R::ReadOnly);
        QTest::newRow("damaged") << "11"
                                 << "database disk image is malformed" << int(R::Damaged);
        QTest::newRow("duplicate code") << "2067"
                                        << "UNIQUE constraint failed: IDE.Code" << int(R::Duplicate);
        QTest::newRow("answer out of range") << "275"
                                             << "CHECK constraint failed" << int(R::Other);
        QTest::newRow("commit refused without a code") << ""
                                                       << "Unable to commit transaction" << int(R::Other);
    }
    void engineFailuresReachTheUserInPersian()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(int, reason);
        const QSqlError error(QString(), text, QSqlError::StatementError, code);
        QCOMPARE(int(DatabaseMessage::reasonOf(error)), reason);
        const QString message = DatabaseMessage::describe(error);
        QVERIFY(message.startsWith(DatabaseMessage::sentence(DatabaseMessage::Reason(reason))));
        QVERIFY(message.contains(text));
        QVERIFY(!message.at(0).isLetter() || message.at(0).script() == QChar::Script_Arabic);
    }
};

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "tst_crashsafety.moc"
