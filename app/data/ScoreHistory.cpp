#include "ScoreHistory.h"

#include "DataStore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace Zavo {

namespace {

QString answerColumns()
{
    QStringList columns;
    for (int item = 1; item <= 13; ++item)
        columns.append(quoted(QString::number(item)));
    return columns.join(QStringLiteral(", "));
}

bool failed(const QSqlQuery& query, QString* why)
{
    if (why)
        *why = query.lastError().text();
    return false;
}

} // namespace

bool ScoreHistory::ensureTable(const QSqlDatabase& db, const DataStore& store, QString* why)
{
    // A file that has the table keeps it and its rows.
    QSqlQuery query(db);
    if (!store.createTable(db, DataFile::Main, scoreHistorySchema(), why))
        return false;
    if (!query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS \"ScoreHistory_Code\" ON \"ScoreHistory\" (\"Code\")")))
        return failed(query, why);
    return true;
}

bool ScoreHistory::append(const Entry& entry, bool* added, QString* why)
{
    if (added)
        *added = false;
    QSqlQuery query(DataFiles::database(DataFile::Main));
    if (!query.prepare(QStringLiteral("SELECT \"Date\", ") + answerColumns() +
                       QStringLiteral(" FROM \"ScoreHistory\" WHERE \"Code\" = ? ORDER BY ") + DataFiles::rowKey(DataFile::Main) +
                       QStringLiteral(" DESC LIMIT 1")))
        return failed(query, why);
    query.addBindValue(entry.code);
    if (!query.exec())
        return failed(query, why);
    if (query.next() && query.value(0).toString() == entry.date) {
        bool same = true;
        for (int item = 1; same && item <= 13; ++item)
            same = query.value(item).toString() == entry.answers.value(item - 1);
        if (same)
            return true;
    }
    query.finish();

    if (!query.prepare(QStringLiteral("INSERT INTO \"ScoreHistory\" (\"Code\", \"Date\", \"Time\", ") + answerColumns() +
                       QStringLiteral(", \"Afsalamati\", \"AnxDep\", \"Eteghad\", \"Kol\") VALUES (") +
                       QStringList(20, QStringLiteral("?")).join(u',') + u')'))
        return failed(query, why);
    query.addBindValue(entry.code);
    query.addBindValue(entry.date);
    query.addBindValue(entry.time);
    for (int item = 1; item <= 13; ++item) {
        const QString answer = entry.answers.value(item - 1);
        query.addBindValue(answer.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(answer));
    }
    for (int score : {entry.health, entry.anxiety, entry.belief, entry.total})
        query.addBindValue(score);
    if (!query.exec())
        return failed(query, why);
    if (added)
        *added = true;
    return true;
}

QList<ScoreHistory::Entry> ScoreHistory::entries(const QString& code, bool* ok)
{
    QList<Entry> result;
    QSqlQuery query(DataFiles::database(DataFile::Main));
    query.setForwardOnly(true);
    const bool done = query.prepare(QStringLiteral("SELECT \"Code\", \"Date\", \"Time\", ") + answerColumns() +
                                    QStringLiteral(", \"Afsalamati\", \"AnxDep\", \"Eteghad\", \"Kol\" FROM \"ScoreHistory\" "
                                                   "WHERE \"Code\" = ? ORDER BY ") +
                                    DataFiles::rowKey(DataFile::Main)) &&
                      (query.addBindValue(code), query.exec());
    if (done) {
        while (query.next()) {
            Entry entry;
            entry.code = query.value(0).toString();
            entry.date = query.value(1).toString();
            entry.time = query.value(2).toString();
            for (int item = 1; item <= 13; ++item)
                entry.answers.append(query.value(2 + item).isNull() ? QString() : query.value(2 + item).toString());
            entry.health = query.value(16).toInt();
            entry.anxiety = query.value(17).toInt();
            entry.belief = query.value(18).toInt();
            entry.total = query.value(19).toInt();
            result.append(entry);
        }
    }
    if (ok)
        *ok = done;
    return result;
}

bool ScoreHistory::removeSubject(const QString& code, QString* why)
{
    QSqlQuery query(DataFiles::database(DataFile::Main));
    if (!query.prepare(QStringLiteral("DELETE FROM \"ScoreHistory\" WHERE \"Code\" = ?")))
        return failed(query, why);
    query.addBindValue(code);
    return query.exec() || failed(query, why);
}

} // namespace Zavo
