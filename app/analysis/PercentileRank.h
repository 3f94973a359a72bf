#pragma once

#include <QtGlobal>

#include <map>

namespace Zavo::PercentileRank {

// The fewest scores a percentile rank is given among.
constexpr qint64 MinimumCount = 30;

// The percentile rank of a score among scores kept as counts per value: the percentage of the
// scores below it plus half of those equal to it, so that tied scores share one rank. NaN among
// fewer than MinimumCount scores.
double of(int score, const std::map<int, qint64>& counts, qint64 minimum = MinimumCount);
// How many scores the counts hold.
qint64 count(const std::map<int, qint64>& counts);

} // namespace Zavo::PercentileRank
