#include "DataFiles.h"

#include "DatabaseMessage.h"
#include "ProgramFolder.h"
#include "Schema.h"
#include "ScoreHistory.h"
#include "SearchKey.h"
#include "ServerStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace Zavo {

namespace {

constexpr DataFile allFiles[] = {DataFile::Main, DataFile::Flags, DataFile::Logo};

int busyTimeout = 5000;

QString busyOption()
{
    return QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeout);
}

QString journalOf(const QString& path)
{
    return path + QStringLiteral("-journal");
}

// A journal with content beside a file may be hot: the next read-write open rolls it back.
bool journalBeside(const QString& path)
{
    return QFileInfo(journalOf(path)).size() > 0;
}

// A throw-away connection name for one check or creation.
QString scratchConnectionName()
{
    static int counter = 0;
    return QStringLiteral("zavo-scratch-%1").arg(++counter);
}

bool hasSqliteHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(16) == QByteArray("SQLite format 3\0", 16);
}

bool applyPragmas(const QSqlDatabase& db)
{
    // One complete file after every commit: a backup is a plain copy of it.
    QSqlQuery query(db);
    return query.exec(QStringLiteral("PRAGMA journal_mode=DELETE")) && query.exec(QStringLiteral("PRAGMA synchronous=FULL"));
}

bool checkTables(DataFile kind, const QSqlDatabase& db, DataFiles::Check check, QString* why)
{
    QSqlQuery query(db);
    // The tables first: a file that is not ours is told so, whatever state it is in.
    for (const TableSchema& table : schemaOf(kind).tables) {
        if (!query.exec(QStringLiteral("PRAGMA table_info(") + quoted(table.name) + u')')) {
            *why = query.lastError().text();
            return false;
        }
        QSet<QString> present;
        while (query.next())
            present.insert(query.value(1).toString().toLower());
        if (present.isEmpty()) {
            *why = QStringLiteral("table %1 missing").arg(table.name);
            return false;
        }
        for (const ColumnSchema& column : table.columns) {
            if (!present.contains(column.name.toLower())) {
                *why = QStringLiteral("field %1.%2 missing").arg(table.name, column.name);
                return false;
            }
        }
    }
    const QString pragma = check == DataFiles::Check::Full ? QStringLiteral("PRAGMA integrity_check")
                                                           : QStringLiteral("PRAGMA quick_check");
    if (!query.exec(pragma) || !query.next() || query.value(0).toString() != QStringLiteral("ok")) {
        *why = QStringLiteral("damaged: ") + (query.lastError().isValid() ? query.lastError().text() : query.value(0).toString());
        return false;
    }
    return true;
}

// Opens path on a scratch connection with the given options and runs the table check.
bool checkWith(DataFile kind, const QString& path, const QString& options, DataFiles::Check check, QString* why)
{
    bool ok = false;
    const QString name = scratchConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(options);
        if (!db.open())
            *why = db.lastError().text();
        else
            ok = checkTables(kind, db, check, why);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// A file with a journal beside it is checked as the next normal open will find it: the file and
// its journal are copied to a private folder, where opening the copy rolls the journal back. The
// file itself and its journal are only read.
bool checkPrivateCopy(DataFile kind, const QString& path, DataFiles::Check check, QString* why)
{
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("check.db"));
    if (!folder.isValid() || !QFile::copy(path, copy)) {
        *why = QStringLiteral("cannot copy the file for its check");
        return false;
    }
    // The journal may be gone by now: a writer in another program finished meanwhile.
    if (!QFile::copy(journalOf(path), journalOf(copy)) && QFileInfo::exists(journalOf(path))) {
        *why = QStringLiteral("cannot copy the journal for the check");
        return false;
    }
    return checkWith(kind, copy, busyOption(), check, why);
}

// Per file: how often its connection was (re)opened, and whether a transaction is running on it.
quint64 generations[3] = {0, 0, 0};
bool inTransaction[3] = {false, false, false};

int indexOf(DataFile file)
{
    return static_cast<int>(file);
}

#ifdef Q_OS_UNIX
int useLockFd = -1;
#endif

QString useLockPath()
{
    return DataFiles::path(DataFile::Main) + QStringLiteral(".inuse");
}

void releaseUseLock()
{
#ifdef Q_OS_UNIX
    if (useLockFd >= 0)
        ::close(useLockFd);
    useLockFd = -1;
#endif
}

// The shared lock of one running copy of the program on its main database (see takeSoleUse).
void takeUseLock()
{
#ifdef Q_OS_UNIX
    if (useLockFd < 0)
        useLockFd = ::open(QFile::encodeName(useLockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // A copy that cannot take it (a folder it cannot write) only loses the restore's protection.
    if (useLockFd >= 0)
        ::flock(useLockFd, LOCK_SH | LOCK_NB);
#endif
}

// Tables that later versions of the program added; a file of ours made before them gains them
// here, keeping every row it has.
bool addMissingTables(DataFile kind, const QSqlDatabase& db)
{
    return kind != DataFile::Main || ScoreHistory::ensureTable(db);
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
    case DataFile::Main: return QStringLiteral("DBZavo/DBZavo.mdb");
    case DataFile::Flags: return QStringLiteral("DABSH.skn");
    case DataFile::Logo: return QStringLiteral("sample.mdb");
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
    QString reason;
    bool ok = false;
    if (!QFileInfo(path).isFile()) {
        reason = QStringLiteral("not a file");
    } else if (!hasSqliteHeader(path)) {
        reason = QStringLiteral("not a database");
    } else if (journalBeside(path)) {
        ok = checkPrivateCopy(kind, path, check, &reason);
    } else {
        // Read only: a journal that appears meanwhile (another copy of the program saving) is
        // waited for, never applied from here.
        ok = checkWith(kind, path, QStringLiteral("QSQLITE_OPEN_READONLY;") + busyOption(), check, &reason);
    }
    if (why)
        *why = reason;
    return ok;
}

DataFiles::Check DataFiles::startCheck(DataFile file)
{
    // The full check of a large database takes longer than the whole start may (about 0.7 s more
    // with 100,000 subjects, see bench_windows): the start runs the quick check, and every backup
    // runs the full one before it copies.
    Q_UNUSED(file)
    return Check::Quick;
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
#ifdef Q_OS_UNIX
    takeUseLock();
    if (useLockFd < 0) {
        if (why)
            *why = QStringLiteral("cannot open ") + useLockPath();
        return false;
    }
    if (::flock(useLockFd, LOCK_EX | LOCK_NB) != 0) {
        ::flock(useLockFd, LOCK_SH | LOCK_NB);
        if (why)
            *why = QStringLiteral("another copy of the program has the database open");
        return false;
    }
#else
    Q_UNUSED(why)
#endif
    return true;
}

void DataFiles::shareUse()
{
#ifdef Q_OS_UNIX
    if (useLockFd >= 0)
        ::flock(useLockFd, LOCK_SH | LOCK_NB);
#endif
}

bool DataFiles::create(DataFile kind, const QString& path, QString* why)
{
    if (QFileInfo::exists(path)) {
        if (why)
            *why = QStringLiteral("exists");
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Built beside the target and renamed when complete, so a failure never leaves a half-made file
    // that the next start would refuse.
    const QString partial = path + QStringLiteral(".new");
    QFile::remove(partial);
    QString reason;
    bool ok = false;
    const QString name = scratchConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(partial);
        if (db.open() && applyPragmas(db) && db.transaction()) {
            QSqlQuery query(db);
            ok = true;
            const FileSchema& schema = schemaOf(kind);
            for (const TableSchema& table : schema.tables)
                ok = ok && query.exec(createStatement(table));
            for (const QString& index : schema.indexes)
                ok = ok && query.exec(index);
            if (!ok)
                reason = query.lastError().text();
            ok = ok && seedNewFile(kind, db, &reason);
            ok = ok ? db.commit() : (db.rollback(), false);
        } else {
            reason = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (ok && !QFile::rename(partial, path)) {
        ok = false;
        reason = QStringLiteral("cannot rename");
    }
    if (!ok) {
        QFile::remove(partial);
        if (why)
            *why = reason;
    }
    return ok;
}

bool DataFiles::open(DataFile file, QString* message)
{
    if (isOpen(file))
        return true;
    if (ServerStore::chosenStore() == Store::Server) {
        if (!ServerStore::open(file, message))
            return false;
        ++generations[indexOf(file)];
        return true;
    }
    const QString filePath = path(file);
    // A path reads left to right inside the Persian sentence.
    const QString shownName = QChar(0x202A) + QDir::toNativeSeparators(filePath) + QChar(0x202C);
    QString why;
    if (!QFileInfo::exists(filePath)) {
        if (!create(file, filePath, &why)) {
            if (message)
                *message = QStringLiteral("پرونده «%1» ساخته نشد. پوشه داده‌ها «%2» باید باشد و اجازه نوشتن در آن "
                                          "داشته باشید؛ آن را بررسی کنید.")
                               .arg(shownName, QChar(0x202A) + QDir::toNativeSeparators(dataFolder()) + QChar(0x202C)) +
                           u'\n' + QChar(0x2066) + why + QChar(0x2069);
            return false;
        }
    } else if (!isOurs(file, filePath, &why, startCheck(file))) {
        if (message) {
            if (file == DataFile::Main)
                *message = QStringLiteral("پرونده «%1» پایگاه داده این برنامه نیست یا آسیب دیده است.\n"
                                          "برنامه بسته می‌شود و این پرونده دست نخورده می‌ماند.")
                               .arg(shownName);
            else
                *message = QStringLiteral("پرونده «%1» از این برنامه نیست یا آسیب دیده است و دست نخورده ماند.\n"
                                          "ثبت نام، آزمون، نمره گذاری و فهرست‌ها کار می‌کنند؛ "
                                          "نتیجه‌ها بدون آرم چاپ می‌شوند.")
                               .arg(shownName);
            *message += u'\n' + QChar(0x2066) + why + QChar(0x2069);
        }
        return false;
    }
    if (file == DataFile::Main)
        takeUseLock();
    ++generations[indexOf(file)];
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName(file));
    db.setDatabaseName(filePath);
    db.setConnectOptions(busyOption());
    // An interrupted save of our own file is rolled back by SQLite here, at the first read.
    const bool ok = db.open() && applyPragmas(db) && addMissingTables(file, db);
    if (ok) {
        // A file of an earlier version is brought up to date. If that cannot be done now (the
        // disk full, another copy saving), the file is used as it is and the next start tries
        // again; the views' code check still keeps writes on the right rows.
        QString upgradeProblem;
        if (!upgradeExistingFile(file, db, &upgradeProblem) && message)
            *message = QStringLiteral("پرونده «%1» به روز نشد؛ برنامه با همان پرونده کار می‌کند.").arg(shownName) +
                       u'\n' + QChar(0x2066) + upgradeProblem + QChar(0x2069);
    } else {
        why = db.lastError().text();
    }
    if (!ok) {
        if (message)
            *message = QStringLiteral("پرونده «%1» باز نشد.").arg(shownName) + u'\n' +
                       DatabaseMessage::describe(DatabaseMessage::reasonOf(db.lastError()), why);
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName(file));
        if (file == DataFile::Main)
            releaseUseLock();
        return false;
    }
    // Without the search keys (a file that cannot be written) names and codes compare exactly.
    if (file == DataFile::Main)
        SearchKey::prepare(db);
    return true;
}

bool DataFiles::openAll(QString* message, QStringList* notices)
{
    for (DataFile file : allFiles) {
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
    const QString name = connectionName(file);
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (file == DataFile::Main)
        releaseUseLock();
}

void DataFiles::closeAll()
{
    for (DataFile file : allFiles)
        close(file);
}

bool DataFiles::isOpen(DataFile file)
{
    return QSqlDatabase::contains(connectionName(file)) && QSqlDatabase::database(connectionName(file), false).isOpen();
}

QSqlDatabase DataFiles::database(DataFile file)
{
    return QSqlDatabase::database(connectionName(file), false);
}

Store DataFiles::storeOf(DataFile file)
{
    if (QSqlDatabase::contains(connectionName(file)))
        return database(file).driverName() == QStringLiteral("QPSQL") ? Store::Server : Store::Files;
    return ServerStore::chosenStore();
}

QString DataFiles::table(DataFile file, const QString& name)
{
    return quoted(storeOf(file) == Store::Server ? ServerStore::tableName(file, name) : name);
}

QString DataFiles::rowKey(DataFile file)
{
    return storeOf(file) == Store::Server ? quoted(rowKeyColumn()) : QStringLiteral("rowid");
}

bool DataFiles::ensureConnected(DataFile file)
{
    if (!QSqlDatabase::contains(connectionName(file)))
        return false;
    QSqlDatabase db = database(file);
    if (db.driverName() != QStringLiteral("QPSQL") || inTransaction[indexOf(file)])
        return db.isOpen();
    {
        QSqlQuery probe(db);
        if (db.isOpen() && probe.exec(QStringLiteral("SELECT 1")))
            return true;
    }
    // The server restarted or the network was down: a new connection, and the statements that
    // views prepared on the old one are prepared again (see generation()).
    db.close();
    ++generations[indexOf(file)];
    return db.open();
}

quint64 DataFiles::generation(DataFile file)
{
    return generations[indexOf(file)];
}

QString DataFiles::shownLocation(DataFile file)
{
    if (storeOf(file) == Store::Server) {
        const ServerSettings settings = ServerStore::settings();
        return settings.serverName() + QStringLiteral(" (") + settings.schema + u')';
    }
    return QDir::toNativeSeparators(path(file));
}

Transaction::Transaction(DataFile file)
    : m_db(DataFiles::database(file)), m_file(file), m_generation(DataFiles::generation(file))
{
    if (m_db.driverName() == QStringLiteral("QPSQL")) {
        if (!DataFiles::ensureConnected(file)) {
            m_error = m_db.lastError();
            return;
        }
        m_generation = DataFiles::generation(file);
        m_begun = m_db.transaction();
        if (!m_begun)
            m_error = m_db.lastError();
        inTransaction[indexOf(file)] = m_begun;
        return;
    }
    if (!m_db.isOpen()) {
        m_error = QSqlError(QStringLiteral("database not open"), {}, QSqlError::ConnectionError);
        return;
    }
    // The write lock is taken at once, waiting the busy timeout for another program to finish,
    // so a busy database is found before anything is written rather than at the commit.
    QSqlQuery begin(m_db);
    m_begun = begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (!m_begun)
        m_error = begin.lastError();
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

} // namespace Zavo
