#pragma once

#include "DataStore.h"
#include "View.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace Zavo {

class DataStore;
struct TableSchema;

// The audit trail of the main database: one entry for every change to clinic data, written in the
// transaction of the change, never changed afterwards, each entry holding the hash of the one
// before it, so that an entry edited, removed or slipped in is found by check().
//
// The hash of an entry is SHA-256 (as lowercase hex) over the bytes "ZavoAudit1", then for each of
// PrevHash, AtUtc, PDate, PTime, OsUser, Computer, DbRole, ClientAddr, Version, Action, Code and
// Details in that order: the length of its UTF-8 bytes as 4 bytes, most significant first, then the
// bytes. No value counts as the empty text. The first entry's PrevHash is 64 zeros. Both stores
// hash the same way, so a backup written by one is checked by the other.
//
// A subject's personal values (names, age, answers, scores, notes) never stand in the trail in
// the clear: they are sealed with a key of that subject's own (AuditKeys). Deleting the subject
// deletes the key in the same transaction, so those values can no longer be read, while the
// entries themselves, and so the chain, stay as they were.
class AuditTrail
{
public:
    struct Entry
    {
        qint64 seq = 0;
        QString atUtc; // "2026-12-17T03:14:24.123Z"
        QString pDate; // "1405/09/26", as the program shows dates
        QString pTime; // "06:44:24"
        QString osUser;
        QString computer;
        QString dbRole;     // the server's role; empty on the files
        QString clientAddr; // the address the server saw; empty on the files and on a local socket
        QString version;
        QString action;
        QString code;
        QString details; // JSON
        QString prevHash;
        QString hash;
    };

    static QString tableName() { return QStringLiteral("AuditTrail"); }
    static QString keysTableName() { return QStringLiteral("AuditKeys"); }
    static const TableSchema& schema();
    static const TableSchema& keysSchema();

    // Adds the trail and the keys to a main database that lacks them (a new one, or one of an
    // earlier version), with a first entry saying the trail starts there. A database that has them
    // is only read. Runs inside the caller's transaction.
    static bool ensureTable(const QSqlDatabase& db, const DataStore& store, QString* why = nullptr);

    // Adds an entry to the trail of the open main database. Call it inside the transaction that
    // makes the change, so that both are kept or neither. personal, when not empty, holds the
    // subject's own values: they are sealed under the subject's key (code) in the details'
    // "sealed" member. *why: a Persian sentence when the entry cannot be written.
    static bool append(const QString& action, const QString& code, const QJsonObject& details,
                       const QJsonObject& personal = {}, QString* why = nullptr);
    static bool append(const QSqlDatabase& db, const DataStore& store, const QString& action,
                       const QString& code, const QJsonObject& details, const QJsonObject& personal = {},
                       QString* why = nullptr);

    // The statements of an entry as append() makes them, added to *writes instead of being run,
    // so that a batch runs many entries (with rows of its own) in few round trips; only while a
    // KeptStatements lives on the main database, which takes the entry as the newest at once.
    // newKey: the caller knows that the subject has no key yet, so none is looked for. at: the
    // time the entry tells (the caller's one reading of the clock for a few entries). The caller
    // runs them, in order, with runEntries().
    static bool appendTo(QList<DataStore::Batched>* writes, const QString& action, const QString& code,
                         const QJsonObject& details, const QJsonObject& personal, bool newKey,
                         const QDateTime& at, QString* why = nullptr);
    static bool runEntries(QList<DataStore::Batched>* writes, QString* why = nullptr);

    // An entry of its own, in a transaction of its own (a backup made, an update started).
    static bool record(const QString& action, const QString& code, const QJsonObject& details,
                       QString* why = nullptr);

    // What the data holds, for the entry of a restore: its subjects and the newest entry of its trail.
    struct DataState
    {
        qint64 subjects = 0;
        qint64 lastSeq = 0;
        QString lastHash;
        QJsonObject toJson() const;
    };
    static bool stateOfData(DataState* state, QString* why = nullptr);
    // The restore's entry, written into the restored data once it is in place: the file restored
    // from and what the data held before and holds now. The main database is opened when closed.
    static bool recordRestore(const QString& source, const DataState& before, QString* why = nullptr);

    // How saveWithEntry keeps the values changed: in the clear, sealed as the subject's own, or not
    // at all (a picture: the caller tells what identifies it).
    enum class Values
    {
        Plain,
        Sealed,
        Left
    };
    // Saves the current row of a view with its entry in one transaction of the main database:
    // details gain the names of the fields changed ("fields") and, as values says, their old and
    // new values ("values", or sealed). The entry is added before the row is saved, so a view of
    // another file never keeps a change that has no entry. Nothing changed: the row is saved
    // without an entry. *why: a Persian sentence.
    static bool saveWithEntry(View& view, const QString& action, const QString& code, QJsonObject details,
                              Values values, QString* why = nullptr);

    // The subject is deleted: its key goes, and with it every sealed value of the subject in the
    // trail. Inside the deletion's transaction.
    static bool forgetSubject(const QString& code, QString* why = nullptr);
    // The names of the fields changed, for the details; and their values for the personal part:
    // {"field": {"old": ..., "new": ...}} (only "new" for a new row).
    static QJsonArray fieldsOf(const QList<View::Change>& changes);
    static QJsonObject valuesOf(const QList<View::Change>& changes, bool withOld = true);
    // The personal values of an entry. *erased is set when the entry had some but the subject's
    // key is gone (the subject was deleted).
    static QJsonObject personalOf(const Entry& entry, bool* erased = nullptr);

    // How the chain stands.
    enum class Break
    {
        None,
        Content, // the entry's content does not give its hash: it was changed
        Link,    // its PrevHash is not the hash of the entry before it: one was changed or slipped in
        Missing, // entries before it are missing
        Unreadable,
    };
    struct CheckResult
    {
        Break state = Break::Unreadable;
        qint64 seq = 0;     // the first entry that does not fit
        qint64 entries = 0; // entries read
        QString error;      // the engine's text when the trail could not be read
        bool whole() const { return state == Break::None; }
    };
    // The chain walked oldest entry first, as many entries a step as asked, so that a window can
    // walk a long trail between its own events; check() walks it to the end in one go. It reads
    // the stored bytes and hashes them as they are.
    class ChainWalk
    {
    public:
        // The main database of the current store, looked up at each step.
        ChainWalk();
        ChainWalk(const QSqlDatabase& db, const DataStore& store);
        // Reads and checks up to `entries` more entries; true when the walk is over (whole, broken
        // or unreadable).
        bool step(int entries);
        bool done() const { return m_done; }
        qint64 checked() const { return m_result.entries; }
        // Once done: how the chain stands.
        const CheckResult& result() const { return m_result; }

    private:
        QSqlDatabase m_db;
        const DataStore* m_store = nullptr;
        CheckResult m_result;
        QByteArray m_prevHash;
        qint64 m_lastSeq = 0;
        bool m_done = false;
    };
    // Walks the whole chain in order, a page at a time, and stops at the first entry that does not fit.
    static CheckResult check();
    static CheckResult check(const QSqlDatabase& db, const DataStore& store);
    // "زنجیره سالم است", or which entry is broken and how, in Persian.
    static QString stateSentence(const CheckResult& result);

    // ---- reading, newest first ----
    struct Filter
    {
        QString code;     // exact
        QString action;   // exact
        QString fromDate; // Persian "1405/01/01", inclusive; empty: no bound
        QString toDate;
    };
    // Up to limit entries older than beforeSeq (0: from the newest), newest first; the next page
    // starts before the last one's seq.
    static bool page(const Filter& filter, qint64 beforeSeq, int limit, QList<Entry>* entries,
                     QString* why = nullptr);
    static bool count(const Filter& filter, qint64* count, QString* why = nullptr);

    // The hash of an entry's content and link (see above).
    static QString hashOf(const Entry& entry);
    static QString firstPrevHash();
};

} // namespace Zavo
