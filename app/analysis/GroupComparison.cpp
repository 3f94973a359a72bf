/*
 * Reduces each group to counts per distinct value and derives three separate comparisons from
 * them. The overloads for raw lists and for GroupStatistics just convert their input and pass it
 * to the compare over Counts, which does the work. There each group's size, mean and variance feed
 * Welch's t and Hedges' g, while the Mann-Whitney ranks come from the counts themselves. Each part
 * checks its own needs and sets its own figures to NaN, so one can be lacking while the others
 * stand.
 */
#include "GroupComparison.h"

#include "Distributions.h"

#include <cmath>
#include <limits>

namespace Zavo {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Goes over the counts twice, as the squares need the finished mean: {1: 2, 4: 1} gives mean 6 / 3
// = 2, squares 2 + 4 = 6 and variance 6 / 2 = 3. The variance is written on every path, so the
// pointer must be valid.
GroupComparison::Group describe(const GroupComparison::Counts& counts, double* variance)
{
    GroupComparison::Group group;
    double sum = 0;
    for (const auto& [value, times] : counts) {
        group.count += times;
        sum += value * double(times);
    }
    if (group.count == 0) {
        group.mean = group.deviation = *variance = nan;
        return group;
    }
    group.mean = sum / double(group.count);
    double squares = 0;
    for (const auto& [value, times] : counts)
        squares += double(times) * (value - group.mean) * (value - group.mean);
    *variance = group.count > 1 ? squares / double(group.count - 1) : nan;
    group.deviation = std::sqrt(*variance);
    return group;
}

} // namespace

double GroupComparison::studentTwoSided(double t, double df)
{
    return Distributions::studentTwoSided(t, df);
}

double GroupComparison::normalTwoSided(double z)
{
    return Distributions::normalTwoSided(z);
}

GroupComparison::Counts GroupComparison::counted(const QList<double>& values)
{
    Counts counts;
    for (double value : values)
        ++counts[value];
    return counts;
}

GroupComparison::Result GroupComparison::compare(const QList<double>& first, const QList<double>& second)
{
    return compare(counted(first), counted(second));
}

GroupComparison::Result GroupComparison::compare(const GroupStatistics& first, const GroupStatistics& second,
                                                 GroupStatistics::Scale scale)
{
    auto counts = [scale](const GroupStatistics& group) {
        Counts result;
        // The values come in ascending order and keep it as doubles, so each belongs at the end
        // and the hint saves a search.
        for (const auto& [value, times] : group.values(scale))
            result.emplace_hint(result.end(), double(value), times);
        return result;
    };
    return compare(counts(first), counts(second));
}

GroupComparison::Result GroupComparison::compare(const Counts& first, const Counts& second)
{
    Result result;
    double v1 = nan, v2 = nan;
    result.first = describe(first, &v1);
    result.second = describe(second, &v2);
    const double n1 = double(result.first.count), n2 = double(result.second.count);
    result.difference = result.first.mean - result.second.mean;

    // Welch: each group's own variance; the Welch-Satterthwaite degrees of freedom.
    const double a = v1 / n1, b = v2 / n2;
    const double standardError = std::sqrt(a + b);
    // False for NaN too, which a group of fewer than two subjects brings in through its variance.
    if (standardError > 0) {
        result.t = result.difference / standardError;
        result.df = (a + b) * (a + b) / (a * a / (n1 - 1) + b * b / (n2 - 1));
        result.tP = studentTwoSided(result.t, result.df);
    } else {
        result.t = result.df = result.tP = nan;
    }

    // Mann-Whitney: mid-ranks over both groups, walked value by value.
    if (n1 > 0 && n2 > 0) {
        Counts both = first;
        for (const auto& [value, times] : second)
            both[value] += times;
        double below = 0, rankSum = 0, ties = 0;
        for (const auto& [value, times] : both) {
            const double t = double(times);
            // Tied values share the mean of the ranks they take up: {1, 2} against {2, 3} gives
            // ranks 1, 2.5 and 4, so the first group's rank sum is 3.5, U is 3.5 - 3 = 0.5 and the
            // tie term is 8 - 2 = 6.
            const double midRank = below + (t + 1) / 2;
            const auto own = first.find(value);
            if (own != first.end())
                rankSum += midRank * double(own->second);
            ties += t * t * t - t;
            below += t;
        }
        const double n = n1 + n2;
        const double u1 = rankSum - n1 * (n1 + 1) / 2;
        result.u = std::min(u1, n1 * n2 - u1);
        // When all subjects share one value the tie term cancels n + 1, the spread is 0 and z
        // becomes NaN.
        const double spread = std::sqrt(n1 * n2 / 12 * ((n + 1) - ties / (n * (n - 1))));
        // z from the U shown, so never above 0, as PSPP and SPSS print it; the means give the direction.
        result.z = spread > 0 ? (result.u - n1 * n2 / 2) / spread : nan;
        result.uP = normalTwoSided(result.z);
    } else {
        result.u = result.z = result.uP = nan;
    }

    // Hedges: the difference over the pooled SD, corrected for small groups; its standard error
    // by the usual large-sample formula.
    const double pooled = std::sqrt(((n1 - 1) * v1 + (n2 - 1) * v2) / (n1 + n2 - 2));
    // Two subjects in each group keep the correction's divisor below at 7 or more.
    if (n1 > 1 && n2 > 1 && pooled > 0) {
        const double correction = 1 - 3 / (4 * (n1 + n2) - 9);
        result.g = correction * result.difference / pooled;
        const double se = std::sqrt((n1 + n2) / (n1 * n2) + result.g * result.g / (2 * (n1 + n2)));
        result.gLower = result.g - 1.959963984540054 * se;
        result.gUpper = result.g + 1.959963984540054 * se;
    } else {
        result.g = result.gLower = result.gUpper = nan;
    }
    return result;
}

} // namespace Zavo
