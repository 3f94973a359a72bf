/*
 * Gathers sums of answers and of their pairwise products, from which the covariance of any two
 * items can be had later without the subjects. The add methods fill these sums, one subject or one
 * whole set at a time, and scale reads them through covariance to build the variances of the items
 * and of their total. Alpha, its interval and the figures per item all follow from those
 * variances. Fewer than two subjects make each covariance NaN, and that carries through to the
 * results.
 */
#include "Reliability.h"

#include "Distributions.h"

#include <cmath>
#include <limits>

namespace Zavo {

namespace {
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
}

Reliability::Reliability(int items)
    : m_items(qBound(1, items, MaxItems))
{
}

// Reads as many answers as the object has items, so the array must hold at least that many.
void Reliability::add(const int* answers)
{
    ++m_count;
    for (int i = 0; i < m_items; ++i) {
        const double value = answers[i];
        m_sums[size_t(i)] += value;
        // Products are symmetric, so just the half with j <= i is filled; covariance orders its
        // two indexes to match.
        for (int j = 0; j <= i; ++j)
            m_products[size_t(i)][size_t(j)] += value * answers[j];
    }
}

// Sums simply add up, so merging gives what adding the other subjects one by one would. Both
// objects must have the same number of items.
void Reliability::add(const Reliability& other)
{
    Q_ASSERT(other.m_items == m_items);
    m_count += other.m_count;
    for (int i = 0; i < m_items; ++i) {
        m_sums[size_t(i)] += other.m_sums[size_t(i)];
        for (int j = 0; j <= i; ++j)
            m_products[size_t(i)][size_t(j)] += other.m_products[size_t(i)][size_t(j)];
    }
}

double Reliability::covariance(int first, int second) const
{
    if (m_count < 2)
        return nan;
    const int i = std::max(first, second);
    const int j = std::min(first, second);
    const double n = double(m_count);
    // The sums are whole numbers well inside a double's exact range, so the difference is exact.
    return (m_products[size_t(i)][size_t(j)] - m_sums[size_t(i)] * m_sums[size_t(j)] / n) / (n - 1);
}

void Reliability::feldt(double alpha, qint64 n, int k, double* lower, double* upper, double confidence)
{
    *lower = *upper = nan;
    if (std::isnan(alpha) || n < 2 || k < 2)
        return;
    const double d1 = double(n - 1);
    const double d2 = double(n - 1) * double(k - 1);
    // The interval's ends cross over: the high quantile of F gives the lower limit and the low
    // quantile the upper one, since a larger F takes more away from 1.
    const double tail = (1 - confidence) / 2;
    *lower = 1 - (1 - alpha) * Distributions::fQuantile(1 - tail, d1, d2);
    *upper = 1 - (1 - alpha) * Distributions::fQuantile(tail, d1, d2);
}

// The positions serve directly as array indexes and must lie from 0 to itemCount() - 1.
Reliability::Scale Reliability::scale(const QList<int>& items) const
{
    Scale result;
    result.count = m_count;
    result.items = int(items.size());
    const int k = result.items;
    const double n = double(m_count);
    double itemVariances = 0;
    double totalVariance = 0;
    double totalSum = 0;
    QList<double> withRest; // each item's covariance with the whole scale
    for (int i : items) {
        totalSum += m_sums[size_t(i)];
        itemVariances += covariance(i, i);
        double sum = 0;
        for (int j : items)
            sum += covariance(i, j);
        withRest.append(sum);
        // The variance of a sum is the sum of all its covariances, so the row sums add up to it.
        totalVariance += sum;
    }
    result.mean = m_count > 0 ? totalSum / n : nan;
    result.deviation = m_count > 1 ? std::sqrt(totalVariance) : nan;
    auto alphaOf = [](int count, double variances, double total) {
        if (count < 2 || std::isnan(total) || total <= 0)
            return nan;
        return double(count) / double(count - 1) * (1 - variances / total);
    };
    // Two items of variance 1 with covariance 0.5 have a total variance of 3, so alpha is 2 * (1 -
    // 2 / 3) = 0.67.
    result.alpha = alphaOf(k, itemVariances, totalVariance);
    feldt(result.alpha, m_count, k, &result.lower, &result.upper);
    result.sem =
        std::isnan(result.alpha) || result.alpha < 0 ? nan : result.deviation * std::sqrt(1 - result.alpha);

    for (int at = 0; at < k; ++at) {
        const int i = items.at(at);
        Item item;
        item.item = i;
        const double variance = covariance(i, i);
        // Taking out an item removes its row and its column. Both contain its own variance, so it
        // is added back once: in the example above 3 - 2 * 1.5 + 1 = 1, the other item's variance.
        const double restVariance = totalVariance - 2 * withRest.at(at) + variance;
        item.scaleMeanIfDeleted = m_count > 0 ? (totalSum - m_sums[size_t(i)]) / n : nan;
        item.scaleVarianceIfDeleted = restVariance;
        const double spread = variance * restVariance;
        item.correctedItemTotal =
            std::isnan(spread) || spread <= 0 ? nan : (withRest.at(at) - variance) / std::sqrt(spread);
        item.alphaIfDeleted = alphaOf(k - 1, itemVariances - variance, restVariance);
        result.perItem.append(item);
    }
    return result;
}

} // namespace Zavo
