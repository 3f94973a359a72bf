/*
 * Keeps a group's scores as a count per value for each scale, and its answers as a count per item
 * and value, and computes figures from those counts on request. Since the maps are ordered by
 * score, walking one with a running count finds the score at any position without a sorted list of
 * subjects. Nothing is cached, so figures asked for between additions reflect the subjects added
 * so far.
 */
#include "GroupStatistics.h"

#include "Quartiles.h"

#include <cmath>
#include <limits>

namespace Zavo {

void GroupStatistics::addScored(const std::array<int, ScaleCount>& scores, const QStringList& answers)
{
    ++m_scored;
    for (int scale = 0; scale < ScaleCount; ++scale)
        ++m_values[scale][scores[scale]];
    // A shorter list, such as the empty default, leaves the remaining items uncounted.
    for (int item = 0; item < ItemCount && item < answers.size(); ++item) {
        const QString& answer = answers.at(item);
        // Only a text of exactly one digit from 0 to 4 counts; "", "5" and "3 " leave the item's
        // counts alone, though the subject's scores are still counted.
        if (answer.size() == 1 && answer.at(0) >= u'0' && answer.at(0) <= u'4')
            ++m_answers[item][answer.at(0).unicode() - u'0'];
    }
}

double GroupStatistics::quantile(Scale scale, double fraction) const
{
    const std::map<int, qint64>& values = m_values[scale];
    qint64 count = 0;
    for (const auto& [value, times] : values)
        count += times;
    if (count == 0)
        return std::numeric_limits<double>::quiet_NaN();
    const double position = fraction * double(count - 1);
    const qint64 below = qint64(std::floor(position));
    const qint64 above = qint64(std::ceil(position));
    // The values at the two 0-based positions around the fraction.
    double lower = 0, upper = 0;
    qint64 seen = 0;
    bool haveLower = false;
    for (const auto& [value, times] : values) {
        seen += times;
        // The running count passes a 0-based position once it exceeds it. For scores 1, 2, 3, 4
        // and fraction 0.5 the position is 1.5, so the scores at 1 and 2 are 2 and 3, and the
        // result is 2 + 0.5 * 1 = 2.5.
        if (!haveLower && below < seen) {
            lower = value;
            haveLower = true;
        }
        if (above < seen) {
            upper = value;
            break;
        }
    }
    return lower + (position - double(below)) * (upper - lower);
}

GroupStatistics::Figures GroupStatistics::figures(Scale scale) const
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Figures result;
    const std::map<int, qint64>& values = m_values[scale];
    double sum = 0;
    for (const auto& [value, times] : values) {
        result.count += times;
        sum += double(value) * double(times);
    }
    // Returning here also keeps begin() and rbegin() below from being read on an empty map;
    // minimum and maximum stay 0.
    if (result.count == 0) {
        result.mean = result.deviation = result.median = result.lowerQuartile = result.upperQuartile = nan;
        return result;
    }
    result.mean = sum / double(result.count);
    double squares = 0;
    for (const auto& [value, times] : values)
        squares += double(times) * (value - result.mean) * (value - result.mean);
    // The sample deviation (n − 1), as the statistics programs print it; one subject has none.
    result.deviation = result.count > 1 ? std::sqrt(squares / double(result.count - 1)) : nan;
    // At one half, quantile's position and the quartiles' (n + 1)p fall on the same place; at
    // other fractions they differ, so the two methods are not interchangeable.
    result.median = quantile(scale, 0.5);
    result.lowerQuartile = Quartiles::weightedAverage(values, 0.25);
    result.upperQuartile = Quartiles::weightedAverage(values, 0.75);
    result.minimum = values.begin()->first;
    result.maximum = values.rbegin()->first;
    return result;
}

qint64 GroupStatistics::answerCount(int item, int value) const
{
    if (item < 1 || item > ItemCount || value < 0 || value > 4)
        return 0;
    // Items are numbered from 1 outside and stored from 0.
    return m_answers[item - 1][value];
}

QString GroupStatistics::scaleName(Scale scale)
{
    switch (scale) {
    case Health:
        return QStringLiteral("افزايش سلامتي و اعتماد به نفس");
    case Anxiety:
        return QStringLiteral("کاهش اضطراب و افسردگي");
    case Belief:
        return QStringLiteral("اعتقاد به خدا");
    case Total:
        return QStringLiteral("نمره کل");
    }
    return {};
}

QString GroupStatistics::shown(double value, int decimals)
{
    return std::isnan(value) ? QStringLiteral("—") : QString::number(value, 'f', decimals);
}

} // namespace Zavo
