#include "FileStore.h"

#include "AuditTrail.h"
#include "FileSoundness.h"
#include "PrivateFiles.h"
#include "ProgramFolder.h"
#include "ScoreHistory.h"
#include "SearchKey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace Zavo {

namespace {

// The main database of the old program on Windows is an Access file: its records are brought in
// by the import, not opened in place.
QString accessHint(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(19).mid(4) != "Standard Jet DB")
        return {};
    return QStringLiteral(
        "\nاین پرونده پایگاه داده‌ی Access برنامه‌ی قبلی است. آن را با پوشه‌ی برنامه‌ی قبلی به جای دیگری "
        "ببرید، برنامه را باز کنید و اطلاعاتش را از «تنظيمات» با «ورود از Access» وارد کنید.");
}

// What a deletion removes is overwritten with zeros in the file, and so never reaches a later
// journal or backup either. Set on every connection the process opens to a file of ours,
// through SQLite itself, so that no way of opening one can miss it; an attached file takes the
// setting of the connection it is attached to.
int eraseDeletedContent(sqlite3* db, char**, const sqlite3_api_routines*)
{
    sqlite3_exec(db, "PRAGMA secure_delete=ON", nullptr, nullptr, nullptr);
    return SQLITE_OK;
}

QString driver()
{
    static const bool registered =
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&eraseDeletedContent)) == SQLITE_OK;
    Q_UNUSED(registered)
    return QStringLiteral("QSQLITE");
}

QString busyOption()
{
    return QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(DataFiles::busyTimeoutMs());
}

QString readOnlyOption()
{
    return QStringLiteral("QSQLITE_OPEN_READONLY;") + busyOption();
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
    return query.exec(QStringLiteral("PRAGMA journal_mode=DELETE")) &&
           query.exec(QStringLiteral("PRAGMA synchronous=FULL"));
}

// SQLite's own check of a whole file: "ok", or *error says what is wrong.
bool passesCheck(const QSqlDatabase& db, DataFiles::Check check, QSqlError* error)
{
    QSqlQuery query(db);
    const QString pragma = check == DataFiles::Check::Full ? QStringLiteral("PRAGMA integrity_check")
                                                           : QStringLiteral("PRAGMA quick_check");
    if (query.exec(pragma) && query.next() && query.value(0).toString() == QStringLiteral("ok"))
        return true;
    *error = query.lastError().isValid()
                 ? query.lastError()
                 : QSqlError(query.value(0).toString(), {}, QSqlError::StatementError);
    return false;
}

// What a failed check found, for a message box that must still fit the screen: SQLite names up to
// a hundred damaged places, a line each, and the first few say enough.
QString damageSentence(const QSqlError& damage)
{
    constexpr int shownLines = 3;
    QStringList lines = damage.text().split(u'\n', Qt::SkipEmptyParts);
    if (lines.size() > shownLines) {
        lines.resize(shownLines);
        lines.append(QStringLiteral("…"));
    }
    return QStringLiteral("damaged: ") + lines.join(u'\n');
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
    QSqlError damage;
    if (check != DataFiles::Check::Tables && !passesCheck(db, check, &damage)) {
        *why = damageSentence(damage);
        return false;
    }
    return true;
}

// Opens path on a connection of its own with the given options and runs the table check.
bool checkWith(DataFile kind, const QString& path, const QString& options, DataFiles::Check check,
               QString* why)
{
    TemporaryConnection connection(driver());
    QSqlDatabase db = connection.db();
    db.setDatabaseName(path);
    db.setConnectOptions(options);
    if (!db.open()) {
        *why = db.lastError().text();
        return false;
    }
    return checkTables(kind, db, check, why);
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

#ifdef Q_OS_UNIX
int useLockFd = -1;
#endif

QString useLockPath()
{
    return DataFiles::path(DataFile::Main) + QStringLiteral(".inuse");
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

const FileStore& files()
{
    static const FileStore store;
    return store;
}

// The read through a main database that changed since this program closed it, run after the start
// on a thread of its own (DataFiles::setCheckAfterStart). Until it has passed, a commit on the
// main connection waits for it; once it failed, every commit is refused.
struct LateCheck
{
    std::function<void(const QString&)> onDamage;
    std::thread worker;
    std::mutex mutex;
    std::condition_variable done;
    bool running = false;       // under mutex
    sqlite3* reading = nullptr; // the worker's connection, under mutex: an interrupt stops it
    bool interrupted = false;   // under mutex
    QString why;                // under mutex, once done: empty when the file passed
    // The window thread's own view.
    enum class State
    {
        None,
        Pending,
        Passed,
        Failed,
        CutShort
    } state = State::None;
    QString message; // the sentence a refusal at the start gives

    // A program that ends without closing its data does not wait for the check either.
    ~LateCheck()
    {
        if (!worker.joinable())
            return;
        {
            std::lock_guard lock(mutex);
            interrupted = true;
            if (reading)
                sqlite3_interrupt(reading);
        }
        worker.join();
    }
};

LateCheck& lateCheck()
{
    static LateCheck check;
    return check;
}

// Waits for the worker; the state then says whether the file passed.
void finishLateCheck()
{
    LateCheck& check = lateCheck();
    if (check.state != LateCheck::State::Pending)
        return;
    QString why;
    bool interrupted = false;
    {
        std::unique_lock lock(check.mutex);
        check.done.wait(lock, [&check] { return !check.running; });
        why = check.why;
        interrupted = check.interrupted;
    }
    if (check.worker.joinable())
        check.worker.join();
    if (interrupted) {
        // Closed before the check ended: not known to be sound, so the next start checks again.
        check.state = LateCheck::State::CutShort;
        return;
    }
    check.state = why.isEmpty() ? LateCheck::State::Passed : LateCheck::State::Failed;
    if (!why.isEmpty())
        check.message += u'\n' + QChar(0x2066) + why + QChar(0x2069);
}

// Stops a check still running (the file is being closed) and forgets the one that ran.
void endLateCheck()
{
    LateCheck& check = lateCheck();
    if (check.state == LateCheck::State::Pending) {
        std::lock_guard lock(check.mutex);
        if (check.running) {
            check.interrupted = true;
            if (check.reading)
                sqlite3_interrupt(check.reading);
        }
    }
    finishLateCheck();
}

// No write reaches a file that has not passed its check: the commit waits for it, and is turned
// into a rollback when the file is damaged.
int commitGate(void*)
{
    finishLateCheck();
    return lateCheck().state == LateCheck::State::Failed ? 1 : 0;
}

sqlite3* handleOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.data());
}

void startLateCheck(const QString& path, const QSqlDatabase& main, const QString& message)
{
    LateCheck& check = lateCheck();
    sqlite3* connection = handleOf(main);
    if (!connection)
        return;
    sqlite3_commit_hook(connection, &commitGate, nullptr);
    check.state = LateCheck::State::Pending;
    check.message = message;
    check.running = true;
    check.interrupted = false;
    check.why.clear();
    check.worker = std::thread([path] {
        LateCheck& late = lateCheck();
        QString why;
        {
            TemporaryConnection temporary(driver());
            QSqlDatabase db = temporary.db();
            db.setDatabaseName(path);
            db.setConnectOptions(readOnlyOption());
            if (!db.open()) {
                why = db.lastError().text();
            } else {
                {
                    std::lock_guard lock(late.mutex);
                    late.reading = handleOf(db);
                    if (late.interrupted && late.reading)
                        sqlite3_interrupt(late.reading);
                }
                QSqlError damage;
                if (!passesCheck(db, DataFiles::Check::Quick, &damage))
                    why = damageSentence(damage);
                std::lock_guard lock(late.mutex);
                late.reading = nullptr;
            }
            db = QSqlDatabase();
        }
        {
            std::lock_guard lock(late.mutex);
            late.why = why;
            late.running = false;
        }
        late.done.notify_all();
        // The window thread hears of a damage at its next turn, after whatever it is doing now.
        if (!why.isEmpty() && QCoreApplication::instance())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [] {
                    finishLateCheck();
                    LateCheck& finished = lateCheck();
                    if (finished.state == LateCheck::State::Failed && finished.onDamage)
                        finished.onDamage(finished.message);
                },
                Qt::QueuedConnection);
    });
}

// Tables that later versions of the program added; a file of ours made before them gains them
// here, keeping every row it has. The audit trail and its first entry are made in one
// transaction: the caller's (withinTransaction), or one of their own.
bool addMissingTables(DataFile kind, const QSqlDatabase& db, QString* why = nullptr,
                      bool withinTransaction = false)
{
    if (kind != DataFile::Main)
        return true;
    if (!ScoreHistory::ensureTable(db, files(), why))
        return false;
    bool hasTrail = false;
    bool hasKeys = false;
    QString problem;
    if (!files().holds(db, AuditTrail::tableName(), &hasTrail, &problem) ||
        !files().holds(db, AuditTrail::keysTableName(), &hasKeys, &problem)) {
        if (why)
            *why = problem;
        return false;
    }
    if (hasTrail && hasKeys)
        return true;
    QSqlDatabase connection = db;
    if (!withinTransaction && !connection.transaction()) {
        if (why)
            *why = connection.lastError().text();
        return false;
    }
    const bool made = AuditTrail::ensureTable(db, files(), why);
    if (withinTransaction)
        return made;
    if (made && connection.commit())
        return true;
    if (made && why)
        *why = connection.lastError().text();
    connection.rollback();
    return false;
}

// A transaction on the database file, on a connection of its own, held while the file is copied.
// A read lock for a backup: no writer can change the file meanwhile, so the copy holds one
// committed state whatever another window or program is doing. An exclusive lock for a restore:
// no other program reads or writes the file while it is replaced.
class FileLock
{
public:
    enum class Kind
    {
        Read,
        Exclusive
    };

    FileLock(const QString& path, Kind kind)
        : m_connection(driver())
    {
        QSqlDatabase db = m_connection.db();
        db.setDatabaseName(path);
        db.setConnectOptions(kind == Kind::Read ? readOnlyOption() : busyOption());
        if (!db.open()) {
            m_error = db.lastError();
            return;
        }
        QSqlQuery query(db);
        if (!query.exec(kind == Kind::Read ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN EXCLUSIVE"))) {
            m_error = query.lastError();
            return;
        }
        m_begun = true;
        // A deferred transaction takes its read lock at its first read.
        if (query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && query.next())
            m_held = true;
        else
            m_error = query.lastError();
    }

    ~FileLock()
    {
        if (m_begun)
            m_connection.db().rollback();
    }

    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return m_held; }
    const QSqlError& error() const { return m_error; }

private:
    TemporaryConnection m_connection;
    bool m_begun = false;
    bool m_held = false;
    QSqlError m_error;
};

// SQLite's primary result codes; Qt hands over the extended code, whose low byte is the primary.
enum SqliteCode
{
    Busy = 5,
    Locked = 6,
    ReadOnly = 8,
    IoError = 10,
    Corrupt = 11,
    Full = 13,
    CantOpen = 14,
    Constraint = 19,
    NotADatabase = 26,
};

} // namespace

namespace {

QString keyDefinition()
{
    return quoted(rowKeyColumn()) + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
}

bool hasColumn(QSqlQuery& query, const QString& table, const QString& column)
{
    if (!query.exec(QStringLiteral("PRAGMA table_info(") + quoted(table) + u')'))
        return false;
    bool found = false;
    while (query.next())
        found = found || query.value(1).toString().compare(column, Qt::CaseInsensitive) == 0;
    query.finish();
    return found;
}

// Gives a subject table of an earlier version its row key. SQLite cannot add a primary key to a
// table, so the table is built again under its own definition plus the key, every row keeping
// its row number as its key (and so its place in the order), and its indexes made again.
bool addRowKey(const QSqlDatabase& db, const QString& table, QString* why)
{
    QSqlQuery query(db);
    if (hasColumn(query, table, rowKeyColumn()))
        return true;
    auto failed = [&] {
        *why = query.lastError().text();
        return false;
    };
    if (!query.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?")))
        return failed();
    query.addBindValue(table);
    if (!query.exec() || !query.next())
        return failed();
    const QString definition = query.value(0).toString();
    query.finish();
    const qsizetype open = definition.indexOf(u'(');
    const qsizetype close = definition.lastIndexOf(u')');
    if (open < 0 || close < open) {
        *why = QStringLiteral("unexpected definition of ") + table;
        return false;
    }
    QStringList columns;
    if (!query.exec(QStringLiteral("PRAGMA table_info(") + quoted(table) + u')'))
        return failed();
    while (query.next())
        columns.append(quoted(query.value(1).toString()));
    query.finish();
    QStringList indexes;
    if (!query.prepare(QStringLiteral(
            "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL")))
        return failed();
    query.addBindValue(table);
    if (!query.exec())
        return failed();
    while (query.next())
        indexes.append(query.value(0).toString());
    query.finish();

    const QString rebuilt = table + QStringLiteral("_rekeyed");
    const QString list = columns.join(QStringLiteral(", "));
    const QStringList steps{
        QStringLiteral("DROP TABLE IF EXISTS ") + quoted(rebuilt),
        QStringLiteral("CREATE TABLE ") + quoted(rebuilt) + u' ' + definition.mid(open, close - open) +
            QStringLiteral(", ") + keyDefinition() + u')',
        QStringLiteral("INSERT INTO ") + quoted(rebuilt) + QStringLiteral(" (") + list +
            QStringLiteral(", ") + quoted(rowKeyColumn()) + QStringLiteral(") SELECT ") + list +
            QStringLiteral(", rowid FROM ") + quoted(table) + QStringLiteral(" ORDER BY rowid"),
        QStringLiteral("DROP TABLE ") + quoted(table),
        QStringLiteral("ALTER TABLE ") + quoted(rebuilt) + QStringLiteral(" RENAME TO ") + quoted(table),
    };
    for (const QString& step : steps + indexes) {
        if (!query.exec(step))
            return failed();
    }
    return true;
}

// Brings an existing file of ours up to the present layout, keeping every row and its order.
// Every change of layout for files made by earlier versions is one step here, in order; each
// step does nothing when the file already has it. Runs inside one transaction: it is applied
// whole or not at all.
bool upgradeExistingFile(DataFile file, const QSqlDatabase& db, QString* why)
{
    QSqlQuery query(db);
    // What the file lacks is found first, read only: an up-to-date file is never written here.
    QStringList unkeyed;
    for (const TableSchema& table : schemaOf(file).tables) {
        if (table.rowKey && !hasColumn(query, table.name, rowKeyColumn()))
            unkeyed.append(table.name);
    }
    if (unkeyed.isEmpty())
        return true;

    Transaction transaction(file);
    if (!transaction.begun()) {
        *why = transaction.lastError().text();
        return false;
    }
    // Step 1: the subject tables get a row key that is never given out twice.
    for (const QString& table : std::as_const(unkeyed)) {
        if (!addRowKey(db, table, why))
            return false;
    }
    if (!transaction.commit()) {
        *why = transaction.lastError().text();
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<TemporaryConnection> FileStore::connect(const QString& path, bool readOnly)
{
    auto connection = std::make_unique<TemporaryConnection>(driver());
    QSqlDatabase db = connection->db();
    db.setDatabaseName(path);
    db.setConnectOptions(readOnly ? readOnlyOption() : busyOption());
    if (db.open() && !readOnly)
        applyPragmas(db);
    return connection;
}

bool FileStore::isOurs(DataFile kind, const QString& path, QString* why, DataFiles::Check check)
{
    QString reason;
    bool ok = false;
    if (!QFileInfo(path).isFile()) {
        reason = QStringLiteral("not a file");
    } else if (!hasSqliteHeader(path)) {
        reason = QStringLiteral("not a database");
    } else if (journalBeside(path)) {
        // An interrupted save is always read through once it is rolled back.
        ok = checkPrivateCopy(kind, path, check == DataFiles::Check::Tables ? DataFiles::Check::Quick : check,
                              &reason);
    } else {
        // Read only: a journal that appears meanwhile (another copy of the program saving) is
        // waited for, never applied from here.
        ok = checkWith(kind, path, readOnlyOption(), check, &reason);
    }
    if (why)
        *why = reason;
    return ok;
}

void FileStore::setCheckAfterStart(std::function<void(const QString&)> onDamage)
{
    lateCheck().onDamage = std::move(onDamage);
}

bool FileStore::waitForCheckAfterStart()
{
    finishLateCheck();
    return lateCheck().state != LateCheck::State::Failed;
}

bool FileStore::takeSoleUse(QString* why)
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

void FileStore::shareUse()
{
#ifdef Q_OS_UNIX
    if (useLockFd >= 0)
        ::flock(useLockFd, LOCK_SH | LOCK_NB);
#endif
}

void FileStore::releaseUse()
{
#ifdef Q_OS_UNIX
    if (useLockFd >= 0)
        ::close(useLockFd);
    useLockFd = -1;
#endif
}

bool FileStore::create(DataFile kind, const QString& path, QString* why)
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
    {
        TemporaryConnection connection(driver());
        QSqlDatabase db = connection.db();
        db.setDatabaseName(partial);
        if (db.open() && applyPragmas(db) && db.transaction()) {
            QSqlQuery query(db);
            ok = true;
            const FileSchema& schema = schemaOf(kind);
            for (const TableSchema& table : schema.tables)
                ok = ok && query.exec(files().createStatement(kind, table));
            for (const QString& index : schema.indexes)
                ok = ok && query.exec(index);
            if (!ok)
                reason = query.lastError().text();
            ok = ok && addMissingTables(kind, db, &reason, true) && seedNewFile(kind, db, &reason, files());
            ok = ok ? db.commit() : (db.rollback(), false);
        } else {
            reason = db.lastError().text();
        }
    }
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

namespace {

// Why the start refuses a file, before the reason itself.
QString refusal(DataFile file, const QString& shownName)
{
    if (file == DataFile::Main)
        return QStringLiteral(
                   "پرونده «%1» پایگاه داده این برنامه نیست یا آسیب دیده است.\n"
                   "برنامه بسته می‌شود و این پرونده دست نخورده می‌ماند.")
            .arg(shownName);
    return QStringLiteral(
               "پرونده «%1» از این برنامه نیست یا آسیب دیده است و دست نخورده ماند.\n"
               "ثبت نام، آزمون، نمره گذاری و فهرست‌ها کار می‌کنند؛ "
               "نتیجه‌ها بدون آرم چاپ می‌شوند.")
        .arg(shownName);
}

} // namespace

bool FileStore::open(DataFile file, QString* message)
{
    const QString filePath = DataFiles::path(file);
    // A path reads left to right inside the Persian sentence.
    const QString shownName = QChar(0x202A) + QDir::toNativeSeparators(filePath) + QChar(0x202C);
    QString why;
    bool checkLater = false;
    if (!QFileInfo::exists(filePath)) {
        if (!create(file, filePath, &why)) {
            if (message)
                *message =
                    QStringLiteral(
                        "پرونده «%1» ساخته نشد. پوشه داده‌ها «%2» باید باشد و اجازه نوشتن در آن "
                        "داشته باشید؛ آن را بررسی کنید.")
                        .arg(shownName,
                             QChar(0x202A) + QDir::toNativeSeparators(dataFolder()) + QChar(0x202C)) +
                    u'\n' + QChar(0x2066) + why + QChar(0x2069);
            return false;
        }
    } else {
        if (file == DataFile::Main) {
            endLateCheck();
            lateCheck().state = LateCheck::State::None;
        }
        const DataFiles::Check check = DataFiles::startCheck(file);
        // A main database to be read through is read after the start when the program asks for that
        // (an interrupted save, which the open rolls back, is always read through first).
        checkLater = file == DataFile::Main && check == DataFiles::Check::Quick && lateCheck().onDamage &&
                     !journalBeside(filePath);
        if (!isOurs(file, filePath, &why, checkLater ? DataFiles::Check::Tables : check)) {
            if (message)
                *message = refusal(file, shownName) +
                           (file == DataFile::Main ? accessHint(filePath) : QString()) + u'\n' +
                           QChar(0x2066) + why + QChar(0x2069);
            return false;
        }
    }
    if (file == DataFile::Main)
        takeUseLock();
    QSqlDatabase db = QSqlDatabase::addDatabase(driver(), DataFiles::connectionName(file));
    db.setDatabaseName(filePath);
    db.setConnectOptions(busyOption());
    // Nothing is written to a file whose check is still to come before that check has passed.
    bool ok = db.open();
    if (ok && checkLater)
        startLateCheck(filePath, db, refusal(file, shownName));
    // An interrupted save of our own file is rolled back by SQLite here, at the first read.
    ok = ok && applyPragmas(db) && addMissingTables(file, db);
    if (ok) {
        // A file of an earlier version is brought up to date. If that cannot be done now (the
        // disk full, another copy saving), the file is used as it is and the next start tries
        // again; the views' code check still keeps writes on the right rows.
        QString upgradeProblem;
        if (!upgradeExistingFile(file, db, &upgradeProblem) && message)
            *message =
                QStringLiteral(
                    "پرونده «%1» به روز نشد؛ برنامه با همان پرونده کار می‌کند.")
                    .arg(shownName) +
                u'\n' + QChar(0x2066) + upgradeProblem + QChar(0x2069);
    } else {
        why = db.lastError().text();
    }
    if (!ok) {
        if (message)
            *message = QStringLiteral("پرونده «%1» باز نشد.").arg(shownName) + u'\n' +
                       DatabaseMessage::describe(DatabaseMessage::reasonOf(db.lastError()), why);
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(DataFiles::connectionName(file));
        if (file == DataFile::Main)
            releaseUse();
        return false;
    }
    // Without the search keys (a file that cannot be written) names and codes compare exactly.
    if (file == DataFile::Main)
        SearchKey::prepare(db);
    return true;
}

bool FileStore::reconnect(DataFile file, bool*)
{
    return DataFiles::database(file).isOpen();
}

QString FileStore::shownLocation(DataFile file) const
{
    return QDir::toNativeSeparators(DataFiles::path(file));
}

QString FileStore::tableName(DataFile, const QString& table) const
{
    return table;
}

namespace {

// The name under which a flag or logo file is attached to the main database's connection.
QString joinedName(DataFile file)
{
    return file == DataFile::Logo ? QStringLiteral("zavo_logo") : QStringLiteral("zavo_flags");
}

} // namespace

bool FileStore::joinToMain(DataFile file, const QString& table, QString* sqlTable, QString* why) const
{
    // SQLite commits the main file and a file attached to its connection as one: both or neither,
    // also when the program is killed in the middle (the journals point to one another). Only a
    // file this program opened and found its own is attached, under its path as a bound value.
    const QSqlDatabase main = DataFiles::database(DataFile::Main);
    if (!DataFiles::isOpen(file) || !main.isOpen()) {
        *why = QStringLiteral("%1 is not open").arg(DataFiles::relativePath(file));
        return false;
    }
    *sqlTable = quoted(joinedName(file)) + u'.' + quoted(tableName(file, table));
    QSqlQuery attach(main);
    // Still attached from a save whose end could not let it go.
    if (attach.exec(QStringLiteral("SELECT 1 FROM pragma_database_list WHERE name = '") + joinedName(file) +
                    u'\'') &&
        attach.next())
        return true;
    if (!attach.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + quoted(joinedName(file)))) {
        *why = attach.lastError().text();
        return false;
    }
    attach.addBindValue(DataFiles::path(file));
    // The same journal and flushing as the main file.
    if (!attach.exec() ||
        !attach.exec(QStringLiteral("PRAGMA ") + quoted(joinedName(file)) +
                     QStringLiteral(".journal_mode=DELETE")) ||
        !attach.exec(QStringLiteral("PRAGMA ") + quoted(joinedName(file)) +
                     QStringLiteral(".synchronous=FULL"))) {
        *why = attach.lastError().text();
        attach = QSqlQuery();
        QString left;
        if (!leaveMain(file, &left))
            *why += QStringLiteral("; ") + left;
        return false;
    }
    return true;
}

bool FileStore::leaveMain(DataFile file, QString* why) const
{
    QSqlQuery detach(DataFiles::database(DataFile::Main));
    if (detach.exec(QStringLiteral("DETACH DATABASE ") + quoted(joinedName(file))))
        return true;
    if (why)
        *why = detach.lastError().text();
    return false;
}

QString FileStore::rowKey() const
{
    // The subject tables' RowKey column is SQLite's row number; the other tables have only that.
    return QStringLiteral("rowid");
}

bool FileStore::fieldsOf(DataFile file, const QString& table, QStringList* names, QStringList* types) const
{
    QSqlQuery info(DataFiles::database(file));
    if (!info.exec(QStringLiteral("PRAGMA table_info(") + quoted(table) + u')'))
        return false;
    while (info.next()) {
        const QString name = info.value(1).toString();
        if (name.compare(rowKeyColumn(), Qt::CaseInsensitive) == 0)
            continue;
        names->append(name);
        types->append(info.value(2).toString().toUpper());
    }
    return true;
}

bool FileStore::holds(const QSqlDatabase& db, const QString& table, bool* has, QString* why) const
{
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral(
            "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('table', 'index') AND name = ?")) ||
        (query.addBindValue(table), !query.exec()) || !query.next()) {
        if (why)
            *why = query.lastError().text();
        return false;
    }
    *has = query.value(0).toInt() > 0;
    return true;
}

QString FileStore::sameAs() const
{
    return QStringLiteral(" IS ?");
}

QString FileStore::insertTellingKey(const QString& insert) const
{
    return insert;
}

qint64 FileStore::insertedKey(QSqlQuery& query) const
{
    return query.lastInsertId().toLongLong();
}

namespace {

struct StatementDeleter
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// A cell as Qt's driver hands it over, for the cells that are not read more directly.
QVariant asQtReadsIt(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)));
    default:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                              sqlite3_column_bytes(statement, column)));
    }
}

// Qt's driver runs on the system's SQLite library, the one linked here, and lends its handle;
// reading the cells from it directly makes no QVariant for each of them.
sqlite3* connectionOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    return handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
               ? *static_cast<sqlite3* const*>(handle.constData())
               : nullptr;
}

bool failure(sqlite3* connection, int code, QSqlError* error)
{
    if (error)
        *error = QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(connection)),
                           QSqlError::StatementError, QString::number(code));
    return false;
}

// Binds values to the statement's placeholders in order, as Qt's driver binds them; SQLITE_OK, or
// the failure's code.
int bindValues(sqlite3_stmt* prepared, const QVariantList& values)
{
    int status = SQLITE_OK;
    for (qsizetype index = 0; index < values.size(); ++index) {
        const QVariant& value = values.at(index);
        const int place = int(index) + 1;
        // A null text binds as no value, as Qt's driver binds it.
        const QString* text =
            value.typeId() == QMetaType::QString ? static_cast<const QString*>(value.constData()) : nullptr;
        if (value.isNull() || (text && text->isNull())) {
            status = sqlite3_bind_null(prepared, place);
        } else if (text) {
            status =
                sqlite3_bind_text16(prepared, place, text->utf16(), int(text->size() * 2), SQLITE_TRANSIENT);
        } else {
            switch (value.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
                status = sqlite3_bind_int64(prepared, place, value.toLongLong());
                break;
            case QMetaType::Double:
                status = sqlite3_bind_double(prepared, place, value.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bound = value.toByteArray();
                status = sqlite3_bind_blob(prepared, place, bound.constData(), int(bound.size()),
                                           SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QString bound = value.toString();
                status = sqlite3_bind_text16(prepared, place, bound.utf16(), int(bound.size() * 2),
                                             SQLITE_TRANSIENT);
            }
            }
        }
        if (status != SQLITE_OK)
            return status;
    }
    return SQLITE_OK;
}

// Prepares sql with values bound to its placeholders in order; SQLITE_OK, or the failure's code.
int prepareBound(sqlite3* connection, const QString& sql, const QVariantList& values, sqlite3_stmt** prepared)
{
    const QByteArray text = sql.toUtf8();
    int status = sqlite3_prepare_v2(connection, text.constData(), int(text.size()), prepared, nullptr);
    if (status != SQLITE_OK)
        return sqlite3_extended_errcode(connection);
    return bindValues(*prepared, values);
}

} // namespace

bool FileStore::runBatch(const QSqlDatabase& db, QList<Batched>* statements, QSqlError* error) const
{
    // Run on the engine itself: Qt's binding costs more than the engine's work on a short row. A
    // batch's statements are prepared once (see KeptStatements).
    sqlite3* connection = connectionOf(db);
    if (!connection)
        return DataStore::runBatch(db, statements, error);
    KeptStatements* kept =
        db.connectionName() == DataFiles::connectionName(DataFile::Main) ? KeptStatements::active() : nullptr;
    for (Batched& statement : *statements) {
        std::shared_ptr<void> held = kept ? kept->native.value(statement.sql) : nullptr;
        if (!held) {
            const QByteArray text = statement.sql.toUtf8();
            sqlite3_stmt* made = nullptr;
            if (sqlite3_prepare_v3(connection, text.constData(), int(text.size()),
                                   kept ? SQLITE_PREPARE_PERSISTENT : 0, &made, nullptr) != SQLITE_OK) {
                sqlite3_finalize(made);
                return failure(connection, sqlite3_extended_errcode(connection), error);
            }
            held = std::shared_ptr<void>(
                made, [](void* prepared) { sqlite3_finalize(static_cast<sqlite3_stmt*>(prepared)); });
            if (kept)
                kept->native.insert(statement.sql, held);
        }
        auto* prepared = static_cast<sqlite3_stmt*>(held.get());
        // Every placeholder is bound anew.
        sqlite3_reset(prepared);
        int status = bindValues(prepared, statement.values);
        if (status != SQLITE_OK)
            return failure(connection, status, error);
        statement.firstRow.clear();
        status = sqlite3_step(prepared);
        if (status == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(prepared); ++column)
                statement.firstRow.append(asQtReadsIt(prepared, column));
        } else if (status != SQLITE_DONE) {
            failure(connection, sqlite3_extended_errcode(connection), error);
            sqlite3_reset(prepared);
            return false;
        }
        sqlite3_reset(prepared);
    }
    return true;
}

bool FileStore::readRows(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
                         const QList<Cell>& cells, const RowReader& row, QSqlError* error) const
{
    return FileStore::readCells(
        db, sql, values, cells,
        [&row](const qint64* numbers, const QString* texts, const QByteArrayView*) {
            return row(numbers, texts);
        },
        error);
}

bool FileStore::readCells(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
                          const QList<Cell>& cells, const CellReader& row, QSqlError* error) const
{
    sqlite3* connection = connectionOf(db);
    if (!connection)
        return DataStore::readCells(db, sql, values, cells, row, error);
    auto failed = [&](int code) { return failure(connection, code, error); };
    sqlite3_stmt* prepared = nullptr;
    int status = prepareBound(connection, sql, values, &prepared);
    const std::unique_ptr<sqlite3_stmt, StatementDeleter> statement(prepared);
    if (status != SQLITE_OK)
        return failed(status);
    if (sqlite3_column_count(prepared) < cells.size())
        return failed(SQLITE_RANGE);
    std::vector<qint64> numbers(size_t(cells.size()));
    std::vector<QString> texts(size_t(cells.size()));
    std::vector<QByteArrayView> bytes(size_t(cells.size()));
    while ((status = sqlite3_step(prepared)) == SQLITE_ROW) {
        // As few calls a cell as can be: each takes the connection's lock.
        for (int column = 0; column < int(cells.size()); ++column) {
            qint64& number = numbers[size_t(column)];
            if (cells.at(column) == Cell::Number) {
                const int type = sqlite3_column_type(prepared, column);
                if (type == SQLITE_INTEGER)
                    number = sqlite3_column_int64(prepared, column);
                else if (type == SQLITE_NULL ||
                         (type == SQLITE_TEXT && sqlite3_column_bytes(prepared, column) == 0))
                    number = NoValue;
                else
                    number = asQtReadsIt(prepared, column).toLongLong();
            } else if (cells.at(column) == Cell::Text) {
                // The type first: reading a cell as text changes what its type tells.
                const int type = sqlite3_column_type(prepared, column);
                QString& text = texts[size_t(column)];
                if (type == SQLITE_TEXT) {
                    const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(prepared, column));
                    text = QString::fromUtf8(utf8, sqlite3_column_bytes(prepared, column));
                } else {
                    text = asQtReadsIt(prepared, column).toString();
                }
                number = type == SQLITE_NULL ? NoValue : 0;
            } else if (cells.at(column) == Cell::Bytes) {
                // The text first, then its length, as readByteRows reads them.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(prepared, column));
                if (text) {
                    bytes[size_t(column)] = QByteArrayView(text, sqlite3_column_bytes(prepared, column));
                    number = 0;
                } else { // no value, or an empty blob
                    const bool none = sqlite3_column_type(prepared, column) == SQLITE_NULL;
                    bytes[size_t(column)] = none ? QByteArrayView() : QByteArrayView("", 0);
                    number = none ? NoValue : 0;
                }
            } else {
                // No value and the empty text both come as no first character.
                const auto* first = sqlite3_column_text(prepared, column);
                if (!first || first[0] == 0)
                    number = NoValue;
                else if (first[0] < 0x80)
                    number = first[0];
                else
                    number = QString::fromUtf8(reinterpret_cast<const char*>(first),
                                               sqlite3_column_bytes(prepared, column))
                                 .at(0)
                                 .unicode();
            }
        }
        if (!row(numbers.data(), texts.data(), bytes.data()))
            return true;
    }
    return status == SQLITE_DONE || failed(sqlite3_extended_errcode(connection));
}

bool FileStore::readByteRows(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
                             int columns, const ByteRowReader& row, QSqlError* error) const
{
    sqlite3* connection = connectionOf(db);
    if (!connection)
        return DataStore::readByteRows(db, sql, values, columns, row, error);
    sqlite3_stmt* prepared = nullptr;
    int status = prepareBound(connection, sql, values, &prepared);
    const std::unique_ptr<sqlite3_stmt, StatementDeleter> statement(prepared);
    if (status != SQLITE_OK)
        return failure(connection, status, error);
    if (sqlite3_column_count(prepared) < columns)
        return failure(connection, SQLITE_RANGE, error);
    std::vector<QByteArrayView> cells(size_t(std::max(columns, 0)));
    while ((status = sqlite3_step(prepared)) == SQLITE_ROW) {
        // The text first, then its length: reading a number as text makes the text the length counts.
        for (int column = 0; column < columns; ++column) {
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(prepared, column));
            if (bytes)
                cells[size_t(column)] = QByteArrayView(bytes, sqlite3_column_bytes(prepared, column));
            else // no value, or an empty blob
                cells[size_t(column)] = sqlite3_column_type(prepared, column) == SQLITE_NULL
                                            ? QByteArrayView()
                                            : QByteArrayView("", 0);
        }
        if (!row(cells.data()))
            return true;
    }
    return status == SQLITE_DONE || failure(connection, sqlite3_extended_errcode(connection), error);
}

QString FileStore::columnType(const QString& type) const
{
    return type;
}

QString FileStore::rowKeyDefinition(const TableSchema& table) const
{
    // Never given out twice: a deleted subject's number never goes to another subject. The other
    // tables keep SQLite's own row number.
    return table.rowKey ? keyDefinition() : QString();
}

bool FileStore::addColumn(const QSqlDatabase& db, const QString& table, const QString& column,
                          const QString& type, QString* why) const
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA table_info(") + quoted(table) + u')')) {
        *why = query.lastError().text();
        return false;
    }
    while (query.next()) {
        if (query.value(1).toString().compare(column, Qt::CaseInsensitive) == 0)
            return true;
    }
    if (!query.exec(QStringLiteral("ALTER TABLE ") + quoted(table) + QStringLiteral(" ADD COLUMN ") +
                    quoted(column) + u' ' + columnType(type))) {
        *why = query.lastError().text();
        return false;
    }
    return true;
}

bool FileStore::begin(const QSqlDatabase& db, Access access, QSqlError* error) const
{
    if (!db.isOpen()) {
        *error = QSqlError(QStringLiteral("database not open"), {}, QSqlError::ConnectionError);
        return false;
    }
    QSqlQuery begin(db);
    // A write takes the write lock at once, waiting the busy timeout for another program to
    // finish, so a busy database is found before anything is written rather than at the commit.
    // A read takes the shared lock at its first read and keeps it: one state, no writer locked out
    // that is not already waiting.
    if (!begin.exec(access == Access::Write ? QStringLiteral("BEGIN IMMEDIATE")
                                            : QStringLiteral("BEGIN DEFERRED"))) {
        *error = begin.lastError();
        return false;
    }
    if (access == Access::ReadSnapshot &&
        !(begin.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && begin.next())) {
        *error = begin.lastError();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return true;
}

QString FileStore::damagedSentence()
{
    return QStringLiteral("پایگاه داده آسیب دیده است و از آن نسخه پشتیبان تهیه نشد؛ "
                          "نسخه پشتیبان قبلی دست نخورده ماند. با پشتیبانی تماس بگیرید.\n");
}

bool FileStore::backup(const QString& destination, const Copier& copy, StoreFailure* failure)
{
    FileLock lock(DataFiles::path(DataFile::Main), FileLock::Kind::Read);
    if (!lock.held()) {
        *failure = {DatabaseMessage::reasonOf(lock.error()), DatabaseMessage::describe(lock.error())};
        return false;
    }
    // A damaged database is not copied over a good older backup: the copy is checked before it
    // takes the older one's place (see FileSoundness for what the check finds).
    const auto sound = [](const QString& copied, QString* why) {
        QString damage;
        if (FileSoundness::checkFile(copied, &damage))
            return true;
        *why = damagedSentence() + QChar(0x2066) + damage + QChar(0x2069);
        return false;
    };
    // The copier tells the user of its own failure.
    if (copy(DataFiles::path(DataFile::Main), destination, sound) != 1) {
        *failure = {DatabaseMessage::Reason::Other, QString()};
        return false;
    }
    return true;
}

bool FileStore::restore(const QString& source, const Copier& copy, StoreFailure* failure)
{
    const QString database = DataFiles::path(DataFile::Main);
    // Nothing of this program may hold the database open while its file is replaced, and no other
    // copy of the program either: theirs would go on writing into the file replaced.
    DataFiles::close(DataFile::Main);
    if (!takeSoleUse(nullptr)) {
        *failure = {
            DatabaseMessage::Reason::Busy,
            QStringLiteral(
                "نسخه دیگری از این برنامه پایگاه داده را باز کرده است (روی همین رایانه یا رایانه دیگری در شبکه). "
                "آن را ببندید و دوباره بازیابی کنید؛ اطلاعات دست نخورده ماند.")};
        return false;
    }
    // Any other program that reads or writes the file (or left a save unfinished) is waited
    // for, then kept out until the new file is in place.
    FileLock lock(database, FileLock::Kind::Exclusive);
    if (!lock.held()) {
        *failure = {DatabaseMessage::reasonOf(lock.error()), DatabaseMessage::describe(lock.error())};
        return false;
    }
    // The copy is checked again, whole, before it takes the database's place.
    if (copy(source, database, [](const QString& path, QString* why) { return isBackup(path, why); }) != 1) {
        *failure = {DatabaseMessage::Reason::Other, QString()};
        return false;
    }
    return true;
}

bool FileStore::reopenAfterFailedRestore(StoreFailure* failure)
{
    shareUse();
    QString message;
    if (DataFiles::open(DataFile::Main, &message))
        return true;
    *failure = {DatabaseMessage::Reason::Other, message};
    return false;
}

DatabaseMessage::Reason FileStore::reasonOf(const QSqlError& error) const
{
    using Reason = DatabaseMessage::Reason;
    const QString text = error.databaseText() + u' ' + error.driverText();
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    if (numeric) {
        switch (code & 0xff) {
        case Busy:
        case Locked:
            return Reason::Busy;
        case Full:
            return Reason::Full;
        case ReadOnly:
            return Reason::ReadOnly;
        case Corrupt:
        case NotADatabase:
            return Reason::Damaged;
        case Constraint:
            if (code == 2067 || code == 1555)
                return Reason::Duplicate;
            break;
        case IoError:
            // A write that the disk refused for want of room comes back as an I/O error on some systems.
            if (text.contains(QStringLiteral("full"), Qt::CaseInsensitive) ||
                text.contains(QStringLiteral("space"), Qt::CaseInsensitive))
                return Reason::Full;
            break;
        case CantOpen:
            return Reason::ReadOnly;
        default:
            break;
        }
    }
    return Reason::Other;
}

QString FileStore::unreachableSentence() const
{
    return QStringLiteral("پرونده «%1» در دسترس نیست و چیزی ذخیره نشد.")
        .arg(QChar(0x202A) + shownLocation(DataFile::Main) + QChar(0x202C));
}

namespace {

void foldInSql(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(arguments[0]));
    const int bytes = sqlite3_value_bytes16(arguments[0]);
    const QString folded = SearchKey::fold(QString::fromUtf16(text, bytes / 2));
    sqlite3_result_text16(context, folded.utf16(), int(folded.size() * 2), SQLITE_TRANSIENT);
}

} // namespace

QString FileStore::foldFunction(const QSqlDatabase& db) const
{
    const QString name = QStringLiteral("zavo_fold");
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return {};
    auto* connection = *static_cast<sqlite3* const*>(handle.data());
    if (!connection ||
        sqlite3_create_function_v2(connection, "zavo_fold", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                                   &foldInSql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return {};
    return name;
}

namespace {

// Beside the file: its size and time of change when this program last closed it.
QString closedNote(const QString& path)
{
    return path + QStringLiteral(".closed");
}

QByteArray stateOf(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? QByteArray::number(info.size()) + ' ' +
                               QByteArray::number(info.lastModified().toMSecsSinceEpoch())
                         : QByteArray();
}

} // namespace

void FileStore::noteClosed(DataFile file) const
{
    const QString path = DataFiles::path(file);
    if (file == DataFile::Main) {
        // A file whose check was cut short or found it damaged is read through at the next start.
        endLateCheck();
        const LateCheck::State state = std::exchange(lateCheck().state, LateCheck::State::None);
        if (state != LateCheck::State::None && state != LateCheck::State::Passed) {
            QFile::remove(closedNote(path));
            return;
        }
    }
    const QByteArray state = stateOf(path);
    // The user's alone, as every file beside the data, also where an older note was not.
    QSaveFile note(closedNote(path));
    if (state.isEmpty() || !note.open(QIODevice::WriteOnly) || note.write(state) != state.size() ||
        !commitPrivately(note))
        QFile::remove(closedNote(path));
}

bool FileStore::unchangedSinceClosed(DataFile file) const
{
    const QString path = DataFiles::path(file);
    QFile note(closedNote(path));
    if (!note.open(QIODevice::ReadOnly))
        return false;
    const QByteArray state = stateOf(path);
    return !state.isEmpty() && note.readAll() == state;
}

} // namespace Zavo
