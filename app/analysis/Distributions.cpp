#include "Distributions.h"

#include <cmath>
#include <limits>

namespace Zavo::Distributions {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The continued fraction of the incomplete beta function (modified Lentz), for x < (a+1)/(a+b+2).
double betaFraction(double a, double b, double x)
{
    constexpr double tiny = 1e-300;
    auto guarded = [](double value) { return std::abs(value) < tiny ? tiny : value; };
    double c = 1;
    double d = 1 / guarded(1 - (a + b) * x / (a + 1));
    double h = d;
    for (int m = 1; m <= 1000; ++m) {
        const double m2 = 2.0 * m;
        double step = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
        d = 1 / guarded(1 + step * d);
        c = guarded(1 + step / c);
        h *= d * c;
        step = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
        d = 1 / guarded(1 + step * d);
        c = guarded(1 + step / c);
        const double delta = d * c;
        h *= delta;
        if (std::abs(delta - 1) < 1e-15)
            break;
    }
    return h;
}

} // namespace

double incompleteBeta(double a, double b, double x)
{
    if (std::isnan(x) || std::isnan(a) || std::isnan(b))
        return nan;
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    const double front =
        std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
    if (x < (a + 1) / (a + b + 2))
        return front * betaFraction(a, b, x) / a;
    return 1 - front * betaFraction(b, a, 1 - x) / b;
}

double studentTwoSided(double t, double df)
{
    if (std::isnan(t) || std::isnan(df) || df <= 0)
        return nan;
    if (std::isinf(t))
        return 0;
    return incompleteBeta(df / 2, 0.5, df / (df + t * t));
}

double normalTwoSided(double z)
{
    return std::isnan(z) ? nan : std::erfc(std::abs(z) / std::sqrt(2.0));
}

double fUpper(double f, double d1, double d2)
{
    if (std::isnan(f) || !(d1 > 0) || !(d2 > 0))
        return nan;
    if (f <= 0)
        return 1;
    if (std::isinf(f))
        return 0;
    // P(F > f) = I_{d2 / (d2 + d1 f)}(d2 / 2, d1 / 2).
    return incompleteBeta(d2 / 2, d1 / 2, d2 / (d2 + d1 * f));
}

double fQuantile(double p, double d1, double d2)
{
    if (std::isnan(p) || p <= 0 || p >= 1 || !(d1 > 0) || !(d2 > 0))
        return nan;
    // The lower tail is I_y(d1 / 2, d2 / 2) with y = d1 f / (d1 f + d2), rising in y: halved
    // towards the y that gives p, then turned back into f.
    double low = 0;
    double high = 1;
    for (int step = 0; step < 200 && high - low > 1e-16; ++step) {
        const double middle = (low + high) / 2;
        if (incompleteBeta(d1 / 2, d2 / 2, middle) < p)
            low = middle;
        else
            high = middle;
    }
    const double y = (low + high) / 2;
    return d2 * y / (d1 * (1 - y));
}

} // namespace Zavo::Distributions
