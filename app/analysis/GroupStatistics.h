#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <map>

namespace Zavo {

// The figures of a group of subjects: for each sub-scale and the total the number of scored
// subjects, mean, sample standard deviation, median, quartiles, minimum and maximum; and per item
// how many scored subjects gave each answer 0 to 4. Subjects without scores are counted apart and
// left out of every figure. Rows are added one at a time; only counts per value are kept, so a
// group of any size takes the same memory.
class GroupStatistics
{
public:
    enum Scale
    {
        Health,
        Anxiety,
        Belief,
        Total
    };
    static constexpr int ScaleCount = 4;
    static constexpr int ItemCount = 13;

    struct Figures
    {
        qint64 count = 0;
        // NaN when there is nothing to compute them from (no subject; one subject for the deviation).
        double mean = 0;
        double deviation = 0;
        double median = 0;
        // By the weighted average at (n + 1)p, as Quartiles gives them.
        double lowerQuartile = 0;
        double upperQuartile = 0;
        int minimum = 0;
        int maximum = 0;
    };

    // A scored subject: the four scores in Scale order and the 13 answer texts ("" unanswered).
    void addScored(const std::array<int, ScaleCount>& scores, const QStringList& answers = {});
    void addUnscored(qint64 times = 1) { m_unscored += times; }
    // The same in parts, for a reading that counts many subjects at once: times scored subjects,
    // then each scale's score of them, then how many answered an item (1 to 13) with value (0 to 4).
    void countScored(qint64 times) { m_scored += times; }
    void countScore(Scale scale, int score, qint64 times) { m_values[scale][score] += times; }
    void setAnswerCount(int item, int value, qint64 times) { m_answers[item - 1][value] = times; }
    void countAnswer(int item, int value, qint64 times = 1) { m_answers[item - 1][value] += times; }

    qint64 scored() const { return m_scored; }
    qint64 unscored() const { return m_unscored; }
    Figures figures(Scale scale) const;
    // The value at a fraction of the ordered scores (0.5 the median), linear between neighbours.
    double quantile(Scale scale, double fraction) const;
    // The scored subjects' scores on a scale: how many had each value.
    const std::map<int, qint64>& values(Scale scale) const { return m_values[scale]; }
    // How many scored subjects answered item (1 to 13) with value (0 to 4).
    qint64 answerCount(int item, int value) const;

    static QString scaleName(Scale scale);
    // A figure as the window and the print show it: two decimals, a dash where there is none.
    static QString shown(double value, int decimals = 2);

private:
    std::map<int, qint64> m_values[ScaleCount];
    qint64 m_answers[ItemCount][5] = {};
    qint64 m_scored = 0;
    qint64 m_unscored = 0;
};

} // namespace Zavo
