#pragma once

#include "JetClinic.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace Zavo {

// Something of the Jet files that the import decides, listed by code before anything is written.
struct ImportDecision
{
    enum class Kind
    {
        CodeExists,            // the current data holds the code: the subject is skipped
        CodeLooksAlike,        // differs only by blanks or invisible marks from another code: skipped
        CodeRepeated,          // a second subject of the files with the same code: skipped
        CodeEmpty,             // a subject without a code: skipped
        CodeTidied,            // the code is kept trimmed, its digits as ASCII digits
        ScoresDisagree,        // stored scores that the answers do not add up to: scored afresh
        ScoresWithoutAnswers,  // stored scores of a subject whose answers are not all there: dropped
        AnswersWithoutSubject, // an Answer row whose code no subject has: not imported
        AnswerRowRepeated,     // a second Answer row for a code: not imported
        SubjectWithoutAnswers, // a subject without an Answer row: imported without answers
        AnswerNotValid,        // a value that is no answer 0 to 4: taken as unanswered
        AgeNotWhole,           // an age that is not a whole number: kept as the file holds it
        DateNotReadable,       // a registration date or time that dates no administration: it is
                               // dated by the import
    };
    Kind kind;
    QString code;     // as it is kept (for a skipped subject: as the file holds it, trimmed)
    QString fileCode; // as the file holds it
    QString detail;   // a Persian sentence

    // The Persian name of the kind, for the list and the CSV file; its English key, for the
    // import's entry in the audit trail.
    static QString kindText(Kind kind);
    static QString keyOf(Kind kind);
    // Whether the subject of this decision is left out of the import.
    static bool skips(Kind kind);
};

// The scores of a full set of answers as the program computes them, and as the file stored them.
struct ImportScores
{
    int health = 0, anxiety = 0, belief = 0, total = 0;
    QStringList asTexts() const;
};

// What the import makes of each subject of the files, decided one way for the preview and for the
// import itself: skipped (a code taken or confusable) or imported, and the decisions it meets.
class ImportRules
{
public:
    // existing: the codes the current data holds, exactly as stored.
    explicit ImportRules(const QStringList& existing = {});

    // The decisions about one subject (appended to *decisions); true when it is imported.
    bool judge(const JetSubject& subject, QList<ImportDecision>* decisions);
    // Computes the scores of a full set of answers.
    static ImportScores scoresOf(const QStringList& answers);
    // The date ("1389/02/05") and time ("14:05:09", 24-hour clock) of the administration of a
    // subject's full set of answers: its registration date and time as the file holds them
    // ("1389/2/5", "02:05:09 ب.ظ"); empty when they are not a date and a time of day.
    static QString administrationDate(const QString& date);
    static QString administrationTime(const QString& time);

private:
    QSet<QString> m_existing;
    QHash<QString, QString> m_existingKeys; // blank-free key → a stored code
    QSet<QString> m_seen;                   // codes of the files' subjects so far
    QHash<QString, QString> m_seenKeys;     // blank-free key → the code of the files
};

// The preview of an import: the counts of the files' subjects and every decision, by code.
class ImportPreview
{
public:
    struct Counts
    {
        qint64 subjects = 0;
        qint64 fullyAnswered = 0;
        qint64 scored = 0; // with their four scores stored in the files
        qint64 partlyAnswered = 0;
        qint64 withoutAnswers = 0;
        qint64 imported = 0; // subjects the import brings in
        qint64 skipped = 0;
        qint64 administrations = 0; // the imported subjects with all 13 answers
        // Counts one subject of the files, imported or not.
        void add(const JetSubject& subject, bool imported);
    };

    // Reads the files (open) through once. progress(done, of) is called now and then and
    // returns false to stop (then false with an empty failure).
    using Progress = std::function<bool(qint64 done, qint64 of)>;
    bool build(JetClinic& clinic, const QStringList& existingCodes, const Progress& progress = {});
    const QString& failure() const { return m_failure; }

    const Counts& counts() const { return m_counts; }
    const QList<ImportDecision>& decisions() const { return m_decisions; }
    QList<ImportDecision> decisionsOf(ImportDecision::Kind kind) const;
    // The codes the current data already holds, in the files' order.
    QStringList existingCodes() const;

    // The lines of the counts, in Persian, for the window and the audit entry.
    QStringList countLines() const;
    // The table the CSV file holds: a heading row, then the counts, then one row a decision.
    QList<QStringList> table() const;

private:
    Counts m_counts;
    QList<ImportDecision> m_decisions;
    QString m_failure;
};

} // namespace Zavo
