#include "DataFiles.h"

#include "AuditTrail.h"
#include "DataStore.h"
#include "FileStore.h"
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <atomic>

namespace Zavo {

namespace {

constexpr DataFile allFiles[] = {DataFile::Main, DataFile::Flags, DataFile::Logo};

int busyTimeout = DataFiles::defaultBusyTimeoutMs;

// Per file: how often its connection was (re)opened, and whether a transaction is running on it.
quint64 generations[3] = {0, 0, 0};
bool inTransaction[3] = {false, false, false};
// Files the start left closed for their first use to open (DataStore::opensWhenFirstUsed).
bool openedWhenUsed[3] = {false, false, false};
// The connections of a worker thread's own, by file (empty: the file's usual connection).
thread_local QString threadConnection[3];

int indexOf(DataFile file)
{
    return static_cast<int>(file);
}

// A file the start left for its first use is opened then, while the main database is open.
bool openLeftForFirstUse(DataFile file)
{
    return openedWhenUsed[indexOf(file)] && DataFiles::isOpen(DataFile::Main) &&
           DataFiles::open(file, nullptr);
}

// While the main database is open, its connection is checked every few seconds, also when the
// program is idle: a server that restarted gets this workstation's use lock back at once, so that
// no restore goes through while it still shows and may save what it read before.
QTimer* keeper = nullptr;
constexpr int keepConnectedMs = 2000;

void keepConnected()
{
    if (keeper || !QCoreApplication::instance())
        return;
    keeper = new QTimer(QCoreApplication::instance());
    keeper->setObjectName(QStringLiteral("DataKeeper"));
    // While the data cannot be reached, the store is asked without waiting whether it can be again
    // (a server that is off would hold the program up to its connection timeout at every tick).
    static bool down = false;
    down = false;
    QObject::connect(keeper, &QTimer::timeout, keeper, [] {
        if (!QSqlDatabase::contains(DataFiles::connectionName(DataFile::Main)))
            return;
        if (down && !DataStore::current().reachableNow())
            return;
        down = !DataFiles::ensureConnected(DataFile::Main);
    });
    keeper->start(keepConnectedMs);
}

void stopKeeping()
{
    delete keeper;
    keeper = nullptr;
}

bool anyOpen()
{
    for (DataFile file : allFiles) {
        if (QSqlDatabase::contains(DataFiles::connectionName(file)))
            return true;
    }
    return false;
}

} // namespace

QString quoted(const QString& identifier)
{
    QString inner = identifier;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

QString DataFiles::relativePath(DataFile file)
{
    switch (file) {
    case DataFile::Main:
        return QStringLiteral("DBZavo/DBZavo.mdb");
    case DataFile::Flags:
        return QStringLiteral("DABSH.skn");
    case DataFile::Logo:
        return QStringLiteral("sample.mdb");
    }
    return {};
}

QString DataFiles::path(DataFile file)
{
    return dataFilePath(relativePath(file));
}

QString DataFiles::connectionName(DataFile file)
{
    return QStringLiteral("zavo-") + relativePath(file);
}

bool DataFiles::isOurs(DataFile kind, const QString& path, QString* why, Check check)
{
    return FileStore::isOurs(kind, path, why, check);
}

DataFiles::Check DataFiles::startCheck(DataFile file)
{
    // The full check of a large database takes longer than the whole start may (about 0.7 s more
    // with 100,000 subjects, see bench_windows): the start runs the quick check, and every backup
    // runs the full one before it copies. Even the quick one reads every page (over a second with
    // a million subjects); a file left as this program closed it is not read through again.
    return DataStore::current().unchangedSinceClosed(file) ? Check::Tables : Check::Quick;
}

int DataFiles::busyTimeoutMs()
{
    return busyTimeout;
}

void DataFiles::setBusyTimeoutMs(int ms)
{
    busyTimeout = ms;
}

bool DataFiles::takeSoleUse(QString* why)
{
    return FileStore::takeSoleUse(why);
}

void DataFiles::shareUse()
{
    FileStore::shareUse();
}

bool DataFiles::create(DataFile kind, const QString& path, QString* why)
{
    return FileStore::create(kind, path, why);
}

bool DataFiles::open(DataFile file, QString* message)
{
    if (isOpen(file))
        return true;
    // The store is chosen when the data is first opened and stays until all is closed.
    if (!anyOpen() && !DataStore::choose(message))
        return false;
    if (!DataStore::current().open(file, message))
        return false;
    openedWhenUsed[indexOf(file)] = false;
    ++generations[indexOf(file)];
    if (file == DataFile::Main)
        keepConnected();
    return true;
}

bool DataFiles::openAll(QString* message, QStringList* notices)
{
    for (DataFile file : allFiles) {
        if (file != DataFile::Main && DataStore::current().opensWhenFirstUsed(file) && !isOpen(file)) {
            openedWhenUsed[indexOf(file)] = true;
            continue;
        }
        QString refusal;
        if (open(file, &refusal)) {
            if (!refusal.isEmpty() && notices)
                notices->append(refusal);
            continue;
        }
        if (file == DataFile::Main) {
            if (message)
                *message = refusal;
            return false;
        }
        if (notices)
            notices->append(refusal);
    }
    return true;
}

void DataFiles::close(DataFile file)
{
    openedWhenUsed[indexOf(file)] = false;
    const QString name = connectionName(file);
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    DataStore::current().noteClosed(file);
    if (file == DataFile::Main) {
        stopKeeping();
        FileStore::releaseUse();
    }
    if (!anyOpen())
        DataStore::forget();
}

void DataFiles::setCheckAfterStart(std::function<void(const QString&)> onDamage)
{
    FileStore::setCheckAfterStart(std::move(onDamage));
}

bool DataFiles::waitForCheckAfterStart()
{
    return FileStore::waitForCheckAfterStart();
}

void DataFiles::closeAll()
{
    for (DataFile file : allFiles)
        close(file);
}

bool DataFiles::isOpen(DataFile file)
{
    return QSqlDatabase::contains(connectionName(file)) &&
           QSqlDatabase::database(connectionName(file), false).isOpen();
}

QSqlDatabase DataFiles::database(DataFile file)
{
    if (!threadConnection[indexOf(file)].isEmpty())
        return QSqlDatabase::database(threadConnection[indexOf(file)], false);
    if (openedWhenUsed[indexOf(file)])
        openLeftForFirstUse(file);
    return QSqlDatabase::database(connectionName(file), false);
}

QString DataFiles::table(DataFile file, const QString& name)
{
    return quoted(DataStore::current().tableName(file, name));
}

QString DataFiles::rowKey(DataFile)
{
    return DataStore::current().rowKey();
}

bool DataFiles::ensureConnected(DataFile file)
{
    if (!QSqlDatabase::contains(connectionName(file)))
        return openLeftForFirstUse(file);
    if (inTransaction[indexOf(file)])
        return database(file).isOpen();
    bool reopened = false;
    const bool ok = DataStore::current().reconnect(file, &reopened);
    // Statements that views prepared on a connection opened again are prepared again (see generation()).
    if (reopened)
        ++generations[indexOf(file)];
    return ok;
}

quint64 DataFiles::generation(DataFile file)
{
    return generations[indexOf(file)];
}

QString DataFiles::shownLocation(DataFile file)
{
    return DataStore::current().shownLocation(file);
}

Transaction::Transaction(DataFile file, Mode mode)
    : m_file(file),
      m_generation(DataFiles::generation(file))
{
    // The connection is taken once it is known to be alive: one opened again is another connection.
    const bool connected = DataFiles::ensureConnected(file);
    m_db = DataFiles::database(file);
    if (!connected) {
        m_error = m_db.lastError().isValid()
                      ? m_db.lastError()
                      : QSqlError(QStringLiteral("database not open"), {}, QSqlError::ConnectionError);
        return;
    }
    m_generation = DataFiles::generation(file);
    if (const QString restored = DataStore::current().restoredElsewhere(); !restored.isEmpty()) {
        m_error = QSqlError(restored, {}, QSqlError::TransactionError);
        return;
    }
    m_begun = DataStore::current().begin(
        m_db, mode == Mode::Write ? DataStore::Access::Write : DataStore::Access::ReadSnapshot, &m_error);
    inTransaction[indexOf(file)] = m_begun;
}

JoinedFile::JoinedFile(DataFile file, const QString& table)
    : m_file(file)
{
    m_joined = DataStore::current().joinToMain(file, table, &m_sqlTable, &m_failure);
}

JoinedFile::~JoinedFile()
{
    if (!m_joined)
        return;
    // The change was kept or dropped already; a file left joined is found so, and used, by the
    // next join. Said for whoever looks after the computer: the file and the engine's words.
    QString why;
    if (!DataStore::current().leaveMain(m_file, &why))
        qWarning("%s stays joined to the main database: %s", qPrintable(DataFiles::relativePath(m_file)),
                 qPrintable(why));
}

Transaction::~Transaction()
{
    if (m_begun && !m_done)
        m_db.rollback();
    if (m_begun)
        inTransaction[indexOf(m_file)] = false;
}

bool Transaction::commit()
{
    if (!m_begun || m_done)
        return false;
    // A connection opened again meanwhile has no transaction to commit: what was written on the
    // lost one is gone.
    if (DataFiles::generation(m_file) != m_generation) {
        m_error = QSqlError(QStringLiteral("connection lost"), {}, QSqlError::ConnectionError);
        return false;
    }
    m_done = m_db.commit();
    if (!m_done)
        m_error = m_db.lastError();
    return m_done;
}

namespace {
thread_local KeptStatements* keptOnThread = nullptr;
} // namespace

KeptStatements::KeptStatements()
    : m_generation(DataFiles::generation(DataFile::Main)),
      m_outer(keptOnThread)
{
    keptOnThread = this;
}

KeptStatements::~KeptStatements()
{
    native.clear();
    m_queries.clear();
    keptOnThread = m_outer;
}

KeptStatements* KeptStatements::active()
{
    KeptStatements* kept = keptOnThread;
    if (!kept)
        return nullptr;
    // A connection opened again is another one: what was kept belongs to the lost one.
    if (kept->m_generation != DataFiles::generation(DataFile::Main)) {
        kept->native.clear();
        kept->m_queries.clear();
        kept->tail.reset();
        kept->keyCode.clear();
        kept->key.clear();
        kept->m_generation = DataFiles::generation(DataFile::Main);
    }
    return kept;
}

QSqlQuery* KeptStatements::statement(const QString& sql, QSqlQuery* own)
{
    KeptStatements* kept = active();
    if (kept) {
        auto it = kept->m_queries.find(sql);
        if (it != kept->m_queries.end())
            return &*it;
    }
    own->setForwardOnly(true);
    if (!own->prepare(sql))
        return nullptr;
    if (!kept)
        return own;
    return &*kept->m_queries.insert(sql, std::move(*own));
}

ThreadConnection::ThreadConnection(DataFile file)
    : m_file(file)
{
    static std::atomic<int> counter = 0;
    m_name = QStringLiteral("zavo-thread-%1").arg(++counter);
    // Copied by name: the copy is made on this thread, from the settings of the usual connection
    // (on the server its schema and timeouts too); in the files it only reads.
    QSqlDatabase db = QSqlDatabase::cloneDatabase(DataFiles::connectionName(file), m_name);
    if (db.driverName() == QLatin1String("QSQLITE")) {
        QString options = db.connectOptions();
        if (!options.isEmpty())
            options += u';';
        db.setConnectOptions(options + QStringLiteral("QSQLITE_OPEN_READONLY"));
    }
    m_open = db.isValid() && db.open();
    threadConnection[indexOf(file)] = m_name;
}

ThreadConnection::~ThreadConnection()
{
    threadConnection[indexOf(m_file)].clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

} // namespace Zavo
