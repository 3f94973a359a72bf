/*
 * Runs the three queries behind a subject export: a count, the item texts, and the rows, which go
 * to the caller's callback. count() and read() share whereClause(), so both filter by the same
 * condition.
 */
#include "SubjectExportReading.h"

#include "DataFiles.h"
#include "DataStore.h"

#include <QSqlQuery>
#include <QVariant>

namespace Zavo {

namespace {

// The condition names its columns through i, so a query that uses this clause must give IDE that
// alias.
QString whereClause(const SubjectSelection& selection)
{
    return selection.isAll() ? QString()
                             : QString(QStringLiteral(" WHERE ") + selection.condition(QStringLiteral("i")));
}

// The subject fields in the order of the cells, then the scores.
QStringList fieldNames()
{
    return {QStringLiteral("Code"),   QStringLiteral("FName"), QStringLiteral("LName"),
            QStringLiteral("Sen"),    QStringLiteral("Jens"),  QStringLiteral("Taahol"),
            QStringLiteral("Tahsil"), QStringLiteral("Date"),  QStringLiteral("Time"),
            QStringLiteral("Group")};
}

QStringList scoreNames()
{
    return {QStringLiteral("Afsalamati"), QStringLiteral("AnxDep"), QStringLiteral("Eteghad"),
            QStringLiteral("Kol")};
}

} // namespace

bool SubjectExportReading::count(const SubjectSelection& selection, qint64* subjects, QSqlError* error)
{
    QSqlQuery query(DataFiles::database(DataFile::Main));
    query.setForwardOnly(true);
    bool done = query.prepare(QStringLiteral("SELECT COUNT(*) FROM \"IDE\" i") + whereClause(selection));
    for (const QVariant& value : selection.values())
        query.addBindValue(value);
    // COUNT yields a row even when nothing matches, so an empty selection gives 0 and true.
    done = done && query.exec() && query.next();
    if (!done) {
        if (error)
            *error = query.lastError();
        return false;
    }
    *subjects = query.value(0).toLongLong();
    return true;
}

bool SubjectExportReading::itemTexts(QStringList* texts, QSqlError* error)
{
    QSqlQuery query(DataFiles::database(DataFile::Main));
    query.setForwardOnly(true);
    // *texts is replaced only after the query ran; on failure the caller's list stays as it was.
    if (!query.exec(QStringLiteral("SELECT \"ID\", \"QU\" FROM \"QUS\""))) {
        if (error)
            *error = query.lastError();
        return false;
    }
    *texts = QStringList(13);
    while (query.next()) {
        // An ID that is not a number from 1 to 13 is passed over.
        const int item = query.value(0).toString().toInt();
        if (item >= 1 && item <= 13)
            (*texts)[item - 1] = query.value(1).toString();
    }
    return true;
}

bool SubjectExportReading::read(const SubjectSelection& selection, qint64 limit, const Row& row,
                                QSqlError* error)
{
    // The column order has to follow the Cell enum, since the callback gets no names: 10 fields,
    // then 13 answers from cell 10, then 4 scores from cell 23, 27 in all.
    QStringList columns;
    for (const QString& field : fieldNames())
        columns.append(QStringLiteral("i.") + quoted(field));
    for (int item = 1; item <= 13; ++item)
        columns.append(QStringLiteral("a.") + quoted(QString::number(item)));
    for (const QString& score : scoreNames())
        columns.append(QStringLiteral("i.") + quoted(score));
    // LIMIT ? is the last placeholder in the SQL, so limit has to come after the selection's
    // values.
    QVariantList values = selection.values();
    values.append(limit);
    return DataStore::current().readByteRows(
        DataFiles::database(DataFile::Main),
        QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
            QStringLiteral(" FROM \"IDE\" i LEFT JOIN \"Answer\" a ON a.\"Code\" = i.\"Code\"") +
            whereClause(selection) + QStringLiteral(" ORDER BY i.") + DataFiles::rowKey(DataFile::Main) +
            QStringLiteral(" LIMIT ?"),
        values, CellCount, row, error);
}

} // namespace Zavo
