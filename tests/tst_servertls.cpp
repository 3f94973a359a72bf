// The encrypted link to the server: a real server with ssl = on and a certificate authority made
// here with openssl. verify-full with the clinic's authority and the certificate's name connects
// encrypted; a stranger's authority or another name is refused before anything is sent.
#include "DataFiles.h"
#include "DataStore.h"
#include "PrivateServer.h"
#include "TempProgramFolder.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Zavo;

// QtTest runs the private slots in declared order around one server that initTestCase starts and
// cleanupTestCase stops. Each test writes a zavo.ini with pointAt, opens the store through
// DataFiles::openAll, and judges the result by the message, the server's log or the catalogue.
// Because the server is shared, its log, schemas and roles carry over from one test and data row
// to the next.
class TestServerTls : public QObject
{
    Q_OBJECT

    QTemporaryDir m_certificates;
    std::unique_ptr<PrivateServer> m_server;

    // The QSettings object writes its keys out when it is destroyed, so zavo.ini is complete on
    // disk by the time this returns and openAll can be called. The authority is a bare name:
    // "stranger-ca" becomes stranger-ca.crt in the certificates' folder. Under verify-full libpq
    // checks both that this authority signed the server's certificate and that the certificate
    // carries the host name. It needs m_server to be running, for the port.
    void pointAt(const TempProgramFolder& folder, const QString& host, const QString& authority,
                 const QString& schema)
    {
        QSettings ini(folder.filePath(QStringLiteral("zavo.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("database/store"), QStringLiteral("server"));
        ini.setValue(QStringLiteral("database/host"), host);
        ini.setValue(QStringLiteral("database/port"), m_server->port());
        ini.setValue(QStringLiteral("database/dbname"), QStringLiteral("postgres"));
        ini.setValue(QStringLiteral("database/user"), QStringLiteral("zavo"));
        ini.setValue(QStringLiteral("database/schema"), schema);
        ini.setValue(QStringLiteral("database/sslmode"), QStringLiteral("verify-full"));
        ini.setValue(QStringLiteral("database/sslrootcert"),
                     QDir(m_certificates.path()).filePath(authority + QStringLiteral(".crt")));
    }

    // PostgreSQL logs these words once a client has passed authentication. The count covers the
    // server's whole life, so a caller has to compare it with an earlier count and not with zero.
    int authorizedConnections() const
    {
        return int(m_server->log().count(QStringLiteral("connection authorized")));
    }

private slots:
    void initTestCase()
    {
        QString skip;
        // A skip in initTestCase skips the whole class, and m_server then stays empty. Resetting
        // an empty pointer in cleanupTestCase does nothing.
        if (!TempProgramFolder::serverAvailable(&skip) ||
            TempProgramFolder::serverValue("ZAVO_TEST_PGCTL").isEmpty())
            QSKIP("no PostgreSQL to start a server of the test's own: run the tests through "
                  "scripts/with-postgres");
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            QSKIP("openssl is not installed");
        const QDir folder(m_certificates.path());
        QVERIFY(PrivateServer::makeAuthority(folder.path(), QStringLiteral("clinic-ca")));
        QVERIFY(PrivateServer::makeAuthority(folder.path(), QStringLiteral("stranger-ca")));
        // The authority has to exist before it can sign. Only clinic-ca signs the server's
        // certificate; stranger-ca is a valid authority that has signed nothing here, which is
        // what the refusal test needs.
        QVERIFY(PrivateServer::makeServerCertificate(folder.path(), QStringLiteral("clinic-ca")));
        m_server = std::make_unique<PrivateServer>(PrivateServer::Tls{
            folder.filePath(QStringLiteral("server.crt")), folder.filePath(QStringLiteral("server.key"))});
        QVERIFY(m_server->ready());
    }
    // Stopping the server here, before the members are destroyed, means its certificate and key
    // files outlast it.
    void cleanupTestCase() { m_server.reset(); }

    void theClinicsAuthorityAndNameConnectEncrypted()
    {
        TempProgramFolder folder;
        pointAt(folder, QStringLiteral("localhost"), QStringLiteral("clinic-ca"), QStringLiteral("tls_ok"));
        QString message;
        QVERIFY2(DataFiles::openAll(&message), qPrintable(message));
        QSqlQuery query(DataFiles::database(DataFile::Main));
        // pg_stat_ssl has one row for each backend, so the filter on pg_backend_pid() makes the
        // answer speak of this very session and not of another one. The version is text such as
        // TLSv1.3.
        QVERIFY(
            query.exec(QStringLiteral("SELECT ssl, version FROM pg_stat_ssl WHERE pid = pg_backend_pid()")));
        QVERIFY(query.next());
        QVERIFY(query.value(0).toBool());
        QVERIFY(query.value(1).toString().startsWith(QStringLiteral("TLS")));
        // The quotes keep the capitals, since PostgreSQL folds an unquoted name to lower case. The
        // table is named without a schema, so it must exist and also lie on the connection's
        // search path.
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM \"IDE\"")));
        // The query object lives on past closeAll, so its result is released while the connection
        // is still open.
        query.finish();
        DataFiles::closeAll();
    }

    void aWrongAuthorityOrNameIsRefused_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("authority");
        QTest::newRow("a stranger's authority")
            << QStringLiteral("localhost") << QStringLiteral("stranger-ca");
        QTest::newRow("a name the certificate does not carry")
            << QStringLiteral("127.0.0.1") << QStringLiteral("clinic-ca");
    }
    void aWrongAuthorityOrNameIsRefused()
    {
        QFETCH(QString, host);
        QFETCH(QString, authority);
        TempProgramFolder folder;
        const QString schema = QStringLiteral("tls_refused");
        pointAt(folder, host, authority, schema);
        // Taken before the attempt, because the tests that connected earlier have already left
        // their lines in the same log.
        const int before = authorizedConnections();

        QString message;
        QVERIFY(!DataFiles::openAll(&message));
        // The opening words speak of the database server's certificate, so a failure for some
        // other reason, such as a server that does not answer, would not pass here.
        QVERIFY2(message.startsWith(QStringLiteral("گواهی کارگزار پایگاه داده «")), qPrintable(message));
        QVERIFY2(
            message.contains(host + u':' + QString::number(m_server->port()) + QStringLiteral("/postgres")),
            qPrintable(message));
        QVERIFY(!DataFiles::isOpen(DataFile::Main));
        // The server never let the workstation in, so not a statement reached it.
        QCOMPARE(authorizedConnections(), before);
        // A refused server must not lead to a local database being made in its stead.
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("DBZavo/DBZavo.mdb"))));

        // Over the socket, behind the program's back: no schema was made.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("tls-look"));
        // libpq takes a host that begins with a slash as the folder of a Unix socket. This look
        // therefore does not depend on the certificates under test.
        db.setHostName(m_server->socketFolder());
        db.setPort(m_server->port());
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setUserName(QStringLiteral("zavo"));
        // Both rows use the schema name tls_refused, so a schema made by the first would make the
        // second fail as well.
        QCOMPARE(TempProgramFolder::schemaCount(std::move(db), schema), 0);
    }

    // Each cause of a refused link has its own sentence naming the server; zavo --check tells the
    // same and exits with its own status, without a window.
    void eachRefusalSaysItsCause_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("cause");
        QTest::newRow("the authority's file missing") << "database/sslrootcert"
                                                      << "/nonexistent/clinic-ca.crt"
                                                      << "پرونده مرجع گواهی کلینیک";
        QTest::newRow("TLS switched off by sslmode") << "database/sslmode"
                                                     << "disable"
                                                     << "رمزگذاری را خاموش کرده است";
        QTest::newRow("a role the access rules refuse") << "database/user"
                                                        << "stranger"
                                                        << "قواعد دسترسی کارگزار پایگاه داده";
    }
    // Each row starts from a set-up shown to work and then changes a single key, so the refusal
    // can only come from that key.
    void eachRefusalSaysItsCause()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, cause);
        TempProgramFolder folder;
        pointAt(folder, QStringLiteral("localhost"), QStringLiteral("clinic-ca"),
                QStringLiteral("tls_causes"));
        // The good set-up checks as ready (once its schema is made).
        {
            QString message;
            QVERIFY2(DataFiles::openAll(&message), qPrintable(message));
            DataFiles::closeAll();
            QCOMPARE(DataStore::printSetUpCheck(), 0);
        }
        {
            // The inner block ends the life of this QSettings, which writes the changed key to the
            // file before openAll reads it. The other keys stay as pointAt left them.
            QSettings ini(folder.filePath(QStringLiteral("zavo.ini")), QSettings::IniFormat);
            ini.setValue(key, value);
        }
        if (key == QStringLiteral("database/user")) {
            // Only the clinic's own roles are let in over the network.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("tls-role"));
            // The role is made over the socket as zavo, since the link under test is the one meant
            // to be refused.
            db.setHostName(m_server->socketFolder());
            db.setPort(m_server->port());
            db.setDatabaseName(QStringLiteral("postgres"));
            db.setUserName(QStringLiteral("zavo"));
            QVERIFY(db.open());
            QSqlQuery(db).exec(QStringLiteral("CREATE ROLE stranger LOGIN"));
            db.close();
            // Qt warns that a connection is still in use if it is removed while a QSqlDatabase
            // handle to it lives, so the handle is emptied first. The temporary QSqlQuery is
            // already gone at the end of its own statement.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("tls-role"));
        }
        QString message;
        QVERIFY(!DataFiles::openAll(&message));
        QVERIFY2(message.contains(cause), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("localhost:") + QString::number(m_server->port())),
                 qPrintable(message));
        QVERIFY(!DataFiles::isOpen(DataFile::Main));
        // The same call gave 0 for this folder before the one key was changed.
        QCOMPARE(DataStore::printSetUpCheck(), 2);
    }
};

// The guiless main runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestServerTls)
#include "tst_servertls.moc"
