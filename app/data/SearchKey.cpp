#include "SearchKey.h"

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
    bool blank = false;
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
        if (code == u' ') {
            blank = true;
            continue;
        }
        if (blank && !folded.isEmpty())
            folded.append(u' ');
        blank = false;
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

bool SearchKey::prepare(const QSqlDatabase& db, QString* why)
{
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
    for (const Field& searched : fields()) {
        const QString table = quoted(searched.table);
        const QString key = quoted(searched.keyColumn);
        QSet<QString> columns;
        if (!query.exec(QStringLiteral("PRAGMA table_info(") + table + u')'))
            return failed(query);
        while (query.next())
            columns.insert(query.value(1).toString().toLower());
        if (!columns.contains(searched.keyColumn.toLower()) &&
            !query.exec(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + key + QStringLiteral(" TEXT")))
            return failed(query);
        if (!query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + quoted(searched.table + u'_' + searched.keyColumn) +
                        QStringLiteral(" ON ") + table + QStringLiteral(" (") + key + u')'))
            return failed(query);

        // Rows without a key: new columns, or rows written by something other than a view.
        QList<std::pair<qint64, QString>> missing;
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT rowid, ") + quoted(searched.field) + QStringLiteral(" FROM ") + table +
                        QStringLiteral(" WHERE ") + key + QStringLiteral(" IS NULL AND ") + quoted(searched.field) +
                        QStringLiteral(" IS NOT NULL")))
            return failed(query);
        while (query.next())
            missing.append({query.value(0).toLongLong(), query.value(1).toString()});
        query.finish();
        if (missing.isEmpty())
            continue;
        QSqlQuery fill(database);
        if (!fill.prepare(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + key +
                          QStringLiteral(" = ? WHERE rowid = ?")))
            return failed(fill);
        for (const auto& [rowid, text] : missing) {
            fill.addBindValue(fold(text));
            fill.addBindValue(rowid);
            if (!fill.exec())
                return failed(fill);
        }
    }
    if (!database.commit())
        return failed(query);
    return true;
}

} // namespace Zavo
