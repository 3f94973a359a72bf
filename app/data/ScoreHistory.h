#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <optional>

namespace Zavo {

class DataStore;

// A subject's administrations, kept in the main database's "ScoreHistory" table. An administration
// is a complete set of 13 answers saved through the questionnaire, dated when it was saved; scoring
// fills in its four scores. Changed answers saved on the day of the newest administration replace
// it; on a later day they add one. An administration can carry a short note and can be marked as
// given in error: it is kept, but left out of the trend, the statistics and the subject's scores.
class ScoreHistory
{
public:
    struct Entry
    {
        qint64 key = 0; // the row's key, for changing its note or mark
        QString code;
        QString date;        // Persian, "1403/01/05"
        QString time;        // "14:05:09"
        QStringList answers; // 13 texts, item order
        bool scored = false; // the scores below hold values
        int health = 0;
        int anxiety = 0;
        int belief = 0;
        int total = 0;
        QString note;
        bool inError = false;

        // Counted in the trend and the statistics: scored and not given in error.
        bool counts() const { return scored && !inError; }
        std::array<int, 4> scores() const { return {health, anxiety, belief, total}; }
    };

    // Adds the table (and its index) to a main database that lacks it, and the columns that came
    // later to a table that lacks them; the rows are kept.
    static bool ensureTable(const QSqlDatabase& db, const DataStore& store, QString* why = nullptr);

    enum class Recorded
    {
        Nothing,
        Added,
        Replaced
    };
    // The answers of a subject saved through the questionnaire on a Persian date ("1403/01/05") at a
    // time ("14:05:09"). An incomplete
    // set, or the newest administration's own answers, record nothing. Runs inside the caller's
    // transaction, which also saves the answers.
    // correctsNewest: the answers correct the newest administration whatever its date. An
    // administration added carries note (kept as changeNote keeps one): an import's say.
    static bool recordAnswers(const QString& code, const QStringList& answers, const QString& date,
                              const QString& time, Recorded* recorded = nullptr, QString* why = nullptr,
                              bool correctsNewest = false, const QString& note = {});

    // The first administration of a subject that has none yet, already scored, as recordAnswers()
    // and fillScores() would leave it: its INSERT and values, for a batch that writes many at once.
    static void firstScored(const QString& code, const QStringList& answers, const QString& date,
                            const QString& time, const QString& note, const std::array<int, 4>& scores,
                            QString* sql, QVariantList* values);
    // Whether a set of answers is complete (13 answers, each a digit 0 to 4): only such a set
    // makes an administration.
    static bool isComplete(const QStringList& answers);

    // Scoring: the scores of the newest administration, when its answers are these. *filled says
    // whether there was one to fill. Runs inside the caller's transaction.
    static bool fillScores(const QString& code, const QStringList& answers, const std::array<int, 4>& scores,
                           bool* filled = nullptr, QString* why = nullptr);

    // The scores the subject's row should hold: those of its current administration, the newest
    // one not given in error. Empty when that one is not scored yet, or when every one was given
    // in error; *known false when the subject has none at all (its row's scores are then its own).
    // False when the history cannot be read.
    static bool currentScores(const QString& code, std::optional<std::array<int, 4>>* scores, bool* known,
                              QString* why = nullptr);

    // Changes an administration's note (kept as written without surrounding blanks) or its mark;
    // the subject's scores follow the mark. *date, *before: the administration's date and its note
    // or mark until now. Runs inside the caller's transaction. A note is refused with its Persian
    // sentence in *why when it holds a NUL or half a character, or is longer than NoteLength.
    static bool changeNote(const QString& code, qint64 key, const QString& note, QString* date,
                           QString* before, QString* kept, QString* why = nullptr);
    // Why a change of an administration failed when it is no longer in the history.
    static QString goneText();
    static bool changeMark(const QString& code, qint64 key, bool inError, QString* date, bool* before,
                           QString* why = nullptr);

    // The subject's row takes the scores currentScores() gives (nothing changes for a subject
    // without administrations). Inside the caller's transaction.
    static bool followCurrent(const QString& code, QString* why = nullptr);

    // Whether the item (its number, "1" to "13") has been answered by anyone, in the answers or
    // the history; no answers for a text that is no item number.
    static bool itemAnswered(const QString& item, bool* answered, QString* why = nullptr);

    // The subject's administrations, oldest first.
    static QList<Entry> entries(const QString& code, bool* ok = nullptr);
    // Those that count in the trend.
    static QList<Entry> counted(const QList<Entry>& entries);

    // Removes all administrations of a subject (inside the caller's transaction).
    static bool removeSubject(const QString& code, QString* why = nullptr);

    // The longest note kept.
    static constexpr int NoteLength = 200;

    static QString tableName() { return QStringLiteral("ScoreHistory"); }
    // The columns an entry is read from, in fromRow's order; prefix names the table ("h.").
    static QString selectColumns(const QString& prefix = {});
    static Entry fromRow(const class QSqlQuery& query, int first = 0);
};

} // namespace Zavo
