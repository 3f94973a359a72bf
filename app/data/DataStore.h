#pragma once

#include "DataFiles.h"
#include "DatabaseMessage.h"
#include "Schema.h"

#include <QByteArrayView>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>

namespace Zavo {

// A step of a store that did not go through: why, as a typed reason, and what to tell the user
// (a Persian sentence, then the engine's own words).
struct StoreFailure
{
    DatabaseMessage::Reason reason = DatabaseMessage::Reason::Other;
    QString message;
};

// Where the clinic's data lives: the files of the data folder (SQLite) or a PostgreSQL server. One
// store is chosen at start from zavo.ini; the rest of the program asks it for what differs between
// the two and never learns which it is on.
class DataStore
{
public:
    virtual ~DataStore() = default;

    // The store the settings choose (database/store: files or server), asked when the data is
    // opened (the program's start); the files store when that setting is not one we know.
    static DataStore& chosen();
    // The store the data was opened on (the chosen one when nothing is open).
    static DataStore& current();
    // The data is being opened: the chosen store becomes the current one until all is closed.
    // False with *message (a Persian sentence naming the file, key and allowed values) when the
    // settings of the store hold a value not allowed: then no store is used at all.
    static bool choose(QString* message);
    static void forget();
    // zavo --check: prints each settings file read with the keys it sets, the store chosen and, on
    // the server, what a connection finds; opens no window and changes nothing. The exit status:
    // 0 ready, 1 settings refused, 2 the server refused or not reached, 3 the schema not ready.
    static int printSetUpCheck();

    // ---- connection ----
    // Opens one data file's connection and makes its tables ready (created with their first rows
    // when missing, brought up to date when older). *message holds a Persian sentence on refusal,
    // or a notice when the file is used as it is.
    virtual bool open(DataFile file, QString* message) = 0;
    // Outside a transaction: a lost connection is opened again (*reopened). False when it cannot be.
    virtual bool reconnect(DataFile file, bool* reopened) = 0;
    // Without waiting: whether the data may be reached again after it could not be (a server that
    // was down answers again). Asked again and again while it is false.
    virtual bool reachableNow() { return true; }
    // A file that the start leaves closed, opened when something first uses it (on a server each
    // file is a connection, and one that the main window never uses need not hold up its start).
    virtual bool opensWhenFirstUsed(DataFile file) const;
    // Where the data of a file is, for messages.
    virtual QString shownLocation(DataFile file) const = 0;
    // ---- what the readers of many rows need to know ----
    // A table of a file, as this store names it (unquoted).
    virtual QString tableName(DataFile file, const QString& table) const = 0;
    // The SQL naming the row key of a table.
    virtual QString rowKey() const = 0;
    // The two below say how the group reading reads fastest on this store; it alone asks them,
    // and nothing else depends on which store it is on.
    // Whether rows matched by an indexed key are better joined by the engine than read whole from
    // both tables and matched in the program: so for a server, whose every row crosses the
    // network; not for a file read in place, where a look-up a row costs more than the reading.
    virtual bool joinsRatherThanScans() const { return true; }
    // Whether rows are better counted by the engine, grouped by their values (GROUP BY), than read
    // one by one and counted in the program: so for a server, which then sends a row for each
    // value rather than for each row; not for a file read in place, where grouping sorts what a
    // scan reads once.
    virtual bool groupsRatherThanScans() const { return true; }
    // Whether the store's schema holds a table or an index of that name (a table named as
    // tableName gives it), read only: a step that makes one only when it is missing needs no right
    // to make tables from a role that only uses them.
    virtual bool holds(const QSqlDatabase& db, const QString& table, bool* has, QString* why) const = 0;

    // ---- transactions ----
    enum class Access
    {
        Write,
        ReadSnapshot
    };
    // Begins a transaction: Write takes the write lock at once (a busy database is found before
    // anything is written); ReadSnapshot sees one committed state throughout and locks out no writer.
    virtual bool begin(const QSqlDatabase& db, Access access, QSqlError* error) const = 0;

    // ---- backup and restore of the main database ----
    // Copies a file with its progress shown; 1 when copied. check, when given, is run on the copy
    // before it takes the target's place. The copier reports its own failures to the user.
    using Copier = std::function<int(const QString& from, const QString& to,
                                     const std::function<bool(const QString&, QString*)>& check)>;
    // Writes a backup file of the main database to destination, from one consistent state of the
    // data, after checking the data whole; on failure nothing is replaced.
    virtual bool backup(const QString& destination, const Copier& copy, StoreFailure* failure) = 0;
    // Replaces the main database with the backup file at source (a whole database of ours, see
    // isBackup); on failure the data stays as it was. The views must have let go of the data.
    virtual bool restore(const QString& source, const Copier& copy, StoreFailure* failure) = 0;
    // After a failed restore: the data opened again as before. False (*failure) when it cannot be.
    virtual bool reopenAfterFailedRestore(StoreFailure* failure) = 0;
    // True when path holds a whole main database of ours (the full check), never written; else
    // *why says so in Persian.
    static bool isBackup(const QString& path, QString* why = nullptr);
    // How many subjects the backup file at path holds, read only; -1 when it cannot be read.
    static qint64 subjectsInBackup(const QString& path);

    // ---- failures ----
    // What a failure of this store's engine means (Other where its codes say nothing more).
    virtual DatabaseMessage::Reason reasonOf(const QSqlError& error) const = 0;
    // The Persian sentence for data that cannot be reached, naming where it is.
    virtual QString unreachableSentence() const = 0;
    // Not empty (a Persian sentence) once the data was replaced by a restore on another workstation
    // since this program read it: what it read is stale, and nothing may be saved over the restored
    // data until the program has read it again.
    virtual QString restoredElsewhere() const { return {}; }
    // Whether the last open failed only because the data could not be reached (a server down):
    // trying again later may succeed.
    virtual bool lastOpenUnreachable() const { return false; }
    // The server in use for the main window's title and the about window, in Persian ("کارگزار
    // db.clinic.lan:5432/zavo، طرح‌واره zavo، کاربر zavo_ws"); empty for the files of this computer.
    virtual QString serverInUse() const { return {}; }

    // ---- reading many rows ----
    // How a column of readRows is handed over: as a whole number, as the code of the first
    // character of a text, as a text, or (readCells alone) as the bytes the engine keeps.
    enum class Cell
    {
        Number,
        FirstCharacter,
        Text,
        Bytes
    };
    // The number of a cell that holds nothing: no value, an empty text.
    static constexpr qint64 NoValue = std::numeric_limits<qint64>::min();
    // Runs a SELECT (values bound to its placeholders in order) and hands each row to row(), one
    // cell per column read as cells says: numbers[column] a number as QVariant::toLongLong gives
    // it, a character as its UTF-16 code (NoValue for either when the cell holds nothing); and
    // texts[column] a Text cell as QVariant::toString gives it (NoValue in numbers when it holds
    // no value). Made for scans of many rows, where a QVariant for each value would cost far more
    // than the query. row() returns false to stop the reading. False with *error when the query
    // fails.
    using RowReader = std::function<bool(const qint64* numbers, const QString* texts)>;
    virtual bool readRows(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
                          const QList<Cell>& cells, const RowReader& row, QSqlError* error) const;
    // readRows with Bytes cells as well: bytes[column] the cell's UTF-8 bytes as readByteRows
    // hands them (living until row() returns), numbers[column] NoValue when it holds no value.
    // Made for texts that are only compared, where a QString for each would cost more than the row.
    using CellReader =
        std::function<bool(const qint64* numbers, const QString* texts, const QByteArrayView* bytes)>;
    virtual bool readCells(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
                           const QList<Cell>& cells, const CellReader& row, QSqlError* error) const;

    // Runs a SELECT as readRows does and hands each row over as the UTF-8 bytes of its first
    // `columns` cells, as the engine keeps them, without a QString or a QVariant for any: a
    // number as its digits, no value as a view without data (isNull()), the empty text as an
    // empty view that is not null. The bytes live until row() returns. Made for long scans that
    // hash or compare what they read (the audit chain). False with *error when the query fails.
    using ByteRowReader = std::function<bool(const QByteArrayView* cells)>;
    virtual bool readByteRows(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
                              int columns, const ByteRowReader& row, QSqlError* error) const;

    // ---- several statements in one go ----
    // A statement of a batch: its SQL, with values bound to its placeholders in order; once run,
    // the first row it gave, as readRows' way through Qt reads it (empty when it gave none).
    struct Batched
    {
        QString sql;
        QVariantList values;
        QVariantList firstRow = {};
    };
    // Runs the statements in order inside the caller's transaction and stops at the first that
    // fails (*error). Each sees what the ones before it did and what other sessions committed
    // before it began, so one can read what a lock taken by the one before it guards. The server
    // gets them all in one round trip.
    virtual bool runBatch(const QSqlDatabase& db, QList<Batched>* statements, QSqlError* error) const;

    // Creates a table of the schema unless it exists (the rows of one that exists are kept).
    bool createTable(const QSqlDatabase& db, DataFile file, const TableSchema& table, QString* why) const;
    QString createStatement(DataFile file, const TableSchema& table, bool ifMissing = false) const;

protected:
    // The SQL that differs between the stores, and their ways of joining and leaving files: for
    // the data layer's own classes alone, which write the SQL; nothing above them learns it.
    friend class View;
    friend class SearchKey;
    friend class ScoreHistory;
    friend class AuditTrail;
    friend class DataFiles;
    friend class Transaction;
    friend class JoinedFile;
    friend bool seedNewFile(DataFile file, const QSqlDatabase& db, QString* why, const DataStore& store);

    // A change to the flag or logo file is written through the main database's connection, in the
    // transaction that adds its entry to the trail (View::saveThrough): *sqlTable is the file's
    // table as that connection names it. Called outside a transaction; false with *why when the
    // file cannot be reached so. leaveMain() undoes what joinToMain() did, after the transaction.
    virtual bool joinToMain(DataFile file, const QString& table, QString* sqlTable, QString* why) const = 0;
    // False with *why when the file stays joined (a later joinToMain finds it so and uses it).
    virtual bool leaveMain(DataFile file, QString* why) const;

    // ---- the SQL dialect ----
    // The fields of a table and their types ("TEXT", "INTEGER", ...), in table order, the row key left out.
    virtual bool fieldsOf(DataFile file, const QString& table, QStringList* names,
                          QStringList* types) const = 0;
    // " = ?" that also matches no value with no value.
    virtual QString sameAs() const = 0;
    // An INSERT statement that tells the new row's key, and that key after the statement ran.
    virtual QString insertTellingKey(const QString& insert) const = 0;
    virtual qint64 insertedKey(QSqlQuery& query) const = 0;
    // A column of one of the schema's types as this store types it.
    virtual QString columnType(const QString& type) const = 0;
    // The definition of a table's row key; empty when the table has none of its own.
    virtual QString rowKeyDefinition(const TableSchema& table) const = 0;
    // Adds a column to a table unless it has it.
    virtual bool addColumn(const QSqlDatabase& db, const QString& table, const QString& column,
                           const QString& type, QString* why) const = 0;
    // Makes the search folding (SearchKey::fold) callable from SQL on this connection, as a
    // function of one text that gives no value for no value; its name, or empty when the store
    // cannot (the keys are then written row by row from here).
    virtual QString foldFunction(const QSqlDatabase& db) const;

    // ---- the audit trail ----
    // A SELECT run inside a write transaction before an entry is added: it keeps any other writer
    // from adding to the audit trail until the transaction ends, and its row tells the role and
    // the client address the server knows this session by. Empty on the files, which need no
    // lock (their write transaction holds the file) and have no roles.
    virtual QString auditLockStatement() const;
    // Arranges that the trail, once made, can only grow (on the server: nobody but its owner may
    // change or delete an entry). Nothing on the files, where whoever can write the file can do anything.
    virtual bool protectAuditTrail(const QSqlDatabase& db, QString* why) const;

    // A file this program closed is noted with its state then; the next start need not read
    // through one that has not changed since (DataFiles::startCheck). A server forgets what it
    // knew of the file's tables.
    virtual void noteClosed(DataFile file) const;
    virtual bool unchangedSinceClosed(DataFile file) const;
};

// A connection of its own (a check, a backup, a lock), closed and let go of when this goes out of scope.
class TemporaryConnection
{
public:
    TemporaryConnection(const QString& driver);
    ~TemporaryConnection();
    TemporaryConnection(const TemporaryConnection&) = delete;
    TemporaryConnection& operator=(const TemporaryConnection&) = delete;
    QSqlDatabase db() const;

private:
    QString m_name;
};

} // namespace Zavo
