#pragma once

#include <QString>
#include <QtGlobal>

#include <map>

namespace Zavo {

// Percentiles of a set of whole-number scores kept as counts per value, by the weighted average
// at (n + 1)p that the statistics programs print by default (PSPP's and SPSS's EXAMINE, HAVERAGE):
// the value at 1-based position (n + 1)p, linear between the two ordered scores around it.
class Quartiles
{
public:
    // NaN for no scores. Positions before the first score give the smallest, after the last the
    // largest, so that a quartile never falls outside the scores (PSPP alone slides towards zero
    // there for groups of one or two).
    static double weightedAverage(const std::map<int, qint64>& counts, double fraction);
    // How the window and the print name the method beside the quartiles: two lines, the second
    // the rule for groups of one or two.
    static QString methodName();
};

} // namespace Zavo
