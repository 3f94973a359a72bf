#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <QHash>
#include <QSqlQuery>

#include <functional>
#include <memory>
#include <optional>

namespace Zavo {

// The three database files of the program folder.
enum class DataFile
{
    Main,
    Flags,
    Logo
};

// A reading of a file on a worker thread, on a connection of that thread's own: made on the
// worker, it opens a copy of the file's connection (read only in the files), and while it lives
// database(file) on that thread gives it. The file must stay open meanwhile: whoever closes it
// waits for the worker first.
class ThreadConnection
{
public:
    explicit ThreadConnection(DataFile file);
    ~ThreadConnection();
    ThreadConnection(const ThreadConnection&) = delete;
    ThreadConnection& operator=(const ThreadConnection&) = delete;
    // False when the copy could not be opened (the reading then fails as a closed file's does).
    bool isOpen() const { return m_open; }

private:
    DataFile m_file;
    QString m_name;
    bool m_open = false;
};

class DataFiles
{
public:
    // "DBZavo/DBZavo.mdb", "DABSH.skn", "sample.mdb"
    static QString relativePath(DataFile file);
    static QString path(DataFile file);
    static QString connectionName(DataFile file);

    // Opens one file: a missing file is created with its schema and seed rows; a file that
    // exists but is not a database of ours, or is damaged, is left untouched and refused. On
    // refusal *message holds a Persian sentence naming the file. Whether a file is ours is
    // decided before anything can write to it: a rollback journal left by an interrupted save
    // is applied to our own file only (by SQLite, at the normal open), never to a foreign one.
    static bool open(DataFile file, QString* message);
    // Opens all three in order. Without the main database the program cannot work: its refusal
    // stops here and gives false. A flag or logo file that is refused stays closed and untouched
    // and its message goes to *notices: the program works on, printing without a logo.
    static bool openAll(QString* message, QStringList* notices = nullptr);
    static void close(DataFile file);
    static void closeAll();
    static bool isOpen(DataFile file);
    static QSqlDatabase database(DataFile file);

    // The data lives in the files of the data folder or on a PostgreSQL server shared by several
    // workstations, as zavo.ini chooses (see DataStore); these ask the store the data is on.

    // A table of a file as SQL names it on its store, quoted.
    static QString table(DataFile file, const QString& name);
    // The SQL that names the row key of a file's tables: SQLite's row number in the files (the
    // subject tables' RowKey column is that number), the RowKey identity column on the server.
    static QString rowKey(DataFile file);
    // Outside a transaction: a connection that was lost (the server restarted, the network came
    // back) is opened again. False when the data cannot be reached.
    static bool ensureConnected(DataFile file);
    // Counts the (re)connections of a file: statements prepared on an earlier one are stale.
    static quint64 generation(DataFile file);
    // Where the data of a file is, for messages: the file's path, or the server and schema.
    static QString shownLocation(DataFile file);

    // Tables: the tables and fields only, no walk through the pages.
    enum class Check
    {
        Tables,
        Quick,
        Full
    };
    // True when the database file at path holds the tables and fields of the given file kind and
    // passes the quick or full (integrity) check; it is never written. A rollback journal beside
    // it is applied to a private copy only, so the answer is about the state that the next
    // normal open will see. *why says what is wrong.
    static bool isOurs(DataFile file, const QString& path, QString* why = nullptr,
                       Check check = Check::Quick);
    // The check the start gives each file: the quick one, or only the tables for a file of the
    // files store that this program closed and that has not changed since.
    static Check startCheck(DataFile file);

    // A main database of the files store that changed since this program closed it (after a crash,
    // a copy by hand) is read through at the start. With a handler set, the start checks its tables
    // only and reads its pages on a thread of its own while the program is in use: no write reaches
    // the file before that check has passed (a commit waits for it), and a damage it finds refuses
    // every write and is told to onDamage on the thread that opened the file, with the sentence a
    // refusal at the start gives. An empty handler has the start read it through again.
    static void setCheckAfterStart(std::function<void(const QString& message)> onDamage);
    // Waits for that check; false when it found the file damaged.
    static bool waitForCheckAfterStart();

    // How long a step waits for another program that holds the database.
    static constexpr int defaultBusyTimeoutMs = 5000;
    static int busyTimeoutMs();
    static void setBusyTimeoutMs(int ms);

    // Every copy of the program that has the main database open holds a shared lock on a small
    // file beside it ("DBZavo.mdb.inuse"). A restore takes that lock alone; false when another
    // copy of the program has the database open (*why says so). The shared lock is taken again
    // by shareUse().
    static bool takeSoleUse(QString* why);
    static void shareUse();

    // Creates a new file of the given kind at path (which must not exist) with schema and seed.
    static bool create(DataFile file, const QString& path, QString* why = nullptr);
};

// The flag or logo file reached through the main database's connection, so that a change to it
// (View::saveThrough) commits in the main database's transaction together with its entry in the
// trail. Made before that transaction begins; it lets go of the file when it goes out of scope,
// after the transaction has ended.
class JoinedFile
{
public:
    JoinedFile(DataFile file, const QString& table);
    ~JoinedFile();
    JoinedFile(const JoinedFile&) = delete;
    JoinedFile& operator=(const JoinedFile&) = delete;
    DataFile file() const { return m_file; }
    // Whether the file could be joined; else failure() says why (the engine's words).
    bool joined() const { return m_joined; }
    QString failure() const { return m_failure; }
    // The file's table as the main connection names it.
    QString sqlTable() const { return m_sqlTable; }

private:
    DataFile m_file;
    bool m_joined = false;
    QString m_sqlTable;
    QString m_failure;
};

// Everything written between begin and commit reaches the file together or not at all; a
// transaction that is not committed is rolled back when it goes out of scope.
class Transaction
{
public:
    // A read-only transaction sees one committed state of the data throughout and holds no write lock.
    enum class Mode
    {
        Write,
        ReadOnly
    };
    explicit Transaction(DataFile file, Mode mode = Mode::Write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool begun() const { return m_begun; }
    bool commit();
    // Why the begin or the commit failed.
    QSqlError lastError() const { return m_error; }

private:
    QSqlDatabase m_db;
    DataFile m_file;
    quint64 m_generation = 0;
    bool m_begun = false;
    bool m_done = false;
    QSqlError m_error;
};

// Statements of the main database kept for a run of many operations in one write transaction (an
// import's batch): while one lives on a thread, the statements asked for through statement() are
// prepared once and used again, and the audit trail remembers its newest entry instead of reading
// it again for every entry (the transaction holds the trail's lock from its first entry on).
// Everything is let go of when it goes.
class KeptStatements
{
public:
    KeptStatements();
    ~KeptStatements();
    KeptStatements(const KeptStatements&) = delete;
    KeptStatements& operator=(const KeptStatements&) = delete;

    // The one living on this thread, or null; what it kept for a connection since opened again
    // is dropped first.
    static KeptStatements* active();
    // sql prepared on the main database: the kept statement while one lives, else *own, prepared
    // anew. Null when it does not prepare (*own then says why). Values are bound after any that
    // the last run bound (addBindValue starts over at each exec).
    static QSqlQuery* statement(const QString& sql, QSqlQuery* own);

    // The newest entry of the trail as this transaction left it, with the role and address the
    // server names for it; and the last subject key read or made.
    struct Tail
    {
        qint64 seq = 0;
        QString hash;
        QString dbRole;
        QString clientAddr;
    };
    std::optional<Tail> tail;
    QString keyCode;
    QByteArray key;
    // A store's own prepared statements for the batch (its engine's), let go of with the rest.
    QHash<QString, std::shared_ptr<void>> native;

private:
    QHash<QString, QSqlQuery> m_queries;
    quint64 m_generation = 0;
    KeptStatements* m_outer = nullptr;
};

// Quotes an identifier for SQL ("Group", "1").
QString quoted(const QString& identifier);

} // namespace Zavo
