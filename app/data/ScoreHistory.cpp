/*
 * Keeps every subject's questionnaire administrations as rows of "ScoreHistory" and copies the
 * scores that count into the subject's "IDE" row. An administration usually starts in
 * recordAnswers() without scores, and fillScores() adds them once they are worked out for those
 * same answers. Row keys give the order in time: the highest key is the newest. Reads share one
 * column order, built by selectColumns() and taken apart by fromRow(). Functions report failure by
 * returning false with a reason in *why, and none of them opens or commits a transaction, so steps
 * that belong together rely on the caller's.
 */
#include "ScoreHistory.h"

#include "AuditTrail.h"

#include "DataStore.h"
#include "TypedText.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace Zavo {

namespace {

// The order is that of Entry::scores(): health, anxiety, belief, total. Scores are bound and read
// by position against this list, so reordering it would put values under the wrong scale.
const char* const scoreColumns[] = {"Afsalamati", "AnxDep", "Eteghad", "Kol"};

// The answer columns are named by bare item numbers, so they have to be quoted: an unquoted 1 in
// SQL is the number, not the column. The prefix goes outside the quotes, so "h." qualifies the
// name instead of becoming part of it.
QString answerColumns(const QString& prefix = {})
{
    QStringList columns;
    for (int item = 1; item <= 13; ++item)
        columns.append(prefix + quoted(QString::number(item)));
    return columns.join(QStringLiteral(", "));
}

// Returns false in every case, so a caller can write "return failed(...)" or "exec() ||
// failed(...)". It reads the query's last error, so call it before that query is used again.
bool failed(const QSqlQuery& query, QString* why)
{
    if (why)
        *why = query.lastError().text();
    return false;
}

bool complete(const QStringList& answers)
{
    if (answers.size() != 13)
        return false;
    for (const QString& answer : answers) {
        // One character from '0' to '4'. An empty text fails on its size, "12" too, and a Persian
        // digit such as U+06F3 fails because it lies above '4'.
        if (answer.size() != 1 || answer.at(0) < u'0' || answer.at(0) > u'4')
            return false;
    }
    return true;
}

QVariant answerValue(const QString& answer)
{
    // An unanswered item is stored as a typed NULL. fromRow() turns NULL back into an empty text,
    // so stored and given answers still compare equal.
    return answer.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(answer);
}

// The subject's newest administration, if any.
bool newest(const QString& code, std::optional<ScoreHistory::Entry>* entry, QString* why)
{
    // Cleared first: true with an empty *entry means that the subject has no administration, while
    // false means that the read failed.
    entry->reset();
    QSqlQuery own(DataFiles::database(DataFile::Main));
    // Newest is the highest row key, whatever "Date" holds, and rows marked as given in error are
    // included. When no statement comes back, the error is read from own.
    QSqlQuery* query =
        KeptStatements::statement(QStringLiteral("SELECT ") + ScoreHistory::selectColumns() +
                                      QStringLiteral(" FROM \"ScoreHistory\" WHERE \"Code\" = ? ORDER BY ") +
                                      DataFiles::rowKey(DataFile::Main) + QStringLiteral(" DESC LIMIT 1"),
                                  &own);
    if (!query)
        return failed(own, why);
    query->addBindValue(code);
    if (!query->exec())
        return failed(*query, why);
    if (query->next())
        *entry = ScoreHistory::fromRow(*query);
    // At most one row is fetched, so the result is closed here and not by running to its end.
    // *entry already holds its own values by then.
    query->finish();
    return true;
}

// Runs a prepared change that must meet exactly one row.
bool changeOne(QSqlQuery& query, QString* why)
{
    if (!query.exec())
        return failed(query, why);
    // An UPDATE that matches nothing is no SQL error. The count is what reveals that the
    // administration was deleted or that the key belongs to another subject.
    if (query.numRowsAffected() != 1) {
        if (why)
            *why = ScoreHistory::goneText();
        return false;
    }
    return true;
}

} // namespace

// The subject's row takes the scores of its current administration (none when it has none that counts).
bool ScoreHistory::followCurrent(const QString& code, QString* why)
{
    bool known = false;
    std::optional<std::array<int, 4>> scores;
    if (!ScoreHistory::currentScores(code, &scores, &known, why))
        return false;
    // Without administrations there is nothing to follow: the scores in the subject's row are its
    // own and must not be overwritten with NULL.
    if (!known)
        return true;
    QSqlQuery own(DataFiles::database(DataFile::Main));
    QStringList assignments;
    for (const char* column : scoreColumns)
        assignments.append(quoted(QString::fromLatin1(column)) + QStringLiteral(" = ?"));
    QSqlQuery* query = KeptStatements::statement(QStringLiteral("UPDATE \"IDE\" SET ") +
                                                     assignments.join(QStringLiteral(", ")) +
                                                     QStringLiteral(" WHERE \"Code\" = ?"),
                                                 &own);
    if (!query)
        return failed(own, why);
    // When the current administration has no scores, or every one was given in error, four NULLs
    // are bound, which clears the scores the row held before.
    for (int scale = 0; scale < 4; ++scale)
        query->addBindValue(scores ? QVariant((*scores)[size_t(scale)])
                                   : QVariant(QMetaType(QMetaType::Int)));
    query->addBindValue(code);
    return query->exec() || failed(*query, why);
}

namespace {

// An administration's note and mark as stored, before a change.
bool storedAdministration(const QString& code, qint64 key, QString* date, QString* note, bool* inError,
                          QString* why)
{
    // The key is matched together with the code, so a key of another subject finds nothing.
    // Finding nothing still returns true and leaves the outputs as they were; the callers' UPDATE
    // then meets no row and changeOne() reports it.
    QSqlQuery query(DataFiles::database(DataFile::Main));
    if (!query.prepare(QStringLiteral("SELECT \"Date\", \"Note\", \"InError\" FROM \"ScoreHistory\" WHERE ") +
                       DataFiles::rowKey(DataFile::Main) + QStringLiteral(" = ? AND \"Code\" = ?")))
        return failed(query, why);
    query.addBindValue(key);
    query.addBindValue(code);
    if (!query.exec())
        return failed(query, why);
    if (query.next()) {
        *date = query.value(0).toString();
        *note = query.value(1).toString();
        *inError = query.value(2).toInt() == 1;
    }
    return true;
}

} // namespace

// Yields 23 columns, and fromRow() reads them by position: 0 the key, 1 to 3 code, date and time,
// 4 to 16 the answers, 17 to 20 the scores, 21 the note, 22 the mark. A column added or moved here
// needs the same change there.
QString ScoreHistory::selectColumns(const QString& prefix)
{
    QStringList columns{DataFiles::rowKey(DataFile::Main).prepend(prefix)};
    for (const char* column : {"Code", "Date", "Time"})
        columns.append(prefix + quoted(QString::fromLatin1(column)));
    columns.append(answerColumns(prefix));
    for (const char* column : scoreColumns)
        columns.append(prefix + quoted(QString::fromLatin1(column)));
    columns.append(prefix + QStringLiteral("\"Note\""));
    columns.append(prefix + QStringLiteral("\"InError\""));
    return columns.join(QStringLiteral(", "));
}

// first is where the entry's columns start in a wider SELECT. With first = 2, the key is at 2,
// item 1 at 2 + 3 + 1 = 6 and the mark at 24.
ScoreHistory::Entry ScoreHistory::fromRow(const QSqlQuery& query, int first)
{
    Entry entry;
    entry.key = query.value(first).toLongLong();
    entry.code = query.value(first + 1).toString();
    entry.date = query.value(first + 2).toString();
    entry.time = query.value(first + 3).toString();
    for (int item = 1; item <= 13; ++item) {
        const QVariant value = query.value(first + 3 + item);
        entry.answers.append(value.isNull() ? QString() : value.toString());
    }
    entry.scored = true;
    int* scores[] = {&entry.health, &entry.anxiety, &entry.belief, &entry.total};
    for (int scale = 0; scale < 4; ++scale) {
        // One NULL or empty score makes the whole entry unscored. toInt() gives 0 for such a
        // value, so a 0 is a real score only while scored is true.
        const QVariant value = query.value(first + 17 + scale);
        entry.scored = entry.scored && !value.isNull() && !value.toString().isEmpty();
        *scores[scale] = value.toInt();
    }
    entry.note = query.value(first + 21).toString();
    entry.inError = query.value(first + 22).toInt() != 0;
    return entry;
}

bool ScoreHistory::ensureTable(const QSqlDatabase& db, const DataStore& store, QString* why)
{
    // A file that has the table keeps it and its rows. Asked first, so that a role that only uses
    // the tables opens the data.
    QSqlQuery query(db);
    // Used twice: first for whether the table exists, further down for whether the index does.
    bool has = false;
    if (!store.holds(db, store.tableName(DataFile::Main, tableName()), &has, why) ||
        (!has && !store.createTable(db, DataFile::Main, scoreHistorySchema(), why)))
        return false;
    // Only the columns that came after the table: asking for the others would lock the table on a
    // server at every start for nothing.
    for (const ColumnSchema& column : scoreHistorySchema().columns) {
        if (column.name != QLatin1String("Note") && column.name != QLatin1String("InError"))
            continue;
        QString problem;
        if (!store.addColumn(db, store.tableName(DataFile::Main, tableName()), column.name, column.type,
                             &problem)) {
            if (why)
                *why = problem;
            return false;
        }
    }
    // The index serves the lookups by "Code", which newest(), entries() and removeSubject() depend
    // on. It is asked for first, like the table, so nothing is created when it is already there.
    if (!store.holds(db, QStringLiteral("ScoreHistory_Code"), &has, why))
        return false;
    if (!has && !query.exec(QStringLiteral(
                    "CREATE INDEX IF NOT EXISTS \"ScoreHistory_Code\" ON \"ScoreHistory\" (\"Code\")")))
        return failed(query, why);
    return true;
}

// Compares the set with the newest administration only. If that one is dated 1403/01/05, other
// answers saved on 1403/01/05 replace it, and on 1403/01/06 they add a row, unless correctsNewest
// is set. Answers equal to an older administration but not to the newest are recorded as usual.
bool ScoreHistory::recordAnswers(const QString& code, const QStringList& answers, const QString& date,
                                 const QString& time, Recorded* recorded, QString* why, bool correctsNewest,
                                 const QString& note)
{
    // Set before any return, so the paths that store nothing, and those that fail, report Nothing.
    if (recorded)
        *recorded = Recorded::Nothing;
    // An incomplete set is no failure: the caller's transaction can go on and save the answers
    // without an administration.
    if (!complete(answers))
        return true;
    std::optional<Entry> last;
    if (!newest(code, &last, why))
        return false;
    if (last && last->answers == answers)
        return true;
    QSqlQuery own(DataFiles::database(DataFile::Main));
    // The row keeps its "Date", "Note" and "InError", since none of them is assigned below. The
    // note parameter matters only for a row that is added.
    if (last && (last->date == date || correctsNewest)) {
        QSqlQuery& query = own;
        // A correction (the same day, or asked for): the administration is the corrected one,
        // scored anew, on its own date.
        QStringList assignments{QStringLiteral("\"Time\" = ?")};
        for (int item = 1; item <= 13; ++item)
            assignments.append(quoted(QString::number(item)) + QStringLiteral(" = ?"));
        // The old scores belong to the old answers. With NULL the row counts as unscored until
        // fillScores() runs for the new ones.
        for (const char* column : scoreColumns)
            assignments.append(quoted(QString::fromLatin1(column)) + QStringLiteral(" = NULL"));
        if (!query.prepare(QStringLiteral("UPDATE \"ScoreHistory\" SET ") +
                           assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
                           DataFiles::rowKey(DataFile::Main) + QStringLiteral(" = ? AND \"Code\" = ?")))
            return failed(query, why);
        // Values follow the order of the placeholders: time, 13 answers, key, code. The four NULL
        // assignments take no value.
        query.addBindValue(time);
        for (const QString& answer : answers)
            query.addBindValue(answerValue(answer));
        query.addBindValue(last->key);
        query.addBindValue(code);
        if (!changeOne(query, why))
            return false;
        if (recorded)
            *recorded = Recorded::Replaced;
        return true;
    }
    // 18 placeholders: code, date and time, 13 answers, the mark and the note. The scores are left
    // out, for fillScores() to write.
    QSqlQuery* query = KeptStatements::statement(
        QStringLiteral("INSERT INTO \"ScoreHistory\" (\"Code\", \"Date\", \"Time\", ") + answerColumns() +
            QStringLiteral(", \"InError\", \"Note\") VALUES (") +
            QStringList(18, QStringLiteral("?")).join(u',') + u')',
        &own);
    if (!query)
        return failed(own, why);
    query->addBindValue(code);
    query->addBindValue(date);
    query->addBindValue(time);
    for (const QString& answer : answers)
        query->addBindValue(answerValue(answer));
    query->addBindValue(0);
    // A note longer than NoteLength is cut here, whereas changeNote() refuses it. Trimming comes
    // first, so surrounding blanks don't use up the length, and a blank note is stored as NULL.
    const QString kept = note.trimmed().left(NoteLength);
    query->addBindValue(kept.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(kept));
    if (!query->exec())
        return failed(*query, why);
    if (recorded)
        *recorded = Recorded::Added;
    return true;
}

// Only builds the statement; nothing is run. The 22 placeholders are 3 for code, date and time, 13
// answers, mark, note and 4 scores, and *values must keep that order. Neither the completeness of
// the answers nor the absence of earlier administrations is checked here, so the caller has to see
// to both.
void ScoreHistory::firstScored(const QString& code, const QStringList& answers, const QString& date,
                               const QString& time, const QString& note, const std::array<int, 4>& scores,
                               QString* sql, QVariantList* values)
{
    QStringList columns;
    for (const char* column : scoreColumns)
        columns.append(quoted(QString::fromLatin1(column)));
    *sql = QStringLiteral("INSERT INTO \"ScoreHistory\" (\"Code\", \"Date\", \"Time\", ") + answerColumns() +
           QStringLiteral(", \"InError\", \"Note\", ") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(") VALUES (") + QStringList(22, QStringLiteral("?")).join(u',') + u')';
    *values = {code, date, time};
    for (const QString& answer : answers)
        values->append(answerValue(answer));
    values->append(0);
    const QString kept = note.trimmed().left(NoteLength);
    values->append(kept.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(kept));
    for (int score : scores)
        values->append(score);
}

bool ScoreHistory::isComplete(const QStringList& answers)
{
    return complete(answers);
}

// Writes only to the history row; the subject's own row is left to followCurrent(). When the
// newest administration has other answers, or there is none, this returns true with *filled false.
bool ScoreHistory::fillScores(const QString& code, const QStringList& answers,
                              const std::array<int, 4>& scores, bool* filled, QString* why)
{
    if (filled)
        *filled = false;
    std::optional<Entry> last;
    if (!newest(code, &last, why))
        return false;
    // Answers changed behind the questionnaire's back belong to no administration.
    if (!last || last->answers != answers)
        return true;
    // scored has to be tested too: an unscored entry reads as 0, 0, 0, 0 and would otherwise pass
    // for one already holding four zero scores, which would then never be written.
    if (last->scored && last->scores() == scores) {
        if (filled)
            *filled = true;
        return true;
    }
    QSqlQuery own(DataFiles::database(DataFile::Main));
    QStringList assignments;
    for (const char* column : scoreColumns)
        assignments.append(quoted(QString::fromLatin1(column)) + QStringLiteral(" = ?"));
    QSqlQuery* query = KeptStatements::statement(
        QStringLiteral("UPDATE \"ScoreHistory\" SET ") + assignments.join(QStringLiteral(", ")) +
            QStringLiteral(" WHERE ") + DataFiles::rowKey(DataFile::Main) +
            QStringLiteral(" = ? AND \"Code\" = ?"),
        &own);
    if (!query)
        return failed(own, why);
    for (int score : scores)
        query->addBindValue(score);
    query->addBindValue(last->key);
    query->addBindValue(code);
    if (!changeOne(*query, why))
        return false;
    if (filled)
        *filled = true;
    return true;
}

bool ScoreHistory::currentScores(const QString& code, std::optional<std::array<int, 4>>* scores, bool* known,
                                 QString* why)
{
    scores->reset();
    *known = false;
    bool ok = false;
    const QList<Entry> all = entries(code, &ok);
    // entries() gives no reason for a failure, so a general sentence stands in for it.
    if (!ok) {
        if (why)
            *why = QStringLiteral("سابقه نمره‌ها خوانده نشد.");
        return false;
    }
    *known = !all.isEmpty();
    // The newest administration not given in error is the subject's: its scores when it is
    // scored, none until it is.
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        if (all.at(i).inError)
            continue;
        if (all.at(i).scored)
            *scores = all.at(i).scores();
        // Stops at the first administration not in error, scored or not. With a scored one, then
        // an unscored one, then one in error, the last is skipped and the second gives no scores;
        // the first is not used instead.
        break;
    }
    return true;
}

QString ScoreHistory::goneText()
{
    return QStringLiteral("این اجرا دیگر در سابقه نیست.");
}

bool ScoreHistory::changeNote(const QString& code, qint64 key, const QString& note, QString* date,
                              QString* before, QString* kept, QString* why)
{
    // Stored exactly as written or refused in one sentence, on either store.
    QString refusal = TypedText::storeRefusal(note);
    // Counts UTF-16 units after trimming: 200 pass, 201 are refused. The check above looks at the
    // note before trimming.
    if (refusal.isEmpty() && note.trimmed().size() > NoteLength)
        refusal =
            QStringLiteral(
                "یادداشت بیش از %1 نویسه است و ذخیره نشد؛ آن را کوتاه‌تر بنویسید.")
                .arg(NoteLength);
    if (!refusal.isEmpty()) {
        if (why)
            *why = refusal;
        return false;
    }
    bool inError = false;
    // Read before the UPDATE, since afterwards the former note would be gone. The mark is fetched
    // along with it and not used.
    if (!storedAdministration(code, key, date, before, &inError, why))
        return false;
    QSqlQuery query(DataFiles::database(DataFile::Main));
    if (!query.prepare(QStringLiteral("UPDATE \"ScoreHistory\" SET \"Note\" = ? WHERE ") +
                       DataFiles::rowKey(DataFile::Main) + QStringLiteral(" = ? AND \"Code\" = ?")))
        return failed(query, why);
    *kept = note.trimmed();
    query.addBindValue(kept->isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(*kept));
    query.addBindValue(key);
    query.addBindValue(code);
    return changeOne(query, why);
}

bool ScoreHistory::changeMark(const QString& code, qint64 key, bool inError, QString* date, bool* before,
                              QString* why)
{
    QString note;
    // Fetches the mark as it was until now into *before; the note that comes with it is not used.
    if (!storedAdministration(code, key, date, &note, before, why))
        return false;
    {
        // The inner scope destroys this query before followCurrent() reads the same table again.
        QSqlQuery query(DataFiles::database(DataFile::Main));
        if (!query.prepare(QStringLiteral("UPDATE \"ScoreHistory\" SET \"InError\" = ? WHERE ") +
                           DataFiles::rowKey(DataFile::Main) + QStringLiteral(" = ? AND \"Code\" = ?")))
            return failed(query, why);
        query.addBindValue(inError ? 1 : 0);
        query.addBindValue(key);
        query.addBindValue(code);
        if (!changeOne(query, why))
            return false;
    }
    // Must come after the UPDATE, because currentScores() goes by the stored marks. Marking the
    // newest administration moves the subject's scores back to the one before it; taking the mark
    // off brings them forward again.
    return followCurrent(code, why);
}

bool ScoreHistory::itemAnswered(const QString& item, bool* answered, QString* why)
{
    *answered = false;
    bool number = false;
    const int index = item.toInt(&number);
    if (!number || index < 1 || index > 13)
        return true;
    // A column name cannot be bound as a value, so it goes into the SQL text. It is built from the
    // parsed number and not from item: "07" becomes "7", and nothing but 1 to 13 gets this far.
    const QString column = quoted(QString::number(index));
    QSqlQuery query(DataFiles::database(DataFile::Main));
    // A comparison with NULL is not true in SQL, so NULL and empty answers both count as
    // unanswered. The outer SELECT gives one row when either table has an answer and none
    // otherwise, which is why next() is the result.
    if (!query.exec(QStringLiteral("SELECT 1 WHERE EXISTS (SELECT 1 FROM \"Answer\" WHERE %1 <> '') "
                                   "OR EXISTS (SELECT 1 FROM \"ScoreHistory\" WHERE %1 <> '')")
                        .arg(column)))
        return failed(query, why);
    *answered = query.next();
    return true;
}

QList<ScoreHistory::Entry> ScoreHistory::entries(const QString& code, bool* ok)
{
    QList<Entry> result;
    QSqlQuery own(DataFiles::database(DataFile::Main));
    QSqlQuery* query =
        KeptStatements::statement(QStringLiteral("SELECT ") + selectColumns() +
                                      QStringLiteral(" FROM \"ScoreHistory\" WHERE \"Code\" = ? ORDER BY ") +
                                      DataFiles::rowKey(DataFile::Main),
                                  &own);
    // The comma binds the code and then runs the query, and neither happens when query is null. A
    // failure gives an empty list, which only *ok tells apart from a subject without
    // administrations.
    const bool done = query && (query->addBindValue(code), query->exec());
    if (done) {
        while (query->next())
            result.append(fromRow(*query));
        query->finish();
    }
    if (ok)
        *ok = done;
    return result;
}

QList<ScoreHistory::Entry> ScoreHistory::counted(const QList<Entry>& entries)
{
    QList<Entry> result;
    for (const Entry& entry : entries) {
        // Keeps the order of the input, so a list from entries() stays oldest first.
        if (entry.counts())
            result.append(entry);
    }
    return result;
}

bool ScoreHistory::removeSubject(const QString& code, QString* why)
{
    QSqlQuery query(DataFiles::database(DataFile::Main));
    if (!query.prepare(QStringLiteral("DELETE FROM \"ScoreHistory\" WHERE \"Code\" = ?")))
        return failed(query, why);
    query.addBindValue(code);
    // A subject without administrations is a success too: the number of deleted rows is not looked
    // at.
    return query.exec() || failed(query, why);
}

} // namespace Zavo
