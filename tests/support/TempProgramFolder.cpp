/*
 * Points the program at a temporary folder through the environment and the program folder
 * override, and undoes that when the last such folder goes. The list of live folders and the saved
 * state folder are shared by the whole process. useStore() only picks a schema name and writes
 * zavo.ini, so it has to come before openData(). The destructor closes the data files first, then
 * drops the schema, then hands the environment on.
 */
#include "TempProgramFolder.h"

#include "DataFiles.h"
#include "ProgramFolder.h"
#include "WindowDriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QSqlQuery>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QThread>

namespace Zavo {

namespace {

// The folders alive now, the newest last: it is the one in use. A test that skips in init()
// keeps its folder until the next init() makes a new one, so lifetimes overlap; when a folder
// goes, the newest one left takes over again, and only the last one gives the environment back.
QList<const TempProgramFolder*>& liveFolders()
{
    static QList<const TempProgramFolder*> folders;
    return folders;
}

// The user's state folder (the connection log) before the first folder took its place.
QByteArray& previousState()
{
    static QByteArray state;
    return state;
}

void useFolder(const QString& path)
{
    qputenv("ZAVO_HOME", path.toLocal8Bit());
    // The program's connection log goes to the folder too, not to the home of whoever runs the tests.
    qputenv("XDG_STATE_HOME", (path + QStringLiteral("/state")).toLocal8Bit());
    setProgramFolderOverride(path);
}

} // namespace

// A later folder copies the first one's saved value, because ZAVO_HOME names a test folder by
// then. Whichever folder goes last can so give back the user's own.
TempProgramFolder::TempProgramFolder()
    : m_previousHome(liveFolders().isEmpty() ? qgetenv("ZAVO_HOME") : liveFolders().first()->m_previousHome)
{
    // Has to be read before useFolder() below overwrites the variable.
    if (liveFolders().isEmpty())
        previousState() = qgetenv("XDG_STATE_HOME");
    liveFolders().append(this);
    useFolder(m_dir.path());
}

TempProgramFolder::~TempProgramFolder()
{
    // Comes first because a transaction still open on the schema would make the drop below wait,
    // and because m_dir removes the files right after this body.
    DataFiles::closeAll();
    // A test that shortened the wait and failed before setting it back leaves the next test the
    // program's own.
    DataFiles::setBusyTimeoutMs(DataFiles::defaultBusyTimeoutMs);
    if (!m_schema.isEmpty()) {
        {
            // The inner block ends the query and the connection handle before removeDatabase(),
            // which warns of a connection still in use otherwise.
            QSqlDatabase db = serverConnection(QStringLiteral("zavo-test-drop"));
            QSqlQuery drop(db);
            // Keeps the server from sending a notice about the objects that CASCADE takes along.
            if (db.open() && drop.exec(QStringLiteral("SET client_min_messages TO warning")))
                drop.exec(QStringLiteral("DROP SCHEMA IF EXISTS ") + quoted(m_schema) +
                          QStringLiteral(" CASCADE"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("zavo-test-drop"));
    }
    liveFolders().removeOne(this);
    // With folders A and B made in that order, A going first leaves B in use, and B going first
    // brings A back.
    if (!liveFolders().isEmpty()) {
        useFolder(liveFolders().last()->path());
        return;
    }
    setProgramFolderOverride({});
    // qgetenv() gives the same empty bytes for an unset and an empty variable; both are put back
    // as unset.
    if (previousState().isEmpty())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", previousState());
    if (m_previousHome.isEmpty())
        qunsetenv("ZAVO_HOME");
    else
        qputenv("ZAVO_HOME", m_previousHome);
}

void TempProgramFolder::write(const QString& relative, const QByteArray& bytes) const
{
    const QString target = filePath(relative);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QByteArray TempProgramFolder::read(const QString& relative) const
{
    QFile file(filePath(relative));
    // A missing file and an empty one read the same.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString TempProgramFolder::serverValue(const char* variable)
{
    return QString::fromLocal8Bit(qgetenv(variable));
}

bool TempProgramFolder::serverAvailable(QString* skip)
{
    if (serverValue("ZAVO_TEST_PGHOST").isEmpty()) {
        *skip = QStringLiteral(
            "no PostgreSQL test server: run the tests through scripts/test or scripts/with-postgres");
        return false;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        *skip = QStringLiteral("Qt's PostgreSQL driver (libqt6sql6-psql) is not installed");
        return false;
    }
    return true;
}

QSqlDatabase TempProgramFolder::serverConnection(const QString& name)
{
    // The connection is set up but not opened. A name already in use would replace that
    // connection, so each needs its own.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(serverValue("ZAVO_TEST_PGHOST"));
    db.setPort(serverValue("ZAVO_TEST_PGPORT").toInt());
    db.setDatabaseName(serverValue("ZAVO_TEST_PGDATABASE"));
    db.setUserName(serverValue("ZAVO_TEST_PGUSER"));
    return db;
}

int TempProgramFolder::schemaCount(QSqlDatabase db, const QString& schema)
{
    const QString name = db.connectionName();
    int count = -1;
    if (db.open()) {
        QSqlQuery query(db);
        if (query.prepare(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = ?"))) {
            query.addBindValue(schema);
            if (query.exec() && query.next())
                count = query.value(0).toInt();
        }
    }
    // The name was read above because the handle is emptied here, and the connection can be
    // removed only when no handle holds it. A caller should therefore pass serverConnection(...)
    // directly and keep no copy.
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    return count;
}

bool TempProgramFolder::useStore(const QString& store, QString* skip)
{
    // The files need no setting, so any other name leaves the folder without a zavo.ini.
    if (store != QStringLiteral("server"))
        return true;
    if (!serverAvailable(skip))
        return false;
    static int counter = 0;
    // The process id keeps test programs running side by side apart, and the counter the tests
    // within one: the second in process 4321 gets "t4321_2". The destructor drops it with IF
    // EXISTS, so a test that never opened its data is no trouble.
    m_schema = QStringLiteral("t%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    QSettings ini(filePath(QStringLiteral("zavo.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("database/store"), QStringLiteral("server"));
    ini.setValue(QStringLiteral("database/host"), serverValue("ZAVO_TEST_PGHOST"));
    ini.setValue(QStringLiteral("database/port"), serverValue("ZAVO_TEST_PGPORT"));
    ini.setValue(QStringLiteral("database/dbname"), serverValue("ZAVO_TEST_PGDATABASE"));
    ini.setValue(QStringLiteral("database/user"), serverValue("ZAVO_TEST_PGUSER"));
    ini.setValue(QStringLiteral("database/schema"), m_schema);
    ini.sync();
    return true;
}

void TempProgramFolder::addStoreRows()
{
    QTest::addColumn<QString>("store");
    QTest::newRow("files") << QStringLiteral("files");
    QTest::newRow("server") << QStringLiteral("server");
}

bool TempProgramFolder::openData() const
{
    return DataFiles::openAll(nullptr);
}

bool TempProgramFolder::runEngineTool(const QString& schema, const QString& sql)
{
    QProcess tool;
    if (Driver::onServer()) {
        // -X skips the user's own psql start file. The path and the SQL go in one -c text so that
        // both run in the same session. No shell is involved, so the SQL needs no escaping, but
        // the schema goes in unquoted and must be a plain lower-case name.
        tool.start(QStringLiteral("psql"),
                   {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                    QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"),
                    TempProgramFolder::serverValue("ZAVO_TEST_PGHOST"), QStringLiteral("-p"),
                    TempProgramFolder::serverValue("ZAVO_TEST_PGPORT"), QStringLiteral("-U"),
                    TempProgramFolder::serverValue("ZAVO_TEST_PGUSER"), QStringLiteral("-d"),
                    TempProgramFolder::serverValue("ZAVO_TEST_PGDATABASE"), QStringLiteral("-c"),
                    QStringLiteral("SET search_path TO ") + schema + QStringLiteral("; ") + sql});
    } else {
        tool.start(QStringLiteral("sqlite3"), {DataFiles::path(DataFile::Main), sql});
    }
    // Also fails when the tool is not installed or takes more than 30 seconds.
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        qWarning("%s", tool.readAllStandardError().constData());
        return false;
    }
    return true;
}

bool TempProgramFolder::waitForOtherWorkstations(int count)
{
    // "mine" is the shared advisory lock this session holds, and the others are found by the same
    // lock key: with three programs on the data, each sees 2. A session counts once however many
    // locks it has. If this session holds no such lock the count is 0. On the files there is no
    // pg_locks, so the prepare fails.
    QSqlQuery query(DataFiles::database(DataFile::Main));
    if (!query.prepare(QStringLiteral(
            "SELECT count(DISTINCT l.pid) FROM pg_locks l JOIN pg_locks mine ON mine.pid = pg_backend_pid() "
            "AND mine.locktype = 'advisory' AND mine.mode = 'ShareLock' AND l.classid = mine.classid "
            "AND l.objid = mine.objid AND l.objsubid = mine.objsubid "
            "WHERE l.locktype = 'advisory' AND l.granted AND l.pid <> pg_backend_pid()")))
        return false;
    QElapsedTimer waited;
    waited.start();
    do {
        // The count must match exactly, so this waits for sessions to go as well as to come.
        if (query.exec() && query.next() && query.value(0).toInt() == count)
            return true;
        QThread::msleep(20);
    } while (waited.elapsed() < 20000);
    return false;
}

} // namespace Zavo
