#include "ServerStore.h"

#include "AuditTrail.h"
#include "FileStore.h"
#include "Schema.h"
#include "ScoreHistory.h"
#include "SearchKey.h"
#include "Settings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include <libpq-fe.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace Zavo {

namespace {

constexpr DataFile allFiles[] = {DataFile::Main, DataFile::Flags, DataFile::Logo};

// The class of the advisory lock under which a workstation creates or upgrades its schema, so
// that two that start at once do not both do it ("Zset"); its other key is the schema's, so that
// clinics with schemas of their own on one server never wait for each other's start.
constexpr int setUpLockClass = 0x5a736574;

// Each running workstation holds the use lock of its schema shared, on its main connection, for
// as long as that session lives; a restore takes it alone. Its two keys: ours, and the schema's.
constexpr int useLockClass = 0x5a61766f;

// The class of the advisory lock under which entries are added to the audit trail ("Zaud").
constexpr int auditLockClass = 0x5a617564;

int useLockKey(const QString& schema)
{
    // Stable across programs and runs (unlike qHash), so every workstation names the same lock.
    const QByteArray digest = QCryptographicHash::hash(schema.toUtf8(), QCryptographicHash::Sha256);
    return int(((quint32(quint8(digest[0])) << 24) | (quint32(quint8(digest[1])) << 16) |
                (quint32(quint8(digest[2])) << 8) | quint32(quint8(digest[3]))) &
               0x7fffffffU);
}

// How many restores the data on the server had seen when this program read it (-1: not read), and
// whether one has happened since.
qint64 restoresSeen = -1;
bool restoredMeanwhile = false;

// The number of restores of the data in the schema: each restore raises it, in its transaction, in
// the schema's comment (which only the owner, who alone restores, may set).
constexpr char restoreMarkPattern[] = "zavo-restores ([0-9]+)";

bool readRestores(const QSqlDatabase& db, qint64* restores)
{
    QSqlQuery query(db);
    if (!query.exec(
            QStringLiteral("SELECT coalesce(substring(obj_description(current_schema()::regnamespace::oid, "
                           "'pg_namespace') from '") +
            QString::fromLatin1(restoreMarkPattern) + QStringLiteral("'), '0')")) ||
        !query.next())
        return false;
    *restores = query.value(0).toLongLong();
    return true;
}

// After (re)taking the use lock: whether a restore went through while this program held none.
void noteRestores(const QSqlDatabase& db)
{
    qint64 restores = 0;
    if (!readRestores(db, &restores))
        return;
    if (restoresSeen >= 0 && restores != restoresSeen)
        restoredMeanwhile = true;
    else
        restoresSeen = restores;
}

} // namespace

bool ServerStore::takeSetUpLock(const QSqlDatabase& db, const QString& schema, QString* why)
{
    QSqlQuery query(db);
    if (query.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?, ?)")) &&
        (query.addBindValue(setUpLockClass), query.addBindValue(useLockKey(schema)), query.exec()))
        return true;
    if (why)
        *why = query.lastError().text();
    return false;
}

namespace {

// Runs one of the server's advisory lock functions on the use lock; its answer, or false.
bool useLock(const QSqlDatabase& db, const char* function, const QString& schema, QString* why)
{
    QSqlQuery query(db);
    if (query.prepare(QStringLiteral("SELECT ") + QString::fromLatin1(function) +
                      QStringLiteral("(?, ?)::text")) &&
        (query.addBindValue(useLockClass), query.addBindValue(useLockKey(schema)), query.exec()) &&
        query.next())
        return query.value(0).toString() != QStringLiteral("false");
    if (why)
        *why = query.lastError().text();
    return false;
}

// How many other sessions (workstations) hold the use lock of the schema.
int otherUsers(const QSqlDatabase& db, const QString& schema)
{
    QSqlQuery query(db);
    const bool ok =
        query.prepare(QStringLiteral(
            "SELECT count(DISTINCT pid) FROM pg_catalog.pg_locks WHERE locktype = 'advisory' "
            "AND database = (SELECT oid FROM pg_catalog.pg_database WHERE datname = current_database()) "
            "AND classid = ?::bigint::oid AND objid = ?::bigint::oid AND objsubid = 2 "
            "AND granted AND pid <> pg_backend_pid()")) &&
        (query.addBindValue(useLockClass), query.addBindValue(useLockKey(schema)), query.exec()) &&
        query.next();
    return ok ? query.value(0).toInt() : -1;
}

// Qt's driver runs on libpq and lends its connection; a long scan reads the server's answer from
// it directly, without a QVariant or a QString for each cell, and a batch goes in one round trip.
// Null when it cannot be used so (then Qt's own way is taken).
PGconn* freeConnectionOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt names the type by libpq's struct ("pg_conn*").
    const char* type = handle.isValid() ? handle.typeName() : nullptr;
    PGconn* connection = type && (qstrcmp(type, "pg_conn*") == 0 || qstrcmp(type, "PGconn*") == 0)
                             ? *static_cast<PGconn* const*>(handle.constData())
                             : nullptr;
    if (!connection || PQstatus(connection) != CONNECTION_OK ||
        PQpipelineStatus(connection) != PQ_PIPELINE_OFF)
        return nullptr;
    // A forward-only query of Qt's leaves the end of its answer unread (its last result); Qt's
    // driver throws away what is left of it when the next statement starts, and so does this.
    if (PQtransactionStatus(connection) == PQTRANS_ACTIVE) {
        while (PGresult* left = PQgetResult(connection))
            PQclear(left);
    }
    return PQtransactionStatus(connection) == PQTRANS_ACTIVE ? nullptr : connection;
}

// How long a connection that answered the check of reconnect() is taken as alive without asking
// again (milliseconds).
constexpr qint64 checkValidFor = 100;

// A text as an SQL literal, quoted and escaped by the connection's driver; empty without one.
QString textLiteral(const QSqlDatabase& db, const QString& text)
{
    if (!db.driver())
        return {};
    QSqlField field(QString(), QMetaType(QMetaType::QString));
    field.setValue(text);
    return db.driver()->formatValue(field);
}

struct ResultDeleter
{
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Qt's placeholders ("?") as the server numbers them ("$1", "$2", ...); a "?" inside a quoted
// text or name is left as it is.
QByteArray numberedPlaceholders(const QString& sql)
{
    QByteArray out;
    const QByteArray in = sql.toUtf8();
    out.reserve(in.size() + 16);
    char quote = 0;
    int number = 0;
    for (const char c : in) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?') {
            out += '$' + QByteArray::number(++number);
            continue;
        }
        out += c;
    }
    return out;
}

// A cell of the first row as Qt's driver hands it over: whole numbers as numbers, bytes as bytes,
// the rest as text.
QVariant cellValue(const PGresult* result, int column)
{
    if (PQgetisnull(result, 0, column))
        return {};
    const char* text = PQgetvalue(result, 0, column);
    switch (PQftype(result, column)) {
    case 20: // int8
    case 21: // int2
    case 23: // int4
        return QVariant(QByteArray(text).toLongLong());
    case 17: { // bytea, as the escaped text of a text-format answer
        size_t length = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
        QByteArray bytes(reinterpret_cast<const char*>(raw), qsizetype(length));
        PQfreemem(raw);
        return QVariant(bytes);
    }
    default:
        return QVariant(QString::fromUtf8(text, PQgetlength(result, 0, column)));
    }
}

// The engine's failure as Qt's driver reports it: its message, and its SQLSTATE as the code.
QSqlError errorOf(PGconn* connection, const PGresult* result)
{
    const char* message = result ? PQresultErrorMessage(result) : PQerrorMessage(connection);
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return QSqlError(QString(), QString::fromUtf8(message).trimmed(), QSqlError::StatementError,
                     state ? QString::fromLatin1(state) : QString());
}

QString driver()
{
    return QStringLiteral("QPSQL");
}

const ServerStore& server()
{
    static const ServerStore store;
    return store;
}

QString serverTable(DataFile file, const QString& table)
{
    return server().tableName(file, table);
}

bool validService(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.-]{1,63}$"));
    return pattern.match(name).hasMatch();
}

// A value of libpq's connection string, quoted so that blanks and quotes in it stay its own.
QString connectionValue(const QString& value)
{
    QString escaped = value;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + escaped + u'\'';
}

// Sets up a QPSQL connection from the settings. The search path names only Zavo's schema, so
// that the statements of the files store name the same tables on the server.
void configure(QSqlDatabase& db, const ServerSettings& settings)
{
    db.setHostName(settings.host);
    if (settings.port > 0)
        db.setPort(settings.port);
    db.setDatabaseName(settings.dbname);
    db.setUserName(settings.user);
    QStringList options{
        QStringLiteral("connect_timeout=%1").arg(settings.connectTimeout),
        QStringLiteral("application_name=Zavo"),
        // A lock held by another workstation (a restore) is waited for a bounded time.
        QStringLiteral("options='-csearch_path=%1 -clock_timeout=%2 -cclient_min_messages=warning'")
            .arg(settings.schema)
            .arg(DataFiles::busyTimeoutMs() * 2)};
    // A link whose other end is gone without a word (a power cut, a cable pulled) is found dead
    // within about the connection timeout, not after the system's many minutes.
    options << QStringLiteral("keepalives=1") << QStringLiteral("keepalives_idle=10")
            << QStringLiteral("keepalives_interval=5") << QStringLiteral("keepalives_count=2")
            << QStringLiteral("tcp_user_timeout=%1").arg(qint64(settings.connectTimeout) * 1000);
    if (!settings.service.isEmpty())
        options.append(QStringLiteral("service=") + settings.service);
    options.append(QStringLiteral("sslmode=") + settings.sslmode);
    if (!settings.sslrootcert.isEmpty())
        options.append(QStringLiteral("sslrootcert=") + connectionValue(settings.sslrootcert));
    db.setConnectOptions(options.join(u';'));
}

// The columns of every table of the schema, lower-cased; an empty map when the schema holds no
// table (or does not exist).
bool readLayout(const QSqlDatabase& db, const QString& schema, QHash<QString, QSet<QString>>* layout,
                QString* why)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The schema's name as a literal: one round trip, where a prepared statement takes three.
    const QString name = textLiteral(db, schema);
    const bool ok =
        !name.isEmpty() &&
        query.exec(
            QStringLiteral(
                "SELECT c.relname, a.attname FROM pg_catalog.pg_class c "
                "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                "WHERE n.nspname = ") +
            name + QStringLiteral(" AND c.relkind IN ('r', 'p', 'v', 'm', 'f')"));
    if (!ok) {
        *why = query.lastError().text();
        return false;
    }
    layout->clear();
    while (query.next()) {
        QSet<QString>& columns = (*layout)[query.value(0).toString().toLower()];
        if (!query.value(1).isNull())
            columns.insert(query.value(1).toString().toLower());
    }
    return true;
}

// Whether the schema's tables are Zavo's: every table with every field and the row key.
bool layoutIsOurs(const QHash<QString, QSet<QString>>& layout, QString* why)
{
    for (DataFile file : allFiles) {
        for (const TableSchema& table : schemaOf(file).tables) {
            const QString name = serverTable(file, table.name);
            const auto it = layout.constFind(name.toLower());
            if (it == layout.constEnd()) {
                *why = QStringLiteral("table %1 missing").arg(name);
                return false;
            }
            QStringList wanted{rowKeyColumn()};
            for (const ColumnSchema& column : table.columns)
                wanted.append(column.name);
            for (const QString& column : std::as_const(wanted)) {
                if (!it->contains(column.toLower())) {
                    *why = QStringLiteral("field %1.%2 missing").arg(name, column);
                    return false;
                }
            }
        }
    }
    return true;
}

// Creates Zavo's schema, tables and first rows in one transaction, unless another workstation
// has made them meanwhile.
bool createSchema(QSqlDatabase& db, const QString& schema, QString* why)
{
    if (!db.transaction()) {
        *why = db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    auto failed = [&] {
        *why = query.lastError().text();
        db.rollback();
        return false;
    };
    if (!ServerStore::takeSetUpLock(db, schema, why)) {
        db.rollback();
        return false;
    }
    QHash<QString, QSet<QString>> layout;
    if (!readLayout(db, schema, &layout, why)) {
        db.rollback();
        return false;
    }
    if (!layout.isEmpty()) // made by another workstation while this one waited
        return db.rollback(), true;
    QStringList steps{QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + quoted(schema)};
    for (DataFile file : allFiles) {
        for (const TableSchema& table : schemaOf(file).tables)
            steps.append(server().createStatement(file, table));
        steps += schemaOf(file).indexes;
    }
    for (const QString& step : std::as_const(steps)) {
        if (!query.exec(step))
            return failed();
    }
    for (DataFile file : allFiles) {
        if (!seedNewFile(file, db, why, server())) {
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        *why = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

// What the server itself holds the workstations' role to, whatever program it runs: entries of the
// trail that follow the last one and carry the hash of their content, keys of living subjects never
// changed or removed, and no change of clinic data committed without an entry of its transaction.
// The schema's owner is not held to it (it restores backups, upgrades, and may drop the triggers).
// Raised whenever the rules change; the mark stands as the trail's comment.
const QString guardMark = QStringLiteral("zavo-guard 1");

// The clinic tables whose changes need an entry, and the columns of each that are no clinic data
// (the search keys the program keeps, the look of the program).
struct Guarded
{
    const char* table;
    const char* exempt; // a text[] literal of column names
};
constexpr Guarded guardedTables[] = {
    {"IDE", "{CodeKey,FNameKey,LNameKey,GroupKey}"},
    {"Answer", "{CodeKey}"},
    {"ScoreHistory", "{}"},
    {"QUS", "{}"},
    {"Theme", "{TH}"},
    {"Test", "{}"},
    {"DABSH", "{}"},
};

QStringList guardSteps(const QString& schema)
{
    const QString path =
        QStringLiteral(" SET search_path = ") + quoted(schema) + QStringLiteral(", pg_catalog ");
    // The schema's name is a plain identifier (validSchemaName), safe inside a literal.
    QString fields;
    for (const char* field : {"PrevHash", "AtUtc", "PDate", "PTime", "OsUser", "Computer", "DbRole",
                              "ClientAddr", "Version", "Action", "Code", "Details"})
        fields += QStringLiteral(" || \"Zavo_hashed\"(NEW.\"%1\")").arg(QString::fromLatin1(field));
    QStringList steps{
        // 64-bit numbers: no entry can end the chain by taking the last 32-bit one.
        QStringLiteral("ALTER TABLE \"AuditTrail\" ALTER COLUMN \"Seq\" TYPE bigint"),
        QStringLiteral("CREATE OR REPLACE FUNCTION \"Zavo_by_owner\"() RETURNS boolean LANGUAGE sql STABLE") +
            path +
            QStringLiteral("AS $$ SELECT pg_has_role(current_user, n.nspowner, 'MEMBER') FROM pg_namespace n "
                           "WHERE n.nspname = ") +
            u'\'' + schema + QStringLiteral("' $$"),
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION \"Zavo_hashed\"(value text) RETURNS bytea LANGUAGE sql IMMUTABLE "
            "AS $$ SELECT int4send(octet_length(convert_to(coalesce(value, ''), 'UTF8'))) || "
            "convert_to(coalesce(value, ''), 'UTF8') $$"),
        // An entry follows the last one, names the role and address the server sees, and carries the
        // hash of its content as the program computes it.
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION \"AuditTrail_chained\"() RETURNS trigger LANGUAGE plpgsql") +
            path +
            QStringLiteral(
                "AS $$ DECLARE last_seq bigint; last_hash text; BEGIN "
                "IF \"Zavo_by_owner\"() THEN RETURN NEW; END IF; "
                "PERFORM pg_advisory_xact_lock(%1, hashtext(current_schema())); "
                "SELECT \"Seq\", \"Hash\" INTO last_seq, last_hash FROM \"AuditTrail\" ORDER BY \"Seq\" DESC LIMIT 1; "
                "IF NEW.\"Seq\" IS DISTINCT FROM coalesce(last_seq, 0) + 1 THEN "
                "RAISE EXCEPTION 'audit entry % does not follow entry %', NEW.\"Seq\", coalesce(last_seq, 0) "
                "USING ERRCODE = '42501'; END IF; "
                "IF NEW.\"PrevHash\" IS DISTINCT FROM coalesce(last_hash, repeat('0', 64)) THEN "
                "RAISE EXCEPTION 'audit entry % does not carry the hash of entry %', NEW.\"Seq\", last_seq "
                "USING ERRCODE = '42501'; END IF; "
                "IF NEW.\"DbRole\" IS DISTINCT FROM current_user::text OR "
                "NEW.\"ClientAddr\" IS DISTINCT FROM coalesce(host(inet_client_addr()), '') THEN "
                "RAISE EXCEPTION 'audit entry % names another role or address', NEW.\"Seq\" "
                "USING ERRCODE = '42501'; END IF; "
                "IF NEW.\"Hash\" IS DISTINCT FROM encode(sha256('ZavoAudit1'::bytea")
                .arg(auditLockClass) +
            fields +
            QStringLiteral(
                "), 'hex') THEN "
                "RAISE EXCEPTION 'audit entry % does not carry the hash of its content', NEW.\"Seq\" "
                "USING ERRCODE = '42501'; END IF; "
                "RETURN NEW; END $$"),
        QStringLiteral("DROP TRIGGER IF EXISTS \"AuditTrail_chained\" ON \"AuditTrail\""),
        QStringLiteral("CREATE TRIGGER \"AuditTrail_chained\" BEFORE INSERT ON \"AuditTrail\" "
                       "FOR EACH ROW EXECUTE FUNCTION \"AuditTrail_chained\"()"),
        // A deletion entry stands only once the subject is gone.
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION \"AuditTrail_deletion_done\"() RETURNS trigger LANGUAGE plpgsql") +
            path +
            QStringLiteral(
                "AS $$ BEGIN "
                "IF EXISTS (SELECT 1 FROM \"IDE\" WHERE \"Code\" = NEW.\"Code\") THEN "
                "RAISE EXCEPTION 'a deletion of % is recorded, but the subject is still there', NEW.\"Code\" "
                "USING ERRCODE = '42501'; END IF; RETURN NULL; END $$"),
        QStringLiteral("DROP TRIGGER IF EXISTS \"AuditTrail_deletion_done\" ON \"AuditTrail\""),
        QStringLiteral(
            "CREATE CONSTRAINT TRIGGER \"AuditTrail_deletion_done\" AFTER INSERT ON \"AuditTrail\" "
            "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
            "WHEN (NEW.\"Action\" = 'delete' AND NOT \"Zavo_by_owner\"()) "
            "EXECUTE FUNCTION \"AuditTrail_deletion_done\"()"),
        // A subject's key is added once; it is changed (overwritten before it goes) or removed only
        // when the subject's row is gone.
        QStringLiteral("CREATE OR REPLACE FUNCTION \"AuditKeys_kept\"() RETURNS trigger LANGUAGE plpgsql") +
            path +
            QStringLiteral(
                "AS $$ BEGIN "
                "IF NOT \"Zavo_by_owner\"() THEN "
                "IF TG_OP = 'TRUNCATE' OR EXISTS (SELECT 1 FROM \"IDE\" WHERE \"Code\" = OLD.\"Code\") "
                "OR (TG_OP = 'UPDATE' AND NEW.\"Code\" IS DISTINCT FROM OLD.\"Code\") THEN "
                "RAISE EXCEPTION 'the key of a subject on record is never changed or removed' "
                "USING ERRCODE = '42501'; END IF; END IF; "
                "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END $$"),
        QStringLiteral("DROP TRIGGER IF EXISTS \"AuditKeys_kept\" ON \"AuditKeys\""),
        QStringLiteral("CREATE TRIGGER \"AuditKeys_kept\" BEFORE UPDATE OR DELETE ON \"AuditKeys\" "
                       "FOR EACH ROW EXECUTE FUNCTION \"AuditKeys_kept\"()"),
        QStringLiteral("DROP TRIGGER IF EXISTS \"AuditKeys_never_emptied\" ON \"AuditKeys\""),
        QStringLiteral("CREATE TRIGGER \"AuditKeys_never_emptied\" BEFORE TRUNCATE ON \"AuditKeys\" "
                       "FOR EACH STATEMENT EXECUTE FUNCTION \"AuditKeys_kept\"()"),
        // At the commit: the transaction that changed clinic data wrote the newest entry of the trail
        // (entries are added one transaction at a time, under the trail's lock, until the commit).
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION \"Zavo_change_audited\"() RETURNS trigger LANGUAGE plpgsql") +
            path +
            QStringLiteral(
                "AS $$ BEGIN "
                "IF NOT EXISTS (SELECT 1 FROM (SELECT xmin FROM \"AuditTrail\" ORDER BY \"Seq\" DESC "
                "LIMIT 1) AS newest WHERE newest.xmin::text = pg_current_xact_id()::xid::text) THEN "
                "RAISE EXCEPTION 'a change of % without its entry in the audit trail', TG_TABLE_NAME "
                "USING ERRCODE = '42501'; END IF; RETURN NULL; END $$"),
    };
    for (const Guarded& guarded : guardedTables) {
        const QString table = quoted(QString::fromLatin1(guarded.table));
        const QString exempt = QString::fromLatin1(guarded.exempt);
        const QString name = QStringLiteral("\"%1_audited\"").arg(QString::fromLatin1(guarded.table));
        const QString changed =
            QStringLiteral("\"%1_changed_audited\"").arg(QString::fromLatin1(guarded.table));
        steps << QStringLiteral("DROP TRIGGER IF EXISTS ") + name + QStringLiteral(" ON ") + table
              << QStringLiteral("CREATE CONSTRAINT TRIGGER ") + name +
                     QStringLiteral(" AFTER INSERT OR DELETE ON ") + table +
                     QStringLiteral(
                         " DEFERRABLE INITIALLY DEFERRED FOR EACH ROW WHEN (NOT \"Zavo_by_owner\"()) "
                         "EXECUTE FUNCTION \"Zavo_change_audited\"()")
              << QStringLiteral("DROP TRIGGER IF EXISTS ") + changed + QStringLiteral(" ON ") + table
              << QStringLiteral("CREATE CONSTRAINT TRIGGER ") + changed +
                     QStringLiteral(" AFTER UPDATE ON ") + table +
                     QStringLiteral(
                         " DEFERRABLE INITIALLY DEFERRED FOR EACH ROW WHEN (NOT \"Zavo_by_owner\"() AND "
                         "(to_jsonb(OLD) - '%1'::text[]) IS DISTINCT FROM (to_jsonb(NEW) - '%1'::text[])) "
                         "EXECUTE FUNCTION \"Zavo_change_audited\"()")
                         .arg(exempt);
    }
    steps << QStringLiteral("REVOKE UPDATE, DELETE, TRUNCATE ON \"AuditTrail\" FROM PUBLIC")
          << QStringLiteral("COMMENT ON TABLE \"AuditTrail\" IS '") + guardMark + u'\'';
    return steps;
}

// Inside the set-up transaction: the schema's owner puts the server's rules in place where they are
// missing or older. Another role leaves them as they are.
bool guardSchema(const QSqlDatabase& db, const QString& schema, QString* why)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral(
            "SELECT pg_has_role(current_user, c.relowner, 'MEMBER'), "
            "coalesce(obj_description(c.oid, 'pg_class'), '') FROM pg_catalog.pg_class c "
            "WHERE c.relnamespace = current_schema()::regnamespace AND c.relname = 'AuditTrail'")) ||
        !query.next()) {
        *why = query.lastError().text();
        return false;
    }
    if (!query.value(0).toBool() || query.value(1).toString() == guardMark)
        return true;
    query.finish();
    for (const QString& step : guardSteps(schema)) {
        if (!query.exec(step)) {
            *why = query.lastError().text();
            return false;
        }
    }
    return true;
}

// The log of connection events and failures (no clinic data), in the user's state folder: what
// IT looks at when a workstation "lost the server".
QString connectionLogPath()
{
#ifdef Q_OS_WIN
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/state");
#endif
    return base + QStringLiteral("/Zavo/connections.log");
}

void logConnection(const ServerSettings& settings, const QString& event)
{
    const QString path = connectionLogPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile log(path);
    if (!log.open(QIODevice::Append | QIODevice::Text))
        return;
    log.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QString line = QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + u' ' + settings.serverName() +
                   QStringLiteral(" schema=") + settings.schema + QStringLiteral(" user=") +
                   (settings.user.isEmpty() ? QStringLiteral("(default)") : settings.user) + u' ' + event;
    line.replace(u'\n', QStringLiteral(" / "));
    log.write(line.toUtf8() + '\n');
}

bool lastUnreachable = false;

QString shownServer(const ServerSettings& settings)
{
    // Latin names read left to right inside the Persian sentence.
    return QChar(0x2066) + settings.serverName() + QChar(0x2069);
}

QString shownSchema(const ServerSettings& settings)
{
    return QChar(0x2066) + settings.schema + QChar(0x2069);
}

QString engineText(const QString& text)
{
    return text.trimmed().isEmpty() ? QString()
                                    : QString(u'\n' + QChar(0x2066) + text.trimmed() + QChar(0x2069));
}

} // namespace

namespace {

// Copies the rows of the main database's tables from one connection to another, in the order of
// the row keys. A subject table's row key goes with its row where the target keeps the given key
// (a file); the server gives its own.
enum class Side
{
    Files,
    Server
};

bool copyTables(const QSqlDatabase& from, Side fromStore, QSqlQuery& write, Side toStore, QString* why)
{
    QSqlQuery read(from);
    read.setForwardOnly(true);
    const QList<TableSchema>& base = schemaOf(DataFile::Main).tables;
    const QList<TableSchema> tables = base + addedTables();
    // A backup made before a table was added has none: it is then emptied.
    const QStringList sourceTables = fromStore == Side::Files ? from.tables() : QStringList();
    for (qsizetype at = 0; at < tables.size(); ++at) {
        const TableSchema& table = tables.at(at);
        const bool later = at >= base.size();
        if (later && fromStore == Side::Files && !sourceTables.contains(table.name)) {
            if (!write.exec(QStringLiteral("DELETE FROM ") + quoted(table.name))) {
                *why = write.lastError().text();
                return false;
            }
            continue;
        }
        QStringList columns, readColumns;
        // A backup made before the history gained a column has no value for it.
        const QSqlRecord source = fromStore == Side::Files ? from.record(table.name) : QSqlRecord();
        for (const ColumnSchema& column : table.columns) {
            columns.append(quoted(column.name));
            readColumns.append(source.isEmpty() || source.contains(column.name) ? quoted(column.name)
                                                                                : QStringLiteral("NULL"));
        }
        const QString key = fromStore == Side::Server ? quoted(rowKeyColumn()) : QStringLiteral("rowid");
        const bool keepKey = table.rowKey && toStore == Side::Files;
        QStringList written = columns;
        if (keepKey)
            written.append(quoted(rowKeyColumn()));
        const QString fromTable =
            quoted(fromStore == Side::Server ? serverTable(DataFile::Main, table.name) : table.name);
        const QString toTable =
            quoted(toStore == Side::Server ? serverTable(DataFile::Main, table.name) : table.name);
        if (!write.exec(QStringLiteral("DELETE FROM ") + toTable)) {
            *why = write.lastError().text();
            return false;
        }
        if (!read.exec(QStringLiteral("SELECT ") + readColumns.join(QStringLiteral(", ")) +
                       QStringLiteral(", ") + key + QStringLiteral(" FROM ") + fromTable +
                       QStringLiteral(" ORDER BY ") + key)) {
            *why = read.lastError().text();
            return false;
        }
        if (!write.prepare(QStringLiteral("INSERT INTO ") + toTable + QStringLiteral(" (") +
                           written.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                           QStringList(written.size(), QStringLiteral("?")).join(QStringLiteral(", ")) +
                           u')')) {
            *why = write.lastError().text();
            return false;
        }
        const int count = int(columns.size());
        while (read.next()) {
            for (int i = 0; i < count; ++i)
                write.bindValue(i, read.value(i));
            if (keepKey)
                write.bindValue(count, read.value(count));
            if (!write.exec()) {
                *why = write.lastError().text();
                return false;
            }
        }
        if (read.lastError().isValid()) {
            *why = read.lastError().text();
            return false;
        }
        read.finish();
    }
    return true;
}

} // namespace

QString ServerSettings::serverName() const
{
    QString name = service.isEmpty() ? QString() : QStringLiteral("service=") + service + u' ';
    // What libpq connects to when zavo.ini leaves a key out: its environment, else its defaults.
    // A service names its own host and port, which are not known here.
    const QString shownHost = !host.isEmpty() ? host : qEnvironmentVariable("PGHOST");
    name += shownHost.isEmpty() ? QStringLiteral("localhost") : shownHost;
    if (port > 0)
        name += u':' + QString::number(port);
    else if (service.isEmpty())
        name += u':' + qEnvironmentVariable("PGPORT", QStringLiteral("5432"));
    if (!dbname.isEmpty())
        name += u'/' + dbname;
    return name;
}

bool ServerStore::readSettings(ServerSettings* settings, QString* message)
{
    auto text = [](const char* key) {
        return Settings::find(QStringLiteral("database/") + QString::fromLatin1(key)).value;
    };
    ServerSettings read;
    read.host = text("host");
    read.dbname = text("dbname");
    read.user = text("user");
    read.service = text("service");
    read.schema = text("schema");
    if (read.schema.isEmpty())
        read.schema = QStringLiteral("zavo");
    read.sslrootcert = text("sslrootcert");
    // Every check runs, so that what is read is whole wherever a value is refused; the first
    // refusal is the one told.
    QString first;
    auto keep = [&first](bool ok, const QString& why) {
        if (!ok && first.isEmpty())
            first = why;
    };
    QString why;
    keep(Settings::wholeNumber(QStringLiteral("database/port"), 1, 65535, 0, &read.port, &why), why);
    keep(Settings::wholeNumber(QStringLiteral("database/connect_timeout"), 1, std::numeric_limits<int>::max(),
                               10, &read.connectTimeout, &why),
         why);
    // libpq's own values; "prefer" is libpq's default too.
    keep(Settings::choice(QStringLiteral("database/sslmode"),
                          {QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                           QStringLiteral("require"), QStringLiteral("verify-ca"),
                           QStringLiteral("verify-full")},
                          QStringLiteral("prefer"), &read.sslmode, &why),
         why);
    if (first.isEmpty() &&
        (!validSchemaName(read.schema) || (!read.service.isEmpty() && !validService(read.service))))
        first = QStringLiteral(
                    "نام طرح‌واره «%1» یا سرویس در zavo.ini پذیرفته نیست: "
                    "فقط حروف کوچک لاتین، رقم و _ به کار ببرید.")
                    .arg(shownSchema(read));
    *settings = read;
    if (first.isEmpty())
        return true;
    if (message)
        *message = first;
    return false;
}

ServerSettings ServerStore::settings()
{
    ServerSettings read;
    readSettings(&read, nullptr);
    return read;
}

bool ServerStore::validSchemaName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    return pattern.match(name).hasMatch() && !name.startsWith(QStringLiteral("pg_"));
}

int ServerStore::printCheck(const ServerSettings& config, QTextStream& out)
{
    out << "server: " << config.serverName() << " schema " << config.schema << " user "
        << (config.user.isEmpty() ? QStringLiteral("(libpq's default)") : config.user) << " sslmode "
        << config.sslmode << '\n';
    TemporaryConnection connection(driver());
    QSqlDatabase db = connection.db();
    configure(db, config);
    if (!db.open()) {
        bool unreachable = false;
        const QString engine = db.lastError().databaseText() + u' ' + db.lastError().driverText();
        out << "connection: refused\n"
            << refusalSentence(engine, config, &unreachable) << '\n'
            << "libpq: " << engine.trimmed() << '\n';
        return 2;
    }
    QSqlQuery query(db);
    const auto first = [&query](const QString& sql) {
        return query.exec(sql) && query.next() ? query.value(0).toString() : QString();
    };
    const QString tls =
        first(QStringLiteral("SELECT CASE WHEN ssl THEN 'on, ' || version || ', ' || cipher ELSE 'off' END "
                             "FROM pg_stat_ssl WHERE pid = pg_backend_pid()"));
    out << "connection: made\n"
        << "tls: " << tls << '\n'
        << "role: " << first(QStringLiteral("SELECT current_user")) << '\n';
    const QString owner =
        first(QStringLiteral("SELECT pg_get_userbyid(nspowner) FROM pg_namespace WHERE nspname = ") +
              textLiteral(db, config.schema));
    const QString trail = textLiteral(db, config.schema + QStringLiteral(".\"AuditTrail\""));
    const QString guard = owner.isEmpty()
                              ? QString()
                              : first(QStringLiteral("SELECT coalesce(obj_description(to_regclass(") + trail +
                                      QStringLiteral("), 'pg_class'), '')"));
    const QString writes =
        owner.isEmpty()
            ? QString()
            : first(QStringLiteral("SELECT CASE WHEN to_regclass(") + trail +
                    QStringLiteral(") IS NULL THEN 'no trail' WHEN has_table_privilege(to_regclass(") +
                    trail + QStringLiteral("), 'INSERT') THEN 'yes' ELSE 'no' END"));
    out << "schema: " << (owner.isEmpty() ? QStringLiteral("missing") : QStringLiteral("owned by ") + owner)
        << '\n'
        << "schema version: " << (guard.isEmpty() ? QStringLiteral("(none)") : guard)
        << " (this program: " << guardMark << ")\n"
        << "may write the trail: " << (writes.isEmpty() ? QStringLiteral("no trail") : writes) << '\n';
    query.finish();
    if (owner.isEmpty() || guard != guardMark || writes != QStringLiteral("yes"))
        return 3;
    return 0;
}

QString ServerStore::serverInUse() const
{
    const ServerSettings config = settings();
    const auto isolated = [](const QString& text) -> QString { return QChar(0x2066) + text + QChar(0x2069); };
    return QStringLiteral("کارگزار %1، طرح‌واره %2، کاربر %3")
        .arg(isolated(config.serverName()), isolated(config.schema),
             isolated(config.user.isEmpty() ? qEnvironmentVariable("USER") : config.user));
}

bool ServerStore::lastOpenUnreachable() const
{
    return lastUnreachable;
}

QString ServerStore::refusalSentence(const QString& engineText, const ServerSettings& settings,
                                     bool* unreachable)
{
    const QString server = shownServer(settings);
    const auto isolated = [](const QString& text) -> QString { return QChar(0x2066) + text + QChar(0x2069); };
    static const QRegularExpression userPattern(QStringLiteral("user \"([^\"]*)\""));
    const QRegularExpressionMatch user = userPattern.match(engineText);
    const QString role = isolated(user.hasMatch() ? user.captured(1) : settings.user);
    *unreachable = false;
    const auto has = [&engineText](const char* text) {
        return engineText.contains(QLatin1StringView(text), Qt::CaseInsensitive);
    };
    if (has("no pg_hba.conf entry") || has("pg_hba.conf rejects")) {
        if (has("no encryption") && settings.sslmode == QStringLiteral("disable"))
            return QStringLiteral(
                       "کارگزار پایگاه داده «%1» فقط ارتباط رمزگذاری‌شده (TLS) را می‌پذیرد، ولی database/sslmode در "
                       "zavo.ini رمزگذاری را خاموش کرده است (%2)، پس برنامه به آن وصل نشد. آن را verify-full بگذارید.")
                .arg(server, isolated(settings.sslmode));
        return QStringLiteral(
                   "قواعد دسترسی کارگزار پایگاه داده «%1» (pg_hba.conf) کاربر «%2» را از این رایانه نپذیرفت. "
                   "برنامه به آن وصل نشد. مسئول فناوری اطلاعات باید برای این کاربر و شبکه خطی با hostssl بیفزاید؛ "
                   "ارتباط باید رمزگذاری‌شده (TLS) باشد.")
            .arg(server, role);
    }
    if (has("password authentication failed"))
        return QStringLiteral(
                   "گذرواژه کاربر «%2» برای کارگزار پایگاه داده «%1» پذیرفته نشد و برنامه به آن وصل نشد. گذرواژه "
                   "را در پرونده گذرواژه PostgreSQL (~/.pgpass) درست کنید.")
            .arg(server, role);
    if (has("no password supplied")) {
        QString file = qEnvironmentVariable("PGPASSFILE");
        if (file.isEmpty())
            file = QDir::homePath() + QStringLiteral("/.pgpass");
        const QFileInfo info(file);
        if (info.exists() && (info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                                                    QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther)))
            return QStringLiteral(
                       "پرونده گذرواژه «%2» را دیگران هم می‌توانند بخوانند، پس PostgreSQL آن را به کار نمی‌برد و "
                       "برنامه به کارگزار «%1» وصل نشد. با chmod 600 فقط برای صاحبش بگذارید.")
                .arg(server, isolated(file));
        return QStringLiteral(
                   "برای کاربر «%2» در کارگزار پایگاه داده «%1» گذرواژه‌ای پیدا نشد و برنامه به آن وصل نشد: پرونده "
                   "گذرواژه «%3» نیست یا خطی برای این کارگزار و کاربر ندارد.")
            .arg(server, role, isolated(file));
    }
    if (has("root certificate file") || has("could not read root certificate"))
        return QStringLiteral(
                   "پرونده مرجع گواهی کلینیک «%2» (database/sslrootcert) نیست یا خوانده نمی‌شود، پس گواهی "
                   "کارگزار پایگاه داده «%1» سنجیده نشد. برنامه به آن وصل نشد و چیزی برایش نفرستاد.")
            .arg(server, isolated(settings.sslrootcert.isEmpty() ? QStringLiteral("~/.postgresql/root.crt")
                                                                 : settings.sslrootcert));
    if (has("does not match host name") || has("certificate"))
        return QStringLiteral(
                   "گواهی کارگزار پایگاه داده «%1» پذیرفته نشد: با مرجع گواهی کلینیک (database/sslrootcert) "
                   "یا با نام کارگزار (database/host) نمی‌خواند. برنامه به آن وصل نشد و چیزی برایش نفرستاد.")
            .arg(server);
    if (has("server does not support SSL"))
        return QStringLiteral(
                   "کارگزار پایگاه داده «%1» ارتباط رمزگذاری‌شده (TLS) را نمی‌پذیرد، ولی database/sslmode (%2) آن را "
                   "می‌خواهد. برنامه به آن وصل نشد.")
            .arg(server, isolated(settings.sslmode));
    if (has("does not exist")) {
        static const QRegularExpression missingPattern(
            QStringLiteral("(role|database) \"([^\"]*)\" does not exist"));
        const QRegularExpressionMatch missing = missingPattern.match(engineText);
        return QStringLiteral(
                   "کاربر یا پایگاه داده «%2» روی کارگزار پایگاه داده «%1» نیست و برنامه به آن وصل نشد. "
                   "database/user و database/dbname را در zavo.ini بررسی کنید.")
            .arg(server, isolated(missing.hasMatch() ? missing.captured(2) : settings.user));
    }
    // A server not reached at all (down, a wrong address, the network) may be back in a moment.
    for (const char* down :
         {"Connection refused", "could not connect", "No such file or directory", "timeout expired",
          "could not translate host name", "Is the server running", "server closed the connection",
          "Network is unreachable", "No route to host", "the database system is", "Connection timed out"}) {
        if (has(down)) {
            *unreachable = true;
            return QStringLiteral("کارگزار پایگاه داده «%1» در دسترس نیست و برنامه به آن وصل نشد. روشن بودن "
                                  "کارگزار و اتصال شبکه را بررسی کنید.")
                .arg(server);
        }
    }
    return QStringLiteral(
               "کارگزار پایگاه داده «%1» اتصال این برنامه را نپذیرفت و برنامه به آن وصل نشد؛ علت را "
               "در پیام کارگزار ببینید.")
        .arg(server);
}

QString ServerStore::unreachableSentence() const
{
    return QStringLiteral(
               "کارگزار پایگاه داده «%1» در دسترس نیست یا ارتباط با آن قطع شد و چیزی ذخیره نشد. "
               "روشن بودن کارگزار و اتصال شبکه را بررسی کنید و دوباره امتحان کنید؛ آنچه نوشته‌اید سر جایش مانده است.")
        .arg(shownServer(settings()));
}

namespace {

// Connects one file's connection and checks (or makes) the schema; *message says why not.
bool connectAndCheck(DataFile file, const ServerSettings& config, QString* message)
{
    auto refuse = [&](const QString& sentence, const QString& engine) {
        if (message)
            *message = sentence + engineText(engine);
        return false;
    };
    QSqlDatabase db = QSqlDatabase::addDatabase(driver(), DataFiles::connectionName(file));
    if (!db.isValid())
        return refuse(
            QStringLiteral(
                "راه‌انداز PostgreSQL برنامه (QPSQL) نصب نیست؛ برنامه به کارگزار «%1» وصل نشد.")
                .arg(shownServer(config)),
            db.lastError().text());
    configure(db, config);
    lastUnreachable = false;
    if (!db.open()) {
        const QString engine = db.lastError().databaseText() + u' ' + db.lastError().driverText();
        logConnection(config, QStringLiteral("refused: ") + engine.trimmed());
        return refuse(ServerStore::refusalSentence(engine, config, &lastUnreachable), db.lastError().text());
    }
    if (file == DataFile::Main) {
        QSqlQuery link(db);
        const bool tls =
            link.exec(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")) &&
            link.next() && link.value(0).toBool();
        logConnection(config, tls ? QStringLiteral("connected (TLS)") : QStringLiteral("connected (no TLS)"));
    }
    QString why;
    // The main connection, opened first, has checked the whole schema (the tables of every file)
    // and made it where it was missing: the other files' connections of the same session take
    // that check as theirs.
    if (file != DataFile::Main && DataFiles::isOpen(DataFile::Main))
        return true;
    QHash<QString, QSet<QString>> layout;
    if (!readLayout(db, config.schema, &layout, &why))
        return refuse(
            QStringLiteral("طرح‌واره «%1» روی کارگزار «%2» خوانده نشد.")
                .arg(shownSchema(config), shownServer(config)),
            why);
    if (layout.isEmpty()) {
        if (!createSchema(db, config.schema, &why))
            return refuse(
                QStringLiteral(
                    "جدول‌های برنامه در طرح‌واره «%1» روی کارگزار «%2» ساخته نشد و چیزی تغییر نکرد.")
                    .arg(shownSchema(config), shownServer(config)),
                why);
        if (!readLayout(db, config.schema, &layout, &why))
            return refuse(
                QStringLiteral("طرح‌واره «%1» روی کارگزار «%2» خوانده نشد.")
                    .arg(shownSchema(config), shownServer(config)),
                why);
    }
    if (!layoutIsOurs(layout, &why))
        return refuse(
            QStringLiteral(
                "طرح‌واره «%1» روی کارگزار «%2» از این برنامه نیست و دست نخورده ماند. "
                "در zavo.ini طرح‌واره دیگری (database/schema) نام ببرید.")
                .arg(shownSchema(config), shownServer(config)),
            why);
    // What later versions added to the main database: the score history and the search keys, in
    // one transaction under the creation lock, so that workstations starting together agree.
    if (file == DataFile::Main) {
        bool ok = db.transaction() && ServerStore::takeSetUpLock(db, config.schema, &why) &&
                  ScoreHistory::ensureTable(db, server(), &why) &&
                  AuditTrail::ensureTable(db, server(), &why) && guardSchema(db, config.schema, &why) &&
                  SearchKey::prepareWithin(db, server(), &why);
        ok = ok ? db.commit() : (db.rollback(), false);
        if (!ok)
            return refuse(
                QStringLiteral(
                    "جدول‌های برنامه در طرح‌واره «%1» روی کارگزار «%2» به روز نشد و چیزی تغییر نکرد.")
                    .arg(shownSchema(config), shownServer(config)),
                why.isEmpty() ? db.lastError().text() : why);
        // This workstation uses the data from now on; a restore running elsewhere is waited for
        // a bounded time (the connection's lock timeout).
        if (!useLock(db, "pg_advisory_lock_shared", config.schema, &why))
            return refuse(
                QStringLiteral(
                    "داده‌های طرح‌واره «%1» روی کارگزار «%2» در حال بازیابی از نسخه پشتیبان است. "
                    "چند لحظه دیگر برنامه را دوباره باز کنید.")
                    .arg(shownSchema(config), shownServer(config)),
                why);
        restoresSeen = -1;
        restoredMeanwhile = false;
        noteRestores(db);
    }
    return true;
}

} // namespace

bool ServerStore::open(DataFile file, QString* message)
{
    m_answered[static_cast<int>(file)].invalidate();
    ServerSettings config;
    if (!readSettings(&config, message))
        return false;
    if (connectAndCheck(file, config, message))
        return true;
    {
        QSqlDatabase db = QSqlDatabase::database(DataFiles::connectionName(file), false);
        db.close();
    }
    QSqlDatabase::removeDatabase(DataFiles::connectionName(file));
    return false;
}

bool ServerStore::backupTo(const QString& path, QString* why)
{
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    if (!FileStore::create(DataFile::Main, partial, why))
        return false;
#ifdef Q_OS_UNIX
    // Locked while it is written: the clean-up of killed backups takes only files nobody holds.
    const int holder = ::open(QFile::encodeName(partial).constData(), O_RDONLY | O_CLOEXEC);
    if (holder >= 0)
        ::flock(holder, LOCK_EX | LOCK_NB);
    const auto release = qScopeGuard([holder] {
        if (holder >= 0)
            ::close(holder);
    });
#endif
    bool ok = false;
    {
        TemporaryConnection connection(driver());
        QSqlDatabase source = connection.db();
        configure(source, settings());
        const std::unique_ptr<TemporaryConnection> file = FileStore::connect(partial, false);
        QSqlDatabase target = file->db();
        if (!source.open()) {
            *why = source.lastError().text();
        } else if (!target.isOpen()) {
            *why = target.lastError().text();
        } else {
            QSqlQuery begin(source);
            QSqlError error;
            // One snapshot of the server: what other workstations commit meanwhile is not seen.
            if (!server().begin(source, Access::ReadSnapshot, &error)) {
                *why = error.text();
            } else if (!target.transaction()) {
                *why = target.lastError().text();
            } else {
                QSqlQuery write(target);
                ok = copyTables(source, Side::Server, write, Side::Files, why) && target.commit();
                if (!ok && why->isEmpty())
                    *why = target.lastError().text();
                if (!ok)
                    target.rollback();
                begin.exec(QStringLiteral("ROLLBACK"));
            }
        }
    }
    // The finished file takes the place of an older backup of that name in one step.
    if (ok && std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        *why = QStringLiteral("cannot rename the finished backup");
    }
    if (!ok)
        QFile::remove(partial);
    return ok;
}

bool ServerStore::restoreFrom(const QString& path, QString* why)
{
    if (!DataFiles::ensureConnected(DataFile::Main)) {
        *why = DataFiles::database(DataFile::Main).lastError().text();
        return false;
    }
    const std::unique_ptr<TemporaryConnection> file = FileStore::connect(path, true);
    QSqlDatabase source = file->db();
    if (!source.isOpen()) {
        *why = source.lastError().text();
        return false;
    }
    QSqlDatabase target = DataFiles::database(DataFile::Main);
    // Made before the transaction, so that it is let go of after the rollback of a failure.
    QSqlQuery write(target);
    Transaction transaction(DataFile::Main);
    if (!transaction.begun()) {
        *why = transaction.lastError().text();
        return false;
    }
    QStringList tables;
    for (const TableSchema& table : schemaOf(DataFile::Main).tables + addedTables())
        tables.append(quoted(serverTable(DataFile::Main, table.name)));
    // Other workstations wait while the data is replaced; they may go on reading the old data.
    QSqlQuery& lock = write;
    if (!lock.exec(QStringLiteral("LOCK TABLE ") + tables.join(QStringLiteral(", ")) +
                   QStringLiteral(" IN EXCLUSIVE MODE"))) {
        *why = lock.lastError().text();
        return false;
    }
    QSqlQuery read(source);
    QSqlError error;
    if (!FileStore().begin(source, Access::ReadSnapshot, &error)) {
        *why = error.text();
        return false;
    }
    const bool copied = copyTables(source, Side::Files, write, Side::Server, why) &&
                        SearchKey::prepareWithin(target, server(), why);
    read.exec(QStringLiteral("ROLLBACK"));
    if (!copied)
        return false;
    // Every workstation that finds this number raised knows that what it read is gone.
    qint64 restores = 0;
    if (!readRestores(target, &restores) ||
        !write.exec(QStringLiteral("COMMENT ON SCHEMA ") + quoted(settings().schema) +
                    QStringLiteral(" IS 'zavo-restores ") + QString::number(restores + 1) + u'\'')) {
        *why = write.lastError().text();
        return false;
    }
    if (!transaction.commit()) {
        *why = transaction.lastError().text();
        return false;
    }
    restoresSeen = restores + 1;
    return true;
}

QString ServerStore::restoredElsewhere() const
{
    if (!restoredMeanwhile)
        return {};
    return QStringLiteral(
               "اطلاعات روی کارگزار «%1» از نسخه پشتیبان بازیابی شد؛ آنچه این برنامه پیش از آن "
               "خوانده بود دیگر معتبر نیست و چیزی روی اطلاعات بازیابی‌شده ذخیره نمی‌شود. برنامه اطلاعات را از نو باز می‌کند.")
        .arg(shownServer(settings()));
}

bool ServerStore::reconnect(DataFile file, bool* reopened)
{
    QSqlDatabase db = DataFiles::database(file);
    QElapsedTimer& answered = m_answered[static_cast<int>(file)];
    // A connection that answered the check a moment ago, and that libpq has not found broken
    // since (Qt's driver asks libpq whether it is open), is taken as it is: the views a window
    // opens together cost the server one check, not one each. (The server may go at any moment;
    // a statement then fails and says so, and the next step connects again.)
    if (db.isOpen() && answered.isValid() && answered.elapsed() < checkValidFor)
        return true;
    {
        QSqlQuery probe(db);
        if (db.isOpen() && probe.exec(QStringLiteral("SELECT 1"))) {
            answered.start();
            return true;
        }
    }
    answered.invalidate();
    // The server restarted or the network was down: a new connection, which uses the data again.
    // It gets a driver of its own: the statements that views prepared on the lost session belong to
    // the old driver, which frees them on that session alone (once it is gone, on none), never on
    // the new one, where freeing a name it does not know would break the transaction running there.
    *reopened = true;
    db.close();
    db = QSqlDatabase();
    const QString name = DataFiles::connectionName(file);
    QSqlDatabase::removeDatabase(name);
    db = QSqlDatabase::addDatabase(driver(), name);
    const ServerSettings config = settings();
    configure(db, config);
    // Tried every few seconds while the server is down: the log tells of the loss once.
    static bool toldDown = false;
    if (!db.open()) {
        if (file == DataFile::Main && !toldDown)
            logConnection(config, QStringLiteral("lost; not reached: ") + db.lastError().text());
        toldDown = toldDown || file == DataFile::Main;
        return false;
    }
    if (file == DataFile::Main) {
        logConnection(config, QStringLiteral("connected again"));
        toldDown = false;
    }
    if (file != DataFile::Main)
        return true;
    if (useLock(db, "pg_advisory_lock_shared", settings().schema, nullptr)) {
        noteRestores(db);
        return true;
    }
    db.close();
    return false;
}

namespace {

// The connection that asks, without waiting, whether the server answers again.
PGconn* probe = nullptr;

QByteArray probeConnectionString(const ServerSettings& settings)
{
    QStringList parts{QStringLiteral("connect_timeout=%1").arg(settings.connectTimeout),
                      QStringLiteral("application_name='Zavo probe'"),
                      QStringLiteral("sslmode=") + settings.sslmode};
    const auto add = [&parts](const char* key, const QString& value) {
        if (!value.isEmpty())
            parts.append(QString::fromLatin1(key) + u'=' + connectionValue(value));
    };
    add("host", settings.host);
    add("port", settings.port > 0 ? QString::number(settings.port) : QString());
    add("dbname", settings.dbname);
    add("user", settings.user);
    add("service", settings.service);
    add("sslrootcert", settings.sslrootcert);
    return parts.join(u' ').toUtf8();
}

} // namespace

bool ServerStore::reachableNow()
{
    if (!probe) {
        probe = PQconnectStart(probeConnectionString(settings()).constData());
        if (probe && PQstatus(probe) == CONNECTION_BAD) {
            PQfinish(probe);
            probe = nullptr;
        }
        return false;
    }
    // The steps of the connection that are ready now, each waited for a moment at most: a server
    // that answers is through its greeting, encryption and sign-in within a tick or two, one that
    // does not holds the program up for no more than that moment.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    for (int step = 0; step < 16; ++step) {
        state = PQconnectPoll(probe);
        if (state == PGRES_POLLING_OK || state == PGRES_POLLING_FAILED)
            break;
#ifdef Q_OS_UNIX
        pollfd ready{PQsocket(probe), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        if (::poll(&ready, 1, 20) <= 0)
            return false;
#else
        return false;
#endif
    }
    if (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED)
        return false;
    PQfinish(probe);
    probe = nullptr;
    return state == PGRES_POLLING_OK;
}

QString ServerStore::shownLocation(DataFile) const
{
    const ServerSettings config = settings();
    return config.serverName() + QStringLiteral(" (") + config.schema + u')';
}

QString ServerStore::tableName(DataFile file, const QString& table) const
{
    if (file == DataFile::Flags && table.compare(QStringLiteral("Theme"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("DABSH");
    return table;
}

QString ServerStore::rowKey() const
{
    return quoted(rowKeyColumn());
}

bool ServerStore::joinToMain(DataFile file, const QString& table, QString* sqlTable, QString*) const
{
    // Every file's tables are in the main connection's schema.
    *sqlTable = quoted(tableName(file, table));
    return true;
}

bool ServerStore::opensWhenFirstUsed(DataFile file) const
{
    // The logo is read for a printed sheet and stored by its own program: the main window's
    // start does without its connection.
    return file == DataFile::Logo;
}

void ServerStore::noteClosed(DataFile file) const
{
    // What was read is asked again when the main connection is opened again.
    if (file == DataFile::Main)
        m_fields.clear();
}

bool ServerStore::fieldsOf(DataFile file, const QString& table, QStringList* names, QStringList* types) const
{
    const QString serverName = tableName(file, table);
    const auto known = m_fields.constFind(serverName);
    if (known != m_fields.constEnd()) {
        *names += known->first;
        *types += known->second;
        return true;
    }
    // The table in Zavo's schema, which the connection's search path names first.
    // Asked with the name as a literal, not prepared: one round trip to the server where a prepared
    // statement takes three (its preparing, its run, its release), and every window's views ask.
    // Every file's tables are in the one schema: the main connection, whose server has read the
    // catalog already, is asked for all of them while it is open.
    const QSqlDatabase db =
        DataFiles::isOpen(DataFile::Main) ? DataFiles::database(DataFile::Main) : DataFiles::database(file);
    const QString name = textLiteral(db, serverName);
    if (name.isEmpty())
        return false;
    QSqlQuery info(db);
    info.setForwardOnly(true);
    if (!info.exec(
            QStringLiteral(
                "SELECT a.attname, upper(format_type(a.atttypid, NULL)) FROM pg_catalog.pg_attribute a "
                "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
                "WHERE c.relnamespace = current_schema()::regnamespace AND c.relname = ") +
            name + QStringLiteral(" AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum")))
        return false;
    QStringList readNames;
    QStringList readTypes;
    while (info.next()) {
        const QString column = info.value(0).toString();
        if (column.compare(rowKeyColumn(), Qt::CaseInsensitive) == 0)
            continue;
        readNames.append(column);
        readTypes.append(info.value(1).toString().toUpper());
    }
    // A table not (yet) there is asked again next time.
    if (!readNames.isEmpty())
        m_fields.insert(serverName, {readNames, readTypes});
    *names += readNames;
    *types += readTypes;
    return true;
}

bool ServerStore::holds(const QSqlDatabase& db, const QString& table, bool* has, QString* why) const
{
    // In Zavo's schema, which the connection's search path names first; the name as a literal, in
    // one round trip (the start asks this of many tables and indexes).
    QSqlQuery query(db);
    const QString name = textLiteral(db, table);
    if (name.isEmpty() ||
        !query.exec(QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_class c "
                                   "WHERE c.relnamespace = current_schema()::regnamespace AND c.relname = ") +
                    name + QStringLiteral(" AND c.relkind IN ('r', 'p', 'i')")) ||
        !query.next()) {
        if (why)
            *why = query.lastError().text();
        return false;
    }
    *has = query.value(0).toInt() > 0;
    return true;
}

QString ServerStore::auditLockStatement() const
{
    // A lock of the transaction, on the schema: entries of other workstations wait for its commit,
    // so each entry follows the one committed before it.
    return QStringLiteral("SELECT current_user::text, coalesce(host(inet_client_addr()), '') "
                          "FROM (SELECT pg_advisory_xact_lock(%1, hashtext(current_schema()))) AS locked")
        .arg(auditLockClass);
}

bool ServerStore::runBatch(const QSqlDatabase& db, QList<Batched>* statements, QSqlError* error) const
{
    // libpq's pipeline: every statement is sent, then all the answers are read. The server still
    // runs them one after the other, each on a view of the data taken when it starts.
    PGconn* connection = freeConnectionOf(db);
    if (!connection || statements->size() < 2 || PQenterPipelineMode(connection) != 1)
        return DataStore::runBatch(db, statements, error);
    bool sent = true;
    for (const Batched& statement : std::as_const(*statements)) {
        std::vector<QByteArray> bytes;
        std::vector<const char*> pointers;
        std::vector<int> lengths;
        std::vector<int> formats;
        bytes.reserve(size_t(statement.values.size()));
        for (const QVariant& value : statement.values) {
            const bool none =
                value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isNull());
            const bool binary = value.typeId() == QMetaType::QByteArray;
            bytes.push_back(none ? QByteArray() : binary ? value.toByteArray() : value.toString().toUtf8());
            pointers.push_back(none ? nullptr : bytes.back().constData());
            lengths.push_back(int(bytes.back().size()));
            formats.push_back(binary ? 1 : 0);
        }
        sent = sent && PQsendQueryParams(connection, numberedPlaceholders(statement.sql).constData(),
                                         int(pointers.size()), nullptr, pointers.data(), lengths.data(),
                                         formats.data(), 0) == 1;
    }
    sent = sent && PQpipelineSync(connection) == 1 && PQflush(connection) == 0;
    QSqlError failure;
    bool ok = sent;
    if (!sent)
        failure = errorOf(connection, nullptr);
    for (Batched& statement : *statements) {
        if (!sent)
            break;
        // Each statement's answer ends with no result; one that failed makes the rest aborted.
        const Result result(PQgetResult(connection));
        if (!result) {
            ok = sent = false;
            failure = errorOf(connection, nullptr);
            break;
        }
        while (PGresult* more = PQgetResult(connection))
            PQclear(more);
        // A row alone when the connection is still in the single-row mode of Qt's last query.
        const ExecStatusType status = PQresultStatus(result.get());
        const bool rows = status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE;
        if (!rows && status != PGRES_COMMAND_OK) {
            if (ok)
                failure = errorOf(connection, result.get());
            ok = false;
            continue;
        }
        statement.firstRow.clear();
        if (!rows || PQntuples(result.get()) == 0)
            continue;
        for (int column = 0; column < PQnfields(result.get()); ++column)
            statement.firstRow.append(cellValue(result.get(), column));
    }
    if (sent) {
        const Result sync(PQgetResult(connection));
        if (PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC && ok) {
            ok = false;
            failure = errorOf(connection, sync.get());
        }
    }
    if (PQexitPipelineMode(connection) != 1 && ok) {
        ok = false;
        failure = errorOf(connection, nullptr);
    }
    if (!ok && error)
        *error = failure;
    return ok;
}

bool ServerStore::readByteRows(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
                               int columns, const ByteRowReader& row, QSqlError* error) const
{
    PGconn* connection = freeConnectionOf(db);
    if (!connection)
        return DataStore::readByteRows(db, sql, values, columns, row, error);
    // Every value goes as text, as Qt's driver sends it; no value as SQL's NULL.
    std::vector<QByteArray> texts;
    texts.reserve(size_t(values.size()));
    std::vector<const char*> pointers;
    for (const QVariant& value : values) {
        const bool none =
            value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isNull());
        texts.push_back(none                                ? QByteArray()
                        : value.typeId() == QMetaType::Bool ? QByteArray(value.toBool() ? "t" : "f")
                                                            : value.toString().toUtf8());
        pointers.push_back(none ? nullptr : texts.back().constData());
    }
    // A row at a time as it comes: the rows are read while the server is still sending the next.
    if (PQsendQueryParams(connection, numberedPlaceholders(sql).constData(), int(pointers.size()), nullptr,
                          pointers.data(), nullptr, nullptr, 0) != 1) {
        if (error)
            *error = errorOf(connection, nullptr);
        return false;
    }
    PQsetSingleRowMode(connection);
    std::vector<QByteArrayView> cells(size_t(std::max(columns, 0)));
    bool reading = true;
    QSqlError failure;
    // Every result is taken, also after the reader stopped or a failure: the connection is then free.
    while (PGresult* next = PQgetResult(connection)) {
        const Result result(next);
        const ExecStatusType status = PQresultStatus(next);
        if ((status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) || PQnfields(next) < columns) {
            if (!failure.isValid())
                failure = errorOf(connection, next);
            reading = false;
            continue;
        }
        for (int at = 0; reading && at < PQntuples(next); ++at) {
            for (int column = 0; column < columns; ++column)
                cells[size_t(column)] =
                    PQgetisnull(next, at, column)
                        ? QByteArrayView()
                        : QByteArrayView(PQgetvalue(next, at, column), PQgetlength(next, at, column));
            reading = row(cells.data());
        }
    }
    if (failure.isValid() && error)
        *error = failure;
    return !failure.isValid();
}

bool ServerStore::protectAuditTrail(const QSqlDatabase& db, QString* why) const
{
    // Workstations sign in with a role that does not own the schema: it may add entries but the
    // trigger refuses it any change or deletion, and it cannot drop a trigger of a table it does
    // not own. The owner (the role that set up the schema) keeps the right to replace the trail
    // with a backup's.
    const QStringList steps{
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION \"AuditTrail_only_grows\"() RETURNS trigger LANGUAGE plpgsql AS $$ "
            "BEGIN "
            "IF NOT pg_catalog.pg_has_role(current_user, "
            "(SELECT relowner FROM pg_catalog.pg_class WHERE oid = TG_RELID), 'MEMBER') THEN "
            "RAISE EXCEPTION 'entries of the audit trail are never changed or deleted' USING ERRCODE = '42501'; "
            "END IF; "
            "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; "
            "RETURN NEW; "
            "END $$"),
        QStringLiteral("CREATE TRIGGER \"AuditTrail_only_grows\" BEFORE UPDATE OR DELETE ON \"AuditTrail\" "
                       "FOR EACH ROW EXECUTE FUNCTION \"AuditTrail_only_grows\"()"),
        QStringLiteral("CREATE TRIGGER \"AuditTrail_never_emptied\" BEFORE TRUNCATE ON \"AuditTrail\" "
                       "FOR EACH STATEMENT EXECUTE FUNCTION \"AuditTrail_only_grows\"()"),
        QStringLiteral("REVOKE UPDATE, DELETE, TRUNCATE ON \"AuditTrail\" FROM PUBLIC"),
    };
    QSqlQuery query(db);
    for (const QString& step : steps) {
        if (!query.exec(step)) {
            *why = query.lastError().text();
            return false;
        }
    }
    return true;
}

QString ServerStore::sameAs() const
{
    return QStringLiteral(" IS NOT DISTINCT FROM ?");
}

QString ServerStore::insertTellingKey(const QString& insert) const
{
    // The server tells the new row's key in the answer to the insert itself.
    return insert + QStringLiteral(" RETURNING ") + rowKey();
}

qint64 ServerStore::insertedKey(QSqlQuery& query) const
{
    return query.next() ? query.value(0).toLongLong() : -1;
}

QString ServerStore::columnType(const QString& type) const
{
    if (type == QStringLiteral("INTEGER"))
        return QStringLiteral("integer");
    if (type == QStringLiteral("BLOB"))
        return QStringLiteral("bytea");
    return QStringLiteral("text");
}

QString ServerStore::rowKeyDefinition(const TableSchema& table) const
{
    // Every table has the row key on the server: it addresses rows and keeps their order as
    // SQLite's row number does in the files, and its values are never given out twice. A table
    // with a key of its own (the audit trail's Seq) keeps that one as its primary key.
    bool ownKey = false;
    for (const ColumnSchema& column : table.columns)
        ownKey = ownKey || column.constraint.contains(QStringLiteral("PRIMARY KEY"));
    return quoted(rowKeyColumn()) + QStringLiteral(" bigint GENERATED ALWAYS AS IDENTITY ") +
           (ownKey ? QStringLiteral("UNIQUE") : QStringLiteral("PRIMARY KEY"));
}

bool ServerStore::addColumn(const QSqlDatabase& db, const QString& table, const QString& column,
                            const QString& type, QString* why) const
{
    // Asked first: altering a table, even to add nothing, is for its owner alone, and the
    // workstations may sign in with a role that only uses the tables.
    QSqlQuery query(db);
    const QString tableName = textLiteral(db, table);
    const QString columnName = textLiteral(db, column);
    if (tableName.isEmpty() || columnName.isEmpty() ||
        !query.exec(
            QStringLiteral(
                "SELECT COUNT(*) FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
                "WHERE c.relnamespace = current_schema()::regnamespace AND c.relname = ") +
            tableName + QStringLiteral(" AND a.attname = ") + columnName +
            QStringLiteral(" AND NOT a.attisdropped")) ||
        !query.next()) {
        *why = query.lastError().text();
        return false;
    }
    if (query.value(0).toInt() > 0)
        return true;
    if (query.exec(QStringLiteral("ALTER TABLE ") + quoted(table) +
                   QStringLiteral(" ADD COLUMN IF NOT EXISTS ") + quoted(column) + u' ' + columnType(type)))
        return true;
    *why = query.lastError().text();
    return false;
}

bool ServerStore::begin(const QSqlDatabase& db, Access access, QSqlError* error) const
{
    QSqlQuery begin(db);
    // A read sees one snapshot throughout only when asked; it takes no lock a writer waits for.
    if (begin.exec(access == Access::Write
                       ? QStringLiteral("BEGIN")
                       : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")))
        return true;
    *error = begin.lastError();
    return false;
}

bool ServerStore::backup(const QString& destination, const Copier&, StoreFailure* failure)
{
    // A database file of the same kind as the files store's, from one snapshot of the server.
    QString why;
    if (backupTo(destination, &why))
        return true;
    const auto reason = DatabaseMessage::reasonOf(QSqlError(why, {}));
    *failure = {reason, DatabaseMessage::describe(reason, why)};
    return false;
}

bool ServerStore::restore(const QString& source, const Copier&, StoreFailure* failure)
{
    // The restored tables are asked for their fields again.
    m_fields.clear();
    // As on the files: no other workstation may have the data open while it is replaced; theirs
    // would go on showing and saving over what is gone. The use lock, taken alone, keeps out
    // those that start meanwhile, until the restore is over.
    QString why;
    if (!DataFiles::ensureConnected(DataFile::Main)) {
        const QSqlError error = DataFiles::database(DataFile::Main).lastError();
        *failure = {reasonOf(error), DatabaseMessage::describe(error)};
        return false;
    }
    const QSqlDatabase db = DataFiles::database(DataFile::Main);
    const QString schema = settings().schema;
    // A restore replaces the audit trail, which only its owner may change: another role is told
    // so before anything is touched, not halfway with the engine's words.
    QSqlQuery owner(db);
    if (owner.prepare(
            QStringLiteral("SELECT pg_catalog.pg_has_role(current_user, c.relowner, 'MEMBER'), "
                           "pg_catalog.pg_get_userbyid(c.relowner)::text, current_user::text "
                           "FROM pg_catalog.pg_class c "
                           "WHERE c.relnamespace = current_schema()::regnamespace AND c.relname = ?")) &&
        (owner.addBindValue(AuditTrail::tableName()), owner.exec()) && owner.next() &&
        !owner.value(0).toBool()) {
        const auto name = [](const QString& role) -> QString { return QChar(0x2066) + role + QChar(0x2069); };
        *failure = {
            DatabaseMessage::Reason::NotAllowed,
            QStringLiteral(
                "روی کارگزار فقط مالک داده‌ها، یعنی حساب مسئول فناوری اطلاعات کلینیک («%1»)، "
                "می‌تواند نسخه پشتیبان را بازیابی کند؛ این برنامه با کاربر «%2» به کارگزار وصل است "
                "که اجازه جایگزین کردن داده‌ها و دفتر ثبت تغییرات را ندارد. چیزی تغییر نکرد.")
                .arg(name(owner.value(1).toString()), name(owner.value(2).toString()))};
        return false;
    }
    owner.finish();
    if (!useLock(db, "pg_try_advisory_lock", schema, &why)) {
        if (!why.isEmpty()) {
            const auto reason = DatabaseMessage::reasonOf(QSqlError(why, {}));
            *failure = {reason, DatabaseMessage::describe(reason, why)};
            return false;
        }
        const int others = otherUsers(db, schema);
        *failure = {
            DatabaseMessage::Reason::Busy,
            QStringLiteral(
                "%1 رایانه دیگر در شبکه هم‌اکنون با همین داده‌ها روی کارگزار کار می‌کند. "
                "برنامه را روی آنها ببندید و دوباره بازیابی کنید؛ اطلاعات دست نخورده ماند.")
                .arg(others > 0 ? QString::number(others) : QStringLiteral("یک"))};
        return false;
    }
    const auto release = qScopeGuard([&db, &schema] { useLock(db, "pg_advisory_unlock", schema, nullptr); });
    if (restoreFrom(source, &why))
        return true;
    const auto reason = DatabaseMessage::reasonOf(QSqlError(why, {}));
    *failure = {reason, DatabaseMessage::describe(reason, why)};
    return false;
}

bool ServerStore::reopenAfterFailedRestore(StoreFailure* failure)
{
    if (DataFiles::ensureConnected(DataFile::Main))
        return true;
    const QSqlError error = DataFiles::database(DataFile::Main).lastError();
    *failure = {reasonOf(error), DatabaseMessage::describe(error)};
    return false;
}

DatabaseMessage::Reason ServerStore::reasonOf(const QSqlError& error) const
{
    using Reason = DatabaseMessage::Reason;
    // The server's SQLSTATE codes.
    const QString state = error.nativeErrorCode();
    if (state == QStringLiteral("23505"))
        return Reason::Duplicate;
    if (state.startsWith(QStringLiteral("08")) || state.startsWith(QStringLiteral("57P")))
        return Reason::Unreachable; // connection failures, the server shutting down
    if (state == QStringLiteral("40001") || state == QStringLiteral("40P01") ||
        state == QStringLiteral("55P03"))
        return Reason::Busy;
    if (state == QStringLiteral("53100"))
        return Reason::Full;
    if (state == QStringLiteral("25006"))
        return Reason::ReadOnly;
    if (state == QStringLiteral("42501"))
        return Reason::NotAllowed;
    if (!state.isEmpty())
        return Reason::Other;
    // libpq tells of a lost connection only in words.
    const QString text = error.databaseText() + u' ' + error.driverText();
    if (error.type() == QSqlError::ConnectionError ||
        text.contains(QStringLiteral("server closed the connection")) ||
        text.contains(QStringLiteral("no connection to the server")) ||
        text.contains(QStringLiteral("connection to server")) ||
        text.contains(QStringLiteral("terminating connection")) ||
        text.contains(QStringLiteral("connection lost")))
        return Reason::Unreachable;
    return Reason::Other;
}

} // namespace Zavo
