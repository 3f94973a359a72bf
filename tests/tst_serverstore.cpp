// The server store (PostgreSQL) on a real server: the schema it makes and refuses, a lost
// server in the middle of a save, a wrong password, backup and restore between the stores, and
// several workstations at once. The tests that stop the server start a private one of their own
// so that the other tests on the shared test server are not disturbed.
#include "DataFiles.h"
#include "DatabaseMessage.h"
#include "PrivateServer.h"
#include "Records.h"
#include "ScoreHistory.h"
#include "ServerStore.h"
#include "TempProgramFolder.h"
#include "View.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <memory>

using namespace Zavo;

namespace {

// A failed query and a query without rows both give an empty list, so a comparison with a
// one-element list fails for either, and value(0) on the result is then an empty string. A NULL
// becomes an empty string too. Only the first column of the result is read.
QStringList column(DataFile file, const QString& sql)
{
    QStringList values;
    QSqlQuery query(DataFiles::database(file));
    if (query.exec(sql)) {
        while (query.next())
            values.append(query.value(0).toString());
    }
    return values;
}

// A subject is a row in "IDE" and a row in "Answer" under the same code, written in one
// transaction so that the two appear together. The item answers are left unset here. The result of
// open() is not looked at; a failure shows up as a false return, with the reason written to the
// test log.
bool registerSubject(const QString& code, const QString& firstName = QStringLiteral("نام"))
{
    View subject(DataFile::Main, QStringLiteral("IDE"));
    View answer(DataFile::Main, QStringLiteral("Answer"));
    subject.open();
    answer.open();
    subject.addNew();
    subject.setField(QStringLiteral("Code"), code);
    subject.setField(QStringLiteral("FName"), firstName);
    answer.addNew();
    answer.setField(QStringLiteral("Code"), code);
    Transaction transaction(DataFile::Main);
    // The chain stops at the first step that fails, so the commit is reached only after both rows
    // were saved.
    const bool saved = transaction.begun() && subject.save() && answer.save() && transaction.commit();
    if (!saved)
        qWarning("registration of %s: %s", qPrintable(code),
                 qPrintable(failureOf(transaction, {&subject, &answer})));
    return saved;
}

} // namespace

// QtTest runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the test of the same name. Tests that touch the store make their own TempProgramFolder, so
// none counts on rows another one left. A failed QVERIFY or QCOMPARE returns from the function at
// once, which is why changed environment variables and timeouts are put back before the checks.
class TestServerStore : public QObject
{
    Q_OBJECT

    static QString skipUnlessServer()
    {
        // The returned text is both answer and reason: empty means the server is there and the
        // test may run, anything else is shown by QSKIP.
        QString skip;
        return TempProgramFolder::serverAvailable(&skip) ? QString() : skip;
    }

private slots:
    // The server as messages name it: always with the port the connection goes to.
    void theServerIsNamedWithItsPort_data()
    {
        // An empty environmentPort stands for PGPORT not being set, and port 0 for no port in the
        // settings.
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QByteArray>("environmentPort");
        QTest::addColumn<QString>("shown");
        QTest::newRow("host and port")
            << "db.clinic" << 6543 << QString() << QByteArray() << "db.clinic:6543/zavo";
        // 5432 is PostgreSQL's standard port; it is expected when neither the settings nor PGPORT
        // give one.
        QTest::newRow("default port")
            << "db.clinic" << 0 << QString() << QByteArray() << "db.clinic:5432/zavo";
        // With port 0 in the settings the value of PGPORT is shown, so 5499 replaces 5432.
        QTest::newRow("port from the environment")
            << "db.clinic" << 0 << QString() << QByteArray("5499") << "db.clinic:5499/zavo";
        QTest::newRow("no host") << QString() << 0 << QString() << QByteArray() << "localhost:5432/zavo";
        // A libpq service entry can bring its own host and port, so the name shows the service and
        // no port number.
        QTest::newRow("a service names its own")
            << QString() << 0 << "clinic" << QByteArray() << "service=clinic localhost/zavo";
    }
    void theServerIsNamedWithItsPort()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, service);
        QFETCH(QByteArray, environmentPort);
        QFETCH(QString, shown);
        // Both variables belong to the whole process, so their values are kept here and put back
        // below; the tests after this one use the same environment.
        const QByteArray savedPort = qgetenv("PGPORT");
        const QByteArray savedHost = qgetenv("PGHOST");
        // A PGHOST set on the machine could otherwise replace the localhost that the rows without
        // a host expect.
        qunsetenv("PGHOST");
        if (environmentPort.isEmpty())
            qunsetenv("PGPORT");
        else
            qputenv("PGPORT", environmentPort);
        ServerSettings settings;
        settings.host = host;
        settings.port = port;
        settings.service = service;
        settings.dbname = QStringLiteral("zavo");
        // The name is taken while the changed environment is in force and compared only after it
        // is restored. A failing QCOMPARE leaves the function, and placed here it would leave
        // PGPORT changed for the tests that follow.
        const QString name = settings.serverName();
        for (const auto& [variable, value] :
             {std::pair{"PGPORT", savedPort}, std::pair{"PGHOST", savedHost}}) {
            // qgetenv gives an empty array for a variable that is not set, so an empty value is
            // put back by unsetting it rather than by setting it to nothing.
            if (value.isEmpty())
                qunsetenv(variable);
            else
                qputenv(variable, value);
        }
        QCOMPARE(name, shown);
    }

    void newSchemaHasTheTablesRulesAndFirstRows()
    {
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, QStringLiteral("server"));
        QVERIFY(folder.openData());
        QCOMPARE(column(DataFile::Main, QStringLiteral("SELECT count(*) FROM \"QUS\" WHERE \"QU\" <> ''")),
                 QStringList{QStringLiteral("13")});
        // The row with the highest key has "ID" 13, so together with the count above this shows
        // the first rows went in with the last one at the end.
        QCOMPARE(column(DataFile::Main,
                        QStringLiteral("SELECT \"ID\" FROM \"QUS\" ORDER BY \"RowKey\" DESC LIMIT 1")),
                 QStringList{QStringLiteral("13")});
        QCOMPARE(column(DataFile::Main, QStringLiteral("SELECT \"TH\" FROM \"Theme\"")),
                 QStringList{QStringLiteral("1")});
        // The flag file and the logo have no files of their own here; their tables are asked for
        // through their own DataFile values.
        QCOMPARE(column(DataFile::Flags, QStringLiteral("SELECT \"check1\" FROM \"DABSH\"")),
                 QStringList{QStringLiteral("0")});
        QCOMPARE(column(DataFile::Logo, QStringLiteral("SELECT count(*) FROM \"Test\"")),
                 QStringList{QStringLiteral("0")});
        // The tables are in the schema zavo.ini names, nowhere else.
        QCOMPARE(column(DataFile::Main, QStringLiteral("SELECT current_schema()")),
                 QStringList{folder.schema()});

        // The code is unique in both tables, and answers hold one digit 0 to 4.
        QVERIFY(registerSubject(QStringLiteral("1")));
        // The second row with code 1 goes through a plain save, without registerSubject, so that
        // the refusal can be read from the view itself.
        View subject(DataFile::Main, QStringLiteral("IDE"));
        subject.open();
        subject.addNew();
        subject.setField(QStringLiteral("Code"), QStringLiteral("1"));
        QVERIFY(!subject.save());
        QVERIFY(subject.lastErrorIsDuplicate());
        // 23505 is PostgreSQL's code for a broken unique rule. The error is built without any
        // text, so the reason has to be found from the code alone and not from the wording, which
        // changes with the server's language.
        QCOMPARE(DatabaseMessage::reasonOf(
                     QSqlError(QString(), QString(), QSqlError::StatementError, QStringLiteral("23505"))),
                 DatabaseMessage::Reason::Duplicate);
        View answer(DataFile::Main, QStringLiteral("Answer"));
        answer.narrow(QStringLiteral("Code"), QStringLiteral("1"));
        // "3" is a column name here, not a position. The value 5 is the first one above the
        // allowed range and 4 is the highest inside it, so the two saves test both sides of the
        // limit. The second save also shows that the same view can go on after a refusal.
        answer.setField(QStringLiteral("3"), QStringLiteral("5"));
        QVERIFY(!answer.save());
        answer.setField(QStringLiteral("3"), QStringLiteral("4"));
        QVERIFY2(answer.save(), qPrintable(answer.lastError()));

        // A second start finds the schema its own and keeps the data.
        DataFiles::closeAll();
        QVERIFY(folder.openData());
        // Had the second start made the tables anew, "Answer" would be empty and this list too.
        QCOMPARE(column(DataFile::Main, QStringLiteral("SELECT \"3\" FROM \"Answer\"")),
                 QStringList{QStringLiteral("4")});
    }

    void foreignSchemaIsRefusedAndLeftAlone_data()
    {
        // Each row gives the statements that spoil the schema and the part of the message that
        // must name what was found wrong.
        QTest::addColumn<QStringList>("preparation");
        QTest::addColumn<QString>("why");
        // This schema has an "IDE" table too, but with other fields, so a matching table name is
        // not enough to be taken for the program's own.
        QTest::newRow("other tables")
            << QStringList{QStringLiteral("CREATE TABLE \"IDE\" (\"id\" integer)"),
                           QStringLiteral("CREATE TABLE \"Patients\" (\"name\" text)")}
            << QStringLiteral("field IDE.RowKey missing");
        QTest::newRow("a field missing")
            << QStringList{QStringLiteral("ALTER TABLE \"IDE\" DROP COLUMN \"Kol\"")}
            << QStringLiteral("field IDE.Kol missing");
        // "DABSH" belongs to the flag file, yet the test opens only the main database. The refusal
        // therefore has to come from a check of the whole schema and not just of the main tables.
        QTest::newRow("a table missing")
            << QStringList{QStringLiteral("DROP TABLE \"DABSH\"")} << QStringLiteral("table DABSH missing");
    }
    void foreignSchemaIsRefusedAndLeftAlone()
    {
        QFETCH(QStringList, preparation);
        QFETCH(QString, why);
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, QStringLiteral("server"));
        // Rows that begin with CREATE build a foreign schema from nothing. The others change the
        // program's own, which must exist first: for DROP TABLE "DABSH" the data is opened once to
        // make the tables and closed again before the table is dropped.
        const bool oursFirst = !preparation.first().startsWith(QStringLiteral("CREATE"));
        if (oursFirst) {
            QVERIFY(folder.openData());
            DataFiles::closeAll();
        }
        QString layoutBefore;
        {
            // The block ends the life of db and query before removeDatabase; Qt warns about a
            // connection that is removed while a handle or query still uses it.
            QSqlDatabase db = TempProgramFolder::serverConnection(QStringLiteral("prepare"));
            QVERIFY(db.open());
            QSqlQuery query(db);
            // IF NOT EXISTS serves both kinds of row: the schema is already there when the program
            // made it first, and is made here otherwise.
            QVERIFY(query.exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + quoted(folder.schema())));
            // The preparation steps name their tables without a schema, so the search path decides
            // that they land in this one.
            QVERIFY(query.exec(QStringLiteral("SET search_path TO ") + quoted(folder.schema())));
            for (const QString& step : preparation)
                QVERIFY2(query.exec(step), qPrintable(query.lastError().text()));
            // The whole layout becomes one text, sorted so that two readings can be compared
            // directly. For the first row it is "IDE.id,Patients.name"; a table or column added,
            // dropped or renamed by the refused open would change it.
            QVERIFY(query.prepare(QStringLiteral(
                "SELECT string_agg(table_name || '.' || column_name, ',' ORDER BY table_name, column_name) "
                "FROM information_schema.columns WHERE table_schema = ?")));
            query.addBindValue(folder.schema());
            QVERIFY(query.exec() && query.next());
            layoutBefore = query.value(0).toString();
            // Assigning an empty query lets go of the result, which still hangs on the connection,
            // before that connection is closed.
            query = QSqlQuery();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("prepare"));

        QString message;
        QVERIFY(!DataFiles::open(DataFile::Main, &message));
        QVERIFY(!DataFiles::isOpen(DataFile::Main));
        // The message has to let the user find the place: the schema, the host, the first thing
        // that does not fit, and the sentence that the schema is not this program's.
        QVERIFY2(message.contains(folder.schema()) &&
                     message.contains(TempProgramFolder::serverValue("ZAVO_TEST_PGHOST")) &&
                     message.contains(why) && message.contains(QStringLiteral("از این برنامه نیست")),
                 qPrintable(message));
        // Nothing in it changed.
        QSqlDatabase db = TempProgramFolder::serverConnection(QStringLiteral("look"));
        {
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.prepare(QStringLiteral(
                "SELECT string_agg(table_name || '.' || column_name, ',' ORDER BY table_name, column_name) "
                "FROM information_schema.columns WHERE table_schema = ?")));
            query.addBindValue(folder.schema());
            QVERIFY(query.exec() && query.next());
            QCOMPARE(query.value(0).toString(), layoutBefore);
            query = QSqlQuery();
            db.close();
        }
        // This handle was declared outside the block, so it is emptied by hand; otherwise it would
        // still refer to the connection when removeDatabase runs.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("look"));
    }

    // The password comes from the password file alone; each way it can be wrong has its own sentence.
    void passwordComesFromThePasswordFileOnly_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<int>("file"); // 0 none, 1 the owner's alone, 2 readable by others
        QTest::addColumn<QString>("cause");
        QTest::newRow("right password") << true << 1 << QString();
        QTest::newRow("wrong password") << false << 1 << QStringLiteral("پذیرفته نشد");
        QTest::newRow("no password file")
            << false << 0 << QStringLiteral("گذرواژه‌ای پیدا نشد");
        // libpq ignores a password file that the group or others can read, so the message must
        // name the cure, chmod 600, and not just say that no password was found.
        QTest::newRow("a password file others may read") << false << 2 << QStringLiteral("chmod 600");
    }
    void passwordComesFromThePasswordFileOnly()
    {
        QFETCH(bool, right);
        QFETCH(int, file);
        QFETCH(QString, cause);
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, QStringLiteral("server"));
        const QString role = TempProgramFolder::serverValue("ZAVO_TEST_PGPWUSER");
        // Only the wrong password row gets a false one. In the row with a file others may read the
        // password is the real one, so that refusal can come only from the file's permissions. The
        // last check also needs the text, to look for it in the message.
        const QString password = file == 1 && !right ? QStringLiteral("not-the-password")
                                                     : TempProgramFolder::serverValue("ZAVO_TEST_PGPASSWORD");
        {
            // The block makes QSettings write zavo.ini when it is destroyed, before
            // DataFiles::open needs the new user.
            QSettings ini(folder.filePath(QStringLiteral("zavo.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("database/user"), role);
        }
        if (file > 0) {
            // The fields of a password file line are host, port, database, user and password; the
            // stars match any host, port and database, so the line applies wherever the test
            // server is.
            folder.write(QStringLiteral("pgpass"),
                         QStringLiteral("*:*:*:%1:%2\n").arg(role, password).toUtf8());
            // The permissions are set after the file is written. Mode 2 adds reading for group and
            // others, mode 1 leaves the file to its owner.
            QFile::setPermissions(folder.filePath(QStringLiteral("pgpass")),
                                  file == 2 ? QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                  QFile::ReadOther
                                            : QFile::ReadOwner | QFile::WriteOwner);
        }
        const QByteArray previous = qgetenv("PGPASSFILE");
        // The variable is set in the row without a file too. It then names a file that does not
        // exist, which keeps libpq from using the password file of whoever runs the tests.
        qputenv("PGPASSFILE", folder.filePath(QStringLiteral("pgpass")).toLocal8Bit());
        QString message;
        const bool opened = DataFiles::open(DataFile::Main, &message);
        // Put back before the checks, since a failing one would otherwise leave later tests with
        // this folder's password file.
        qputenv("PGPASSFILE", previous);
        QCOMPARE(opened, right);
        if (!right) {
            QVERIFY2(message.contains(QStringLiteral("وصل نشد")) &&
                         message.contains(TempProgramFolder::serverValue("ZAVO_TEST_PGHOST")) &&
                         message.contains(cause),
                     qPrintable(message));
            // The message may say why the login failed, but it must not show the password.
            QVERIFY(!message.contains(password));
        }
    }

    // A connection the server ended is opened again by the next step, even one that comes right
    // after the connection was last found alive.
    void aDroppedConnectionIsOpenedAgainAtOnce()
    {
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, QStringLiteral("server"));
        QVERIFY(folder.openData());
        QVERIFY(registerSubject(QStringLiteral("1")));
        // The process number of the server session tells one connection from the next: a reconnect
        // gets a new session and, as checked below, a different number.
        const QString before = column(DataFile::Main, QStringLiteral("SELECT pg_backend_pid()")).value(0);
        QVERIFY(!before.isEmpty());
        // The connection is found alive just before it is ended, so the steps below cannot be
        // helped by a check that was already due.
        QVERIFY(DataFiles::ensureConnected(DataFile::Main));
        // Ended from another session, as an administrator or a restarting server would.
        QCOMPARE(column(DataFile::Flags, QStringLiteral("SELECT pg_terminate_backend(%1)").arg(before)),
                 QStringList{QStringLiteral("true")});
        const QString gone =
            QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(before);
        // pg_terminate_backend returning true means that the signal was sent, not that the session
        // has ended. The loop asks the other connection every half millisecond, for at most five
        // seconds, until the session has left the server's list.
        QElapsedTimer waited;
        waited.start();
        while (column(DataFile::Flags, gone) != QStringList{QStringLiteral("0")} && waited.elapsed() < 5000)
            QThread::usleep(500);
        // The first statement after finds the connection gone and fails.
        QVERIFY(column(DataFile::Main, QStringLiteral("SELECT 1")).isEmpty());

        // column() runs its statement on the connection as it is and fails, while opening a view
        // brings the connection back and finds the subject registered before.
        View subjects(DataFile::Main, QStringLiteral("IDE"));
        QVERIFY(subjects.open());
        QCOMPARE(subjects.rowCount(), 1);
        const QString after = column(DataFile::Main, QStringLiteral("SELECT pg_backend_pid()")).value(0);
        QVERIFY(!after.isEmpty());
        QVERIFY(after != before);
        QVERIFY(registerSubject(QStringLiteral("2")));
    }

    // The main database's "Theme" and the flag file's (named DABSH on the server) each keep their
    // own fields, whichever a window asks for first.
    void eachFileSeesItsOwnThemeTable_data()
    {
        QTest::addColumn<bool>("mainFirst");
        QTest::newRow("main database first") << true;
        QTest::newRow("flag file first") << false;
    }
    void eachFileSeesItsOwnThemeTable()
    {
        QFETCH(bool, mainFirst);
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, QStringLiteral("server"));
        QVERIFY(folder.openData());
        // Both views are made in the order the row asks for and stay alive together, so the fields
        // found for the first "Theme" could be handed to the second if they were remembered by
        // table name alone. The references below name the views by content, whatever the order.
        std::unique_ptr<View> first(
            new View(mainFirst ? DataFile::Main : DataFile::Flags, QStringLiteral("Theme")));
        std::unique_ptr<View> second(
            new View(mainFirst ? DataFile::Flags : DataFile::Main, QStringLiteral("Theme")));
        View& settings = mainFirst ? *first : *second;
        View& flags = mainFirst ? *second : *first;
        QVERIFY(settings.open());
        QVERIFY(flags.open());
        QCOMPARE(settings.text(QStringLiteral("TH")), QStringLiteral("1"));
        // A field of the other table must come back invalid; an empty text would not show whether
        // the field is unknown or just has no value.
        QVERIFY(!settings.field(QStringLiteral("check1")).isValid());
        QCOMPARE(flags.text(QStringLiteral("check1")), QStringLiteral("0"));
        QVERIFY(!flags.field(QStringLiteral("TH")).isValid());
    }

    // The start does not connect for the logo, which the main window never shows; what needs it
    // connects then, and finds what was stored.
    void theLogoIsReachedWhenFirstNeeded()
    {
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, QStringLiteral("server"));
        QVERIFY(folder.openData());
        QVERIFY(!DataFiles::isOpen(DataFile::Logo));
        {
            // The block ends the view before closeAll, so the second start begins without anything
            // still using the logo's connection.
            View logo(DataFile::Logo, QStringLiteral("Test"));
            QVERIFY(logo.open());
            logo.addNew();
            logo.setField(QStringLiteral("Establishment_Logo"), QByteArray("logo bytes"));
            QVERIFY(logo.save());
        }
        QVERIFY(DataFiles::isOpen(DataFile::Logo));
        DataFiles::closeAll();
        QVERIFY(folder.openData());
        QVERIFY(!DataFiles::isOpen(DataFile::Logo));
        // column() asks for the logo while its connection is still closed, so this read has to
        // make the connection itself. convert_from turns the stored bytes into text that can be
        // compared.
        QCOMPARE(column(DataFile::Logo,
                        QStringLiteral("SELECT convert_from(\"Establishment_Logo\", 'UTF8') FROM \"Test\"")),
                 QStringList{QStringLiteral("logo bytes")});
    }

    void serverLostInTheMiddleOfASave()
    {
        // This test has no store macro in front of it and makes its own check, because it starts a
        // private server and stops it.
        const QString skip = skipUnlessServer();
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        PrivateServer server;
        QVERIFY(server.ready());
        TempProgramFolder folder;
        server.configure(folder);
        QVERIFY(folder.openData());
        QVERIFY(registerSubject(QStringLiteral("1")));

        // These two views are opened before the server goes and used again after it is back, as
        // windows that stay open during an outage would.
        View subject(DataFile::Main, QStringLiteral("IDE"));
        View answer(DataFile::Main, QStringLiteral("Answer"));
        subject.open();
        answer.open();
        QString failure;
        {
            // The order is the point of this block: the first row is saved inside the transaction,
            // the server stops, and then the second row is tried. The subject has been accepted by
            // then but not committed.
            Transaction transaction(DataFile::Main);
            QVERIFY(transaction.begun());
            subject.addNew();
            subject.setField(QStringLiteral("Code"), QStringLiteral("2"));
            QVERIFY(subject.save());
            QVERIFY(server.stop());
            answer.addNew();
            answer.setField(QStringLiteral("Code"), QStringLiteral("2"));
            const bool saved = answer.save() && transaction.commit();
            QVERIFY(!saved);
            // The reason is collected while the transaction still exists, because failureOf reads
            // it from the transaction as well as from the two views.
            failure = failureOf(transaction, {&subject, &answer});
        }
        // The user must see the store's own sentence about an unreachable server first, followed
        // by which server it was; the private one is known by its socket folder.
        QVERIFY2(failure.startsWith(ServerStore().unreachableSentence()), qPrintable(failure));
        QVERIFY(failure.contains(server.socketFolder()));

        // While the server is down every step fails and says so; nothing reports success.
        View down(DataFile::Main, QStringLiteral("IDE"));
        QVERIFY(!down.open());
        {
            Transaction transaction(DataFile::Main);
            // begun() is what tells a caller that no transaction was started; registerSubject
            // tests it before it saves anything.
            QVERIFY(!transaction.begun());
            QCOMPARE(DatabaseMessage::reasonOf(transaction.lastError()),
                     DatabaseMessage::Reason::Unreachable);
        }

        // Back up: the program goes on with the same views, and the half save left nothing.
        QVERIFY(server.start());
        // Reading again is enough to get a new connection, without closing and opening the data.
        // The count is 1 because the row for code 2 went with the transaction that was never
        // committed.
        QVERIFY(subject.reread());
        QCOMPARE(subject.rowCount(), 1);
        answer.reread();
        QCOMPARE(answer.rowCount(), 1);
        // Code 2 is used again on purpose: codes are unique, so a leftover of the half save in
        // either table would make this fail.
        QVERIFY(registerSubject(QStringLiteral("2")));
        QCOMPARE(column(DataFile::Main, QStringLiteral("SELECT \"Code\" FROM \"IDE\" ORDER BY \"RowKey\"")),
                 (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(
            column(DataFile::Main, QStringLiteral("SELECT \"Code\" FROM \"Answer\" ORDER BY \"RowKey\"")),
            (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    }

    void backupFromTheServerRestoresOnEitherStore()
    {
        // Declared outside the blocks so that the backup outlives the program folder and schema it
        // was made from.
        QTemporaryDir keep;
        const QString backup = keep.filePath(QStringLiteral("server.mdbB"));
        QStringList codes;
        {
            TempProgramFolder folder;
            ZAVO_USE_STORE(folder, QStringLiteral("server"));
            QVERIFY(folder.openData());
            // The last code has an apostrophe, which would break a statement in which values are
            // pasted unescaped, on the way out or on the way back.
            for (const QString& code :
                 {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("O'Neil")})
                QVERIFY(registerSubject(code, QStringLiteral("نام ") + code));
            // Removing the second of four subjects leaves a gap in the row keys, so the copies are
            // tested with keys that do not simply count up.
            View doomed(DataFile::Main, QStringLiteral("IDE"));
            doomed.narrow(QStringLiteral("Code"), QStringLiteral("2"));
            View doomedAnswers(DataFile::Main, QStringLiteral("Answer"));
            doomedAnswers.narrow(QStringLiteral("Code"), QStringLiteral("2"));
            QVERIFY(doomed.remove() && doomedAnswers.remove());
            View scores(DataFile::Main, QStringLiteral("IDE"));
            scores.narrow(QStringLiteral("Code"), QStringLiteral("3"));
            // 42 differs from the 39 given to the history below, so a mix-up between the subject's
            // own score and the history entry would show.
            scores.setField(QStringLiteral("Kol"), 42);
            QVERIFY(scores.save());
            const QStringList answers(13, QStringLiteral("3"));
            QString historyWhy;
            // The steps depend on each other: the answers make the entry, fillScores completes it,
            // and the note needs the key read back from it. noteAdministration gives a value that
            // counts as true when something went wrong, hence the negation. The last score is the
            // total: 13 answers of 3 make 39, as do 15, 15 and 9.
            QVERIFY2(ScoreHistory::recordAnswers(QStringLiteral("3"), answers, QStringLiteral("1403/01/05"),
                                                 QStringLiteral("14:05:09"), nullptr, &historyWhy) &&
                         ScoreHistory::fillScores(QStringLiteral("3"), answers, {15, 15, 9, 39}, nullptr,
                                                  &historyWhy) &&
                         !Records::noteAdministration(QStringLiteral("3"),
                                                      ScoreHistory::entries(QStringLiteral("3")).value(0).key,
                                                      QStringLiteral("پس از جلسه")),
                     qPrintable(historyWhy));
            View clinic(DataFile::Main, QStringLiteral("Theme"));
            clinic.open();
            clinic.setField(QStringLiteral("Name"), QStringLiteral("کلینیک آزمون"));
            QVERIFY(clinic.save());
            // Opening for writing creates an empty file, and the temporary QFile closes it again
            // at the end of the statement.
            QVERIFY(QFile(backup).open(QIODevice::WriteOnly)); // an older backup of that name is replaced
            QString why;
            QVERIFY2(ServerStore::backupTo(backup, &why), qPrintable(why));
            // The codes are read in key order after the removal and kept as the expected result
            // for both restores below.
            codes =
                column(DataFile::Main, QStringLiteral("SELECT \"Code\" FROM \"IDE\" ORDER BY \"RowKey\""));
        }
        QCOMPARE(codes, (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("O'Neil")}));
        // The full check accepts the finished backup as a main database, and no .part file is left
        // beside it.
        QVERIFY(DataFiles::isOurs(DataFile::Main, backup, nullptr, DataFiles::Check::Full));
        QVERIFY(!QFile::exists(backup + QStringLiteral(".part")));

        // On the files: the backup is the database file itself.
        {
            TempProgramFolder folder;
            // The backup is put in the place of the main database before the first open, so
            // openData finds it there instead of making a new one.
            QDir().mkpath(folder.filePath(QStringLiteral("DBZavo")));
            QVERIFY(QFile::copy(backup, folder.filePath(QStringLiteral("DBZavo/DBZavo.mdb"))));
            QVERIFY(folder.openData());
            // rowid is SQLite's own row key; ordering by it shows that the sequence of the
            // subjects survived the change of store.
            QCOMPARE(column(DataFile::Main, QStringLiteral("SELECT \"Code\" FROM \"IDE\" ORDER BY rowid")),
                     codes);
            QCOMPARE(
                column(DataFile::Main, QStringLiteral("SELECT \"Kol\" FROM \"IDE\" WHERE \"Code\" = '3'")),
                QStringList{QStringLiteral("42")});
            QCOMPARE(column(DataFile::Main, QStringLiteral("SELECT \"Name\" FROM \"Theme\"")),
                     QStringList{QStringLiteral("کلینیک آزمون")});
            QCOMPARE(column(DataFile::Main, QStringLiteral("SELECT count(*) FROM \"QUS\"")),
                     QStringList{QStringLiteral("13")});
            // A new subject after the restore gets a key after the kept ones.
            QVERIFY(registerSubject(QStringLiteral("4")));
            QCOMPARE(
                column(DataFile::Main, QStringLiteral("SELECT \"Code\" FROM \"IDE\" ORDER BY rowid")).last(),
                QStringLiteral("4"));
        }
        // On another server schema: the restore replaces what was there.
        {
            TempProgramFolder folder;
            ZAVO_USE_STORE(folder, QStringLiteral("server"));
            QVERIFY(folder.openData());
            // This subject is not in the backup. The comparison with codes below would find it if
            // the restore added rows instead of replacing them.
            QVERIFY(registerSubject(QStringLiteral("old")));
            QString why;
            QVERIFY2(ServerStore::restoreFrom(backup, &why), qPrintable(why));
            QCOMPARE(
                column(DataFile::Main, QStringLiteral("SELECT \"Code\" FROM \"IDE\" ORDER BY \"RowKey\"")),
                codes);
            QCOMPARE(
                column(DataFile::Main, QStringLiteral("SELECT \"Code\" FROM \"Answer\" ORDER BY \"RowKey\"")),
                codes);
            // The doubled apostrophe is how SQL writes one inside a text, so this looks for the
            // code O'Neil.
            QCOMPARE(column(DataFile::Main,
                            QStringLiteral("SELECT \"FName\" FROM \"IDE\" WHERE \"Code\" = 'O''Neil'")),
                     QStringList{QStringLiteral("نام O'Neil")});
            QCOMPARE(column(DataFile::Main, QStringLiteral("SELECT \"Name\" FROM \"Theme\"")),
                     QStringList{QStringLiteral("کلینیک آزمون")});
            QCOMPARE(column(DataFile::Main, QStringLiteral("SELECT count(*) FROM \"QUS\"")),
                     QStringList{QStringLiteral("13")});
            // The score history came along, and the restored names are found by their folded keys.
            const QList<ScoreHistory::Entry> history = ScoreHistory::entries(QStringLiteral("3"));
            QCOMPARE(history.size(), 1);
            QCOMPARE(history.first().total, 39);
            QCOMPARE(history.first().note, QStringLiteral("پس از جلسه"));
            View byName(DataFile::Main, QStringLiteral("IDE"));
            // The name was stored with O'Neil in capitals and is searched in small letters. The
            // match depends on the folded form being present for restored rows as well.
            QVERIFY(byName.narrowFolded(QStringLiteral("FName"), QStringLiteral("نام o'neil")));
            QCOMPARE(byName.rowCount(), 1);
        }
    }

    void restoreThatFailsPartWayLeavesTheServerAsItWas()
    {
        QTemporaryDir keep;
        const QString file = keep.filePath(QStringLiteral("odd.mdbB"));
        {
            TempProgramFolder folder;
            // No store is chosen here, so this folder works on files, and the odd value can be put
            // into a database file that is otherwise complete.
            QVERIFY(folder.openData());
            QVERIFY(registerSubject(QStringLiteral("from-file")));
            // SQLite keeps a text in a number field; the server does not take it, after it has
            // already replaced the subjects.
            QSqlQuery query(DataFiles::database(DataFile::Main));
            QVERIFY(query.exec(QStringLiteral("UPDATE \"Theme\" SET \"TH\" = 'seven'")));
            // The data is closed before the copy so that the file holds everything and no open
            // connection is still at work on it.
            DataFiles::closeAll();
            QVERIFY(QFile::copy(folder.filePath(QStringLiteral("DBZavo/DBZavo.mdb")), file));
        }
        // The full check passes despite the text in "TH". The failure below therefore happens
        // during the restore itself, after rows have been written, and not at the door.
        QVERIFY(DataFiles::isOurs(DataFile::Main, file, nullptr, DataFiles::Check::Full));
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, QStringLiteral("server"));
        QVERIFY(folder.openData());
        QVERIFY(registerSubject(QStringLiteral("kept")));
        QString why;
        QVERIFY(!ServerStore::restoreFrom(file, &why));
        QVERIFY(!why.isEmpty());
        // The subject that was there before is back and from-file is gone in both tables, so the
        // rows already replaced were undone together with the failing one.
        QCOMPARE(column(DataFile::Main, QStringLiteral("SELECT \"Code\" FROM \"IDE\"")),
                 QStringList{QStringLiteral("kept")});
        QCOMPARE(column(DataFile::Main, QStringLiteral("SELECT \"Code\" FROM \"Answer\"")),
                 QStringList{QStringLiteral("kept")});
        QCOMPARE(column(DataFile::Main, QStringLiteral("SELECT \"TH\" FROM \"Theme\"")),
                 QStringList{QStringLiteral("1")});
        // The connection is usable afterwards.
        QVERIFY(registerSubject(QStringLiteral("after")));
    }

    // Another workstation (a process of its own) has the data open: a restore is refused, says how
    // many use the data, and changes nothing; once that workstation has ended it goes through.
    void restoreWaitsForTheOtherWorkstations()
    {
        QTemporaryDir keep;
        const QString backup = keep.filePath(QStringLiteral("restore.mdbB"));
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, QStringLiteral("server"));
        QVERIFY(folder.openData());
        QVERIFY(registerSubject(QStringLiteral("in-backup")));
        QString why;
        QVERIFY2(ServerStore::backupTo(backup, &why), qPrintable(why));
        QVERIFY(registerSubject(QStringLiteral("after-backup")));
        // Holds both codes, while the backup has only the first, so a restore that went through
        // when it should not would be noticed.
        const QStringList before =
            column(DataFile::Main, QStringLiteral("SELECT \"Code\" FROM \"IDE\" ORDER BY \"RowKey\""));

        // Starts the helper program with nothing to register and lets it hold the data open. It
        // writes "open" once it is connected, and waiting for that line makes sure that the
        // restore below meets a workstation already at work. The process belongs to the test
        // object, which deletes it if a check fails first.
        auto startWorkstation = [this] {
            auto* process = new QProcess(this);
            process->start(QStringLiteral(ZAVO_WORKSTATION), {QStringLiteral("0"), QStringLiteral("0"),
                                                              QStringLiteral("1"), QStringLiteral("--hold")});
            const bool open = process->waitForReadyRead(60000) && process->readLine().trimmed() == "open";
            if (!open)
                qWarning("workstation: %s", process->readAllStandardError().constData());
            return std::pair{process, open};
        };
        // Closing the helper's input tells it to finish. The end of the process and the end of its
        // session on the server are separate events, so the lambda also waits until the expected
        // number of others remains before a restore is tried again.
        auto endWorkstation = [](QProcess* process, int othersLeft) {
            process->closeWriteChannel();
            const bool ended = process->waitForFinished(60000) && process->exitCode() == 0;
            delete process;
            return ended && TempProgramFolder::waitForOtherWorkstations(othersLeft);
        };
        ServerStore store;
        StoreFailure failure;
        {
            const auto [first, firstOpen] = startWorkstation();
            const auto [second, secondOpen] = startWorkstation();
            QVERIFY(firstOpen && secondOpen);
            // The restore runs with this workstation's own data open, so it must not count itself:
            // two helpers give "2" in the message, not 3.
            QVERIFY(!store.restore(backup, {}, &failure));
            QCOMPARE(failure.reason, DatabaseMessage::Reason::Busy);
            QVERIFY2(failure.message.startsWith(QStringLiteral("2 رایانه دیگر")),
                     qPrintable(failure.message));
            QVERIFY(failure.message.contains(QStringLiteral("اطلاعات دست نخورده ماند")));
            QCOMPARE(
                column(DataFile::Main, QStringLiteral("SELECT \"Code\" FROM \"IDE\" ORDER BY \"RowKey\"")),
                before);
            // With one helper gone the count falls to 1 and the restore is still refused; it goes
            // through only when the second has ended as well.
            QVERIFY(endWorkstation(first, 1));
            QVERIFY(!store.restore(backup, {}, &failure));
            QVERIFY2(failure.message.startsWith(QStringLiteral("1 رایانه دیگر")),
                     qPrintable(failure.message));
            QVERIFY(endWorkstation(second, 0));
        }
        QVERIFY2(store.restore(backup, {}, &failure), qPrintable(failure.message));
        QCOMPARE(column(DataFile::Main, QStringLiteral("SELECT \"Code\" FROM \"IDE\" ORDER BY \"RowKey\"")),
                 QStringList{QStringLiteral("in-backup")});
        // The restore let go of the lock: a workstation opens the data again and is counted.
        const auto [later, laterOpen] = startWorkstation();
        QVERIFY(laterOpen);
        QVERIFY(!store.restore(backup, {}, &failure));
        QVERIFY(failure.message.startsWith(QStringLiteral("1 رایانه دیگر")));
        // The last helper is ended here too, so that it does not keep the schema in use after the
        // test.
        QVERIFY(endWorkstation(later, 0));
    }

    // A workstation that starts while a restore holds the data alone waits a bounded time and
    // then says that the data is being restored, opening nothing.
    void aStartDuringARestoreWaitsThenSaysSo()
    {
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, QStringLiteral("server"));
        QVERIFY(folder.openData());
        // The lock this workstation holds while it runs, as the server lists it.
        const QStringList held = column(
            DataFile::Main, QStringLiteral("SELECT classid::bigint || ' ' || objid::bigint FROM pg_locks "
                                           "WHERE locktype = 'advisory' AND mode = 'ShareLock' "
                                           "AND pid = pg_backend_pid()"));
        QCOMPARE(held.size(), 1);
        // The workstation's shared lock has to go first. The restorer asks for the same lock
        // exclusively, and pg_advisory_lock waits for as long as anyone else holds it.
        DataFiles::closeAll();
        QSqlDatabase restorer = TempProgramFolder::serverConnection(QStringLiteral("restorer"));
        QVERIFY(restorer.open());
        {
            QSqlQuery lock(restorer);
            // Stands in for a restore by holding the lock alone. It belongs to the session, not to
            // a transaction, so it lasts until the restorer's connection is closed.
            QVERIFY(lock.prepare(QStringLiteral("SELECT pg_advisory_lock(?::bigint::int, ?::bigint::int)")));
            lock.addBindValue(held.first().section(u' ', 0, 0).toLongLong());
            lock.addBindValue(held.first().section(u' ', 1, 1).toLongLong());
            QVERIFY(lock.exec());
        }
        // A short timeout keeps the test quick. It is set back to 5000 before the checks, so a
        // failure here does not leave the later tests with 200 ms.
        DataFiles::setBusyTimeoutMs(200);
        QString message;
        QElapsedTimer waited;
        waited.start();
        const bool opened = DataFiles::openAll(&message);
        const qint64 elapsed = waited.elapsed();
        DataFiles::setBusyTimeoutMs(5000);
        QVERIFY(!opened);
        QVERIFY2(message.contains(QStringLiteral("در حال بازیابی از نسخه پشتیبان است")), qPrintable(message));
        // The lower limit is above the 200 ms set before, so a start that gave up after a single
        // timeout of that length would not pass.
        QVERIFY(elapsed >= 300);
        QVERIFY(!DataFiles::isOpen(DataFile::Main));
        // Closing the session frees the lock. The handle is emptied afterwards so that nothing
        // refers to the connection when it is removed.
        restorer.close();
        restorer = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("restorer"));
        // The restore over, the workstation starts.
        QVERIFY(DataFiles::openAll(&message));
    }

    // Workstations starting on one schema create or upgrade it one at a time; a start on another
    // clinic's schema of the same server does not wait for them.
    void aStartWaitsOnlyForItsOwnSchemasSetUp()
    {
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, QStringLiteral("server"));
        // The schema is made once before the cases run, so what they measure is the waiting and
        // not the making of tables.
        QVERIFY(folder.openData());
        DataFiles::closeAll();
        QSqlDatabase other = TempProgramFolder::serverConnection(QStringLiteral("setting-up"));
        QVERIFY(other.open());
        // The first case locks the set-up of a different schema and the start must succeed; the
        // second locks this folder's own schema and the start must give up.
        const struct
        {
            QString schema;
            bool opens;
        } cases[] = {{QStringLiteral("another_clinic"), true}, {folder.schema(), false}};
        for (const auto& setUp : cases) {
            // The lock is taken inside a transaction that stays open while openAll runs, and the
            // rollback below ends it before the next case.
            QVERIFY(other.transaction());
            QString why;
            QVERIFY2(ServerStore::takeSetUpLock(other, setUp.schema, &why), qPrintable(why));
            DataFiles::setBusyTimeoutMs(200);
            QString message;
            const bool opened = DataFiles::openAll(&message);
            DataFiles::setBusyTimeoutMs(5000);
            // Done whether or not the start succeeded, so that the next case begins with nothing
            // open.
            DataFiles::closeAll();
            QVERIFY(other.rollback());
            QVERIFY2(opened == setUp.opens, qPrintable(setUp.schema + QStringLiteral(": ") + message));
            // A start that could not get its turn must say that the data was not updated and that
            // nothing was changed.
            if (!opened)
                QVERIFY2(message.contains(QStringLiteral("به روز نشد و چیزی تغییر نکرد")),
                         qPrintable(message));
        }
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("setting-up"));
        // With the lock gone, the same start that was refused in the second case succeeds.
        QVERIFY(DataFiles::openAll(nullptr));
    }

    void severalWorkstationsAtOnce()
    {
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, QStringLiteral("server"));
        QVERIFY(folder.openData());
        // The schema is made before the helpers start, and this process then lets go of it, so the
        // load comes from the four of them alone.
        DataFiles::closeAll();
        // The four make 4 x 600 = 2400 attempts. One attempt in 20 uses a code shared by all of
        // them, which gives 600 / 20 = 30 shared codes.
        constexpr int workstations = 4;
        constexpr int perWorkstation = 600;
        constexpr int clashEvery = 20;
        QList<QProcess*> processes;
        // All helpers are started before the first is waited for; otherwise they would run one
        // after another and never compete. The last argument gives each a number of its own.
        for (int i = 0; i < workstations; ++i) {
            auto* process = new QProcess(this);
            process->start(
                QStringLiteral(ZAVO_WORKSTATION),
                {QString::number(perWorkstation), QString::number(clashEvery), QString::number(i + 1)});
            processes.append(process);
        }
        int registered = 0, duplicates = 0;
        for (QProcess* process : std::as_const(processes)) {
            QVERIFY(process->waitForFinished(240000));
            const QString errors = QString::fromUtf8(process->readAllStandardError());
            const QString out = QString::fromUtf8(process->readAllStandardOutput()).trimmed();
            QCOMPARE(process->exitCode(), 0);
            // No error other than a taken code reached a user.
            QVERIFY2(errors.isEmpty(), qPrintable(errors));
            // The helper ends with one line of counts. Errors must be 0, and answered and scored
            // must each equal registered, so no workstation left a subject it had registered half
            // done.
            static const QRegularExpression summary(QStringLiteral(
                "^registered (\\d+) duplicates (\\d+) errors (\\d+) answered (\\d+) scored (\\d+)$"));
            const QRegularExpressionMatch match = summary.match(out);
            QVERIFY2(match.hasMatch(), qPrintable(out));
            QCOMPARE(match.captured(3).toInt(), 0);
            QCOMPARE(match.captured(4).toInt(), match.captured(1).toInt());
            QCOMPARE(match.captured(5).toInt(), match.captured(1).toInt());
            registered += match.captured(1).toInt();
            duplicates += match.captured(2).toInt();
            delete process;
        }
        // Each of the 2400 attempts ended either as a registration or as a taken code; none was
        // lost without a word.
        QCOMPARE(registered + duplicates, workstations * perWorkstation);
        QVERIFY(folder.openData());
        // An empty result gives an empty text, which toInt turns into 0, so a query that fails
        // cannot match the count of registered subjects.
        auto one = [](const QString& sql) { return column(DataFile::Main, sql).value(0); };
        QCOMPARE(one(QStringLiteral("SELECT count(*) FROM \"IDE\"")).toInt(), registered);
        QCOMPARE(one(QStringLiteral("SELECT count(*) FROM \"Answer\"")).toInt(), registered);
        // Every subject has both rows or neither, all answers, and its scores.
        QCOMPARE(one(QStringLiteral(
                     "SELECT count(*) FROM \"IDE\" i FULL JOIN \"Answer\" a ON a.\"Code\" = i.\"Code\" "
                     "WHERE i.\"Code\" IS NULL OR a.\"Code\" IS NULL")),
                 QStringLiteral("0"));
        QStringList unanswered;
        // Builds one condition over the columns "1" to "13", joined with OR, so a subject with
        // even a single missing answer is counted.
        for (int item = 1; item <= 13; ++item)
            unanswered.append(quoted(QString::number(item)) + QStringLiteral(" IS NULL"));
        QCOMPARE(one(QStringLiteral("SELECT count(*) FROM \"Answer\" WHERE ") +
                     unanswered.join(QStringLiteral(" OR "))),
                 QStringLiteral("0"));
        QCOMPARE(one(QStringLiteral("SELECT count(*) FROM \"IDE\" WHERE \"Kol\" IS NULL")),
                 QStringLiteral("0"));
        // Each shared code went to exactly one workstation; the others were told it is taken.
        QCOMPARE(one(QStringLiteral("SELECT count(*) FROM \"IDE\" WHERE \"Code\" LIKE 'clash-%'")).toInt(),
                 perWorkstation / clashEvery);
        // For each of the 30 shared codes three of the four workstations must be turned away, so
        // at least 3 x 30 = 90 duplicates are expected, which leaves at most 2310 registered.
        QVERIFY(duplicates >= (workstations - 1) * (perWorkstation / clashEvery));
    }
};

// The tests run with a core application and no window system, so they also work on a machine
// without a display. The .moc file is included because the class with Q_OBJECT is declared in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestServerStore)
#include "tst_serverstore.moc"
