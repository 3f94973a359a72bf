/*
 * Fetches what a printed result needs: subject rows as text, one subject's administrations, the
 * item texts, and the clinic's name, address and logo. Subject queries run through select(), the
 * single-row settings queries through firstRow(), and both get their connection from
 * openDatabase(). Their failures leave a message in the shared readFailure for lastFailure(),
 * while itemTexts() reports through *why. The ok pointers separate a failed read from an empty
 * result, which can otherwise look the same.
 */
#include "ResultData.h"

#include "DataFiles.h"
#include "DatabaseMessage.h"

#include <QSqlQuery>
#include <QVariant>

namespace Zavo {

namespace {

// Not cleared on success, so it is only meaningful right after a call that reported a failure.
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
    // A file that counts as open may have lost its connection, so this is checked even when open()
    // was not needed.
    if (!DataFiles::ensureConnected(file)) {
        readFailure = DatabaseMessage::describe(DataFiles::database(file).lastError());
        return false;
    }
    *db = DataFiles::database(file);
    return true;
}

QString textOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace

// The order matters: select() builds its column list from it, and value() uses a name's index here
// as the index into values.
const QStringList& SubjectResult::fields()
{
    static const QStringList names{
        QStringLiteral("Code"),       QStringLiteral("Group"),  QStringLiteral("Sen"),
        QStringLiteral("Jens"),       QStringLiteral("Taahol"), QStringLiteral("Tahsil"),
        QStringLiteral("Afsalamati"), QStringLiteral("AnxDep"), QStringLiteral("Eteghad"),
        QStringLiteral("Kol"),        QStringLiteral("FName"),  QStringLiteral("LName"),
        QStringLiteral("Date"),       QStringLiteral("Time")};
    return names;
}

// Case is ignored, so "kol" finds index 9. An unknown field, or a row with too few values, gives
// an empty string.
QString SubjectResult::value(const QString& field) const
{
    const QStringList& names = fields();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return values.value(i);
    }
    return {};
}

// condition is SQL text with one ? for each entry of values, in the same order; an empty one
// selects the whole table.
QList<SubjectResult> ResultData::select(const QString& condition, const QVariantList& values, bool* ok)
{
    QList<SubjectResult> rows;
    QStringList columns;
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
    // exec() is skipped after a failed prepare(), so lastError() still describes the prepare.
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

// Should several rows share the code, the first in row-key order is returned.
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

QList<ScoreHistory::Entry> ResultData::administrations(const QString& code, bool* ok)
{
    bool read = false;
    QList<ScoreHistory::Entry> entries = ScoreHistory::entries(code, &read);
    if (!read)
        readFailure = QStringLiteral("سابقه اجراهای این آزمودنی خوانده نشد.");
    if (ok)
        *ok = read;
    return entries;
}

QString ResultData::lastFailure()
{
    return readFailure;
}

namespace {

// A read of the clinic's details that failed: said, with the engine's words.
bool headingUnread(const QSqlQuery& query, bool* ok)
{
    // The result is false in every case, so firstRow() can store the message and leave in one
    // statement.
    readFailure = QStringLiteral("نام، آدرس یا آرم کلینیک خوانده نشد.\n") +
                  DatabaseMessage::describe(query.lastError());
    if (ok)
        *ok = false;
    return false;
}

// The first row of a settings table; false (and *ok false) when it cannot be read, true with no
// row when the table is empty.
bool firstRow(DataFile file, const QString& columns, const QString& table, QSqlQuery* query, bool* ok)
{
    // Set up front, so that only the failure paths have to change it: an empty table ends as false
    // with *ok still true.
    if (ok)
        *ok = true;
    QSqlDatabase db;
    if (!openDatabase(file, &db)) {
        // openDatabase() has just put its reason into readFailure; the general sentence goes in
        // front of it.
        readFailure = QStringLiteral("نام، آدرس یا آرم کلینیک خوانده نشد.\n") + readFailure;
        if (ok)
            *ok = false;
        return false;
    }
    *query = QSqlQuery(db);
    if (!query->prepare(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") +
                        DataFiles::table(file, table) + QStringLiteral(" ORDER BY ") +
                        DataFiles::rowKey(file) + QStringLiteral(" LIMIT 1")) ||
        !query->exec())
        return headingUnread(*query, ok);
    return query->next();
}

} // namespace

ClinicDetails ResultData::clinic(bool* ok)
{
    QSqlQuery query;
    if (firstRow(DataFile::Main, QStringLiteral("\"Name\", \"Adress\""), QStringLiteral("Theme"), &query, ok))
        return {textOf(query.value(0)), textOf(query.value(1))};
    return {};
}

bool ResultData::logoWanted(bool* ok)
{
    QSqlQuery query;
    // A missing row, an empty value and 0 all mean no logo; another integer, such as 1 or -1,
    // means yes.
    return firstRow(DataFile::Flags, QStringLiteral("\"check1\""), QStringLiteral("Theme"), &query, ok) &&
           query.value(0).toInt() != 0;
}

QImage ResultData::storedLogo(bool* ok)
{
    QSqlQuery query;
    if (!firstRow(DataFile::Logo, QStringLiteral("\"Establishment_Logo\""), QStringLiteral("Test"), &query,
                  ok))
        return {};
    // A row without a usable picture leaves *ok true: that is a valid state and does not stop the
    // print.
    const QByteArray bytes = query.value(0).toByteArray();
    QImage picture;
    // The format is told from the bytes; anything that does not decode prints no logo.
    if (bytes.isEmpty() || !picture.loadFromData(bytes))
        return {};
    return picture;
}

bool ResultData::itemTexts(QStringList* texts, QString* why)
{
    texts->clear();
    // The fallback texts go in first, so the list has 13 entries even when false is returned.
    for (int item = 1; item <= 13; ++item)
        texts->append(QStringLiteral("سؤال ") + QString::number(item));
    QSqlDatabase db;
    if (!openDatabase(DataFile::Main, &db)) {
        *why = readFailure;
        return false;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // A failure of this query goes to *why only; readFailure keeps its earlier text.
    if (!query.exec(QStringLiteral("SELECT \"ID\", \"QU\" FROM ") +
                    DataFiles::table(DataFile::Main, QStringLiteral("QUS")))) {
        *why = DatabaseMessage::describe(query.lastError());
        return false;
    }
    while (query.next()) {
        // An ID that is not numeric becomes 0 and falls out at the range test. ID 7 fills position
        // 6, and a blank text leaves the fallback in place.
        const int item = query.value(0).toString().toInt();
        const QString text = query.value(1).toString().trimmed();
        if (item >= 1 && item <= 13 && !text.isEmpty())
            (*texts)[item - 1] = text;
    }
    return true;
}

// The flag is read first, and the logo file is touched only when it is set. storedLogo() then
// overwrites *ok with its own outcome, so a false can come from either read.
QImage ResultData::logo(bool* ok)
{
    bool read = false;
    const bool wanted = logoWanted(&read);
    if (ok)
        *ok = read;
    return read && wanted ? storedLogo(ok) : QImage();
}

} // namespace Zavo
