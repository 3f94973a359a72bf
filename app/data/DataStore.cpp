/*
 * Picks the store the program works on and supplies the behaviour that both stores share unless
 * they override it. choose() checks the settings and records the store, current() hands it out,
 * and forget() drops it, after which current() follows the settings again. The default readers and
 * runBatch() go through QSqlQuery alone, so they work on whatever connection they are given. The
 * backup checks go straight to FileStore, whichever store is current. TemporaryConnection ties a
 * uniquely named Qt connection to a scope.
 */
#include "DataStore.h"

#include "FileStore.h"
#include "ServerStore.h"
#include "Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <vector>

namespace Zavo {

namespace {

// Null until choose() succeeds and again after forget(). It owns nothing: it points at one of the
// two static stores in chosen(), which last until the program ends.
DataStore* opened = nullptr;

// Reads database/store; false with *message when it names no store of ours.
bool storeSetting(bool* onServer, QString* message)
{
    QString store;
    if (!Settings::choice(QStringLiteral("database/store"),
                          {QStringLiteral("files"), QStringLiteral("server")}, QStringLiteral("files"),
                          &store, message))
        return false;
    *onServer = store == QStringLiteral("server");
    // *onServer is written on success alone, so after a refusal the caller's initial value stands.
    return true;
}

} // namespace

// Both stores are made at the first call and the same two objects are returned ever after, so
// references stay valid. The setting is read anew each time, so the answer can change between
// calls. A refused setting leaves onServer false, which gives the files store.
DataStore& DataStore::chosen()
{
    static FileStore files;
    static ServerStore server;
    bool onServer = false;
    storeSetting(&onServer, nullptr);
    return onServer ? static_cast<DataStore&>(server) : static_cast<DataStore&>(files);
}

DataStore& DataStore::current()
{
    return opened ? *opened : chosen();
}

// The checks run in order and stop at the first refusal, so *message tells of that one alone. A
// refusal leaves the current store as it was.
bool DataStore::choose(QString* message)
{
    bool onServer = false;
    if (!Settings::checkKeys(message) || !storeSetting(&onServer, message))
        return false;
    // The server's keys are checked before anything is opened anywhere.
    ServerSettings server;
    // Only the verdict matters here; the settings read into server are dropped when this returns.
    if (onServer && !ServerStore::readSettings(&server, message))
        return false;
    opened = &chosen();
    return true;
}

// Applies the same checks as choose() but never sets the current store. All keys are listed before
// the checks run, so a refused set-up still shows which file holds the offending key.
int DataStore::printSetUpCheck()
{
    QTextStream out(stdout);
    for (const Settings::Layer& layer : Settings::layers()) {
        out << "settings file: " << layer.file << (layer.exists ? "" : " (none)") << '\n';
        for (const QString& key : layer.keys)
            out << "  " << key << " = " << Settings::valueIn(layer.file, key)
                << (Settings::isKnownKey(key) ? "" : "   <- unknown key") << '\n';
    }
    QString message;
    bool onServer = false;
    ServerSettings server;
    if (!Settings::checkKeys(&message) || !storeSetting(&onServer, &message) ||
        (onServer && !ServerStore::readSettings(&server, &message))) {
        out << "settings: refused\n" << message << '\n';
        return 1;
    }
    out << "store: " << (onServer ? "server" : "files") << '\n';
    if (!onServer) {
        out << "data folder: "
            << QDir::toNativeSeparators(QFileInfo(DataFiles::path(DataFile::Main)).absolutePath()) << '\n';
        return 0;
    }
    return ServerStore::printCheck(server, out);
}

void DataStore::forget()
{
    opened = nullptr;
}

QString DataStore::foldFunction(const QSqlDatabase&) const
{
    return {};
}

QString DataStore::auditLockStatement() const
{
    return {};
}

bool DataStore::protectAuditTrail(const QSqlDatabase&, QString*) const
{
    return true;
}

bool DataStore::leaveMain(DataFile, QString*) const
{
    return true;
}

bool DataStore::opensWhenFirstUsed(DataFile) const
{
    return false;
}

void DataStore::noteClosed(DataFile) const {}

// The cautious answer for a store that keeps no note of closed files: none is taken for unchanged.
// A store that answers otherwise needs noteClosed() to record the state.
bool DataStore::unchangedSinceClosed(DataFile) const
{
    return false;
}

// *why gets one general sentence; the detail of the failed check is not asked for.
bool DataStore::isBackup(const QString& path, QString* why)
{
    // A backup is a database file of ours on either store: the server's backup writes one too.
    if (FileStore::isOurs(DataFile::Main, path, nullptr, DataFiles::Check::Full))
        return true;
    if (why)
        *why = QStringLiteral(
            "فایل انتخاب‌شده نسخه پشتیبان این برنامه نیست یا آسیب دیده است. "
            "اطلاعات برنامه دست نخورده ماند.");
    return false;
}

// A database without subjects gives 0, so callers must tell 0 from -1.
qint64 DataStore::subjectsInBackup(const QString& path)
{
    if (!FileStore::isOurs(DataFile::Main, path, nullptr, DataFiles::Check::Tables))
        return -1;
    const std::unique_ptr<TemporaryConnection> connection = FileStore::connect(path, true);
    // Declared after connection so that it is destroyed first: Qt wants no query left on a
    // connection when that is removed.
    QSqlQuery query(connection->db());
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM \"IDE\"")) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

// Joins the column definitions, then the store's row key if it has one. With columns A (TEXT, no
// constraint) and B (INTEGER, NOT NULL), types kept as they are and no row key, the list reads
// ("A" TEXT, "B" INTEGER NOT NULL); trimming removes the space that A's empty constraint leaves.
QString DataStore::createStatement(DataFile file, const TableSchema& table, bool ifMissing) const
{
    QStringList columns;
    for (const ColumnSchema& column : table.columns)
        columns.append(
            QString(quoted(column.name) + u' ' + columnType(column.type) + u' ' + column.constraint)
                .trimmed());
    const QString key = rowKeyDefinition(table);
    if (!key.isEmpty())
        columns.append(key);
    return (ifMissing ? QStringLiteral("CREATE TABLE IF NOT EXISTS ") : QStringLiteral("CREATE TABLE ")) +
           quoted(tableName(file, table.name)) + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
           u')';
}

bool DataStore::readRows(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
                         const QList<Cell>& cells, const RowReader& row, QSqlError* error) const
{
    // The qualified call bypasses virtual dispatch, so this stays on the Qt reading below even
    // when a store overrides readCells(). A Bytes cell asked for here reaches row() only as
    // NoValue or 0 in numbers.
    return DataStore::readCells(
        db, sql, values, cells,
        [&row](const qint64* numbers, const QString* texts, const QByteArrayView*) {
            return row(numbers, texts);
        },
        error);
}

bool DataStore::readCells(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
                          const QList<Cell>& cells, const CellReader& row, QSqlError* error) const
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    bool done = query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    done = done && query.exec();
    // One slot per column, reused for every row: row() must copy what it wants to keep. Slots of
    // texts and bytes whose column is of another kind stay empty.
    std::vector<qint64> numbers(size_t(cells.size()));
    std::vector<QString> texts(size_t(cells.size()));
    std::vector<QByteArray> kept(size_t(cells.size()));
    std::vector<QByteArrayView> bytes(size_t(cells.size()));
    bool reading = true;
    while (done && reading && query.next()) {
        for (qsizetype column = 0; column < cells.size(); ++column) {
            const QVariant value = query.value(int(column));
            qint64& number = numbers[size_t(column)];
            switch (cells.at(column)) {
            case Cell::Number: {
                // Without this test an empty text would convert to 0 and pass for a real number.
                // "12" gives 12, and a text that is no number still gives 0.
                const bool empty = value.typeId() == QMetaType::QString && value.toString().isEmpty();
                number = value.isNull() || empty ? NoValue : value.toLongLong();
                break;
            }
            case Cell::FirstCharacter: {
                const QString text = value.isNull() ? QString() : value.toString();
                // "AB" gives 65. A character outside the basic plane gives only its first
                // surrogate.
                number = text.isEmpty() ? NoValue : qint64(text.at(0).unicode());
                break;
            }
            case Cell::Text:
                texts[size_t(column)] = value.toString();
                // Both no value and an empty text arrive as an empty string; the number tells them
                // apart, NoValue against 0.
                number = value.isNull() ? NoValue : 0;
                break;
            case Cell::Bytes: {
                // A view owns nothing, so the bytes are held in kept while row() looks at them.
                QByteArray& utf8 = kept[size_t(column)];
                utf8 = value.toString().toUtf8();
                bytes[size_t(column)] =
                    value.isNull() ? QByteArrayView()
                                   : QByteArrayView(utf8.isNull() ? "" : utf8.constData(), utf8.size());
                number = value.isNull() ? NoValue : 0;
                break;
            }
            }
        }
        reading = row(numbers.data(), texts.data(), bytes.data());
    }
    // next() returns false both at the end and on a failure, and lastError() tells which. A stop
    // asked for by row() counts as success, as does a result without rows.
    done = done && (!reading || !query.lastError().isValid());
    if (!done && error)
        *error = query.lastError();
    return done;
}

bool DataStore::readByteRows(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
                             int columns, const ByteRowReader& row, QSqlError* error) const
{
    // The way through Qt, for a store whose engine lends no handle: the stores read these directly.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    bool done = query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    done = done && query.exec();
    // A negative count is taken as zero; row() is then still called for each row, with no cells to
    // read.
    std::vector<QByteArray> bytes(size_t(std::max(columns, 0)));
    std::vector<QByteArrayView> cells(bytes.size());
    bool reading = true;
    while (done && reading && query.next()) {
        for (size_t column = 0; column < bytes.size(); ++column) {
            const QVariant value = query.value(int(column));
            bytes[column] = value.toString().toUtf8();
            cells[column] = value.isNull()
                                ? QByteArrayView()
                                : QByteArrayView(bytes[column].isNull() ? "" : bytes[column].constData(),
                                                 bytes[column].size());
        }
        reading = row(cells.data());
    }
    done = done && (!reading || !query.lastError().isValid());
    if (!done && error)
        *error = query.lastError();
    return done;
}

// Nothing is rolled back here: when a statement fails, the ones before it have taken effect and
// keep their firstRow, so the caller must end the transaction.
bool DataStore::runBatch(const QSqlDatabase& db, QList<Batched>* statements, QSqlError* error) const
{
    // Statements of a batch's main connection are prepared once (see KeptStatements).
    const bool keep =
        KeptStatements::active() && db.connectionName() == DataFiles::connectionName(DataFile::Main);
    for (Batched& statement : *statements) {
        QSqlQuery own(db);
        own.setForwardOnly(true);
        // A kept statement comes back already prepared. When it could not be prepared the pointer
        // is null and own holds the error, which is why the failure branch falls back to own.
        QSqlQuery* query = keep ? KeptStatements::statement(statement.sql, &own) : &own;
        bool done = query && (keep || own.prepare(statement.sql));
        if (done) {
            for (const QVariant& value : std::as_const(statement.values))
                query->addBindValue(value);
            done = query->exec();
        }
        if (!done) {
            if (error)
                *error = (query ? query : &own)->lastError();
            return false;
        }
        statement.firstRow.clear();
        if (query->isSelect() && query->next()) {
            for (int column = 0; column < query->record().count(); ++column)
                statement.firstRow.append(query->value(column));
        }
        // Ends the cursor, dropping any rows after the first, but leaves the statement prepared,
        // so a kept one can run again.
        query->finish();
    }
    return true;
}

// A table that already exists counts as success even if its columns differ from the schema; it is
// not altered.
bool DataStore::createTable(const QSqlDatabase& db, DataFile file, const TableSchema& table,
                            QString* why) const
{
    QSqlQuery query(db);
    if (query.exec(createStatement(file, table, true)))
        return true;
    if (why)
        *why = query.lastError().text();
    return false;
}

TemporaryConnection::TemporaryConnection(const QString& driver)
{
    // Checks run on threads of their own make connections too.
    static std::atomic<int> counter = 0;
    // The atomic increment gives each connection its own name ("zavo-temporary-1", then 2), even
    // from several threads; adding a name already in use would replace that connection.
    m_name = QStringLiteral("zavo-temporary-%1").arg(++counter);
    QSqlDatabase::addDatabase(driver, m_name);
}

// Must run on the thread that made the connection, since Qt ties a connection to its thread, and
// after every query and copy taken from db() is gone.
TemporaryConnection::~TemporaryConnection()
{
    {
        // The inner block ends this handle's life before removeDatabase(), which otherwise finds
        // the connection still in use. The false keeps the look-up from opening a closed
        // connection.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase TemporaryConnection::db() const
{
    return QSqlDatabase::database(m_name, false);
}

} // namespace Zavo
