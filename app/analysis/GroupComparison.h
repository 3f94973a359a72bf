#pragma once

#include "GroupStatistics.h"

#include <QList>

#include <map>

namespace Zavo {

// Two groups' scores on one scale compared: n, mean and sample SD of each, the difference of the
// means (first minus second), Welch's t with its degrees of freedom and two-sided p, the
// Mann-Whitney U with its two-sided p by the normal approximation corrected for ties, and Hedges'
// g with its 95% confidence interval. The groups come as counts per value, so two groups of any
// size take the same time once counted. A figure that cannot be computed (too few subjects, no
// spread) is NaN.
class GroupComparison
{
public:
    using Counts = std::map<double, qint64>;

    struct Group
    {
        qint64 count = 0;
        double mean = 0;
        double deviation = 0;
    };

    struct Result
    {
        Group first;
        Group second;
        double difference = 0;
        double t = 0;
        double df = 0;
        double tP = 0;
        // U as PSPP and SPSS print it: the smaller of the two groups' U; z is that U's, never above 0.
        double u = 0;
        double z = 0;
        double uP = 0;
        double g = 0;
        double gLower = 0;
        double gUpper = 0;
    };

    static Result compare(const Counts& first, const Counts& second);
    static Result compare(const QList<double>& first, const QList<double>& second);
    static Counts counted(const QList<double>& values);
    // Two groups' figures on one scale.
    static Result compare(const GroupStatistics& first, const GroupStatistics& second,
                          GroupStatistics::Scale scale);

    // The distribution functions behind the p values, for their own checks.
    static double studentTwoSided(double t, double df);
    static double normalTwoSided(double z);
};

} // namespace Zavo
