/*
 * Carries out the changes to subjects, their answers, scores and administrations, and to the
 * settings, and sees to it that a change and its entry in the audit trail are stored together. A
 * Records operation works in a transaction of its own, while a RecordBatch keeps one transaction
 * open from its constructor to commit(). The helpers ending in InTransaction do the shared work
 * for both, chaining view save, score history and trail so that the first failure stops the rest.
 * Steps remembers which of these failed, and reasonOf() turns that into the reason in a
 * RecordFailure. An empty RecordOutcome means success. After a failure in a batch, its later
 * operations return the first failure and commit() refuses.
 */
#include "Records.h"
#include "SearchKey.h"

#include "AuditTrail.h"
#include "Clock.h"
#include "CodeLookup.h"
#include "DataFiles.h"
#include "DataStore.h"
#include "PersianDate.h"
#include "ScoreHistory.h"
#include "Scoring.h"
#include "View.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QSet>
#include <QSqlError>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <malloc.h>

namespace Zavo {

namespace {

// The answer columns are named "1" to "13", so loops over the items start at 1 and the matching
// place in a list of answers is item - 1.
constexpr int kItems = 13;

// Narrows a database reason to the reasons a caller can act on; whatever has no case of its own
// becomes Other.
RecordFailure::Reason reasonOf(DatabaseMessage::Reason reason)
{
    switch (reason) {
    case DatabaseMessage::Reason::Busy:
        return RecordFailure::Reason::Busy;
    case DatabaseMessage::Reason::Unreachable:
        return RecordFailure::Reason::Unreachable;
    case DatabaseMessage::Reason::Duplicate:
        return RecordFailure::Reason::Duplicate;
    case DatabaseMessage::Reason::RowGone:
        return RecordFailure::Reason::RowGone;
    default:
        return RecordFailure::Reason::Other;
    }
}

// Which step of an operation failed: the store (beginning, a view's write, the commit), the
// administrations, or the trail.
enum class Step
{
    Store,
    History,
    Trail
};

// Why an operation's transaction failed, from the step that failed.
RecordFailure::Reason reasonOf(const Transaction& transaction, std::initializer_list<const View*> views,
                               Step step)
{
    // A failed trail step is answered before the views are asked. A failed History step has no
    // branch of its own: like Store, it goes on to the views and then to the transaction's last
    // error.
    if (step == Step::Trail)
        return RecordFailure::Reason::TrailNotWritable;
    // If the transaction did not begin, none of the operation's writes ran, so an error still held
    // by a view would not belong to this operation.
    if (!transaction.begun())
        return reasonOf(DatabaseMessage::reasonOf(transaction.lastError()));
    // The views are asked in the order given and the first one that holds an error decides.
    // Duplicate and RowGone are asked of the view itself; its SQL error is translated for the
    // other reasons. With no error in any view, the commit is what remains.
    for (const View* view : views) {
        if (view->lastError().isEmpty())
            continue;
        if (view->lastErrorIsDuplicate())
            return RecordFailure::Reason::Duplicate;
        if (view->lastErrorIsRowGone())
            return RecordFailure::Reason::RowGone;
        return reasonOf(DatabaseMessage::reasonOf(view->lastSqlError()));
    }
    return reasonOf(DatabaseMessage::reasonOf(transaction.lastError()));
}

// Tells a step's failure apart for reasonOf().
struct Steps
{
    // Stays Store until a call wrapped in history() or trail() returns false. The steps are
    // chained with && or left by an early return, so the first failure is the one remembered.
    Step failed = Step::Store;
    // Filled in by the history or trail call that failed. It stays empty when a view or the commit
    // failed, and callers then take their text from failureOf().
    QString why;
    // Takes the result of a call that has already run: the argument is evaluated first, so why is
    // filled in by the time the step is noted. The result is handed back to keep the && chain
    // going.
    bool history(bool done)
    {
        if (!done)
            failed = Step::History;
        return done;
    }
    bool trail(bool done)
    {
        if (!done)
            failed = Step::Trail;
        return done;
    }
};

// Gives 13 values in item order, the answer to item 1 at index 0, which is the form that scoring
// and the score history are given.
QStringList answersOf(const View& answers)
{
    QStringList values;
    for (int item = 1; item <= kItems; ++item)
        values.append(answers.text(QString::number(item)));
    return values;
}

// The answers the view holds for its current row saved, with the administration they make and
// their entry; inside the caller's transaction.
bool saveAnswersInTransaction(View& answers, const RecordSource& source, const QString& date,
                              const QString& time, bool correctsNewest, Steps& steps,
                              const QString& note = {})
{
    // Read before the save: the answers as stored until now.
    const QList<View::Change> changes = answers.pendingChanges();
    // The row is saved and the administration recorded even when there are no pending changes; the
    // list read above decides only whether an entry is written.
    if (!answers.save())
        return false;
    const QString code = answers.text(QStringLiteral("Code"));
    ScoreHistory::Recorded recorded = ScoreHistory::Recorded::Nothing;
    QString when = date, at = time;
    // Date and time count as a pair: if either is empty, both are taken from the clock. A given
    // date with the time "" is therefore replaced too. One reading of the clock serves both, so
    // they cannot fall on two sides of midnight.
    if (when.isEmpty() || at.isEmpty()) {
        const QDateTime now = Clock::now();
        when = PersianDate::text(now.date(), 0);
        at = now.time().toString(QStringLiteral("HH:mm:ss"));
    }
    // The answers are taken from the view after its save, so the administration is made from the
    // row as it now stands. What became of it comes back in recorded, which steers the two steps
    // that follow.
    if (!steps.history(ScoreHistory::recordAnswers(code, answersOf(answers), when, at, &recorded, &steps.why,
                                                   correctsNewest, note)))
        return false;
    // A new or corrected administration is not scored yet, and the subject with it.
    if (recorded != ScoreHistory::Recorded::Nothing &&
        !steps.history(ScoreHistory::followCurrent(code, &steps.why)))
        return false;
    // An entry names changed fields, so without any there is none to write, and the save counts as
    // done.
    if (changes.isEmpty())
        return true;
    // The trail tells whether the answers made a new administration, replaced the newest one or
    // made none, as recordAnswers() reported it.
    const QString administration = recorded == ScoreHistory::Recorded::Added      ? QStringLiteral("added")
                                   : recorded == ScoreHistory::Recorded::Replaced ? QStringLiteral("replaced")
                                                                                  : QStringLiteral("none");
    // Which items changed and what the answers made is told; the answers themselves are the subject's own.
    return steps.trail(
        AuditTrail::append(QStringLiteral("answers"), code,
                           source.addedTo({{QStringLiteral("fields"), AuditTrail::fieldsOf(changes)},
                                           {QStringLiteral("administration"), administration}}),
                           AuditTrail::valuesOf(changes), &steps.why));
}

// The subject registered from the subject view's pending row and the answers view's new row;
// inside the caller's transaction.
bool registerInTransaction(View& subject, View& answers, const RecordSource& source, Steps& steps)
{
    // The registration's entry in the trail names the fields given; their values are the subject's own.
    const QList<View::Change> given = subject.pendingChanges();
    // The list of given fields had to be read before this line, since the save ends the pending
    // state. The subject's row goes first, then the answer row, then the entry; a refusal of
    // either row leaves the rest undone and steps.failed at Store.
    return subject.save() && answers.save() &&
           steps.trail(
               AuditTrail::append(QStringLiteral("register"), subject.text(QStringLiteral("Code")),
                                  source.addedTo({{QStringLiteral("fields"), AuditTrail::fieldsOf(given)}}),
                                  AuditTrail::valuesOf(given, false), &steps.why));
}

RecordFailure registrationRefused(const Transaction& transaction, const View& subject, const View& answers,
                                  const Steps& steps)
{
    // Only a code that the store refused as taken is a duplicate; a busy or full database, or a
    // failed commit, is said as what it is.
    if (transaction.begun() && (subject.lastErrorIsDuplicate() || answers.lastErrorIsDuplicate()))
        return {RecordFailure::Reason::Duplicate, QStringLiteral("فردديگري با اين کد ثبت شده")};
    // A registration has no history step, so why can hold only the trail's failure; otherwise the
    // text comes from the transaction and the two views.
    const QString failure = steps.why.isEmpty() ? failureOf(transaction, {&subject, &answers}) : steps.why;
    return {reasonOf(transaction, {&subject, &answers}, steps.failed),
            QStringLiteral("اطلاعات آزمودني ذخیره نشد:\n") + failure};
}

// The subject's scores from its answers: the newest administration's filled in and the scores
// view's row given those that count; inside the caller's transaction.
bool scoreInTransaction(View& scores, const QString& code, const QStringList& answers,
                        const std::array<int, 4>& computed, const RecordSource& source, Steps& steps)
{
    // Set by currentScores() and different from an empty current: not known means that the history
    // gave no verdict, known without scores means that no scores count for the subject.
    bool known = false;
    std::optional<std::array<int, 4>> current;
    // The computed scores are filled in before the current ones are asked for, in the same
    // transaction, so that the answer already takes them into account.
    if (!steps.history(ScoreHistory::fillScores(code, answers, computed, nullptr, &steps.why) &&
                       ScoreHistory::currentScores(code, &current, &known, &steps.why)))
        return false;
    // The subject's row holds the scores of its newest administration that counts: those just
    // computed unless that one was marked as given in error.
    const char* const fields[] = {"Afsalamati", "AnxDep", "Eteghad", "Kol"};
    // The order of the names must match that of the computed array, which both callers build as
    // health, anxiety, belief, total. Swapping a name here would store one scale under another.
    for (int scale = 0; scale < 4; ++scale) {
        // Three cases: without a verdict from the history the computed scores are stored; with
        // current scores those are stored; known but without current scores, all four columns are
        // set to null. The trail entry below holds the computed four in each case, even where the
        // row is given others.
        const QVariant value = !known    ? QVariant(computed[size_t(scale)])
                               : current ? QVariant((*current)[size_t(scale)])
                                         : QVariant(QMetaType(QMetaType::Int));
        scores.setField(QString::fromLatin1(fields[scale]), value);
    }
    // The scores are the subject's own: sealed in the trail.
    return scores.save() &&
           steps.trail(AuditTrail::append(
               QStringLiteral("score"), code, source.addedTo({}),
               {{QStringLiteral("scores"), QJsonArray{computed[0], computed[1], computed[2], computed[3]}}},
               &steps.why));
}

// Whether the answers stored for a subject are a run left half way, given its administrations:
// an incomplete set with something answered, or one that a new run emptied after an
// administration (every administration is a complete set, so its own answers never are).
UnfinishedRun unfinishedOf(const QStringList& answers, const QList<ScoreHistory::Entry>& given)
{
    // Starts from an empty run, so a subject without any answer and without administrations comes
    // out as not unfinished, with answered at 0.
    UnfinishedRun run;
    for (const QString& answer : answers) {
        if (!answer.isEmpty())
            ++run.answered;
    }
    // With 5 answers the run is unfinished whether or not there are administrations. With 0
    // answers it is unfinished only if an administration exists: the row was emptied for a new
    // run. With 13 answers it is not, whatever was given before.
    run.unfinished = run.answered < kItems && (run.answered > 0 || !given.isEmpty());
    return run;
}

QString historyUnread()
{
    return QStringLiteral("سابقه اجراهای این آزمودنی خوانده نشد.");
}

RecordFailure incomplete(const QString& missingList)
{
    return {
        RecordFailure::Reason::Incomplete,
        QStringLiteral(
            "شما به سوالات زير پاسخ نداده ايد و تا به تمام سوالات پاسخ ندهيد نمي توانيد نمره گذاري را انجام دهيد") +
            QStringLiteral("\r\n\r\n") + missingList};
}

// A row of a settings file saved with its entry, by the trail's own transaction.
RecordOutcome saveSetting(View& view, const QString& action, const QJsonObject& details,
                          AuditTrail::Values values, const QString& refusal)
{
    QString failure;
    if (AuditTrail::saveWithEntry(view, action, QString(), details, values, &failure))
        return {};
    // No error in the view means that its row was not what failed, so the trail is named.
    // Otherwise the view's error decides, with a row that is gone told apart before the database's
    // own reasons.
    const RecordFailure::Reason reason = view.lastError().isEmpty() ? RecordFailure::Reason::TrailNotWritable
                                         : view.lastErrorIsRowGone()
                                             ? RecordFailure::Reason::RowGone
                                             : reasonOf(DatabaseMessage::reasonOf(view.lastSqlError()));
    return RecordFailure{reason, refusal + failure};
}

// A change to an administration: run in a transaction of its own with its entry.
template <typename Change> RecordOutcome changeAdministration(const QString& refusal, Change change)
{
    // The caller's function runs between begin and commit and is handed the Steps to report
    // through. When it returns false this function leaves without a commit, and the transaction is
    // rolled back as it goes out of scope, so the change and its entry vanish together.
    Transaction transaction(DataFile::Main);
    if (!transaction.begun())
        return RecordFailure{reasonOf(DatabaseMessage::reasonOf(transaction.lastError())),
                             refusal + DatabaseMessage::describe(transaction.lastError())};
    Steps steps;
    if (!change(steps)) {
        // An administration that no longer exists is recognised by its text: why must equal
        // ScoreHistory::goneText() exactly. A message with anything added to it would come out as
        // Other instead of NotFound. The refusal is therefore put in front only after this
        // comparison.
        const RecordFailure::Reason reason =
            steps.failed == Step::Trail             ? RecordFailure::Reason::TrailNotWritable
            : steps.why == ScoreHistory::goneText() ? RecordFailure::Reason::NotFound
                                                    : RecordFailure::Reason::Other;
        return RecordFailure{reason, refusal + steps.why};
    }
    if (!transaction.commit())
        return RecordFailure{reasonOf(DatabaseMessage::reasonOf(transaction.lastError())),
                             refusal + DatabaseMessage::describe(transaction.lastError())};
    return {};
}

// How many held subjects a batch writes at a time.
constexpr qsizetype kHeldAtOnce = 100;

// Each table's INSERTs in the order given, those of one statement that follow each other (no
// other row of the table between them) made one INSERT of many rows, in pieces of 64, 32, … 1 rows
// so that few statements of different lengths are prepared. A statement of another kind stays as
// it is. The order between tables is not kept: a batch's rows and entries refer to no other row.
QList<DataStore::Batched> merged(const QList<DataStore::Batched>& statements)
{
    // Statements of one text that can be written together, with a list of values for each row.
    struct Run
    {
        QString sql;
        QString row; // "(?, ?, …)"
        QList<QVariantList> values;
    };
    QList<Run> runs;
    QHash<QString, qsizetype> lastOfTable;
    for (const DataStore::Batched& statement : statements) {
        // The table is told by the text before the first " (", so INSERT INTO "Answer" ("Code")
        // VALUES (?) gives INSERT INTO "Answer" as its key. An INSERT without a list of columns
        // has its first " (" after VALUES, fails the test valuesAt > into and stays a statement of
        // its own.
        const qsizetype into = statement.sql.indexOf(QLatin1String(" ("));
        const qsizetype valuesAt = statement.sql.lastIndexOf(QLatin1String(" VALUES ("));
        const bool insert = statement.sql.startsWith(QLatin1String("INSERT INTO ")) && into > 0 &&
                            valuesAt > into && statement.sql.endsWith(u')');
        const QString table = insert ? statement.sql.left(into) : QString();
        if (insert) {
            // Only the table's latest run may take the row, and only if the text is the same. Rows
            // of one table with the column lists X, Y, X therefore make three runs and keep their
            // order, while rows of two tables taking turns collect into two runs.
            const auto last = lastOfTable.constFind(table);
            if (last != lastOfTable.cend() && runs.at(*last).sql == statement.sql) {
                runs[*last].values.append(statement.values);
                continue;
            }
            lastOfTable.insert(table, runs.size());
        }
        // The offset 8 steps over " VALUES" and the space after it, so that row begins at the
        // opening bracket, as in "(?, ?)". For a statement of another kind row stays empty; such a
        // run has one list of values and is written without needing it.
        runs.append(
            {statement.sql, insert ? statement.sql.mid(valuesAt + 8) : QString(), {statement.values}});
    }
    QList<DataStore::Batched> result;
    for (const Run& run : std::as_const(runs)) {
        qsizetype at = 0;
        while (at < run.values.size()) {
            // Halved until it fits what is left: 7 rows go out as 4, 2 and 1. The lengths are thus
            // powers of two up to 64, at most seven different texts for one column list. At least
            // one row is left here, so the halving ends at 1 at the latest.
            qsizetype piece = 64;
            while (piece > run.values.size() - at)
                piece /= 2;
            DataStore::Batched statement{run.sql, run.values.at(at)};
            for (qsizetype row = 1; row < piece; ++row) {
                // The placeholders and the values grow together, row by row; their order must stay
                // the same, as the values are bound by position.
                statement.sql += QStringLiteral(", ") + run.row;
                statement.values += run.values.at(at + row);
            }
            result.append(statement);
            at += piece;
        }
    }
    return result;
}

// Which of the codes have a key in the trail or an administration already.
bool codesOnRecord(const QStringList& codes, QSet<QString>* onRecord, QString* why)
{
    onRecord->clear();
    // Without codes the statement would read IN (), which not every database accepts, and the
    // answer is known to be empty anyway.
    if (codes.isEmpty())
        return true;
    // One placeholder for each code. The list stands in the statement twice, once for the keys and
    // once for the administrations, so 200 codes need 400 values.
    const QString list = QStringList(codes.size(), QStringLiteral("?")).join(QStringLiteral(", "));
    QSqlQuery query(DataFiles::database(DataFile::Main));
    query.setForwardOnly(true);
    const bool done =
        query.prepare(QStringLiteral("SELECT \"Code\" FROM ") +
                      quoted(DataStore::current().tableName(DataFile::Main, AuditTrail::keysTableName())) +
                      QStringLiteral(" WHERE \"Code\" IN (") + list +
                      QStringLiteral(") UNION SELECT \"Code\" FROM \"ScoreHistory\" WHERE \"Code\" IN (") +
                      list + u')') &&
        [&] {
            // Reached only after prepare() succeeded. Each pass binds the whole list of codes, for
            // one of the two IN lists; a single pass would leave the second list without values.
            for (int pass = 0; pass < 2; ++pass) {
                for (const QString& code : codes)
                    query.addBindValue(code);
            }
            return query.exec();
        }();
    if (!done) {
        *why = DatabaseMessage::describe(query.lastError());
        return false;
    }
    // The set takes in a code once however often it was found or asked for.
    while (query.next())
        onRecord->insert(query.value(0).toString());
    return true;
}

bool anyAnswered(const QStringList& answers)
{
    return std::any_of(answers.cbegin(), answers.cend(),
                       [](const QString& answer) { return !answer.isEmpty(); });
}

} // namespace

QJsonObject RecordSource::addedTo(QJsonObject details) const
{
    // Work done in the window adds nothing to the details, so an entry without "source" is one
    // made there. For the other kinds, detail and address appear only when they are given.
    if (kind == Kind::Window)
        return details;
    QJsonObject given{
        {QStringLiteral("kind"), kind == Kind::Import ? QStringLiteral("import") : QStringLiteral("tablet")}};
    if (!detail.isEmpty())
        given.insert(QStringLiteral("detail"), detail);
    if (!address.isEmpty())
        given.insert(QStringLiteral("address"), address);
    details.insert(QStringLiteral("source"), given);
    return details;
}

RecordOutcome Records::registerSubject(View& subject, View& answers, const RecordSource& source)
{
    // The subject's two rows reach the file together or not at all.
    const View::State before = subject.state();
    // The answer view starts afresh before it gets the new row. That row takes the code without
    // surrounding spaces, while the subject's row keeps its own text.
    answers.reread();
    answers.addNew();
    answers.setField(QStringLiteral("Code"), subject.text(QStringLiteral("Code")).trimmed());
    RecordOutcome outcome;
    {
        // The block ends the transaction before the views are put back below. The refusal has to
        // be put together inside it, while the transaction and its last error still exist.
        Transaction transaction(DataFile::Main);
        Steps steps;
        if (!transaction.begun() || !registerInTransaction(subject, answers, source, steps) ||
            !transaction.commit())
            outcome = registrationRefused(transaction, subject, answers, steps);
    }
    if (outcome) {
        subject.restore(before);
        answers.reread();
    }
    return outcome;
}

RecordOutcome Records::deleteSubject(View& subject, View& answers, const RecordSource& source)
{
    // Read before anything is removed, since afterwards the view would no longer tell. A subject
    // without an answer row can still be deleted: the removal of that row is then skipped instead
    // of failing the whole operation.
    const bool answerRowMissing = answers.rowCount() == 0;
    // Kept for the history and the trail, which run after the subject's row has been removed from
    // the view.
    const QString storedCode = subject.text(QStringLiteral("Code"));
    // Both rows and the subject's score history go together or none does.
    Transaction transaction(DataFile::Main);
    // The order below is rows, score history, trail, commit. Forgetting the subject and writing
    // the "delete" entry count as one trail step, with the entry coming second and carrying no
    // values of the subject.
    Steps steps;
    // The trail keeps the code and that it was deleted; the subject's key goes, and with it every
    // personal value the trail held sealed for it.
    const bool deleted = transaction.begun() && subject.remove() && (answerRowMissing || answers.remove()) &&
                         steps.history(ScoreHistory::removeSubject(storedCode, &steps.why)) &&
                         steps.trail(AuditTrail::forgetSubject(storedCode, &steps.why) &&
                                     AuditTrail::append(QStringLiteral("delete"), storedCode,
                                                        source.addedTo({}), {}, &steps.why)) &&
                         transaction.commit();
    if (deleted)
        return {};
    // The history's or trail's own text is used only when neither view holds an error; a view that
    // refused its removal is described by failureOf().
    const QString failure =
        subject.lastError().isEmpty() && answers.lastError().isEmpty() && !steps.why.isEmpty()
            ? steps.why
            : failureOf(transaction, {&subject, &answers});
    return RecordFailure{reasonOf(transaction, {&subject, &answers}, steps.failed), failure};
}

RecordOutcome Records::saveAnswers(View& answers, const RecordSource& source, bool correctsNewest)
{
    // No current row or nothing changed is a success without a transaction, an administration or
    // an entry.
    if (!answers.hasCurrent() || !answers.isDirty())
        return {};
    // The answers, the administration they make and their entry are stored together or not at all.
    const View::State before = answers.state();
    RecordOutcome outcome;
    {
        Transaction transaction(DataFile::Main);
        Steps steps;
        // Date and time are passed empty, so an administration made here bears the present time.
        // The early return skips the restore below and leaves the view as saved.
        if (transaction.begun() && saveAnswersInTransaction(answers, source, {}, {}, correctsNewest, steps) &&
            transaction.commit())
            return {};
        if (steps.why.isEmpty())
            steps.why = failureOf(transaction, {&answers});
        outcome = RecordFailure{reasonOf(transaction, {&answers}, steps.failed),
                                QStringLiteral("پاسخ‌ها ذخیره نشد:\n") + steps.why};
    }
    // Put back once the transaction has ended, as before the save.
    answers.restore(before);
    return outcome;
}

RecordOutcome Records::saveAnswersAndDetails(View& answers, View& details, const RecordSource& source,
                                             bool correctsNewest)
{
    // The answers and the corrected personal data reach the file together.
    const View::State answersBefore = answers.state();
    const View::State detailsBefore = details.state();
    RecordOutcome outcome;
    {
        Transaction transaction(DataFile::Main);
        Steps steps;
        // Three cases follow. Changed answers are saved with their administration and entry; a
        // current row without changes is only saved, and makes neither; without a current row
        // there is nothing to do and the step counts as done.
        const bool answersChanged = answers.hasCurrent() && answers.isDirty();
        bool saved =
            transaction.begun() &&
            (answersChanged ? saveAnswersInTransaction(answers, source, {}, {}, correctsNewest, steps)
                            : (!answers.hasCurrent() || answers.save()));
        if (saved && details.hasCurrent()) {
            // A correction of the subject's details: the fields, with their old and new values sealed.
            const QList<View::Change> corrected = details.pendingChanges();
            // The details are saved even when no field was corrected, but an entry is written only
            // for actual corrections. The fields were listed before the save, while they were
            // still pending.
            saved = details.save() &&
                    (corrected.isEmpty() ||
                     steps.trail(AuditTrail::append(
                         QStringLiteral("correct"), details.text(QStringLiteral("Code")),
                         source.addedTo({{QStringLiteral("fields"), AuditTrail::fieldsOf(corrected)}}),
                         AuditTrail::valuesOf(corrected), &steps.why)));
        }
        saved = saved && transaction.commit();
        if (!saved) {
            if (steps.why.isEmpty())
                steps.why = failureOf(transaction, {&answers, &details});
            outcome = RecordFailure{reasonOf(transaction, {&answers, &details}, steps.failed),
                                    QStringLiteral("اطلاعات ذخیره نشد:\n") + steps.why};
        }
    }
    // Both views go back together, even if only one of them failed: the rollback undid the rows of
    // both, and a view left as saved would show what the file does not hold.
    if (outcome) {
        answers.restore(answersBefore);
        details.restore(detailsBefore);
    }
    return outcome;
}

bool Records::unfinishedRun(const QString& code, UnfinishedRun* run, QString* why)
{
    *run = {};
    View answers(DataFile::Main, QStringLiteral("Answer"));
    if (!answers.open()) {
        if (why)
            *why = answers.errorMessage();
        return false;
    }
    // A code without an answer row is not a failure: the result is true, with the run left at its
    // defaults. False is kept for a table or a history that could not be read, and why is filled
    // in then unless it is null.
    if (!narrowToCode(answers, code))
        return true;
    bool read = false;
    const QList<ScoreHistory::Entry> given =
        ScoreHistory::entries(answers.text(QStringLiteral("Code")), &read);
    if (!read) {
        if (why)
            *why = historyUnread();
        return false;
    }
    *run = unfinishedOf(answersOf(answers), given);
    return true;
}

RecordOutcome Records::discardUnfinishedRun(const QString& code, const RecordSource& source)
{
    const QString refusal = QStringLiteral("اجرای ناتمام کنار گذاشته نشد:\n");
    // What is discarded is read under the write lock: a run completed meanwhile on another
    // workstation is not undone.
    Transaction transaction(DataFile::Main);
    if (!transaction.begun())
        return RecordFailure{reasonOf(DatabaseMessage::reasonOf(transaction.lastError())),
                             refusal + DatabaseMessage::describe(transaction.lastError())};
    View answers(DataFile::Main, QStringLiteral("Answer"));
    if (!answers.open())
        return RecordFailure{reasonOf(DatabaseMessage::reasonOf(answers.lastSqlError())),
                             refusal + answers.errorMessage()};
    // From here on a return without a commit gives the transaction up; nothing has been written
    // yet, so it only lets go of the lock.
    if (!narrowToCode(answers, code))
        return RecordFailure{RecordFailure::Reason::NotFound,
                             refusal + QStringLiteral("فردي با اين کد وجود ندارد")};
    const QString storedCode = answers.text(QStringLiteral("Code"));
    bool read = false;
    const QList<ScoreHistory::Entry> given = ScoreHistory::entries(storedCode, &read);
    if (!read)
        return RecordFailure{RecordFailure::Reason::Other, refusal + historyUnread()};
    // The same test as in unfinishedRun(), made again inside the transaction, because the caller's
    // earlier answer may be out of date. A run finished in between ends here with NotFound.
    if (!unfinishedOf(answersOf(answers), given).unfinished)
        return RecordFailure{RecordFailure::Reason::NotFound,
                             refusal + QStringLiteral("این آزمودنی اجرای ناتمامی ندارد.")};
    // The answers of the newest administration, as they were before the run began.
    const QStringList kept = given.isEmpty() ? QStringList(kItems, QString()) : given.last().answers;
    // A first run stopped after 5 answers has no administration behind it, so kept is 13 empty
    // strings and those five items go back to null. With an earlier administration its answers
    // return instead. No administration is recorded, as the row goes back to a state that was
    // there before.
    for (int item = 1; item <= kItems; ++item) {
        const QString answer = kept.value(item - 1);
        answers.setField(QString::number(item),
                         answer.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(answer));
    }
    // Listed before the save, as it holds the difference between the half-finished answers and
    // those put back.
    const QList<View::Change> changes = answers.pendingChanges();
    Steps steps;
    // Which items went back is told; the answers themselves are the subject's own.
    if (answers.save() &&
        steps.trail(
            AuditTrail::append(QStringLiteral("discard"), storedCode,
                               source.addedTo({{QStringLiteral("fields"), AuditTrail::fieldsOf(changes)}}),
                               AuditTrail::valuesOf(changes), &steps.why)) &&
        transaction.commit())
        return {};
    if (steps.why.isEmpty())
        steps.why = failureOf(transaction, {&answers});
    return RecordFailure{reasonOf(transaction, {&answers}, steps.failed), refusal + steps.why};
}

RecordOutcome Records::score(View& scores, const QString& code, const QStringList& answers,
                             const RecordSource& source)
{
    // Completeness is checked before the view is touched or a transaction begun, so a missing
    // answer costs no write and leaves the view where it was.
    const Scoring::Result result = Scoring::score(answers);
    if (!result.missingList.isEmpty())
        return incomplete(result.missingList);
    // Taken before the view is narrowed to the code, so that a failure brings back the caller's
    // rows as well as the old scores. After a success the view stays narrowed.
    const View::State before = scores.state();
    narrowToCode(scores, code);
    // The order health, anxiety, belief, total is what scoreInTransaction() relies on when it
    // names the columns.
    const std::array<int, 4> computed{result.health, result.anxiety, result.belief, result.total};
    RecordOutcome outcome;
    {
        Transaction transaction(DataFile::Main);
        Steps steps;
        if (!transaction.begun() || !scoreInTransaction(scores, code, answers, computed, source, steps) ||
            !transaction.commit()) {
            if (steps.why.isEmpty())
                steps.why = failureOf(transaction, {&scores});
            outcome = RecordFailure{reasonOf(transaction, {&scores}, steps.failed),
                                    QStringLiteral("نمره‌ها ذخیره نشد:\n") + steps.why};
        }
    }
    // Nothing looks scored after a failed save: the view is as it was before.
    if (outcome)
        scores.restore(before);
    return outcome;
}

RecordOutcome Records::noteAdministration(const QString& code, qint64 key, const QString& note,
                                          const RecordSource& source)
{
    return changeAdministration(QStringLiteral("یادداشت ذخیره نشد:\n"), [&](Steps& steps) {
        // Filled in by changeNote() before the entry is put together, as && runs its left side
        // first. The entry's "new" is kept, as the history handed it back, and not the note passed
        // in.
        QString date, before, kept;
        // The note is the subject's own words: sealed in the trail.
        return steps.history(ScoreHistory::changeNote(code, key, note, &date, &before, &kept, &steps.why)) &&
               steps.trail(AuditTrail::append(
                   QStringLiteral("note"), code, source.addedTo({{QStringLiteral("administration"), key}}),
                   {{QStringLiteral("date"), date},
                    {QStringLiteral("note"),
                     QJsonObject{{QStringLiteral("old"), before}, {QStringLiteral("new"), kept}}}},
                   &steps.why));
    });
}

RecordOutcome Records::markInError(const QString& code, qint64 key, bool inError, const RecordSource& source)
{
    return changeAdministration(QStringLiteral("علامت اجرا ذخیره نشد:\n"), [&](Steps& steps) {
        QString date;
        // The mark as it was until now, handed back by changeMark(). The entry shows old and new
        // marks in its details, while the date goes among its values, apart from them.
        bool before = false;
        return steps.history(ScoreHistory::changeMark(code, key, inError, &date, &before, &steps.why)) &&
               steps.trail(AuditTrail::append(QStringLiteral("inerror"), code,
                                              source.addedTo({{QStringLiteral("administration"), key},
                                                              {QStringLiteral("old"), before},
                                                              {QStringLiteral("new"), inError}}),
                                              {{QStringLiteral("date"), date}}, &steps.why));
    });
}

RecordOutcome Records::setClinicDetails(View& settings)
{
    return saveSetting(settings, QStringLiteral("clinic"), {}, AuditTrail::Values::Plain,
                       QStringLiteral("نام و آدرس کلینیک ذخیره نشد:\n"));
}

RecordOutcome Records::setLogoFlag(View& flags)
{
    // Without a flag row there is nothing to save, which counts as success and leaves no entry.
    if (!flags.hasCurrent())
        return {};
    return saveSetting(flags, QStringLiteral("logo"), {}, AuditTrail::Values::Plain,
                       QStringLiteral("نمایش آرم ذخیره نشد:\n"));
}

RecordOutcome Records::setItemText(View& items, const QString& item)
{
    return saveSetting(items, QStringLiteral("itemtext"), {{QStringLiteral("item"), item}},
                       AuditTrail::Values::Plain, QStringLiteral("متن سوال ذخیره نشد:\n"));
}

RecordOutcome Records::setLogo(View& logo, const QByteArray& picture)
{
    // The logo row is the first row; an empty table gets one.
    if (logo.rowCount() > 0)
        logo.moveFirst();
    else
        logo.addNew();
    // A picture that the view does not take ends here, before anything is written to the file or
    // the trail.
    if (!logo.setField(QStringLiteral("Establishment_Logo"), picture))
        return RecordFailure{RecordFailure::Reason::Other, logo.errorMessage()};
    // The picture stands in the trail by its size and hash.
    const QJsonObject details{
        {QStringLiteral("picture"),
         QJsonObject{
             {QStringLiteral("bytes"), picture.size()},
             {QStringLiteral("sha256"),
              QString::fromLatin1(QCryptographicHash::hash(picture, QCryptographicHash::Sha256).toHex())}}}};
    QString failure;
    if (AuditTrail::saveWithEntry(logo, QStringLiteral("logo"), QString(), details, AuditTrail::Values::Left,
                                  &failure))
        return {};
    // An error in the view means that the picture's row was not saved, and its own message is
    // given. Without one, the trail refused.
    if (!logo.lastError().isEmpty())
        return RecordFailure{logo.lastErrorIsRowGone()
                                 ? RecordFailure::Reason::RowGone
                                 : reasonOf(DatabaseMessage::reasonOf(logo.lastSqlError())),
                             logo.errorMessage()};
    return RecordFailure{RecordFailure::Reason::TrailNotWritable, failure};
}

RecordOutcome Records::recordBackup(const QString& file)
{
    QString failure;
    // Nothing but the entry is written, so a failure can only be the trail's.
    if (AuditTrail::record(QStringLiteral("backup"), QString(), {{QStringLiteral("file"), file}}, &failure))
        return {};
    return RecordFailure{RecordFailure::Reason::TrailNotWritable, failure};
}

RecordOutcome Records::recordUpdate(const QString& from, double offered)
{
    QString failure;
    if (AuditTrail::record(QStringLiteral("update"), QString(),
                           {{QStringLiteral("from"), from}, {QStringLiteral("offered"), offered}}, &failure))
        return {};
    return RecordFailure{RecordFailure::Reason::TrailNotWritable, failure};
}

bool Records::fillSearchKeySlice(int rowKeysAtOnce)
{
    // True means that this slice was filled and committed. False does not tell a closed file from
    // a failed slice, and in both cases nothing of the slice is kept.
    if (!DataFiles::isOpen(DataFile::Main))
        return false;
    Transaction transaction(DataFile::Main);
    return transaction.begun() &&
           SearchKey::fillSome(DataFiles::database(DataFile::Main), DataStore::current(), rowKeysAtOnce) &&
           transaction.commit();
}

Records::DataState Records::dataState(bool* known)
{
    AuditTrail::DataState state;
    // The state is returned even when the reading failed, so a caller that must tell the two apart
    // has to pass known; null is accepted from one that need not.
    const bool read = AuditTrail::stateOfData(&state);
    if (known)
        *known = read;
    return state;
}

RecordOutcome Records::recordRestore(const QString& source, const AuditTrail::DataState& before)
{
    QString failure;
    if (AuditTrail::recordRestore(source, before, &failure))
        return {};
    return RecordFailure{RecordFailure::Reason::TrailNotWritable, failure};
}

// ---- the batch ----

RecordBatch::RecordBatch(const QList<DataFile>& alsoWrites)
{
#ifdef __GLIBC__
    // A batch's statements make and free the engine's working memory (a temporary table for each
    // checked answer) many thousand times; glibc would hand it back to the system and fault it in
    // again each time. Up to this much free memory is kept for the next use instead.
    static const bool kept = mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1 && mallopt(M_TOP_PAD, 16 << 20) == 1;
    // The settings are made once, when the first batch is built, and hold for the whole process
    // from then on. 64 << 20 is 67108864 bytes and 16 << 20 is 16777216. The result is not looked
    // at: without them a batch works the same.
    Q_UNUSED(kept);
#endif
    // A flag or logo file is written through the main database's connection, joined to it before
    // the transaction begins.
    for (DataFile file : alsoWrites) {
        // The main file needs no joining. A file that cannot be connected is passed over without
        // refusing the batch; it is missing from m_joined, and a later saveSetting() or setLogo()
        // for it is refused for that reason.
        if (file == DataFile::Main || !DataFiles::ensureConnected(file))
            continue;
        auto joined = std::make_unique<JoinedFile>(file, file == DataFile::Logo ? QStringLiteral("Test")
                                                                                : QStringLiteral("Theme"));
        if (!joined->joined()) {
            // The constructor cannot return a failure, so it is kept in m_refused. m_transaction
            // stays null on this path; begun() allows for that, and the operations look at
            // m_refused before they use any member.
            m_refused = RecordFailure{RecordFailure::Reason::Other,
                                      DatabaseMessage::describe(QSqlError(joined->failure(), {}))};
            return;
        }
        m_joined.push_back(std::move(joined));
    }
    m_transaction = std::make_unique<Transaction>(DataFile::Main);
    if (!m_transaction->begun()) {
        m_refused = RecordFailure{reasonOf(DatabaseMessage::reasonOf(m_transaction->lastError())),
                                  DatabaseMessage::describe(m_transaction->lastError())};
        return;
    }
    m_kept = std::make_unique<KeptStatements>();
    m_subjects = std::make_unique<View>(DataFile::Main, QStringLiteral("IDE"));
    m_answers = std::make_unique<View>(DataFile::Main, QStringLiteral("Answer"));
    // A second pair of views on the same two tables, used by addStatements() to build rows that
    // are not saved through them. The first pair can thus keep the current subject for the
    // operations done one by one.
    m_newSubjects = std::make_unique<View>(DataFile::Main, QStringLiteral("IDE"));
    m_newAnswers = std::make_unique<View>(DataFile::Main, QStringLiteral("Answer"));
}

// Subjects still held are not written here. Without a commit() they are dropped, along with
// whatever the transaction already holds.
RecordBatch::~RecordBatch()
{
    // The transaction ends (rolled back unless committed) before the joined files are let go.
    m_subjects.reset();
    m_answers.reset();
    m_newSubjects.reset();
    m_newAnswers.reset();
    m_transaction.reset();
    // The kept statements go once the transaction has ended: on the server, one let go of inside
    // a failed transaction could not be freed there.
    m_kept.reset();
    m_joined.clear();
}

RecordOutcome RecordBatch::begun() const
{
    return m_transaction && m_transaction->begun() ? RecordOutcome() : m_refused;
}

// Keeps the batch's first failure and returns the present one, so that callers can end with it in
// one line. Once it is set, the operations and commit() return it: a transaction that holds half
// an operation must not be committed.
RecordOutcome RecordBatch::refused(RecordOutcome outcome)
{
    if (outcome && !m_refused)
        m_refused = outcome;
    return outcome;
}

RecordOutcome RecordBatch::registerSubject(const QVariantMap& fields, const RecordSource& source)
{
    if (m_refused)
        return m_refused;
    // Subjects held back are written first, so that the operations reach the file in the order
    // they were asked for. When flush() itself calls this method, the held list is already empty
    // and the call returns at once.
    if (const RecordOutcome held = flush())
        return held;
    const QString code = fields.value(QStringLiteral("Code")).toString();
    m_subjects->addNew();
    for (auto field = fields.cbegin(); field != fields.cend(); ++field) {
        if (!m_subjects->setField(field.key(), field.value()))
            return refused(RecordFailure{RecordFailure::Reason::Other, m_subjects->errorMessage()});
    }
    m_answers->addNew();
    m_answers->setField(QStringLiteral("Code"), code.trimmed());
    Steps steps;
    if (registerInTransaction(*m_subjects, *m_answers, source, steps))
        return {};
    return refused(registrationRefused(*m_transaction, *m_subjects, *m_answers, steps));
}

RecordOutcome RecordBatch::saveAnswers(const QString& code, const QStringList& answers,
                                       const RecordSource& source, const QString& date, const QString& time,
                                       const QString& note)
{
    if (m_refused)
        return m_refused;
    if (const RecordOutcome held = flush())
        return held;
    // A subject just registered by the batch has its answer row current already.
    const bool current = m_answers->hasCurrent() && m_answers->text(QStringLiteral("Code")) == code;
    // The search is made only if the row is not already the current one; a code that is not found
    // refuses the whole batch.
    if (!current && !narrowToCode(*m_answers, code))
        return refused(RecordFailure{RecordFailure::Reason::NotFound,
                                     QStringLiteral("پاسخ‌ها ذخیره نشد:\n") +
                                         QStringLiteral("فردي با اين کد وجود ندارد")});
    // A list shorter than 13 gives "" for the items it lacks, and "" is stored as null. All 13 are
    // set, so answers left from before do not mix with the new ones.
    for (int item = 1; item <= kItems; ++item) {
        const QString answer = answers.value(item - 1);
        m_answers->setField(QString::number(item),
                            answer.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(answer));
    }
    Steps steps;
    // The batch passes false for correctsNewest: it does not ask for the newest administration to
    // be corrected.
    if (saveAnswersInTransaction(*m_answers, source, date, time, false, steps, note))
        return {};
    if (steps.why.isEmpty())
        steps.why = m_answers->errorMessage();
    return refused(RecordFailure{reasonOf(*m_transaction, {m_answers.get()}, steps.failed),
                                 QStringLiteral("پاسخ‌ها ذخیره نشد:\n") + steps.why});
}

RecordOutcome RecordBatch::score(const QString& code, const RecordSource& source)
{
    if (m_refused)
        return m_refused;
    if (const RecordOutcome held = flush())
        return held;
    const bool answersCurrent = m_answers->hasCurrent() && m_answers->text(QStringLiteral("Code")) == code;
    if (!answersCurrent && !narrowToCode(*m_answers, code))
        return refused(
            RecordFailure{RecordFailure::Reason::NotFound, QStringLiteral("فردي با اين مشخصات وجود ندارد")});
    // The answers come from the stored row and not from the caller, so the scores fit what
    // saveAnswers() left there.
    const QStringList answers = answersOf(*m_answers);
    const Scoring::Result result = Scoring::score(answers);
    // Answers that are not complete end the batch, unlike in addSubject(), where such a set is
    // stored without scores.
    if (!result.missingList.isEmpty())
        return refused(incomplete(result.missingList));
    // Checked apart from the answer row, since the two views move independently: one may be at
    // this code while the other is still at the subject before it.
    const bool subjectCurrent = m_subjects->hasCurrent() && m_subjects->text(QStringLiteral("Code")) == code;
    if (!subjectCurrent && !narrowToCode(*m_subjects, code))
        return refused(RecordFailure{
            RecordFailure::Reason::NotFound,
            QStringLiteral(
                "پاسخ‌های این کد ثبت شده است اما مشخصات آزمودنی با این کد پیدا نشد؛ نمره‌ها ذخیره نشد.")});
    Steps steps;
    if (scoreInTransaction(*m_subjects, code, answers,
                           {result.health, result.anxiety, result.belief, result.total}, source, steps))
        return {};
    if (steps.why.isEmpty())
        steps.why = m_subjects->errorMessage();
    return refused(RecordFailure{reasonOf(*m_transaction, {m_subjects.get()}, steps.failed),
                                 QStringLiteral("نمره‌ها ذخیره نشد:\n") + steps.why});
}

RecordOutcome RecordBatch::addSubject(const QVariantMap& fields, const QStringList& answers,
                                      const RecordSource& source, const QString& date, const QString& time,
                                      const QString& note)
{
    if (m_refused)
        return m_refused;
    m_held.append({fields, answers, source, date, time, note});
    // Success here may mean only that the subject is held. Its failure can come from a later call:
    // a code already taken by the 3rd subject shows when the 100th is added, or earlier if another
    // operation or commit() flushes.
    return m_held.size() >= kHeldAtOnce ? flush() : RecordOutcome();
}

// Turns a subject into statements without running any. No answers give two rows and one entry; 5
// answers give two rows and two entries; a complete set gives three rows and three entries. The
// result has to match what registerSubject(), saveAnswers() and score() would leave, since flush()
// chooses between the two ways.
RecordOutcome RecordBatch::addStatements(const Held& subject, QList<DataStore::Batched>* rows,
                                         QList<DataStore::Batched>* entries)
{
    const QString refusal = QStringLiteral("اطلاعات آزمودني ذخیره نشد:\n");
    View& details = *m_newSubjects;
    details.addNew();
    for (auto field = subject.fields.cbegin(); field != subject.fields.cend(); ++field) {
        if (!details.setField(field.key(), field.value()))
            return refused(RecordFailure{RecordFailure::Reason::Other, details.errorMessage()});
    }
    const QString code = details.text(QStringLiteral("Code"));
    // The registration's entry names the fields as given, stored scores among them; the row
    // holds the scores the answers give, as scoring leaves it.
    const QList<View::Change> given = details.pendingChanges();
    const bool answered = anyAnswered(subject.answers);
    const bool complete = ScoreHistory::isComplete(subject.answers);
    std::array<int, 4> computed{};
    if (complete) {
        const Scoring::Result result = Scoring::score(subject.answers);
        computed = {result.health, result.anxiety, result.belief, result.total};
        const char* const names[] = {"Afsalamati", "AnxDep", "Eteghad", "Kol"};
        for (int scale = 0; scale < 4; ++scale)
            details.setField(QString::fromLatin1(names[scale]), computed[size_t(scale)]);
    }
    // Filled anew for each table and copied into the list each time, so one variable serves for
    // all the rows.
    DataStore::Batched row;
    if (!details.pendingInsert(&row.sql, &row.values))
        return refused(RecordFailure{RecordFailure::Reason::Other, refusal + details.errorMessage()});
    rows->append(row);

    View& answerRow = *m_newAnswers;
    answerRow.addNew();
    answerRow.setField(QStringLiteral("Code"), code.trimmed());
    // Without any answer the items are not set at all, and no entry for answers is written further
    // down.
    if (answered) {
        for (int item = 1; item <= kItems; ++item) {
            const QString answer = subject.answers.value(item - 1);
            answerRow.setField(QString::number(item),
                               answer.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(answer));
        }
    }
    // The answers' entry tells the items as a change of the row registered without them: from
    // no value, as such a row reads.
    QList<View::Change> changes = answerRow.pendingChanges();
    // The code belongs to the registration's entry; what remains are the items that this entry is
    // to name.
    changes.removeIf([](const View::Change& change) { return change.field == QLatin1String("Code"); });
    for (View::Change& change : changes)
        change.before = QVariant(QMetaType(QMetaType::QString));
    if (!answerRow.pendingInsert(&row.sql, &row.values))
        return refused(RecordFailure{RecordFailure::Reason::Other, refusal + answerRow.errorMessage()});
    rows->append(row);
    // One reading of the clock for the subject's administration and entries.
    const QDateTime now = Clock::now();
    // Only a complete set makes an administration. As in the saving one by one, a missing date or
    // time replaces both by the clock's.
    if (complete) {
        QString when = subject.date, at = subject.time;
        if (when.isEmpty() || at.isEmpty()) {
            when = PersianDate::text(now.date(), 0);
            at = now.time().toString(QStringLiteral("HH:mm:ss"));
        }
        // The scores are known already, so the administration is written with them in a single
        // row, where the one-by-one way records it first and fills the scores in later.
        ScoreHistory::firstScored(code.trimmed(), subject.answers, when, at, subject.note, computed, &row.sql,
                                  &row.values);
        rows->append(row);
    }

    QString why;
    // The entries follow the order of the single operations: register, answers, score. The &&
    // chain stops at the first that cannot be written, and why then belongs to that one.
    const bool written =
        AuditTrail::appendTo(
            entries, QStringLiteral("register"), code,
            subject.source.addedTo({{QStringLiteral("fields"), AuditTrail::fieldsOf(given)}}),
            AuditTrail::valuesOf(given, false), true, now, &why) &&
        (!answered ||
         AuditTrail::appendTo(
             entries, QStringLiteral("answers"), code.trimmed(),
             subject.source.addedTo({{QStringLiteral("fields"), AuditTrail::fieldsOf(changes)},
                                     {QStringLiteral("administration"),
                                      complete ? QStringLiteral("added") : QStringLiteral("none")}}),
             AuditTrail::valuesOf(changes), false, now, &why)) &&
        (!complete || AuditTrail::appendTo(entries, QStringLiteral("score"), code, subject.source.addedTo({}),
                                           {{QStringLiteral("scores"),
                                             QJsonArray{computed[0], computed[1], computed[2], computed[3]}}},
                                           false, now, &why));
    if (!written)
        return refused(RecordFailure{RecordFailure::Reason::TrailNotWritable, refusal + why});
    return {};
}

RecordOutcome RecordBatch::flush()
{
    // Returns the kept failure, if there is one, or the empty outcome when nothing is held.
    if (m_refused || m_held.isEmpty())
        return m_refused;
    // The list is emptied before the work starts. The operations called below begin with a flush()
    // of their own; with the subjects still in m_held they would start over without end.
    const QList<Held> held = std::exchange(m_held, {});
    // A code with a key or administrations of its own already (left by data of an older version)
    // takes the operations one by one, which find and keep them.
    QStringList codes;
    for (const Held& subject : held) {
        const QString code = subject.fields.value(QStringLiteral("Code")).toString();
        // Both forms are asked for, because the subject's row carries the code as given and the
        // answer row carries it trimmed. 100 held subjects thus make a list of 200 codes.
        codes << code << code.trimmed();
    }
    QSet<QString> onRecord;
    QString why;
    if (!codesOnRecord(codes, &onRecord, &why))
        return refused(RecordFailure{RecordFailure::Reason::Other,
                                     QStringLiteral("اطلاعات آزمودني ذخیره نشد:\n") + why});
    QList<DataStore::Batched> rows, entries;
    // Writes what has been gathered so far and empties both lists, so it can be called again for
    // the next stretch of subjects. The rows go before the entries, and with nothing gathered it
    // does nothing.
    auto write = [&]() -> RecordOutcome {
        QList<DataStore::Batched> rowStatements = merged(rows);
        QList<DataStore::Batched> entryStatements = merged(entries);
        rows.clear();
        entries.clear();
        QSqlError error;
        if (!rowStatements.isEmpty() &&
            !DataStore::current().runBatch(DataFiles::database(DataFile::Main), &rowStatements, &error)) {
            // One statement can hold many subjects, so a duplicate refuses them together and the
            // message does not name the code.
            const DatabaseMessage::Reason reason = DatabaseMessage::reasonOf(error);
            if (reason == DatabaseMessage::Reason::Duplicate)
                return refused(RecordFailure{RecordFailure::Reason::Duplicate,
                                             QStringLiteral("فردديگري با اين کد ثبت شده")});
            return refused(RecordFailure{reasonOf(reason), QStringLiteral("اطلاعات آزمودني ذخیره نشد:\n") +
                                                               DatabaseMessage::describe(error)});
        }
        QString failure;
        if (!entryStatements.isEmpty() && !AuditTrail::runEntries(&entryStatements, &failure))
            return refused(RecordFailure{RecordFailure::Reason::TrailNotWritable,
                                         QStringLiteral("اطلاعات آزمودني ذخیره نشد:\n") + failure});
        return {};
    };
    for (const Held& subject : held) {
        const QString code = subject.fields.value(QStringLiteral("Code")).toString();
        // The quick way needs a code that is on record in neither form and has no spaces around
        // it. " 12" goes one by one even when it is new, because its two rows would bear different
        // codes.
        if (!onRecord.contains(code) && !onRecord.contains(code.trimmed()) && code == code.trimmed()) {
            if (const RecordOutcome outcome = addStatements(subject, &rows, &entries))
                return outcome;
            continue;
        }
        // Subjects gathered before this one are written first. That keeps the order of the input,
        // and a failure among them stops this subject from being tried.
        RecordOutcome outcome = write();
        if (!outcome)
            outcome = registerSubject(subject.fields, subject.source);
        // The same conditions as in addStatements(): answers are saved if there is at least one,
        // and scores only for a complete set.
        if (!outcome && anyAnswered(subject.answers))
            outcome =
                saveAnswers(code, subject.answers, subject.source, subject.date, subject.time, subject.note);
        if (!outcome && ScoreHistory::isComplete(subject.answers))
            outcome = score(code, subject.source);
        if (outcome)
            return outcome;
    }
    // The subjects gathered since the last one done singly are still waiting in the lists.
    return write();
}

RecordOutcome RecordBatch::saveSetting(View& view, const QString& action, const QJsonObject& details,
                                       const RecordSource& source)
{
    if (m_refused)
        return m_refused;
    if (const RecordOutcome held = flush())
        return held;
    const QList<View::Change> changes = view.pendingChanges();
    // A setting that did not change leaves no entry and needs no joined file.
    if (changes.isEmpty())
        return {};
    QString through;
    if (view.file() != DataFile::Main) {
        // Finds the name by which the main connection reaches the view's file. An empty through
        // after this means that the file was not joined, and saving over another connection would
        // fall outside the batch's transaction.
        for (const auto& joined : m_joined) {
            if (joined->file() == view.file())
                through = joined->sqlTable();
        }
        if (through.isEmpty())
            return refused(RecordFailure{
                RecordFailure::Reason::Other,
                QStringLiteral(
                    "تنظیمات ذخیره نشد: پرونده‌ی آن به این کار پیوسته نیست.")});
    }
    QJsonObject entry = source.addedTo(details);
    entry.insert(QStringLiteral("fields"), AuditTrail::fieldsOf(changes));
    entry.insert(QStringLiteral("values"), AuditTrail::valuesOf(changes));
    QString why;
    // The entry is written before the row here. If the row is then refused, m_refused keeps the
    // batch from being committed, so the entry does not remain without its change.
    if (!AuditTrail::append(action, QString(), entry, {}, &why))
        return refused(RecordFailure{RecordFailure::Reason::TrailNotWritable,
                                     QStringLiteral("تنظیمات ذخیره نشد:\n") + why});
    // An empty through at this point means a view of the main file, which is saved directly; the
    // others are written under their joined name.
    if (!(through.isEmpty() ? view.save() : view.saveThrough(through)))
        return refused(RecordFailure{reasonOf(*m_transaction, {&view}, Step::Store),
                                     QStringLiteral("تنظیمات ذخیره نشد:\n") + view.errorMessage()});
    return {};
}

RecordOutcome RecordBatch::setLogo(View& logo, const QByteArray& picture, const RecordSource& source)
{
    if (m_refused)
        return m_refused;
    if (const RecordOutcome held = flush())
        return held;
    QString through;
    for (const auto& joined : m_joined) {
        if (joined->file() == DataFile::Logo)
            through = joined->sqlTable();
    }
    // The logo has no direct way as a view of the main file has in saveSetting(): without the
    // joined file the batch is refused before the view is touched.
    if (through.isEmpty())
        return refused(RecordFailure{
            RecordFailure::Reason::Other,
            QStringLiteral(
                "آرم ذخیره نشد: پرونده‌ی آرم به این کار پیوسته نیست.")});
    if (logo.rowCount() > 0)
        logo.moveFirst();
    else
        logo.addNew();
    if (!logo.setField(QStringLiteral("Establishment_Logo"), picture))
        return refused(RecordFailure{RecordFailure::Reason::Other, logo.errorMessage()});
    // A picture that makes no pending change is a success and leaves neither an entry nor a write.
    if (logo.pendingChanges().isEmpty())
        return {};
    // The picture stands in the trail by its size and hash.
    const QJsonObject details = source.addedTo(
        {{QStringLiteral("fields"), QJsonArray{QStringLiteral("Establishment_Logo")}},
         {QStringLiteral("picture"),
          QJsonObject{{QStringLiteral("bytes"), picture.size()},
                      {QStringLiteral("sha256"),
                       QString::fromLatin1(
                           QCryptographicHash::hash(picture, QCryptographicHash::Sha256).toHex())}}}});
    QString why;
    if (!AuditTrail::append(QStringLiteral("logo"), QString(), details, {}, &why))
        return refused(
            RecordFailure{RecordFailure::Reason::TrailNotWritable, QStringLiteral("آرم ذخیره نشد:\n") + why});
    if (!logo.saveThrough(through))
        return refused(RecordFailure{reasonOf(*m_transaction, {&logo}, Step::Store),
                                     QStringLiteral("آرم ذخیره نشد:\n") + logo.errorMessage()});
    return {};
}

RecordOutcome RecordBatch::record(const QString& action, const QString& code, const QJsonObject& details)
{
    if (m_refused)
        return m_refused;
    if (const RecordOutcome held = flush())
        return held;
    QString why;
    // The entry shares the batch's transaction: it stays if the batch is committed and goes with
    // it otherwise.
    if (!AuditTrail::append(action, code, details, {}, &why))
        return refused(RecordFailure{RecordFailure::Reason::TrailNotWritable, why});
    return {};
}

RecordOutcome RecordBatch::commit()
{
    if (m_refused)
        return m_refused;
    // The last held subjects are written only now, so a commit can fail for a subject that
    // addSubject() accepted, for instance with Duplicate.
    if (const RecordOutcome held = flush())
        return held;
    if (m_transaction->commit())
        return {};
    // A failed commit is kept like any other failure, so calling commit() again returns it and
    // does not try once more.
    return refused(RecordFailure{reasonOf(DatabaseMessage::reasonOf(m_transaction->lastError())),
                                 DatabaseMessage::describe(m_transaction->lastError())});
}

} // namespace Zavo
