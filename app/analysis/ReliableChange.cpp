#include "ReliableChange.h"

#include <cmath>
#include <limits>

namespace Zavo::ReliableChange {

namespace {
double differenceError(double deviation, double reliability)
{
    if (std::isnan(deviation) || std::isnan(reliability) || deviation <= 0 || reliability < 0 ||
        reliability >= 1)
        return std::numeric_limits<double>::quiet_NaN();
    return std::sqrt(2.0) * deviation * std::sqrt(1 - reliability);
}
} // namespace

double index(double change, double deviation, double reliability)
{
    return change / differenceError(deviation, reliability);
}

double band(double deviation, double reliability, double critical)
{
    return critical * differenceError(deviation, reliability);
}

bool reliable(double index, double critical)
{
    // A hair of rounding is allowed, so that a change of exactly the band's width counts.
    return !std::isnan(index) && std::abs(index) >= critical * (1 - 1e-12);
}

} // namespace Zavo::ReliableChange
