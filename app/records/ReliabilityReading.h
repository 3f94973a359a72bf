#pragma once

#include "GroupStatistics.h"
#include "Reliability.h"
#include "SubjectSelection.h"

namespace Zavo {

// The answers behind the scores of a selection's scored subjects, added into a Reliability of the
// 13 items: for each subject the administration its scores come from, so that none given in error
// and none unscored counts. A subject's answer row serves when its answers add up to its scores;
// else the newest administration in its history that counts and carries those scores; a subject
// with neither is left out and counted apart.
class ReliabilityReading
{
public:
    // False when the subjects or their answers could not be read. With answerRows, the answers of
    // every scored subject's answer row are counted into it too, in the same reading (as
    // GroupReading::readAnswers(answerRows) takes them).
    static bool read(const SubjectSelection& selection, Reliability* reliability, qint64* leftOut = nullptr,
                     GroupStatistics* answerRows = nullptr);

    // The item positions (from 0) of each scale in GroupStatistics' order.
    static QList<int> items(int scale);
};

} // namespace Zavo
