#include "ServerStore.h"

#include "Schema.h"
#include "ScoreHistory.h"
#include "SearchKey.h"
#include "Settings.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstdio>

namespace Zavo {

namespace {

constexpr DataFile allFiles[] = {DataFile::Main, DataFile::Flags, DataFile::Logo};

// The key of the advisory lock under which a workstation creates the schema, so that two that
// start at once do not both create it.
constexpr qint64 creationLockKey = 0x5a61766f; // "Zavo"

QString scratchName()
{
    static int counter = 0;
    return QStringLiteral("zavo-server-scratch-%1").arg(++counter);
}

// Reads "database/..." of zavo.ini.
QString iniValue(const QSettings& ini, const char* key)
{
    return ini.value(QStringLiteral("database/") + QString::fromLatin1(key)).toString().trimmed();
}

bool validService(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.-]{1,63}$"));
    return pattern.match(name).hasMatch();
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
    QStringList options{QStringLiteral("connect_timeout=%1").arg(settings.connectTimeout),
                        QStringLiteral("application_name=Zavo"),
                        // A lock held by another workstation (a restore) is waited for a bounded time.
                        QStringLiteral("options='-csearch_path=%1 -clock_timeout=%2 -cclient_min_messages=warning'").arg(settings.schema).arg(DataFiles::busyTimeoutMs() * 2)};
    if (!settings.service.isEmpty())
        options.append(QStringLiteral("service=") + settings.service);
    db.setConnectOptions(options.join(u';'));
}

// The server's type for one of the schema's column types.
QString serverType(const QString& type)
{
    if (type == QStringLiteral("INTEGER"))
        return QStringLiteral("integer");
    if (type == QStringLiteral("BLOB"))
        return QStringLiteral("bytea");
    return QStringLiteral("text");
}

QString createStatement(DataFile file, const TableSchema& table)
{
    QStringList columns;
    for (const ColumnSchema& column : table.columns)
        columns.append(QString(quoted(column.name) + u' ' + serverType(column.type) + u' ' + column.constraint).trimmed());
    // Every table has the row key on the server: it addresses rows as SQLite's row number does
    // in the files, and its values are never given out twice.
    columns.append(quoted(rowKeyColumn()) + QStringLiteral(" bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY"));
    return QStringLiteral("CREATE TABLE ") + quoted(ServerStore::tableName(file, table.name)) + QStringLiteral(" (") +
           columns.join(QStringLiteral(", ")) + u')';
}

// The columns of every table of the schema, lower-cased; an empty map when the schema holds no
// table (or does not exist).
bool readLayout(const QSqlDatabase& db, const QString& schema, QHash<QString, QSet<QString>>* layout, QString* why)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const bool ok = query.prepare(QStringLiteral(
                        "SELECT c.relname, a.attname FROM pg_catalog.pg_class c "
                        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                        "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                        "WHERE n.nspname = ? AND c.relkind IN ('r', 'p', 'v', 'm', 'f')")) &&
                    (query.addBindValue(schema), query.exec());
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
            const QString name = ServerStore::tableName(file, table.name);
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
    if (!query.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)")))
        return failed();
    query.addBindValue(creationLockKey);
    if (!query.exec())
        return failed();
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
            steps.append(createStatement(file, table));
        steps += schemaOf(file).indexes;
    }
    for (const QString& step : std::as_const(steps)) {
        if (!query.exec(step))
            return failed();
    }
    for (DataFile file : allFiles) {
        if (!seedNewFile(file, db, why, Store::Server)) {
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
    return text.trimmed().isEmpty() ? QString() : QString(u'\n' + QChar(0x2066) + text.trimmed() + QChar(0x2069));
}

// The score history, which the main database gained after its first tables: copied with them.
TableSchema historyTable()
{
    TableSchema table{ScoreHistory::tableName(), {{QStringLiteral("Code"), QStringLiteral("TEXT"), {}},
                                                  {QStringLiteral("Date"), QStringLiteral("TEXT"), {}},
                                                  {QStringLiteral("Time"), QStringLiteral("TEXT"), {}}},
                      false};
    for (int item = 1; item <= 13; ++item)
        table.columns.append({QString::number(item), QStringLiteral("TEXT"), {}});
    for (const char* score : {"Afsalamati", "AnxDep", "Eteghad", "Kol"})
        table.columns.append({QString::fromLatin1(score), QStringLiteral("INTEGER"), {}});
    return table;
}

// The search keys on the server: the key columns and their indexes where missing, and the keys of
// rows that have none (rows a restore brought), folded here as the views fold them.
} // namespace

bool ServerStore::prepareSearchKeys(const QSqlDatabase& db, QString* why)
{
    QString ignored;
    if (!why)
        why = &ignored;
    bool outdated = false;
    if (!SearchKey::keysOutdated(db, &outdated, why))
        return false;
    QSqlQuery query(db);
    QStringList tables;
    for (const SearchKey::Field& searched : SearchKey::fields()) {
        if (!tables.contains(searched.table))
            tables.append(searched.table);
    }
    for (const QString& tableName : std::as_const(tables)) {
        const QString table = quoted(tableName);
        QList<SearchKey::Field> searched;
        for (const SearchKey::Field& field : SearchKey::fields()) {
            if (field.table == tableName)
                searched.append(field);
        }
        QStringList lacking, fieldList, assignments;
        for (const SearchKey::Field& field : std::as_const(searched)) {
            const QString key = quoted(field.keyColumn);
            if (!query.exec(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN IF NOT EXISTS ") + key +
                            QStringLiteral(" text")) ||
                !query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + quoted(tableName + u'_' + field.keyColumn) +
                            QStringLiteral(" ON ") + table + QStringLiteral(" (") + key + u')')) {
                *why = query.lastError().text();
                return false;
            }
            lacking.append(u'(' + key + QStringLiteral(" IS NULL AND ") + quoted(field.field) + QStringLiteral(" IS NOT NULL)"));
            fieldList.append(quoted(field.field));
            assignments.append(key + QStringLiteral(" = ?"));
        }
        QList<QPair<qint64, QVariantList>> missing;
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT \"RowKey\", ") + fieldList.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                        table + QStringLiteral(" WHERE ") + (outdated ? QStringLiteral("TRUE") : lacking.join(QStringLiteral(" OR "))))) {
            *why = query.lastError().text();
            return false;
        }
        while (query.next()) {
            QVariantList keys;
            for (qsizetype i = 0; i < searched.size(); ++i) {
                const QVariant value = query.value(int(i) + 1);
                keys.append(value.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(SearchKey::fold(value.toString())));
            }
            missing.append({query.value(0).toLongLong(), keys});
        }
        query.finish();
        if (missing.isEmpty())
            continue;
        QSqlQuery fill(db);
        if (!fill.prepare(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + assignments.join(QStringLiteral(", ")) +
                          QStringLiteral(" WHERE \"RowKey\" = ?"))) {
            *why = fill.lastError().text();
            return false;
        }
        for (const auto& [key, values] : std::as_const(missing)) {
            for (const QVariant& value : values)
                fill.addBindValue(value);
            fill.addBindValue(key);
            if (!fill.exec()) {
                *why = fill.lastError().text();
                return false;
            }
        }
    }
    return !outdated || SearchKey::recordRule(db, why);
}

namespace {

// A connection of its own for the backup and the restore, closed when it goes out of scope.
class Scratch
{
public:
    Scratch(const QString& driver) : m_name(scratchName()) { QSqlDatabase::addDatabase(driver, m_name); }
    ~Scratch()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

// Copies the rows of the main database's tables from one connection to another, in the order of
// the row keys. A subject table's row key goes with its row where the target keeps the given key
// (a file); the server gives its own.
bool copyTables(const QSqlDatabase& from, Store fromStore, QSqlQuery& write, Store toStore, QString* why)
{
    QSqlQuery read(from);
    read.setForwardOnly(true);
    QList<TableSchema> tables = schemaOf(DataFile::Main).tables;
    // A backup made before the score history came has none: the history is then emptied.
    tables.append(historyTable());
    for (const TableSchema& table : std::as_const(tables)) {
        if (table.name == ScoreHistory::tableName() && fromStore == Store::Files && !from.tables().contains(table.name)) {
            if (!write.exec(QStringLiteral("DELETE FROM ") + quoted(table.name))) {
                *why = write.lastError().text();
                return false;
            }
            continue;
        }
        QStringList columns;
        for (const ColumnSchema& column : table.columns)
            columns.append(quoted(column.name));
        const QString key = fromStore == Store::Server ? quoted(rowKeyColumn()) : QStringLiteral("rowid");
        const bool keepKey = table.rowKey && toStore == Store::Files;
        QStringList written = columns;
        if (keepKey)
            written.append(quoted(rowKeyColumn()));
        const QString fromTable = quoted(fromStore == Store::Server ? ServerStore::tableName(DataFile::Main, table.name) : table.name);
        const QString toTable = quoted(toStore == Store::Server ? ServerStore::tableName(DataFile::Main, table.name) : table.name);
        if (!write.exec(QStringLiteral("DELETE FROM ") + toTable)) {
            *why = write.lastError().text();
            return false;
        }
        if (!read.exec(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(", ") + key +
                       QStringLiteral(" FROM ") + fromTable + QStringLiteral(" ORDER BY ") + key)) {
            *why = read.lastError().text();
            return false;
        }
        if (!write.prepare(QStringLiteral("INSERT INTO ") + toTable + QStringLiteral(" (") + written.join(QStringLiteral(", ")) +
                           QStringLiteral(") VALUES (") +
                           QStringList(written.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + u')')) {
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
    name += host.isEmpty() ? QStringLiteral("localhost") : host;
    if (port > 0)
        name += u':' + QString::number(port);
    if (!dbname.isEmpty())
        name += u'/' + dbname;
    return name;
}

Store ServerStore::chosenStore()
{
    const QSettings ini(Settings::fileName(), QSettings::IniFormat);
    return iniValue(ini, "store").compare(QStringLiteral("server"), Qt::CaseInsensitive) == 0 ? Store::Server : Store::Files;
}

ServerSettings ServerStore::settings()
{
    const QSettings ini(Settings::fileName(), QSettings::IniFormat);
    ServerSettings settings;
    settings.host = iniValue(ini, "host");
    settings.port = iniValue(ini, "port").toInt();
    settings.dbname = iniValue(ini, "dbname");
    settings.user = iniValue(ini, "user");
    settings.service = iniValue(ini, "service");
    settings.schema = iniValue(ini, "schema");
    if (settings.schema.isEmpty())
        settings.schema = QStringLiteral("zavo");
    bool numeric = false;
    const int timeout = iniValue(ini, "connect_timeout").toInt(&numeric);
    if (numeric && timeout > 0)
        settings.connectTimeout = timeout;
    return settings;
}

bool ServerStore::validSchemaName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    return pattern.match(name).hasMatch() && !name.startsWith(QStringLiteral("pg_"));
}

QString ServerStore::tableName(DataFile file, const QString& table)
{
    if (file == DataFile::Flags && table.compare(QStringLiteral("Theme"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("DABSH");
    return table;
}

QString ServerStore::unreachableSentence()
{
    return QStringLiteral("کارگزار پایگاه داده «%1» در دسترس نیست یا ارتباط با آن قطع شد و چیزی ذخیره نشد. "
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
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), DataFiles::connectionName(file));
    if (!db.isValid())
        return refuse(QStringLiteral("راه‌انداز PostgreSQL برنامه (QPSQL) نصب نیست؛ برنامه به کارگزار «%1» وصل نشد.")
                          .arg(shownServer(config)),
                      db.lastError().text());
    configure(db, config);
    if (!db.open())
        return refuse(QStringLiteral("برنامه به کارگزار پایگاه داده «%1» وصل نشد. روشن بودن کارگزار، نام کاربر و "
                                     "گذرواژه (در پرونده گذرواژه PostgreSQL) را بررسی کنید.")
                          .arg(shownServer(config)),
                      db.lastError().text());
    QString why;
    QHash<QString, QSet<QString>> layout;
    if (!readLayout(db, config.schema, &layout, &why))
        return refuse(QStringLiteral("طرح‌واره «%1» روی کارگزار «%2» خوانده نشد.").arg(shownSchema(config), shownServer(config)), why);
    if (layout.isEmpty()) {
        if (!createSchema(db, config.schema, &why))
            return refuse(QStringLiteral("جدول‌های برنامه در طرح‌واره «%1» روی کارگزار «%2» ساخته نشد و چیزی تغییر نکرد.")
                              .arg(shownSchema(config), shownServer(config)),
                          why);
        if (!readLayout(db, config.schema, &layout, &why))
            return refuse(QStringLiteral("طرح‌واره «%1» روی کارگزار «%2» خوانده نشد.").arg(shownSchema(config), shownServer(config)),
                          why);
    }
    if (!layoutIsOurs(layout, &why))
        return refuse(QStringLiteral("طرح‌واره «%1» روی کارگزار «%2» از این برنامه نیست و دست نخورده ماند. "
                                     "در zavo.ini طرح‌واره دیگری (database/schema) نام ببرید.")
                          .arg(shownSchema(config), shownServer(config)),
                      why);
    // What later versions added to the main database: the score history and the search keys, in
    // one transaction under the creation lock, so that workstations starting together agree.
    if (file == DataFile::Main) {
        QSqlQuery lock(db);
        bool ok = db.transaction() && lock.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
        lock.addBindValue(creationLockKey);
        ok = ok && lock.exec() && ScoreHistory::ensureTable(db, &why) && ServerStore::prepareSearchKeys(db, &why);
        lock = QSqlQuery();
        ok = ok ? db.commit() : (db.rollback(), false);
        if (!ok)
            return refuse(QStringLiteral("جدول‌های برنامه در طرح‌واره «%1» روی کارگزار «%2» به روز نشد و چیزی تغییر نکرد.")
                              .arg(shownSchema(config), shownServer(config)),
                          why.isEmpty() ? db.lastError().text() : why);
    }
    return true;
}

} // namespace

bool ServerStore::open(DataFile file, QString* message)
{
    const ServerSettings config = settings();
    if (!validSchemaName(config.schema) || (!config.service.isEmpty() && !validService(config.service))) {
        if (message)
            *message = QStringLiteral("نام طرح‌واره «%1» یا سرویس در zavo.ini پذیرفته نیست: "
                                      "فقط حروف کوچک لاتین، رقم و _ به کار ببرید.")
                           .arg(shownSchema(config));
        return false;
    }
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
    if (!DataFiles::create(DataFile::Main, partial, why))
        return false;
    bool ok = false;
    {
        Scratch server(QStringLiteral("QPSQL"));
        Scratch file(QStringLiteral("QSQLITE"));
        QSqlDatabase source = server.db();
        configure(source, settings());
        QSqlDatabase target = file.db();
        target.setDatabaseName(partial);
        if (!source.open()) {
            *why = source.lastError().text();
        } else if (!target.open()) {
            *why = target.lastError().text();
        } else {
            QSqlQuery begin(source);
            QSqlQuery pragma(target);
            // One snapshot of the server: what other workstations commit meanwhile is not seen.
            if (!begin.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"))) {
                *why = begin.lastError().text();
            } else if (!pragma.exec(QStringLiteral("PRAGMA synchronous=FULL")) || !ScoreHistory::ensureTable(target, why) ||
                       !target.transaction()) {
                if (why->isEmpty())
                    *why = target.lastError().text();
            } else {
                QSqlQuery write(target);
                ok = copyTables(source, Store::Server, write, Store::Files, why) && target.commit();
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
    Scratch file(QStringLiteral("QSQLITE"));
    QSqlDatabase source = file.db();
    source.setDatabaseName(path);
    source.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!source.open()) {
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
    for (const TableSchema& table : schemaOf(DataFile::Main).tables)
        tables.append(quoted(ServerStore::tableName(DataFile::Main, table.name)));
    tables.append(quoted(ScoreHistory::tableName()));
    // Other workstations wait while the data is replaced; they may go on reading the old data.
    QSqlQuery& lock = write;
    if (!lock.exec(QStringLiteral("LOCK TABLE ") + tables.join(QStringLiteral(", ")) + QStringLiteral(" IN EXCLUSIVE MODE"))) {
        *why = lock.lastError().text();
        return false;
    }
    QSqlQuery read(source);
    if (!read.exec(QStringLiteral("BEGIN"))) {
        *why = read.lastError().text();
        return false;
    }
    const bool copied = copyTables(source, Store::Files, write, Store::Server, why) && ServerStore::prepareSearchKeys(target, why);
    read.exec(QStringLiteral("ROLLBACK"));
    if (!copied)
        return false;
    if (!transaction.commit()) {
        *why = transaction.lastError().text();
        return false;
    }
    return true;
}

} // namespace Zavo
