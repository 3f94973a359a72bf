#pragma once

#include "DataStore.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QTextStream;

#include <utility>

namespace Zavo {

// The connection to the clinic's PostgreSQL server, from the keys of zavo.ini's [database]
// section. The password is never read from zavo.ini: libpq takes it from the user's password
// file (~/.pgpass, or the file PGPASSFILE names) or from a service file.
struct ServerSettings
{
    QString host;            // host name, address, or the folder of a Unix socket; empty: libpq's default
    int port = 0;            // 0: libpq's default (5432)
    QString dbname;          // the database
    QString user;            // the role
    QString service;         // a service of pg_service.conf, instead of or besides the keys above
    QString schema;          // the schema of Zavo's own tables; "zavo" unless set
    int connectTimeout = 10; // seconds
    QString sslmode = QStringLiteral("prefer"); // libpq's sslmode
    QString sslrootcert; // the clinic's certificate authority (PEM); empty: libpq's default

    // How the server is named in messages: "host:port/dbname", schema apart.
    QString serverName() const;
};

// The data on the clinic's PostgreSQL server, shared by several workstations.
class ServerStore : public DataStore
{
public:
    // Reads the [database] keys; false with *message (Persian, naming the file, the key and the
    // allowed values) when one holds a value not allowed. *settings is filled either way.
    static bool readSettings(ServerSettings* settings, QString* message);
    // The keys as read, a refused value left at its default (for messages).
    static ServerSettings settings();
    // Schema names are plain lower-case identifiers, so that they can be given to the server
    // as its search path without quoting.
    static bool validSchemaName(const QString& name);
    // Inside a transaction of db: waits (up to the connection's lock timeout) until no other
    // workstation is creating or upgrading that schema, and keeps them from it until the
    // transaction ends.
    static bool takeSetUpLock(const QSqlDatabase& db, const QString& schema, QString* why);

    // Opens the connection of one data file on the server and makes sure the schema holds Zavo's
    // tables: a missing schema (or one without any table) is created in one transaction with
    // every table and its first rows; a schema that holds other tables, or ours with a field
    // missing, is refused and left as it is. *message holds a Persian sentence on refusal.
    bool open(DataFile file, QString* message) override;
    bool reconnect(DataFile file, bool* reopened) override;
    bool reachableNow() override;
    bool opensWhenFirstUsed(DataFile file) const override;
    void noteClosed(DataFile file) const override;
    QString shownLocation(DataFile file) const override;
    bool joinToMain(DataFile file, const QString& table, QString* sqlTable, QString* why) const override;

    // The flag file's "Theme" would meet the main database's, so it is "DABSH" on the server.
    QString tableName(DataFile file, const QString& table) const override;
    QString rowKey() const override;
    bool fieldsOf(DataFile file, const QString& table, QStringList* names, QStringList* types) const override;
    QString sameAs() const override;
    QString insertTellingKey(const QString& insert) const override;
    qint64 insertedKey(QSqlQuery& query) const override;
    QString columnType(const QString& type) const override;
    QString rowKeyDefinition(const TableSchema& table) const override;
    bool addColumn(const QSqlDatabase& db, const QString& table, const QString& column, const QString& type,
                   QString* why) const override;
    bool begin(const QSqlDatabase& db, Access access, QSqlError* error) const override;
    bool holds(const QSqlDatabase& db, const QString& table, bool* has, QString* why) const override;
    QString auditLockStatement() const override;
    bool runBatch(const QSqlDatabase& db, QList<Batched>* statements, QSqlError* error) const override;
    bool protectAuditTrail(const QSqlDatabase& db, QString* why) const override;
    bool readByteRows(const QSqlDatabase& db, const QString& sql, const QVariantList& values, int columns,
                      const ByteRowReader& row, QSqlError* error) const override;

    bool backup(const QString& destination, const Copier& copy, StoreFailure* failure) override;
    bool restore(const QString& source, const Copier& copy, StoreFailure* failure) override;
    bool reopenAfterFailedRestore(StoreFailure* failure) override;
    DatabaseMessage::Reason reasonOf(const QSqlError& error) const override;

    // Writes the main database's tables into a new Zavo database file at path (which must not
    // exist), read from one repeatable-read snapshot of the server.
    static bool backupTo(const QString& path, QString* why);
    // Replaces the main database's tables on the server with those of the database file at
    // path (checked before by the caller) in one transaction: on failure the server's data
    // stays as it was. Rows keep their order; they get new row keys on the server.
    static bool restoreFrom(const QString& path, QString* why);

    // The Persian sentence for a server that cannot be reached, naming it.
    QString unreachableSentence() const override;
    QString restoredElsewhere() const override;
    bool lastOpenUnreachable() const override;
    QString serverInUse() const override;
    // For zavo --check: connects as the settings say and prints the link's encryption, the role,
    // the schema and its version, and whether the role may add to the trail. 0 when all is ready,
    // 2 when the connection is refused, 3 when the schema is missing, older or the trail not writable.
    static int printCheck(const ServerSettings& settings, QTextStream& out);
    // The Persian sentence for a connection that libpq refused, telling the cause apart (the server's
    // access rules, the password, the password file, the authority file, the certificate or name, the
    // client's sslmode, a server not reached), naming the server; engineText is libpq's message.
    static QString refusalSentence(const QString& engineText, const ServerSettings& settings,
                                   bool* unreachable);

private:
    // Per data file: since when its connection last answered the check of reconnect().
    QElapsedTimer m_answered[3];
    // The fields (names, types) of the tables asked since the main connection was opened, by the
    // table's name on the server: the views of every window ask, and a table's fields stay.
    mutable QHash<QString, std::pair<QStringList, QStringList>> m_fields;
};

} // namespace Zavo
