// A clinic's network as its IT person meets it, on a private server with TLS (verify-full): a server restart under
// running workstations (their locks come back by themselves, the first save after succeeds, a
// restore that went through meanwhile is noticed), and the workstations' role attacking the trail
// and the data through psql, refused by the server itself.
#include "AuditTrail.h"
#include "DataFiles.h"
#include "DataStore.h"
#include "PrivateServer.h"
#include "Records.h"
#include "ScoreHistory.h"
#include "ServerStore.h"
#include "TempProgramFolder.h"
#include "View.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Zavo;

namespace {

QStringList column(const QString& sql)
{
    QStringList values;
    QSqlQuery query(DataFiles::database(DataFile::Main));
    if (query.exec(sql)) {
        while (query.next())
            values.append(query.value(0).toString());
    }
    return values;
}

// A registration as the program makes it: both rows and the entry, in one transaction, through the
// given views (kept between saves, as a window keeps its own).
bool registerWith(View& subject, View& answer, const QString& code, QString* why = nullptr)
{
    subject.addNew();
    subject.setField(QStringLiteral("Code"), code);
    subject.setField(QStringLiteral("FName"), QStringLiteral("نام"));
    answer.addNew();
    answer.setField(QStringLiteral("Code"), code);
    Transaction transaction(DataFile::Main);
    QString failure;
    const bool saved = transaction.begun() && subject.save() && answer.save() &&
                       AuditTrail::append(QStringLiteral("register"), code, {},
                                          {{QStringLiteral("FName"), QStringLiteral("نام")}}, &failure) &&
                       transaction.commit();
    if (!saved && why)
        *why = failure.isEmpty() ? failureOf(transaction, {&subject, &answer}) : failure;
    return saved;
}

} // namespace

class TestNetwork : public QObject
{
    Q_OBJECT

    QTemporaryDir m_certificates;
    std::unique_ptr<PrivateServer> m_server;
    std::unique_ptr<TempProgramFolder> m_folder;

    void setUser(const QString& user)
    {
        QSettings ini(m_folder->filePath(QStringLiteral("zavo.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("database/user"), user);
    }

    // psql as the given role on the private server; true when every statement went through.
    bool psql(const QString& role, const QString& sql, QString* output = nullptr)
    {
        const QString bin = QFileInfo(TempProgramFolder::serverValue("ZAVO_TEST_PGCTL")).absolutePath();
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(bin + QStringLiteral("/psql"),
                      {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                       QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), m_server->socketFolder(),
                       QStringLiteral("-p"), QString::number(m_server->port()), QStringLiteral("-U"), role,
                       QStringLiteral("-d"), QStringLiteral("postgres"), QStringLiteral("-c"),
                       QStringLiteral("SET search_path = zavo"), QStringLiteral("-c"), sql});
        process.waitForFinished(30000);
        if (output)
            *output = QString::fromUtf8(process.readAll());
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // What the attacks must leave as it was: the data, the trail and the keys.
    QString snapshot()
    {
        QString out;
        psql(QStringLiteral("zavo"),
             QStringLiteral(
                 "SELECT md5(string_agg(t::text, '|' ORDER BY t::text)) FROM (SELECT i::text AS t FROM "
                 "\"IDE\" i UNION ALL SELECT a::text FROM \"Answer\" a UNION ALL SELECT k::text FROM "
                 "\"AuditKeys\" k UNION ALL SELECT e::text FROM \"AuditTrail\" e UNION ALL SELECT q::text "
                 "FROM \"QUS\" q UNION ALL SELECT th::text FROM \"Theme\" th) AS rows"),
             &out);
        return out;
    }

private slots:
    void initTestCase()
    {
        QString skip;
        if (!TempProgramFolder::serverAvailable(&skip) ||
            TempProgramFolder::serverValue("ZAVO_TEST_PGCTL").isEmpty())
            QSKIP(
                "no PostgreSQL to start a server of the test's own: run the tests through scripts/with-postgres");
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            QSKIP("openssl is not installed");
        // The clinic's set-up: TLS only over the network, verify-full with the clinic's authority.
        QVERIFY(PrivateServer::makeAuthority(m_certificates.path(), QStringLiteral("clinic-ca")));
        QVERIFY(PrivateServer::makeServerCertificate(m_certificates.path(), QStringLiteral("clinic-ca")));
        m_server = std::make_unique<PrivateServer>(
            PrivateServer::Tls{m_certificates.filePath(QStringLiteral("server.crt")),
                               m_certificates.filePath(QStringLiteral("server.key"))});
        QVERIFY(m_server->ready());
        m_folder = std::make_unique<TempProgramFolder>();
        {
            QSettings ini(m_folder->filePath(QStringLiteral("zavo.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("database/store"), QStringLiteral("server"));
            ini.setValue(QStringLiteral("database/host"), QStringLiteral("localhost"));
            ini.setValue(QStringLiteral("database/port"), m_server->port());
            ini.setValue(QStringLiteral("database/dbname"), QStringLiteral("postgres"));
            ini.setValue(QStringLiteral("database/user"), QStringLiteral("zavo"));
            ini.setValue(QStringLiteral("database/sslmode"), QStringLiteral("verify-full"));
            ini.setValue(QStringLiteral("database/sslrootcert"),
                         m_certificates.filePath(QStringLiteral("clinic-ca.crt")));
        }
        // The owner makes the schema; the workstations' role gets the rights the README gives it.
        QVERIFY(m_folder->openData());
        DataFiles::closeAll();
        QVERIFY(psql(
            QStringLiteral("zavo"),
            QStringLiteral("CREATE ROLE zavo_ws LOGIN; GRANT USAGE ON SCHEMA zavo TO zavo_ws; "
                           "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA zavo TO zavo_ws; "
                           "REVOKE UPDATE, DELETE, TRUNCATE ON zavo.\"AuditTrail\" FROM zavo_ws")));
    }
    void cleanupTestCase()
    {
        DataFiles::closeAll();
        m_folder.reset();
        m_server.reset();
    }

    // Every operation of the program goes through under the server's rules as the workstations'
    // role: each writes its entry with its change. The deletion overwrites and removes the key.
    void theProgramWorksUnderTheServersRules()
    {
        setUser(QStringLiteral("zavo_ws"));
        QString message;
        QVERIFY2(DataFiles::openAll(&message), qPrintable(message));
        const auto done = [](const RecordOutcome& outcome) {
            if (outcome)
                qWarning("%s", qPrintable(outcome->message));
            return !outcome;
        };
        View subject(DataFile::Main, QStringLiteral("IDE"));
        View answers(DataFile::Main, QStringLiteral("Answer"));
        QVERIFY(subject.open() && answers.open());
        QStringList given;
        for (const QString& code : {QStringLiteral("living"), QStringLiteral("leaving")}) {
            subject.addNew();
            subject.setField(QStringLiteral("Code"), code);
            subject.setField(QStringLiteral("FName"), QStringLiteral("نام"));
            QVERIFY(done(Records::registerSubject(subject, answers)));
        }
        answers.narrow(QStringLiteral("Code"), QStringLiteral("living"));
        for (int item = 1; item <= 13; ++item) {
            answers.setField(QString::number(item), QString::number(item % 5));
            given.append(QString::number(item % 5));
        }
        QVERIFY(done(Records::saveAnswers(answers)));
        View scores(DataFile::Main, QStringLiteral("IDE"));
        QVERIFY(scores.open());
        QVERIFY(done(Records::score(scores, QStringLiteral("living"), given)));
        const QList<ScoreHistory::Entry> administrations = ScoreHistory::entries(QStringLiteral("living"));
        QVERIFY(!administrations.isEmpty());
        QVERIFY(done(Records::noteAdministration(QStringLiteral("living"), administrations.first().key,
                                                 QStringLiteral("یادداشت"))));
        QVERIFY(done(Records::markInError(QStringLiteral("living"), administrations.first().key, true)));
        View settings(DataFile::Main, QStringLiteral("Theme"));
        QVERIFY(settings.open());
        settings.setField(QStringLiteral("Name"), QStringLiteral("کلینیک"));
        QVERIFY(done(Records::setClinicDetails(settings)));
        View flags(DataFile::Flags, QStringLiteral("Theme"));
        QVERIFY(flags.open());
        flags.setField(QStringLiteral("check1"), 1);
        QVERIFY(done(Records::setLogoFlag(flags)));
        View items(DataFile::Main, QStringLiteral("QUS"));
        QVERIFY(items.open());
        items.setField(QStringLiteral("QU"), QStringLiteral("متن"));
        QVERIFY(done(Records::setItemText(items, QStringLiteral("1"))));
        {
            View gone(DataFile::Main, QStringLiteral("IDE"));
            View goneAnswers(DataFile::Main, QStringLiteral("Answer"));
            gone.narrow(QStringLiteral("Code"), QStringLiteral("leaving"));
            goneAnswers.narrow(QStringLiteral("Code"), QStringLiteral("leaving"));
            QVERIFY(done(Records::deleteSubject(gone, goneAnswers)));
        }
        QCOMPARE(column(QStringLiteral("SELECT count(*) FROM \"AuditKeys\" WHERE \"Code\" = 'leaving'")),
                 QStringList{QStringLiteral("0")});
        QCOMPARE(column(QStringLiteral("SELECT count(*) FROM \"AuditKeys\" WHERE \"Code\" = 'living'")),
                 QStringList{QStringLiteral("1")});
        QVERIFY(AuditTrail::check().whole());
        DataFiles::closeAll();
        setUser(QStringLiteral("zavo"));
    }

    void eachAttackOfTheWorkstationsRoleIsRefused_data()
    {
        QTest::addColumn<QString>("sql");
        const QString columns = QStringLiteral(
            "(\"Seq\", \"AtUtc\", \"PDate\", \"PTime\", \"OsUser\", \"Computer\", \"DbRole\", \"ClientAddr\", "
            "\"Version\", \"Action\", \"Code\", \"Details\", \"PrevHash\", \"Hash\")");
        const QString last =
            QStringLiteral("(SELECT \"Hash\" FROM \"AuditTrail\" ORDER BY \"Seq\" DESC LIMIT 1)");
        const QString next = QStringLiteral("(SELECT max(\"Seq\") + 1 FROM \"AuditTrail\")");
        QTest::newRow("an entry numbered to end the chain")
            << QStringLiteral("INSERT INTO \"AuditTrail\" ") + columns +
                   QStringLiteral(
                       " SELECT 2147483647, 't', 'd', 't', 'u', 'c', current_user, '', 'v', 'x', '', '{}', ") +
                   last + QStringLiteral(", 'h'");
        QTest::newRow("an entry with a garbage hash")
            << QStringLiteral("INSERT INTO \"AuditTrail\" ") + columns + QStringLiteral(" SELECT ") + next +
                   QStringLiteral(", 't', 'd', 't', 'u', 'c', current_user, '', 'v', 'x', '', '{}', ") +
                   last + QStringLiteral(", repeat('a', 64)");
        QString hash = QStringLiteral("encode(sha256('ZavoAudit1'::bytea");
        for (const char* value : {"h.prev", "'t'", "'d'", "'t'", "'u'", "'c'", "current_user::text", "''",
                                  "'v'", "'delete'", "'living'", "'{}'"})
            hash += QStringLiteral(" || \"Zavo_hashed\"(%1)").arg(QString::fromLatin1(value));
        hash += QStringLiteral("), 'hex')");
        QTest::newRow("a forged, correctly chained deletion of a living subject")
            << QStringLiteral("INSERT INTO \"AuditTrail\" ") + columns + QStringLiteral(" SELECT ") + next +
                   QStringLiteral(
                       ", 't', 'd', 't', 'u', 'c', current_user, '', 'v', 'delete', 'living', '{}', h.prev, ") +
                   hash + QStringLiteral(" FROM (SELECT ") + last + QStringLiteral(" AS prev) AS h");
        QTest::newRow("a living subject's key deleted")
            << QStringLiteral("DELETE FROM \"AuditKeys\" WHERE \"Code\" = 'living'");
        QTest::newRow("a living subject's key changed")
            << QStringLiteral("UPDATE \"AuditKeys\" SET \"Key\" = '\\x00' WHERE \"Code\" = 'living'");
        QTest::newRow("the keys emptied") << QStringLiteral("TRUNCATE \"AuditKeys\"");
        QTest::newRow("a subject changed without an entry")
            << QStringLiteral("UPDATE \"IDE\" SET \"FName\" = 'x' WHERE \"Code\" = 'living'");
        QTest::newRow("a subject added without an entry")
            << QStringLiteral("INSERT INTO \"IDE\" (\"Code\") VALUES ('slipped')");
        QTest::newRow("answers deleted without an entry") << QStringLiteral("DELETE FROM \"Answer\"");
        QTest::newRow("an item text changed without an entry")
            << QStringLiteral("UPDATE \"QUS\" SET \"QU\" = 'x'");
        QTest::newRow("the clinic's name changed without an entry")
            << QStringLiteral("UPDATE \"Theme\" SET \"Name\" = 'x'");
        QTest::newRow("the logo flag changed without an entry")
            << QStringLiteral("UPDATE \"DABSH\" SET \"check1\" = 1 - \"check1\"");
        QTest::newRow("an entry changed") << QStringLiteral("UPDATE \"AuditTrail\" SET \"Code\" = 'x'");
    }
    void eachAttackOfTheWorkstationsRoleIsRefused()
    {
        QFETCH(QString, sql);
        const QString before = snapshot();
        QVERIFY(!before.trimmed().isEmpty());
        QString output;
        QVERIFY2(!psql(QStringLiteral("zavo_ws"), sql, &output), qPrintable(output));
        // Refused by the server's rules or rights, not by a mistake of the attack itself.
        QVERIFY2(output.contains(QStringLiteral("ERROR")) &&
                     !output.contains(QStringLiteral("does not exist")) &&
                     !output.contains(QStringLiteral("syntax error")),
                 qPrintable(output));
        QCOMPARE(snapshot(), before);
        QString message;
        QVERIFY2(DataFiles::openAll(&message), qPrintable(message));
        QVERIFY(AuditTrail::check().whole());
        DataFiles::closeAll();
    }

    // A workstation whose views saved before the server went away saves with the same views on the
    // first try once it is back: nothing prepared on the lost session is used or freed on the new one.
    void theFirstSaveAfterARestartSucceeds()
    {
        const auto close = qScopeGuard([] { DataFiles::closeAll(); });
        QString message;
        QVERIFY2(DataFiles::openAll(&message), qPrintable(message));
        View subject(DataFile::Main, QStringLiteral("IDE"));
        View answer(DataFile::Main, QStringLiteral("Answer"));
        QVERIFY(subject.open() && answer.open());
        QString why;
        QVERIFY2(registerWith(subject, answer, QStringLiteral("before"), &why), qPrintable(why));
        QVERIFY(m_server->stop());
        // Past the moment in which a connection that just answered is taken without asking again
        // (a tenth of a second): the save below looks for the server and finds it gone.
        QTest::qWait(200);
        QVERIFY(!registerWith(subject, answer, QStringLiteral("while-down")));
        QVERIFY(m_server->start());
        QVERIFY2(registerWith(subject, answer, QStringLiteral("after"), &why), qPrintable(why));
        // The log in the user's state folder tells of the loss and the return, and of no subject.
        QFile log(m_folder->filePath(QStringLiteral("state/Zavo/connections.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        const QString tail = logged.split(u'\n').mid(qMax(0, int(logged.count(u'\n')) - 5)).join(u'\n');
        QVERIFY2(logged.contains(QStringLiteral("connected (TLS)")), qPrintable(tail));
        QVERIFY2(logged.contains(QStringLiteral("lost; not reached")), qPrintable(tail));
        QVERIFY2(logged.contains(QStringLiteral("connected again")), qPrintable(tail));
        QVERIFY(!logged.contains(QStringLiteral("نام")) && !logged.contains(QStringLiteral("while-down")));
        QCOMPARE(column(QStringLiteral(
                     "SELECT \"Code\" FROM \"IDE\" WHERE \"Code\" IN ('before', 'while-down', 'after') "
                     "ORDER BY \"Code\"")),
                 (QStringList{QStringLiteral("after"), QStringLiteral("before")}));
        QVERIFY(AuditTrail::check().whole());
        DataFiles::closeAll();
    }

    // A server that is down at the start is told as such, so that the program offers another try,
    // and the start goes through once it is back; a refusal for another cause is not one to retry.
    void aServerDownAtTheStartIsOneToTryAgain()
    {
        QVERIFY(m_server->stop());
        QString message;
        const bool openedWhileDown = DataFiles::openAll(&message);
        const bool unreachable = DataStore::current().lastOpenUnreachable();
        QVERIFY(m_server->start());
        QVERIFY(!openedWhileDown);
        QVERIFY(unreachable);
        QVERIFY2(message.contains(QStringLiteral("در دسترس نیست")) &&
                     message.contains(QStringLiteral("localhost:%1").arg(m_server->port())),
                 qPrintable(message));
        QVERIFY2(DataFiles::openAll(&message), qPrintable(message));
        QVERIFY(!DataStore::current().lastOpenUnreachable());
        DataFiles::closeAll();
        setUser(QStringLiteral("nobody_here"));
        const bool opened = DataFiles::openAll(&message);
        setUser(QStringLiteral("zavo"));
        QVERIFY(!opened);
        QVERIFY(!DataStore::current().lastOpenUnreachable());
        QVERIFY2(message.contains(QStringLiteral("nobody_here")), qPrintable(message));
    }

    // Two workstations (processes of their own, idle) run while the server restarts: they take their
    // locks again by themselves within seconds, so a restore is refused; each saves at once afterwards.
    void locksComeBackAfterARestart()
    {
        QTemporaryDir keep;
        const QString backup = keep.filePath(QStringLiteral("network.mdbB"));
        QString message;
        QVERIFY2(DataFiles::openAll(&message), qPrintable(message));
        QString why;
        QVERIFY2(ServerStore::backupTo(backup, &why), qPrintable(why));
        QList<QProcess*> workstations;
        for (int i = 0; i < 2; ++i) {
            auto* process = new QProcess(this);
            process->start(QStringLiteral(ZAVO_WORKSTATION),
                           {QStringLiteral("1"), QStringLiteral("0"), QString::number(i + 1),
                            QStringLiteral("--hold"), QStringLiteral("--register-only")});
            QVERIFY(process->waitForReadyRead(60000));
            QCOMPARE(process->readLine().trimmed(), QByteArray("open"));
            workstations.append(process);
        }
        DataFiles::closeAll();
        QVERIFY(m_server->stop());
        // Down long enough for the workstations to find it gone and wait for it without blocking.
        QThread::sleep(3);
        QVERIFY(m_server->start());
        QVERIFY2(DataFiles::openAll(&message), qPrintable(message));
        // Within a few seconds, idle as they are, both hold the data again.
        QVERIFY(TempProgramFolder::waitForOtherWorkstations(2));
        ServerStore store;
        StoreFailure failure;
        QVERIFY(!store.restore(backup, {}, &failure));
        QVERIFY2(failure.message.startsWith(QStringLiteral("2 رایانه دیگر")), qPrintable(failure.message));
        DataFiles::closeAll();
        for (QProcess* process : std::as_const(workstations)) {
            process->closeWriteChannel();
            QVERIFY(process->waitForFinished(60000));
            const QByteArray out = process->readAllStandardOutput();
            QVERIFY2(out.contains("registered 1 duplicates 0 errors 0"),
                     QByteArray(out + process->readAllStandardError()).constData());
            delete process;
        }
    }

    // A restore that went through while this workstation had lost the server is found when it comes
    // back: nothing is saved over the restored data, and the program is told so in Persian.
    void aRestoreMeanwhileIsNoticedBeforeAnySave()
    {
        QString message;
        QVERIFY2(DataFiles::openAll(&message), qPrintable(message));
        QVERIFY(DataStore::current().restoredElsewhere().isEmpty());
        View subject(DataFile::Main, QStringLiteral("IDE"));
        View answer(DataFile::Main, QStringLiteral("Answer"));
        QVERIFY(subject.open() && answer.open());
        const QString pid = column(QStringLiteral("SELECT pg_backend_pid()")).value(0);
        // The connection lost, and a restore done meanwhile (as it raises its number).
        QVERIFY(psql(QStringLiteral("zavo"), QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)));
        QVERIFY(psql(QStringLiteral("zavo"), QStringLiteral("COMMENT ON SCHEMA zavo IS 'zavo-restores 7'")));
        QVERIFY(!registerWith(subject, answer, QStringLiteral("stale")));
        QString why;
        QVERIFY(!registerWith(subject, answer, QStringLiteral("stale"), &why));
        const QString restored = DataStore::current().restoredElsewhere();
        QVERIFY(restored.contains(QStringLiteral("از نسخه پشتیبان بازیابی شد")));
        QVERIFY2(why.contains(restored), qPrintable(why));
        QCOMPARE(column(QStringLiteral("SELECT count(*) FROM \"IDE\" WHERE \"Code\" = 'stale'")),
                 QStringList{QStringLiteral("0")});
        // Read again from the start, the program works on the restored data.
        DataFiles::closeAll();
        QVERIFY2(DataFiles::openAll(&message), qPrintable(message));
        QVERIFY(DataStore::current().restoredElsewhere().isEmpty());
        View fresh(DataFile::Main, QStringLiteral("IDE"));
        View freshAnswer(DataFile::Main, QStringLiteral("Answer"));
        QVERIFY(fresh.open() && freshAnswer.open());
        QVERIFY2(registerWith(fresh, freshAnswer, QStringLiteral("fresh"), &why), qPrintable(why));
        DataFiles::closeAll();
    }
};

QTEST_GUILESS_MAIN(TestNetwork)
#include "tst_network.moc"
