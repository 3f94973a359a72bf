#include "Quartiles.h"

#include <cmath>
#include <limits>

namespace Zavo {

namespace {

// The score at a 1-based position of the ordered scores.
int at(const std::map<int, qint64>& counts, qint64 position)
{
    qint64 seen = 0;
    for (const auto& [value, times] : counts) {
        seen += times;
        if (position <= seen)
            return value;
    }
    return counts.rbegin()->first;
}

} // namespace

double Quartiles::weightedAverage(const std::map<int, qint64>& counts, double fraction)
{
    qint64 n = 0;
    for (const auto& [value, times] : counts)
        n += times;
    if (n == 0)
        return std::numeric_limits<double>::quiet_NaN();
    const double position = double(n + 1) * fraction;
    if (position <= 1)
        return counts.begin()->first;
    if (position >= double(n))
        return counts.rbegin()->first;
    const qint64 below = qint64(std::floor(position));
    const double lower = at(counts, below);
    const double upper = at(counts, below + 1);
    return lower + (position - double(below)) * (upper - lower);
}

QString Quartiles::methodName()
{
    // The formula and the method's name are isolated left to right inside the Persian sentence.
    return QStringLiteral(
        "چارک‌ها به روش میانگین وزنی در \u2066(n+1)p\u2069 (\u2066HAVERAGE\u2069، پیش‌فرض SPSS و PSPP)\n"
        "در گروه 1 یا 2 نفره چارک کمینه یا بیشینه است و برخلاف PSPP از نمره‌ها بیرون نمی‌رود");
}

} // namespace Zavo
