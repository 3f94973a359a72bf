/*
 * Describes the tables, columns and indexes of each database as plain data, and writes the first
 * rows of a new one. The descriptions are built on first use and then handed out as const
 * references to the same objects, so callers share them and cannot alter them. Seeding comes after
 * table creation: it only inserts, on the connection it is given, and takes the item texts from
 * the list kept here.
 */
#include "Schema.h"

#include "AuditTrail.h"
#include "DataStore.h"

#include <QSqlError>
#include <QSqlQuery>

namespace Zavo {

namespace {

// Gives 14 columns: the subject's code, then one per item, named by the bare numbers 1 to 13.
QList<ColumnSchema> answerColumns()
{
    QList<ColumnSchema> columns{
        {QStringLiteral("Code"), QStringLiteral("TEXT"), QStringLiteral("NOT NULL UNIQUE")}};
    for (int item = 1; item <= 13; ++item) {
        // The name is a number, so the CHECK has to quote it: for item 3 an unquoted 3 would be
        // the number three, not the column. Both %1 markers are filled by the single arg call.
        const QString name = QString::number(item);
        // An answer is one digit 0 to 4, or nothing while unanswered.
        columns.append(
            {name, QStringLiteral("TEXT"),
             QStringLiteral("CHECK (%1 IS NULL OR %1 IN ('', '0', '1', '2', '3', '4'))").arg(quoted(name))});
    }
    return columns;
}

FileSchema mainSchema()
{
    const QString text = QStringLiteral("TEXT");
    const QString integer = QStringLiteral("INTEGER");
    FileSchema schema;
    // Each column reads name, type, constraint; the true that closes IDE and Answer sets rowKey,
    // which QUS and Theme leave false. GroupKey, which a keyed index below uses, is not among
    // these columns, so that index can be made only once the key column has been added.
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
        {QStringLiteral("QUS"),
         {{QStringLiteral("ID"), text, QStringLiteral("NOT NULL UNIQUE")}, {QStringLiteral("QU"), text, {}}}},
        {QStringLiteral("Theme"),
         {{QStringLiteral("TH"), integer, {}},
          {QStringLiteral("Name"), text, {}},
          {QStringLiteral("Adress"), text, {}}}},
    };
    // The subject lists narrow by group and by name; codes are indexed by their UNIQUE constraint.
    schema.indexes = {
        QStringLiteral("CREATE INDEX IF NOT EXISTS \"IDE_Group\" ON \"IDE\" (\"Group\")"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS \"IDE_FName\" ON \"IDE\" (\"FName\")"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS \"IDE_LName\" ON \"IDE\" (\"LName\")"),
    };
    // The statistics count the subjects of a group, or of every group in turn, by their scores
    // from the first index alone, in its order: a group's rows lie together, sorted by their
    // scores. The clinic's norms count every subject by sex, age and scores from the second.
    schema.keyedIndexes = {
        {QStringLiteral("IDE_GroupScores"),
         QStringLiteral("CREATE INDEX IF NOT EXISTS \"IDE_GroupScores\" ON \"IDE\" (\"GroupKey\", "
                        "\"Afsalamati\", \"AnxDep\", \"Eteghad\", \"Kol\")")},
        {QStringLiteral("IDE_SexAgeScores"),
         QStringLiteral("CREATE INDEX IF NOT EXISTS \"IDE_SexAgeScores\" ON \"IDE\" (\"Jens\", \"Sen\", "
                        "\"Afsalamati\", \"AnxDep\", \"Eteghad\", \"Kol\")")},
    };
    return schema;
}

} // namespace

const FileSchema& schemaOf(DataFile file)
{
    // All three schemas are built on the first call, whichever file it asks for, and live until
    // the program ends, so a caller may keep the reference. The empty braces of the two small ones
    // mean no indexes of either sort.
    static const FileSchema main = mainSchema();
    static const FileSchema flags{
        {{QStringLiteral("Theme"),
          {{QStringLiteral("check1"), QStringLiteral("INTEGER"), QStringLiteral("NOT NULL DEFAULT 0")}}}},
        {},
        {}};
    static const FileSchema logo{
        {{QStringLiteral("Test"), {{QStringLiteral("Establishment_Logo"), QStringLiteral("BLOB"), {}}}}},
        {},
        {}};
    switch (file) {
    case DataFile::Main:
        return main;
    case DataFile::Flags:
        return flags;
    case DataFile::Logo:
        return logo;
    }
    // Reached only by a value that matches no case, which then gets the main schema.
    return main;
}

const TableSchema& scoreHistorySchema()
{
    // Code is NOT NULL but, unlike in IDE, not UNIQUE: a subject has one row here for each
    // administration kept.
    static const TableSchema table = [] {
        TableSchema history{QStringLiteral("ScoreHistory"),
                            {{QStringLiteral("Code"), QStringLiteral("TEXT"), QStringLiteral("NOT NULL")},
                             {QStringLiteral("Date"), QStringLiteral("TEXT"), {}},
                             {QStringLiteral("Time"), QStringLiteral("TEXT"), {}}},
                            false};
        // These columns carry no CHECK, so the limit to the digits 0 to 4 that Answer enforces
        // does not hold in this table.
        for (int item = 1; item <= 13; ++item)
            history.columns.append({QString::number(item), QStringLiteral("TEXT"), {}});
        for (const char* score : {"Afsalamati", "AnxDep", "Eteghad", "Kol"})
            history.columns.append({QString::fromLatin1(score), QStringLiteral("INTEGER"), {}});
        // Added later: a short note, and the mark of an administration given in error (1), which
        // stays in the history but is left out of the trend and of the subject's scores.
        history.columns.append({QStringLiteral("Note"), QStringLiteral("TEXT"), {}});
        // With no default, a row written before this column was added holds null here rather than
        // 0; only 1 marks an error.
        history.columns.append({QStringLiteral("InError"), QStringLiteral("INTEGER"), {}});
        return history;
    }();
    return table;
}

const QList<TableSchema>& addedTables()
{
    // The list holds copies, made once at the first call.
    static const QList<TableSchema> tables{scoreHistorySchema(), AuditTrail::schema(),
                                           AuditTrail::keysSchema()};
    return tables;
}

QString rowKeyColumn()
{
    // The column is not in any column list above; code that walks TableSchema::columns will not
    // meet it and has to look at the rowKey flag.
    return QStringLiteral("RowKey");
}

const QStringList& defaultItemTexts()
{
    // The position gives the item number less one: items 1 to 5 are the first group, 6 to 10 the
    // second, 11 to 13 the third. Seeding reads exactly 13 entries, so a shorter list would make
    // at() run past the end.
    static const QStringList texts{
        // health and self-confidence
        QStringLiteral("این روزها احساس می‌کنم سالم و سرحال هستم."),
        QStringLiteral("به توانایی‌های خودم اعتماد دارم."),
        QStringLiteral(
            "می‌توانم کارهای روزانه‌ام را به خوبی انجام دهم."),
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

// Expects the tables to exist and starts no transaction itself, so rows inserted before a failure
// stay unless the caller rolls them back. It does not look for existing rows: a second run on the
// main database fails on the UNIQUE item ID, while on the flags it adds another row.
bool seedNewFile(DataFile file, const QSqlDatabase& db, QString* why, const DataStore& store)
{
    QSqlQuery query(db);
    // Shares the one query by reference, so its last error can still be read at the end. Values
    // bind to the question marks in list order.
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
        // Testing ok in the loop stops at the first failed insert, before another statement could
        // replace its error. Item 13 takes the text at index 12.
        const QString insertItem = QStringLiteral("INSERT INTO \"QUS\" (\"ID\", \"QU\") VALUES (?, ?)");
        for (int item = 1; ok && item <= 13; ++item)
            ok = run(insertItem, {QString::number(item), defaultItemTexts().at(item - 1)});
        ok =
            ok && run(QStringLiteral("INSERT INTO \"Theme\" (\"TH\", \"Name\", \"Adress\") VALUES (?, ?, ?)"),
                      {1, QStringLiteral("کلینیک روان‌شناسی نمونه"),
                       QStringLiteral("تهران، خیابان نمونه، پلاک ۱")});
        break;
    }
    case DataFile::Flags:
        // The main database has a Theme table too, so the store is asked which name stands for the
        // one of the flags.
        ok = run(QStringLiteral("INSERT INTO ") + quoted(store.tableName(file, QStringLiteral("Theme"))) +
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
