#pragma once

#include "GroupStatistics.h"
#include "SubjectSelection.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>

#include <array>
#include <vector>

namespace Zavo {

// The reading of the figures of several selections (at most 32), in two steps: the subjects'
// scores first, which give every figure and the chart, then the answers of the scored ones. The
// statistics window shows the figures before the answers are counted; a comparison needs the
// scores alone. A subject in two selections counts in both.
class GroupReading
{
public:
    enum Parts
    {
        Scores,
        ScoresAndAnswers,
        // The answers of one selection are counted elsewhere from its scored subjects' answer
        // rows (ReliabilityReading::read) and given to readAnswers(rows); the scores are then
        // counted as for Scores.
        ScoresAndAnswerRowsGiven
    };
    // Who counts the subjects by their scores and answers: the way the store does best, the
    // engine (GROUP BY, a row for each value sent), or the program (every subject's row read).
    // Either gives the same figures. By parts: the engine counts the scores of each selection
    // apart, each part of its condition apart (SubjectSelection::parts), grouped in the order of
    // an index that holds the scores, so that the rows themselves are not read.
    enum class Counting
    {
        AsTheStoreDoesBest,
        ByTheEngine,
        Here,
        ByParts
    };

    explicit GroupReading(const QList<SubjectSelection>& selections, Parts parts = ScoresAndAnswers,
                          Counting counting = Counting::AsTheStoreDoesBest);

    // One reading of the subjects. False when it failed; the groups then hold what was read.
    bool readScores();
    // One reading of the answers of the selections' scored subjects (nothing to do for Scores
    // alone). False when it failed; the answer counts are then left as they were.
    bool readAnswers();
    // For ScoresAndAnswerRowsGiven: the answers of the one selection's scored subjects' answer
    // rows as counted elsewhere (only its answer counts are taken); the counted administrations
    // that differ from them are read here. False when that failed.
    bool readAnswers(const GroupStatistics& answerRows);

    const QList<GroupStatistics>& groups() const { return m_groups; }

    // The subjects of a selection, as the subject list finds them.
    static GroupStatistics statistics(const SubjectSelection& selection, bool* ok = nullptr);
    // Several selections read together (at most 32), in their order: one reading of the subjects
    // and one of the answers for all of them. A subject in two selections counts in both.
    static QList<GroupStatistics> statistics(const QList<SubjectSelection>& selections, bool* ok = nullptr);
    // The same without the answers (every answer count 0): all that a comparison needs.
    static QList<GroupStatistics> scoreStatistics(const QList<SubjectSelection>& selections,
                                                  bool* ok = nullptr);

    // The answers that count for the subjects whose answer row holds other answers than the
    // administration whose scores count (the newest one not given in error): after a newest run
    // marked as given in error, or a run left unfinished. Code to its 13 answers ("" for none);
    // a subject whose every administration was given in error has no answers that count (13 "").
    // Every other subject's answers are its answer row's. False when it failed.
    static bool countedAnswersWhereTheyDiffer(QHash<QString, QStringList>* answers);

private:
    bool countScores();
    bool countScoresByParts();
    // The answer counts moved from the answer rows to the counted administrations' answers, where
    // they differ.
    bool countTheCountedAdministrations();
    bool countAnswers();
    bool matchAnswers();
    // Each selection's count of each answer to each item, as read; kept in the groups.
    using AnswerCounts = std::array<std::array<qint64, 5>, GroupStatistics::ItemCount>;
    bool keepAnswers(const std::vector<AnswerCounts>& counts);

    QList<SubjectSelection> m_selections;
    Parts m_parts;
    QList<GroupStatistics> m_groups;
    // Whether the engine counts the subjects grouped by their values: all together, or each
    // selection by its parts.
    bool m_grouped = false;
    bool m_byParts = false;
    // Whether the answers are matched to their subjects here rather than joined by the engine.
    bool m_matchHere = false;
    // To match them here: the codes of the selections' subjects, read with their scores, in table
    // order, as the engine keeps them, one after the other; for each subject where its code ends
    // and the selections whose answers count its own (none for a subject without scores).
    struct Subject
    {
        qsizetype end;
        quint32 counts;
    };
    QByteArray m_codes;
    std::vector<Subject> m_subjects;
    bool m_answersRead = false;
};

} // namespace Zavo
