#pragma once

#include "AuditTrail.h"
#include "DataFiles.h"
#include "DataStore.h"
#include "DatabaseMessage.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace Zavo {

class JoinedFile;
class Transaction;
class View;

// The clinic's operations: every change to clinic data is made here, in one transaction of the
// main database together with its entry in the audit trail, so that both are kept or neither.
// Each operation gives back nothing when it was done, or a RecordFailure: what kind of refusal it
// was and the Persian message a window shows as it stands. After a refusal nothing of the
// operation is in the data, and a window's views that the operation wrote through are put back as
// they were before it.
//
// The windows fill their bound views (the subject's details, its answers, a setting), check what
// the user typed, call one operation and show its message; they open no transaction and write no
// entry themselves.
//
// A new way in (an import of old files, answers from a tablet) names itself as the RecordSource
// of each change; its entries then carry a "source" member ({"kind": "import" or "tablet",
// "detail": …, "address": …}). The questionnaire window's own entries carry none, as they always
// have. Such a way in writes through a RecordBatch:
//
//     RecordBatch batch;                       // one write transaction, begun here
//     if (auto refused = batch.begun()) …      // the data cannot be written now
//     for (each subject) {
//         if (auto refused = batch.registerSubject(fields, source)) …   // stop: roll back
//         if (auto refused = batch.saveAnswers(code, answers, source, date, time)) …
//         if (auto refused = batch.score(code, source)) …
//     }
//     if (auto refused = batch.commit()) …     // all of it is in the data, or none
//
// Every change of the batch, with its entries, is kept by commit() or by nothing: a batch left
// without commit() (its destructor) rolls all of it back, and once one of its operations was
// refused the batch only rolls back (the engine may have given up the transaction already). A
// batch reuses its statements and cursors for every subject, so many thousand subjects go in one
// transaction.
struct RecordFailure
{
    enum class Reason
    {
        Duplicate,        // the subject code is taken
        Busy,             // another program or workstation holds the data
        Unreachable,      // the server cannot be reached
        TrailNotWritable, // the change's entry could not be added to the audit trail
        RowGone,          // the row was deleted or changed by another window meanwhile
        NotFound,         // no subject or administration of that code or key
        Incomplete,       // answers missing where a complete set is needed
        Other             // the store refused for another reason (full, read-only, damaged…)
    };
    Reason reason = Reason::Other;
    QString message;
};
using RecordOutcome = std::optional<RecordFailure>;

// A run of the questionnaire left half way: answers stored for the subject that make no
// administration (some items unanswered), kept until the run is completed or discarded.
struct UnfinishedRun
{
    bool unfinished = false;
    int answered = 0; // of the 13 items
};

// Who gave a change.
struct RecordSource
{
    enum class Kind
    {
        Window, // a window of this program, by the person at it
        Import, // an import of another program's files; detail: the file
        Tablet  // the tablet page; detail: the session, address: the device's
    };
    Kind kind = Kind::Window;
    QString detail;
    QString address;

    static RecordSource window() { return {}; }
    static RecordSource import(const QString& file) { return {Kind::Import, file, {}}; }
    static RecordSource tablet(const QString& session, const QString& address)
    {
        return {Kind::Tablet, session, address};
    }
    // The entry's details with the source added (unchanged for a window).
    QJsonObject addedTo(QJsonObject details) const;
};

class Records
{
public:
    // ---- the subject ----
    // Registers the new subject that the subject view holds as its pending new row (IDE), with
    // an empty answer row of the same code added through the answers view (Answer).
    static RecordOutcome registerSubject(View& subject, View& answers,
                                         const RecordSource& source = RecordSource::window());
    // Deletes the subject that both views stand on (its answer row may be missing): both rows,
    // its administrations and its key to the sealed values in the trail.
    static RecordOutcome deleteSubject(View& subject, View& answers,
                                       const RecordSource& source = RecordSource::window());

    // ---- answers ----
    // Saves the answers that the answers view holds for its current row. A complete set makes an
    // administration dated now, or corrects the newest one when it is of today or when
    // correctsNewest; an incomplete set makes none (the run is unfinished). A new or corrected
    // administration is unscored until it is scored, and so is the subject. Nothing changed:
    // nothing is written.
    static RecordOutcome saveAnswers(View& answers, const RecordSource& source = RecordSource::window(),
                                     bool correctsNewest = false);
    // The answers (when changed) and the corrected details of the subject, together.
    static RecordOutcome saveAnswersAndDetails(View& answers, View& details,
                                               const RecordSource& source = RecordSource::window(),
                                               bool correctsNewest = false);

    // Whether the subject has a run left half way (see UnfinishedRun): an incomplete set of answers
    // with something answered, or with an administration given before (whose answers the run
    // started again from none). False (*why) when the answers or the history cannot be read.
    static bool unfinishedRun(const QString& code, UnfinishedRun* run, QString* why = nullptr);
    // Discards the subject's unfinished run: its answers go back to those of its newest
    // administration (none when it has none); its administrations stay as they are.
    static RecordOutcome discardUnfinishedRun(const QString& code,
                                              const RecordSource& source = RecordSource::window());

    // ---- scoring ----
    // Scores the subject whose stored code is code, from its answers: the newest administration
    // gets the scores, and the scores view (IDE, narrowed here to the subject) holds the scores
    // that count for the subject.
    static RecordOutcome score(View& scores, const QString& code, const QStringList& answers,
                               const RecordSource& source = RecordSource::window());

    // ---- an administration ----
    static RecordOutcome noteAdministration(const QString& code, qint64 key, const QString& note,
                                            const RecordSource& source = RecordSource::window());
    static RecordOutcome markInError(const QString& code, qint64 key, bool inError,
                                     const RecordSource& source = RecordSource::window());

    // ---- the clinic ----
    // Each saves the current row of its view: the clinic's name and address (the settings row),
    // whether the sheets show the logo (the flag row), the logo itself (the logo row; its entry
    // names the picture by size and hash), one item's text.
    static RecordOutcome setClinicDetails(View& settings);
    static RecordOutcome setLogoFlag(View& flags);
    static RecordOutcome setLogo(View& logo, const QByteArray& picture);
    static RecordOutcome setItemText(View& items, const QString& item);

    // ---- the program's own steps, each an entry in a transaction of its own ----
    // A backup written to file; an update offered (the version running and the one offered) and
    // started; the data restored from source, with what it held before (dataState() just before).
    static RecordOutcome recordBackup(const QString& file);
    static RecordOutcome recordUpdate(const QString& from, double offered);
    // *known false (and nothing in the state) when the data cannot be read.
    // One slice of the search keys still to be written, in a transaction of its own; false when
    // the data is not open or the slice could not be written now (it is written later).
    static bool fillSearchKeySlice(int rowKeysAtOnce);
    using DataState = AuditTrail::DataState;
    static DataState dataState(bool* known = nullptr);
    static RecordOutcome recordRestore(const QString& source, const AuditTrail::DataState& before);
};

// Several operations in one transaction of the main database (see above).
class RecordBatch
{
public:
    // alsoWrites: the flag or logo file, when the batch changes them too (they are written through
    // the main database's connection, so that they commit with everything else).
    explicit RecordBatch(const QList<DataFile>& alsoWrites = {});
    ~RecordBatch();
    RecordBatch(const RecordBatch&) = delete;
    RecordBatch& operator=(const RecordBatch&) = delete;

    // Whether the transaction could be begun.
    RecordOutcome begun() const;
    // A subject of the given IDE fields (field name to value; "Code" required).
    RecordOutcome registerSubject(const QVariantMap& fields, const RecordSource& source);
    // The subject's 13 answers (item order, "" unanswered); a complete set makes an
    // administration of the given Persian date and time (empty: now).
    // note: the administration's note, when it makes one.
    RecordOutcome saveAnswers(const QString& code, const QStringList& answers, const RecordSource& source,
                              const QString& date = {}, const QString& time = {}, const QString& note = {});
    // Scores the subject from its stored answers.
    RecordOutcome score(const QString& code, const RecordSource& source);
    // A new subject as registerSubject(), then saveAnswers() when any answer is given, then
    // score() when the set is complete would make it, with the same rows and entries in the same
    // order; held back and written together with the subjects added before and after it, in a few
    // statements for many subjects. Its refusal may come from a later call or from commit(), which
    // write what is held back first.
    RecordOutcome addSubject(const QVariantMap& fields, const QStringList& answers,
                             const RecordSource& source, const QString& date, const QString& time,
                             const QString& note);
    // The changes a view of a settings row holds (the clinic's name, address and theme; an item's
    // text; the logo flag, of a file the batch was given), saved with their entry; nothing when
    // it holds none.
    RecordOutcome saveSetting(View& view, const QString& action, const QJsonObject& details,
                              const RecordSource& source);
    // The logo picture, in the logo view's first row (added when the table has none); its entry
    // names it by size and hash.
    RecordOutcome setLogo(View& logo, const QByteArray& picture, const RecordSource& source);
    // An entry of the batch's own (what an import read and decided).
    RecordOutcome record(const QString& action, const QString& code, const QJsonObject& details);
    RecordOutcome commit();

private:
    struct Held
    {
        QVariantMap fields;
        QStringList answers;
        RecordSource source;
        QString date;
        QString time;
        QString note;
    };
    RecordOutcome refused(RecordOutcome outcome);
    // Writes the subjects held back by addSubject().
    RecordOutcome flush();
    // One held subject's rows and entries added to the statements of a flush.
    RecordOutcome addStatements(const Held& subject, QList<DataStore::Batched>* rows,
                                QList<DataStore::Batched>* entries);

    std::unique_ptr<Transaction> m_transaction;
    std::unique_ptr<KeptStatements> m_kept;
    std::unique_ptr<View> m_subjects;
    std::unique_ptr<View> m_answers;
    std::unique_ptr<View> m_newSubjects; // the rows of held subjects are made in these
    std::unique_ptr<View> m_newAnswers;
    QList<Held> m_held;
    std::vector<std::unique_ptr<JoinedFile>> m_joined; // the files written through the main connection
    RecordOutcome m_refused;
};

} // namespace Zavo
