#include "SearchKey.h"

#include "DataStore.h"
#include "Schema.h"
#include "TypedText.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>

namespace Zavo {

namespace {

// A table of more rows than this has its keys written with its key indexes dropped, and the
// indexes made again afterwards in one pass rather than kept up to date row by row.
constexpr qint64 manyRows = 1000;

// The tables that have searched fields, each once.
QStringList searchedTables()
{
    QStringList tables;
    for (const SearchKey::Field& field : SearchKey::fields()) {
        if (!tables.contains(field.table))
            tables.append(field.table);
    }
    return tables;
}

QList<SearchKey::Field> searchedIn(const QString& table)
{
    QList<SearchKey::Field> searched;
    for (const SearchKey::Field& field : SearchKey::fields()) {
        if (field.table == table)
            searched.append(field);
    }
    return searched;
}

// The index of a field's key column.
QString keyIndex(const QString& table, const SearchKey::Field& field)
{
    return table + u'_' + field.keyColumn;
}

// The lowest and highest row key of the table, asked apart: each is then one step down the row
// key's index, where both in one SELECT read the whole table.
bool rowKeyRange(const QSqlDatabase& db, const DataStore& store, const QString& table, qint64* first,
                 qint64* last, QString* why)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT (SELECT min(") + store.rowKey() + QStringLiteral(") FROM ") +
                    quoted(table) + QStringLiteral("), (SELECT max(") + store.rowKey() +
                    QStringLiteral(") FROM ") + quoted(table) + u')') ||
        !query.next()) {
        *why = query.lastError().text();
        return false;
    }
    *first = query.value(0).toLongLong();
    *last = query.value(1).toLongLong();
    return true;
}

bool dropKeyIndexes(const QSqlDatabase& db, const QString& table, const QList<SearchKey::Field>& searched,
                    QString* why)
{
    QSqlQuery query(db);
    for (const SearchKey::Field& field : searched) {
        if (!query.exec(QStringLiteral("DROP INDEX IF EXISTS ") + quoted(keyIndex(table, field)))) {
            *why = query.lastError().text();
            return false;
        }
    }
    return true;
}

// Runs inside the caller's transaction.
bool forgetKeysOfAnOlderRule(const QSqlDatabase& db, const DataStore& store, QString* why)
{
    QSqlQuery query(db);
    const QString ruleTable = quoted(QStringLiteral("SearchKeyRule"));
    const auto failed = [&] {
        *why = query.lastError().text();
        return false;
    };
    // Made only when missing: a role that only uses the tables may make none.
    bool has = false;
    if (!store.holds(db, QStringLiteral("SearchKeyRule"), &has, why))
        return false;
    if ((!has && !query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + ruleTable +
                             QStringLiteral(" (\"Rule\" INTEGER)"))) ||
        !query.exec(QStringLiteral("SELECT \"Rule\" FROM ") + ruleTable))
        return failed();
    const int stored = query.next() ? query.value(0).toInt() : 0;
    query.finish();
    if (stored == SearchKey::rule)
        return true;
    // Each table's keys are forgotten in one pass over its rows; they are written again like an
    // older file's (SearchKey::prepareWithin), after the start when the table is large.
    for (const QString& table : searchedTables()) {
        const QList<SearchKey::Field> searched = searchedIn(table);
        qint64 first = 0, last = 0;
        if (!rowKeyRange(db, store, table, &first, &last, why) ||
            (last - first + 1 > manyRows && !dropKeyIndexes(db, table, searched, why)))
            return false;
        const QSqlRecord columns = db.record(quoted(table));
        QStringList forgotten;
        for (const SearchKey::Field& field : searched) {
            if (columns.contains(field.keyColumn))
                forgotten.append(quoted(field.keyColumn) + QStringLiteral(" = NULL"));
        }
        if (!forgotten.isEmpty() &&
            !query.exec(QStringLiteral("UPDATE ") + quoted(table) + QStringLiteral(" SET ") +
                        forgotten.join(QStringLiteral(", "))))
            return failed();
    }
    if (!query.exec(QStringLiteral("DELETE FROM ") + ruleTable) ||
        !query.prepare(QStringLiteral("INSERT INTO ") + ruleTable + QStringLiteral(" (\"Rule\") VALUES (?)")))
        return failed();
    query.addBindValue(SearchKey::rule);
    return query.exec() || failed();
}

} // namespace

QString SearchKey::fold(const QString& text)
{
    QString folded;
    folded.reserve(text.size());
    for (const QChar ch : text) {
        char16_t code = ch.unicode();
        // Direction marks and other invisible format characters are not part of what one reads.
        if (TypedText::isInvisibleFormat(code))
            continue;
        switch (code) {
        case 0x064A: // ي
        case 0x0649: // ى
            code = 0x06CC;
            break;
        case 0x0643: // ك
            code = 0x06A9;
            break;
        case 0x200C: // half-space
        case 0x00A0:
        case u'\t':
        case u'\n':
        case u'\r':
            code = u' ';
            break;
        default:
            if (code >= 0x06F0 && code <= 0x06F9)
                code = u'0' + (code - 0x06F0);
            else if (code >= 0x0660 && code <= 0x0669)
                code = u'0' + (code - 0x0660);
            break;
        }
        // Spaces and half-spaces inside a name do not count: "علی‌رضا", "علی رضا" and "علیرضا"
        // are typed for one name.
        if (code == u' ')
            continue;
        folded.append(QChar(code));
    }
    return folded.toCaseFolded();
}

const QList<SearchKey::Field>& SearchKey::fields()
{
    static const QList<Field> fields{
        {QStringLiteral("IDE"), QStringLiteral("Code"), QStringLiteral("CodeKey")},
        {QStringLiteral("IDE"), QStringLiteral("FName"), QStringLiteral("FNameKey")},
        {QStringLiteral("IDE"), QStringLiteral("LName"), QStringLiteral("LNameKey")},
        {QStringLiteral("IDE"), QStringLiteral("Group"), QStringLiteral("GroupKey")},
        {QStringLiteral("Answer"), QStringLiteral("Code"), QStringLiteral("CodeKey")},
    };
    return fields;
}

QString SearchKey::keyColumn(const QString& table, const QString& field)
{
    for (const Field& searched : fields()) {
        if (searched.table.compare(table, Qt::CaseInsensitive) == 0 &&
            searched.field.compare(field, Qt::CaseInsensitive) == 0)
            return searched.keyColumn;
    }
    return {};
}

namespace {

SearchKey::Progress progressHandler;
qint64 fillLaterFrom = 0;

// A table whose keys are written a slice at a time after the start, from the row key onwards.
struct PendingFill
{
    QString table;
    qint64 from = 0;
    qint64 last = 0;
    qint64 total = 0; // rows still to come, as many as row keys are left in the range
};
QList<PendingFill> pendingFills;
qint64 pendingDone = 0;

QString lackingCondition(const QList<SearchKey::Field>& searched)
{
    QStringList lacking;
    for (const SearchKey::Field& field : searched)
        lacking.append(u'(' + quoted(field.keyColumn) + QStringLiteral(" IS NULL AND ") +
                       quoted(field.field) + QStringLiteral(" IS NOT NULL)"));
    return u'(' + lacking.join(QStringLiteral(" OR ")) + u')';
}

// The statement that writes the keys of the rows lacking one in a slice of row keys [?, ?).
QString sliceFill(const QString& table, const QList<SearchKey::Field>& searched, const QString& foldFunction,
                  const QString& rowKey)
{
    QStringList folded;
    for (const SearchKey::Field& field : searched)
        folded.append(quoted(field.keyColumn) + QStringLiteral(" = ") + foldFunction + u'(' +
                      quoted(field.field) + u')');
    return QStringLiteral("UPDATE ") + quoted(table) + QStringLiteral(" SET ") +
           folded.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + rowKey +
           QStringLiteral(" >= ? AND ") + rowKey + QStringLiteral(" < ? AND ") + lackingCondition(searched);
}

bool makeKeyIndexes(const QSqlDatabase& db, const QString& table, const QList<SearchKey::Field>& searched,
                    QString* why)
{
    QSqlQuery query(db);
    for (const SearchKey::Field& field : searched) {
        if (!query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + quoted(keyIndex(table, field)) +
                        QStringLiteral(" ON ") + quoted(table) + QStringLiteral(" (") +
                        quoted(field.keyColumn) + u')')) {
            *why = query.lastError().text();
            return false;
        }
    }
    return true;
}

} // namespace

void SearchKey::setFillLater(qint64 atLeast)
{
    fillLaterFrom = atLeast;
}

bool SearchKey::fillPending()
{
    return !pendingFills.isEmpty();
}

qint64 SearchKey::pendingTotal()
{
    qint64 total = pendingDone;
    for (const PendingFill& fill : std::as_const(pendingFills))
        total += fill.total;
    return total;
}

qint64 SearchKey::pendingFilled()
{
    return pendingDone;
}

bool SearchKey::fillSome(const QSqlDatabase& db, const DataStore& store, qint64 rowKeys, QString* why)
{
    QString ignored;
    if (!why)
        why = &ignored;
    if (pendingFills.isEmpty())
        return true;
    PendingFill& fill = pendingFills.first();
    const QList<Field> searched = searchedIn(fill.table);
    const QString foldFunction = store.foldFunction(db);
    QSqlQuery slice(db);
    if (foldFunction.isEmpty() ||
        !slice.prepare(sliceFill(fill.table, searched, foldFunction, store.rowKey()))) {
        *why = foldFunction.isEmpty() ? QStringLiteral("no fold function") : slice.lastError().text();
        return false;
    }
    slice.addBindValue(fill.from);
    slice.addBindValue(fill.from + rowKeys);
    if (!slice.exec()) {
        *why = slice.lastError().text();
        return false;
    }
    const qint64 written = std::max(0, slice.numRowsAffected());
    fill.from += rowKeys;
    fill.total -= std::min(written, fill.total);
    pendingDone += written;
    if (fill.from > fill.last) {
        if (!makeKeyIndexes(db, fill.table, searched, why))
            return false;
        pendingDone += fill.total; // rows of the range that had their keys, or are gone
        pendingFills.removeFirst();
    }
    return true;
}

void SearchKey::setProgress(Progress progress)
{
    progressHandler = std::move(progress);
}

bool SearchKey::prepare(const QSqlDatabase& db, QString* why)
{
    QSqlDatabase database = db;
    if (!database.transaction()) {
        if (why)
            *why = database.lastError().text();
        return false;
    }
    if (!prepareWithin(database, DataStore::current(), why)) {
        database.rollback();
        return false;
    }
    if (!database.commit()) {
        if (why)
            *why = database.lastError().text();
        database.rollback();
        return false;
    }
    return true;
}

bool SearchKey::prepareWithin(const QSqlDatabase& db, const DataStore& store, QString* why)
{
    QString ignored;
    if (!why)
        why = &ignored;
    QSqlQuery query(db);
    auto failed = [&](const QSqlQuery& failing) {
        *why = failing.lastError().text();
        return false;
    };
    pendingFills.clear();
    pendingDone = 0;
    if (!forgetKeysOfAnOlderRule(db, store, why))
        return false;
    for (const QString& tableName : searchedTables()) {
        const QString table = quoted(tableName);
        const QList<Field> searched = searchedIn(tableName);
        QStringList lackingKeys;
        QStringList fieldList;
        QStringList assignments;
        for (const Field& field : std::as_const(searched)) {
            if (!store.addColumn(db, tableName, field.keyColumn, QStringLiteral("TEXT"), why))
                return false;
            const QString key = quoted(field.keyColumn);
            lackingKeys.append(u'(' + key + QStringLiteral(" IS NULL AND ") + quoted(field.field) +
                               QStringLiteral(" IS NOT NULL)"));
            fieldList.append(quoted(field.field));
            assignments.append(key + QStringLiteral(" = ?"));
        }

        // Rows lacking a key: new columns, or rows written by something other than a view (a
        // restore on the server). All keys of such a row are written at once, from its fields as
        // they are now. Whether there are any is asked of each key's index, not of every row:
        // this runs at every start.
        bool anyLacking = false;
        for (const Field& field : std::as_const(searched)) {
            if (!query.exec(QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE ") +
                            quoted(field.keyColumn) + QStringLiteral(" IS NULL AND ") + quoted(field.field) +
                            QStringLiteral(" IS NOT NULL LIMIT 1")))
                return failed(query);
            anyLacking = anyLacking || query.next();
            query.finish();
        }
        const auto rowKeyRangeOf = [&](qint64* first, qint64* last) {
            return rowKeyRange(db, store, tableName, first, last, why);
        };
        const auto makeIndexes = [&] {
            for (const Field& field : std::as_const(searched)) {
                bool has = false;
                if (!store.holds(db, keyIndex(tableName, field), &has, why))
                    return false;
                if (!has && !query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") +
                                        quoted(keyIndex(tableName, field)) + QStringLiteral(" ON ") + table +
                                        QStringLiteral(" (") + quoted(field.keyColumn) + u')'))
                    return failed(query);
            }
            return true;
        };
        if (!anyLacking) {
            if (!makeIndexes())
                return false;
            continue;
        }
        const QString lackingCondition = u'(' + lackingKeys.join(QStringLiteral(" OR ")) + u')';
        const QString foldFunction = store.foldFunction(db);
        if (!foldFunction.isEmpty() && fillLaterFrom > 0) {
            // A table of many rows has its keys written after the start, a slice of row keys at a
            // time (fillSome()); searches meanwhile compare the exact text of the rows still
            // lacking a key. Its rows are not counted now: that alone reads them all.
            qint64 first = 0, last = 0;
            if (!rowKeyRangeOf(&first, &last))
                return false;
            if (last - first + 1 >= fillLaterFrom) {
                pendingFills.append({tableName, first, last, last - first + 1});
                continue;
            }
        }
        qint64 lacking = 0;
        if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") +
                        lackingCondition) ||
            !query.next())
            return failed(query);
        lacking = query.value(0).toLongLong();
        query.finish();
        if (progressHandler && lacking > 0)
            progressHandler(0, lacking);
        // Many rows at once (the first start after the key columns came).
        if (lacking > manyRows && !dropKeyIndexes(db, tableName, searched, why))
            return false;
        if (!foldFunction.isEmpty()) {
            // The store folds inside SQL: one statement per slice of the row keys, the slices only
            // so that the progress box moves.
            QStringList folded;
            for (const Field& field : std::as_const(searched))
                folded.append(quoted(field.keyColumn) + QStringLiteral(" = ") + foldFunction + u'(' +
                              quoted(field.field) + u')');
            qint64 first = 0, last = 0;
            if (!rowKeyRangeOf(&first, &last))
                return false;
            QSqlQuery slice(db);
            if (!slice.prepare(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
                               folded.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
                               store.rowKey() + QStringLiteral(" >= ? AND ") + store.rowKey() +
                               QStringLiteral(" < ? AND ") + lackingCondition))
                return failed(slice);
            constexpr qint64 sliceSize = 50000;
            qint64 done = 0;
            for (qint64 from = first; from <= last; from += sliceSize) {
                slice.addBindValue(from);
                slice.addBindValue(from + sliceSize);
                if (!slice.exec())
                    return failed(slice);
                done += std::max(0, slice.numRowsAffected());
                if (progressHandler)
                    progressHandler(std::min(done, lacking), lacking);
            }
            if (progressHandler)
                progressHandler(lacking, lacking);
            if (!makeIndexes())
                return false;
            continue;
        }

        struct Row
        {
            qint64 rowKey;
            QVariantList values;
        };
        QList<Row> missing;
        // Reading the rows is the first half of the work, writing their keys the second.
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT ") + store.rowKey() + QStringLiteral(", ") +
                        fieldList.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + table +
                        QStringLiteral(" WHERE ") + lackingCondition))
            return failed(query);
        while (query.next()) {
            Row row{query.value(0).toLongLong(), {}};
            for (qsizetype i = 0; i < searched.size(); ++i) {
                const QVariant value = query.value(int(i) + 1);
                row.values.append(value.isNull() ? QVariant(QMetaType(QMetaType::QString))
                                                 : QVariant(fold(value.toString())));
            }
            missing.append(std::move(row));
            if (progressHandler && lacking > 0 && missing.size() % 500 == 0)
                progressHandler(std::min<qint64>(missing.size(), lacking) / 2, lacking);
        }
        query.finish();
        QSqlQuery fill(db);
        if (!missing.isEmpty() &&
            !fill.prepare(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
                          assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
                          store.rowKey() + QStringLiteral(" = ?")))
            return failed(fill);
        const qint64 total = missing.size();
        qint64 done = 0;
        for (const Row& row : std::as_const(missing)) {
            for (const QVariant& key : row.values)
                fill.addBindValue(key);
            fill.addBindValue(row.rowKey);
            if (!fill.exec())
                return failed(fill);
            if (progressHandler && (++done % 500 == 0 || done == total))
                progressHandler(total / 2 + (done == total ? total - total / 2 : done / 2), total);
        }
        if (!makeIndexes())
            return false;
    }
    for (const FileSchema::KeyedIndex& index : schemaOf(DataFile::Main).keyedIndexes) {
        bool has = false;
        if (!store.holds(db, index.name, &has, why))
            return false;
        if (!has && !query.exec(index.statement))
            return failed(query);
    }
    return true;
}

} // namespace Zavo
