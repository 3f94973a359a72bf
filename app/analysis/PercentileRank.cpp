/*
 * Places a score among others in one pass over their counts per value, after checking that there
 * are enough of them.
 */
#include "PercentileRank.h"

#include <limits>

namespace Zavo::PercentileRank {

qint64 count(const std::map<int, qint64>& counts)
{
    qint64 total = 0;
    for (const auto& [value, times] : counts)
        total += times;
    return total;
}

double of(int score, const std::map<int, qint64>& counts, qint64 minimum)
{
    const qint64 total = count(counts);
    // The test for 0 guards the division when a caller passes a minimum of 0 or less.
    if (total < minimum || total == 0)
        return std::numeric_limits<double>::quiet_NaN();
    qint64 below = 0;
    qint64 equal = 0;
    for (const auto& [value, times] : counts) {
        if (value < score)
            below += times;
        else if (value == score)
            equal = times;
    }
    // With 20 scores below, 10 equal and 40 in all, the rank is 100 * (20 + 5) / 40 = 62.5.
    return 100.0 * (double(below) + double(equal) / 2) / double(total);
}

} // namespace Zavo::PercentileRank
