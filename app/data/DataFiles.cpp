#include "DataFiles.h"

#include "ProgramFolder.h"
#include "Schema.h"
#include "ScoreHistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace Zavo {

namespace {

constexpr DataFile allFiles[] = {DataFile::Main, DataFile::Flags, DataFile::Logo};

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

bool checkTables(DataFile kind, const QSqlDatabase& db, QString* why)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next() ||
        query.value(0).toString() != QStringLiteral("ok")) {
        *why = QStringLiteral("damaged: ") + (query.lastError().isValid() ? query.lastError().text() : query.value(0).toString());
        return false;
    }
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
    return true;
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
    return programPath(relativePath(file));
}

QString DataFiles::connectionName(DataFile file)
{
    return QStringLiteral("zavo-") + relativePath(file);
}

bool DataFiles::isOurs(DataFile kind, const QString& path, QString* why)
{
    QString reason;
    bool ok = false;
    if (!QFileInfo(path).isFile()) {
        reason = QStringLiteral("not a file");
    } else if (!hasSqliteHeader(path)) {
        reason = QStringLiteral("not a database");
    } else {
        const QString name = scratchConnectionName();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (!db.open())
                reason = db.lastError().text();
            else
                ok = checkTables(kind, db, &reason);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    if (why)
        *why = reason;
    return ok;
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
    const QString filePath = path(file);
    // A path reads left to right inside the Persian sentence.
    const QString shownName = QChar(0x202A) + QDir::toNativeSeparators(filePath) + QChar(0x202C);
    QString why;
    if (!QFileInfo::exists(filePath)) {
        if (!create(file, filePath, &why)) {
            if (message)
                *message = QStringLiteral("پرونده «%1» ساخته نشد. پوشه برنامه را بررسی کنید.").arg(shownName);
            return false;
        }
    } else if (!isOurs(file, filePath, &why)) {
        if (message)
            *message = QStringLiteral("پرونده «%1» پایگاه داده این برنامه نیست یا آسیب دیده است.\n"
                                      "برنامه بسته می‌شود و این پرونده دست نخورده می‌ماند.")
                           .arg(shownName);
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName(file));
    db.setDatabaseName(filePath);
    if (!db.open() || !applyPragmas(db) || !addMissingTables(file, db)) {
        if (message)
            *message = QStringLiteral("پرونده «%1» باز نشد.").arg(shownName);
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName(file));
        return false;
    }
    return true;
}

bool DataFiles::openAll(QString* message)
{
    for (DataFile file : allFiles) {
        if (!open(file, message))
            return false;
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

Transaction::Transaction(DataFile file) : m_db(DataFiles::database(file))
{
    m_begun = m_db.isOpen() && m_db.transaction();
}

Transaction::~Transaction()
{
    if (m_begun && !m_done)
        m_db.rollback();
}

bool Transaction::commit()
{
    if (!m_begun || m_done)
        return false;
    m_done = m_db.commit();
    return m_done;
}

} // namespace Zavo
