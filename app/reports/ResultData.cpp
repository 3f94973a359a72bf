/*
 * Reads subjects' results, the clinic's details and the logo from the program's database files,
 * querying afresh on every call. Each read goes through openDatabase first, which opens or
 * reconnects the file it needs. The subject reads then share select, whose columns come from
 * SubjectResult::fields, so that one list fixes both the query and the layout of a row. The reason
 * for a failure is kept in one variable that a later success does not clear, so it means something
 * only right after a call that reported failure.
 */
#include "ResultData.h"

#include "DataFiles.h"
#include "DatabaseMessage.h"

#include <QSqlQuery>
#include <QVariant>

namespace Zavo {

namespace {

QString readFailure;

// The file's connection, opened (again) when it is closed or was lost; false (readFailure says
// why) when it cannot be.
bool openDatabase(DataFile file, QSqlDatabase* db)
{
    QString message;
    if (!DataFiles::isOpen(file) && !DataFiles::open(file, &message)) {
        readFailure = message;
        return false;
    }
    // An open file may still have lost its connection, so this check runs even when the file was
    // already open.
    if (!DataFiles::ensureConnected(file)) {
        readFailure = DatabaseMessage::describe(DataFiles::database(file).lastError());
        return false;
    }
    *db = DataFiles::database(file);
    // The caller's db is assigned only on success. clinic, logoWanted and storedLogo rely on it
    // staying default-constructed, and so invalid, after a failure.
    return true;
}

// NULL becomes an empty text; converted directly, a NULL of a numeric type could come out as "0"
// and pass for a real score.
QString textOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace

const QStringList& SubjectResult::fields()
{
    // A name's position here is its position in SubjectResult::values: "Jens" is at 3, so select
    // stores column 3 there and value finds it there. Reordering changes both together, but breaks
    // code that uses fixed indexes.
    static const QStringList names{QStringLiteral("Code"),       QStringLiteral("Group"),
                                   QStringLiteral("Sen"),        QStringLiteral("Jens"),
                                   QStringLiteral("Taahol"),     QStringLiteral("Tahsil"),
                                   QStringLiteral("Afsalamati"), QStringLiteral("AnxDep"),
                                   QStringLiteral("Eteghad"),    QStringLiteral("Kol")};
    return names;
}

// An unknown field and a row too short to hold it both give an empty text, just as a NULL in the
// database does.
QString SubjectResult::value(const QString& field) const
{
    const QStringList& names = fields();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return values.value(i);
    }
    return {};
}

// The condition goes into the SQL as it stands, so data belongs in values, one for each "?" and in
// the same order. An empty list can mean no match or a failed read; only ok tells them apart.
QList<SubjectResult> ResultData::select(const QString& condition, const QVariantList& values, bool* ok)
{
    QList<SubjectResult> rows;
    QStringList columns;
    // The names must be quoted because "Group" is a reserved word in SQL.
    for (const QString& field : SubjectResult::fields())
        columns.append(quoted(field));
    QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                  DataFiles::table(DataFile::Main, QStringLiteral("IDE"));
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    sql += QStringLiteral(" ORDER BY ") + DataFiles::rowKey(DataFile::Main);

    QSqlDatabase db;
    if (!openDatabase(DataFile::Main, &db)) {
        if (ok)
            *ok = false;
        return rows;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    bool done = query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    // After a failed prepare, exec is skipped, so lastError still describes the prepare.
    done = done && query.exec();
    if (!done)
        readFailure = DatabaseMessage::describe(query.lastError());
    if (done) {
        const int count = int(SubjectResult::fields().size());
        while (query.next()) {
            SubjectResult row;
            row.values.reserve(count);
            for (int i = 0; i < count; ++i)
                row.values.append(textOf(query.value(i)));
            rows.append(std::move(row));
        }
    }
    if (ok)
        *ok = done;
    return rows;
}

QList<SubjectResult> ResultData::subjects(const SubjectSelection& selection, bool* ok)
{
    return select(selection.condition(), selection.values(), ok);
}

// nullopt stands for both an unknown code and a failed read; ok is true for the first and false
// for the second. If several rows share the code, the first by row key is returned.
std::optional<SubjectResult> ResultData::subject(const QString& code, bool* ok)
{
    bool read = false;
    QList<SubjectResult> rows =
        select(quoted(QStringLiteral("Code")) + QStringLiteral(" = ?"), {code}, &read);
    if (ok)
        *ok = read;
    if (!read || rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QString ResultData::lastFailure()
{
    return readFailure;
}

ClinicDetails ResultData::clinic()
{
    QSqlDatabase db;
    // openDatabase fills db before the query is built on it. On failure the query gets an invalid
    // connection, and the db.isValid() test below stops before using it.
    QSqlQuery query(openDatabase(DataFile::Main, &db) ? db : QSqlDatabase());
    if (db.isValid() &&
        query.prepare(QStringLiteral("SELECT \"Name\", \"Adress\" FROM ") +
                      DataFiles::table(DataFile::Main, QStringLiteral("Theme")) +
                      QStringLiteral(" ORDER BY ") + DataFiles::rowKey(DataFile::Main) +
                      QStringLiteral(" LIMIT 1")) &&
        query.exec() && query.next())
        return {textOf(query.value(0)), textOf(query.value(1))};
    return {};
}

bool ResultData::logoWanted()
{
    QSqlDatabase db;
    QSqlQuery query(openDatabase(DataFile::Flags, &db) ? db : QSqlDatabase());
    // A missing row, a NULL or a failed read all count as no logo wanted.
    if (db.isValid() &&
        query.prepare(QStringLiteral("SELECT \"check1\" FROM ") +
                      DataFiles::table(DataFile::Flags, QStringLiteral("Theme")) +
                      QStringLiteral(" ORDER BY ") + DataFiles::rowKey(DataFile::Flags) +
                      QStringLiteral(" LIMIT 1")) &&
        query.exec() && query.next())
        return query.value(0).toInt() != 0;
    return false;
}

QImage ResultData::storedLogo()
{
    QSqlDatabase db;
    QSqlQuery query(openDatabase(DataFile::Logo, &db) ? db : QSqlDatabase());
    if (!db.isValid() ||
        !query.prepare(QStringLiteral("SELECT \"Establishment_Logo\" FROM ") +
                       DataFiles::table(DataFile::Logo, QStringLiteral("Test")) +
                       QStringLiteral(" ORDER BY ") + DataFiles::rowKey(DataFile::Logo) +
                       QStringLiteral(" LIMIT 1")) ||
        !query.exec() || !query.next())
        return {};
    const QByteArray bytes = query.value(0).toByteArray();
    QImage picture;
    // The format is told from the bytes; anything that does not decode prints no logo.
    if (bytes.isEmpty() || !picture.loadFromData(bytes))
        return {};
    return picture;
}

QImage ResultData::logo()
{
    // The logo's file is opened only when the flag asks for a logo.
    return logoWanted() ? storedLogo() : QImage();
}

} // namespace Zavo
