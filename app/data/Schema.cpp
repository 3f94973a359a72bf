#include "Schema.h"

#include "ServerStore.h"

#include <QSqlError>
#include <QSqlQuery>

namespace Zavo {

namespace {

QList<ColumnSchema> answerColumns()
{
    QList<ColumnSchema> columns{{QStringLiteral("Code"), QStringLiteral("TEXT"), QStringLiteral("NOT NULL UNIQUE")}};
    for (int item = 1; item <= 13; ++item) {
        const QString name = QString::number(item);
        // An answer is one digit 0 to 4, or nothing while unanswered.
        columns.append({name, QStringLiteral("TEXT"),
                        QStringLiteral("CHECK (%1 IS NULL OR %1 IN ('', '0', '1', '2', '3', '4'))").arg(quoted(name))});
    }
    return columns;
}

FileSchema mainSchema()
{
    const QString text = QStringLiteral("TEXT");
    const QString integer = QStringLiteral("INTEGER");
    FileSchema schema;
    schema.tables = {
        {QStringLiteral("IDE"),
         {{QStringLiteral("Code"), text, QStringLiteral("NOT NULL UNIQUE")},
          {QStringLiteral("FName"), text, {}},
          {QStringLiteral("LName"), text, {}},
          {QStringLiteral("Sen"), text, {}},
          {QStringLiteral("Jens"), text, {}},
          {QStringLiteral("Taahol"), text, {}},
          {QStringLiteral("Tahsil"), text, {}},
          {QStringLiteral("Date"), text, {}},
          {QStringLiteral("Time"), text, {}},
          {QStringLiteral("Group"), text, {}},
          {QStringLiteral("Afsalamati"), integer, {}},
          {QStringLiteral("AnxDep"), integer, {}},
          {QStringLiteral("Eteghad"), integer, {}},
          {QStringLiteral("Kol"), integer, {}}},
         true},
        {QStringLiteral("Answer"), answerColumns(), true},
        {QStringLiteral("QUS"), {{QStringLiteral("ID"), text, QStringLiteral("NOT NULL UNIQUE")}, {QStringLiteral("QU"), text, {}}}},
        {QStringLiteral("Theme"),
         {{QStringLiteral("TH"), integer, {}}, {QStringLiteral("Name"), text, {}}, {QStringLiteral("Adress"), text, {}}}},
    };
    // The subject lists narrow by group and by name; codes are indexed by their UNIQUE constraint.
    schema.indexes = {
        QStringLiteral("CREATE INDEX IF NOT EXISTS \"IDE_Group\" ON \"IDE\" (\"Group\")"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS \"IDE_FName\" ON \"IDE\" (\"FName\")"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS \"IDE_LName\" ON \"IDE\" (\"LName\")"),
    };
    return schema;
}

} // namespace

const FileSchema& schemaOf(DataFile file)
{
    static const FileSchema main = mainSchema();
    static const FileSchema flags{{{QStringLiteral("Theme"),
                                    {{QStringLiteral("check1"), QStringLiteral("INTEGER"), QStringLiteral("NOT NULL DEFAULT 0")}}}},
                                  {}};
    static const FileSchema logo{
        {{QStringLiteral("Test"), {{QStringLiteral("Establishment_Logo"), QStringLiteral("BLOB"), {}}}}}, {}};
    switch (file) {
    case DataFile::Main: return main;
    case DataFile::Flags: return flags;
    case DataFile::Logo: return logo;
    }
    return main;
}

QString rowKeyColumn()
{
    return QStringLiteral("RowKey");
}

namespace {

QString rowKeyDefinition()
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
    if (!query.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL")))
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
        QStringLiteral("CREATE TABLE ") + quoted(rebuilt) + u' ' + definition.mid(open, close - open) + QStringLiteral(", ") +
            rowKeyDefinition() + u')',
        QStringLiteral("INSERT INTO ") + quoted(rebuilt) + QStringLiteral(" (") + list + QStringLiteral(", ") +
            quoted(rowKeyColumn()) + QStringLiteral(") SELECT ") + list + QStringLiteral(", rowid FROM ") + quoted(table) +
            QStringLiteral(" ORDER BY rowid"),
        QStringLiteral("DROP TABLE ") + quoted(table),
        QStringLiteral("ALTER TABLE ") + quoted(rebuilt) + QStringLiteral(" RENAME TO ") + quoted(table),
    };
    for (const QString& step : steps + indexes) {
        if (!query.exec(step))
            return failed();
    }
    return true;
}

} // namespace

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

QString createStatement(const TableSchema& table)
{
    QStringList columns;
    for (const ColumnSchema& column : table.columns)
        columns.append(QString(quoted(column.name) + u' ' + column.type + u' ' + column.constraint).trimmed());
    if (table.rowKey)
        columns.append(rowKeyDefinition());
    return QStringLiteral("CREATE TABLE ") + quoted(table.name) + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
           u')';
}

const QStringList& defaultItemTexts()
{
    static const QStringList texts{
        // health and self-confidence
        QStringLiteral("این روزها احساس می‌کنم سالم و سرحال هستم."),
        QStringLiteral("به توانایی‌های خودم اعتماد دارم."),
        QStringLiteral("می‌توانم کارهای روزانه‌ام را به خوبی انجام دهم."),
        QStringLiteral("از خودم و از زندگی‌ام راضی هستم."),
        QStringLiteral("در برخورد با مشکلات به خودم اطمینان دارم."),
        // anxiety and depression, worded so that agreeing means feeling better
        QStringLiteral("کمتر از گذشته احساس نگرانی و دلشوره می‌کنم."),
        QStringLiteral("خواب آرام و راحتی دارم."),
        QStringLiteral("کمتر احساس غم و ناامیدی می‌کنم."),
        QStringLiteral("در کنار دیگران احساس آرامش می‌کنم."),
        QStringLiteral("به آینده امیدوار هستم."),
        // belief in God
        QStringLiteral("ایمان به خدا به من آرامش می‌دهد."),
        QStringLiteral("در سختی‌ها به خدا توکل می‌کنم."),
        QStringLiteral("احساس می‌کنم خداوند همیشه همراه من است."),
    };
    return texts;
}

bool seedNewFile(DataFile file, const QSqlDatabase& db, QString* why, Store store)
{
    QSqlQuery query(db);
    auto run = [&](const QString& sql, const QVariantList& values) {
        if (!query.prepare(sql))
            return false;
        for (const QVariant& value : values)
            query.addBindValue(value);
        return query.exec();
    };
    bool ok = true;
    switch (file) {
    case DataFile::Main: {
        const QString insertItem = QStringLiteral("INSERT INTO \"QUS\" (\"ID\", \"QU\") VALUES (?, ?)");
        for (int item = 1; ok && item <= 13; ++item)
            ok = run(insertItem, {QString::number(item), defaultItemTexts().at(item - 1)});
        ok = ok && run(QStringLiteral("INSERT INTO \"Theme\" (\"TH\", \"Name\", \"Adress\") VALUES (?, ?, ?)"),
                       {1, QStringLiteral("کلینیک روان‌شناسی نمونه"), QStringLiteral("تهران، خیابان نمونه، پلاک ۱")});
        break;
    }
    case DataFile::Flags:
        ok = run(QStringLiteral("INSERT INTO ") + (store == Store::Server ? quoted(ServerStore::tableName(file, QStringLiteral("Theme")))
                                                                           : QStringLiteral("\"Theme\"")) +
                     QStringLiteral(" (\"check1\") VALUES (?)"),
                 {0});
        break;
    case DataFile::Logo:
        break; // the logo tool adds the logo row
    }
    if (!ok && why)
        *why = query.lastError().text();
    return ok;
}

} // namespace Zavo
