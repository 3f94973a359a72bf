/*
 * Tests two groups given as counts per value and adjusts sets of p values for multiple testing.
 * Levene's and Student's tests both start from describe, which gives each group's size, mean and
 * variance, and take their p from Distributions. The exact Mann-Whitney p instead counts all
 * orderings of the two groups, which supposes scores without ties, the condition that tied looks
 * for. The functions share no state, and a result that cannot be computed stays NaN.
 */
#include "TwoGroupTests.h"

#include "Distributions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace Zavo::TwoGroupTests {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Described
{
    double n = 0;
    double mean = nan;
    double variance = nan;
};

// An empty group keeps its NaN mean and variance, and a single subject has a mean but no variance.
Described describe(const Counts& counts)
{
    Described result;
    double sum = 0;
    for (const auto& [value, times] : counts) {
        result.n += double(times);
        sum += value * double(times);
    }
    if (result.n == 0)
        return result;
    result.mean = sum / result.n;
    double squares = 0;
    for (const auto& [value, times] : counts)
        squares += double(times) * (value - result.mean) * (value - result.mean);
    if (result.n > 1)
        result.variance = squares / (result.n - 1);
    return result;
}

} // namespace

Levene levene(const Counts& first, const Counts& second)
{
    Levene result{nan, 1, nan, nan};
    const Described a = describe(first);
    const Described b = describe(second);
    const double n = a.n + b.n;
    result.df2 = n - 2;
    // Three subjects are the fewest that leave a degree of freedom within the groups.
    if (a.n < 1 || b.n < 1 || n < 3)
        return result;
    // Each subject's absolute deviation from its group's mean; then one-way analysis of variance
    // of those deviations between the two groups.
    auto deviations = [](const Counts& counts, double mean, double* sum, double* squares) {
        *sum = *squares = 0;
        for (const auto& [value, times] : counts) {
            const double z = std::abs(value - mean);
            *sum += z * double(times);
            *squares += z * z * double(times);
        }
    };
    double sumA = 0, squaresA = 0, sumB = 0, squaresB = 0;
    deviations(first, a.mean, &sumA, &squaresA);
    deviations(second, b.mean, &sumB, &squaresB);
    const double meanA = sumA / a.n;
    const double meanB = sumB / b.n;
    const double grand = (sumA + sumB) / n;
    const double between = a.n * (meanA - grand) * (meanA - grand) + b.n * (meanB - grand) * (meanB - grand);
    const double within = (squaresA - a.n * meanA * meanA) + (squaresB - b.n * meanB * meanB);
    // Without variation of the deviations inside the groups there is no F. Scores 1 and 3 both lie
    // 1 from their mean, so such a pair adds 2 - 2 * 1 = 0.
    if (!(within > 0))
        return result;
    result.f = between / (within / result.df2);
    result.p = Distributions::fUpper(result.f, result.df1, result.df2);
    return result;
}

Student student(const Counts& first, const Counts& second)
{
    Student result{nan, nan, nan};
    const Described a = describe(first);
    const Described b = describe(second);
    if (a.n < 1 || b.n < 1 || a.n + b.n < 3)
        return result;
    result.df = a.n + b.n - 2;
    // A group of one has a NaN variance that would spoil the pooled one, so it adds 0. Scores {1,
    // 3} against {5} then give a pooled variance of 2 / 1, an error of sqrt(2 * 1.5) = 1.73 and t
    // = -3 / 1.73 = -1.73.
    const double squaresA = a.n > 1 ? a.variance * (a.n - 1) : 0;
    const double squaresB = b.n > 1 ? b.variance * (b.n - 1) : 0;
    const double pooled = (squaresA + squaresB) / result.df;
    const double error = std::sqrt(pooled * (1 / a.n + 1 / b.n));
    if (!(error > 0))
        return result;
    result.t = (a.mean - b.mean) / error;
    result.p = Distributions::studentTwoSided(result.t, result.df);
    return result;
}

bool tied(const Counts& first, const Counts& second)
{
    for (const auto& [value, times] : first) {
        if (times > 1 || second.count(value))
            return true;
    }
    // Values shared by both groups were found above, so what remains is a repeat within the second
    // group.
    return std::any_of(second.begin(), second.end(), [](const auto& entry) { return entry.second > 1; });
}

// For groups of 2 and 2 the orderings giving U = 0 to 4 number 1, 1, 2, 1, 1, six in all, so u = 0
// has p = 2 * 1 / 6 = 0.33. The steps grow with about the square of m * n / 2, some 44000 for two
// groups of 20.
double exactMannWhitney(double u, qint64 m, qint64 n)
{
    if (m < 1 || n < 1 || std::isnan(u))
        return nan;
    // ways[k] of the orderings of m and n subjects give a U of k; built up one subject at a time
    // by the recurrence f(m, n, k) = f(m - 1, n, k - n) + f(m, n - 1, k).
    const qint64 most = m * n;
    std::vector<std::vector<double>> ways(size_t(n + 1));
    for (qint64 j = 0; j <= n; ++j)
        ways[size_t(j)].assign(size_t(most + 1), 0);
    for (qint64 j = 0; j <= n; ++j)
        ways[size_t(j)][0] = 1; // m = 0
    for (qint64 i = 1; i <= m; ++i) {
        std::vector<std::vector<double>> next(size_t(n + 1), std::vector<double>(size_t(most + 1), 0));
        next[0][0] = 1; // n = 0
        for (qint64 j = 1; j <= n; ++j) {
            for (qint64 k = 0; k <= i * j; ++k) {
                // Here next holds the row for i subjects and ways still the row for i - 1, so the
                // two must stay apart until the swap.
                double value = next[size_t(j - 1)][size_t(k)];
                if (k >= j)
                    value += ways[size_t(j)][size_t(k - j)];
                next[size_t(j)][size_t(k)] = value;
            }
        }
        ways.swap(next);
    }
    const std::vector<double>& counts = ways[size_t(n)];
    const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
    // Either group's U may be passed, as the two add up to m * n and the smaller is used.
    const double smaller = std::min(u, double(most) - u);
    double atMost = 0;
    // The small allowance keeps a u with a rounding error from losing its own count.
    for (qint64 k = 0; k <= most && double(k) <= smaller + 1e-9; ++k)
        atMost += counts[size_t(k)];
    // Doubling counts the middle twice: u = 2 in the example gives 2 * 4 / 6, which is cut to 1.
    return std::min(1.0, 2 * atMost / total);
}

// Results keep the order of the input. For 0.01, 0.04, 0.03 the sorted products are 0.03, 0.06 and
// 0.04; the last is raised to 0.06, giving 0.03, 0.06, 0.06.
QList<double> holm(const QList<double>& p)
{
    QList<double> adjusted(p.size(), nan);
    std::vector<int> order;
    for (int i = 0; i < int(p.size()); ++i) {
        // NaN has no place in a sort order, so such entries stay NaN and do not count towards m.
        if (!std::isnan(p.at(i)))
            order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&p](int a, int b) { return p.at(a) < p.at(b); });
    const double m = double(order.size());
    double running = 0;
    for (size_t rank = 0; rank < order.size(); ++rank) {
        // The running maximum keeps a larger p from ending up with a smaller adjusted value than
        // the one before it.
        running = std::max(running, std::min(1.0, (m - double(rank)) * p.at(order[rank])));
        adjusted[order[rank]] = running;
    }
    return adjusted;
}

} // namespace Zavo::TwoGroupTests
