#include "SearchKey.h"

#include "ServerStore.h"

#include "DataFiles.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace Zavo {

QString SearchKey::fold(const QString& text)
{
    QString folded;
    folded.reserve(text.size());
    for (const QChar ch : text) {
        char16_t code = ch.unicode();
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

const QString ruleTable = QStringLiteral("\"SearchKeyRule\"");

} // namespace

bool SearchKey::keysOutdated(const QSqlDatabase& db, bool* outdated, QString* why)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + ruleTable + QStringLiteral(" (\"Rule\" INTEGER NOT NULL)")) ||
        !query.exec(QStringLiteral("SELECT \"Rule\" FROM ") + ruleTable)) {
        if (why)
            *why = query.lastError().text();
        return false;
    }
    *outdated = !query.next() || query.value(0).toInt() != rule;
    return true;
}

bool SearchKey::recordRule(const QSqlDatabase& db, QString* why)
{
    QSqlQuery query(db);
    const bool ok = query.exec(QStringLiteral("DELETE FROM ") + ruleTable) &&
                    query.prepare(QStringLiteral("INSERT INTO ") + ruleTable + QStringLiteral(" (\"Rule\") VALUES (?)")) &&
                    (query.addBindValue(rule), query.exec());
    if (!ok && why)
        *why = query.lastError().text();
    return ok;
}

bool SearchKey::prepare(const QSqlDatabase& db, QString* why)
{
    if (db.driverName() == QStringLiteral("QPSQL"))
        return ServerStore::prepareSearchKeys(db, why);
    QSqlDatabase database = db;
    QSqlQuery query(database);
    auto failed = [&](const QSqlQuery& failing) {
        if (why)
            *why = failing.lastError().text();
        database.rollback();
        return false;
    };
    if (!database.transaction()) {
        if (why)
            *why = database.lastError().text();
        return false;
    }
    bool outdated = false;
    if (!keysOutdated(database, &outdated, why)) {
        database.rollback();
        return false;
    }
    QStringList tables;
    for (const Field& searched : fields()) {
        if (!tables.contains(searched.table))
            tables.append(searched.table);
    }
    for (const QString& tableName : tables) {
        const QString table = quoted(tableName);
        QList<Field> searched;
        for (const Field& field : fields()) {
            if (field.table == tableName)
                searched.append(field);
        }
        QSet<QString> columns;
        if (!query.exec(QStringLiteral("PRAGMA table_info(") + table + u')'))
            return failed(query);
        while (query.next())
            columns.insert(query.value(1).toString().toLower());
        QStringList lacking;
        QStringList fieldList;
        QStringList assignments;
        for (const Field& field : std::as_const(searched)) {
            const QString key = quoted(field.keyColumn);
            if (!columns.contains(field.keyColumn.toLower()) &&
                !query.exec(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + key + QStringLiteral(" TEXT")))
                return failed(query);
            lacking.append(u'(' + key + QStringLiteral(" IS NULL AND ") + quoted(field.field) + QStringLiteral(" IS NOT NULL)"));
            fieldList.append(quoted(field.field));
            assignments.append(key + QStringLiteral(" = ?"));
        }

        // Rows lacking a key: new columns, or rows written by something other than a view. All
        // keys of such a row are written at once, from its fields as they are now. Under a new
        // folding rule every row is such a row.
        struct Row
        {
            qint64 rowid;
            QVariantList values;
        };
        QList<Row> missing;
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT rowid, ") + fieldList.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                        table + QStringLiteral(" WHERE ") + (outdated ? QStringLiteral("1 = 1") : lacking.join(QStringLiteral(" OR ")))))
            return failed(query);
        while (query.next()) {
            Row row{query.value(0).toLongLong(), {}};
            for (qsizetype i = 0; i < searched.size(); ++i) {
                const QVariant value = query.value(int(i) + 1);
                row.values.append(value.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(fold(value.toString())));
            }
            missing.append(std::move(row));
        }
        query.finish();
        // Many rows at once (the first start after the key columns came): the indexes are made
        // again afterwards in one pass rather than kept up to date row by row.
        if (missing.size() > 1000) {
            for (const Field& field : std::as_const(searched)) {
                if (!query.exec(QStringLiteral("DROP INDEX IF EXISTS ") + quoted(tableName + u'_' + field.keyColumn)))
                    return failed(query);
            }
        }
        QSqlQuery fill(database);
        if (!fill.prepare(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + assignments.join(QStringLiteral(", ")) +
                          QStringLiteral(" WHERE rowid = ?")))
            return failed(fill);
        for (const Row& row : std::as_const(missing)) {
            for (const QVariant& key : row.values)
                fill.addBindValue(key);
            fill.addBindValue(row.rowid);
            if (!fill.exec())
                return failed(fill);
        }
        for (const Field& field : std::as_const(searched)) {
            if (!query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + quoted(tableName + u'_' + field.keyColumn) +
                            QStringLiteral(" ON ") + table + QStringLiteral(" (") + quoted(field.keyColumn) + u')'))
                return failed(query);
        }
    }
    if (outdated && !recordRule(database, why)) {
        database.rollback();
        return false;
    }
    if (!database.commit())
        return failed(query);
    return true;
}

} // namespace Zavo
