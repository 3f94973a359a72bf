#pragma once

#include "GroupStatistics.h"

#include <QList>

namespace Zavo {

// The reading of the figures of several selections (at most 32), in two steps: the subjects'
// scores first, which give every figure and the chart, then the answers of the scored ones. The
// statistics window shows the figures before the answers are counted; a comparison needs the
// scores alone. A subject in two selections counts in both.
class GroupReading
{
public:
    enum Parts { Scores, ScoresAndAnswers };

    explicit GroupReading(const QList<SubjectSelection>& selections, Parts parts = ScoresAndAnswers);

    // One reading of the subjects. False when it failed; the groups then hold what was read.
    bool readScores();
    // One reading of the answers of the selections' scored subjects (nothing to do for Scores
    // alone). False when it failed; the answer counts are then left as they were.
    bool readAnswers();
    bool answersRead() const { return m_answersRead; }

    const QList<GroupStatistics>& groups() const { return m_groups; }

private:
    bool matchAnswers();

    QList<SubjectSelection> m_selections;
    Parts m_parts;
    QList<GroupStatistics> m_groups;
    // Whether the answers are matched to their subjects here rather than joined by the engine.
    bool m_matchHere = false;
    bool m_answersRead = false;
};

} // namespace Zavo
