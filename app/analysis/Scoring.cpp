/*
 * Goes through thirteen answers in order, adding each to the sub-scale its item number falls in
 * and listing the empty ones, then sums the three sub-scales.
 */
#include "Scoring.h"

#include "LeadingNumber.h"

#include <cmath>

namespace Zavo {

Scoring::Result Scoring::score(const QStringList& answers)
{
    Result result;
    for (int item = 1; item <= 13; ++item) {
        // A list that is too short gives an empty text here, so its absent items are listed as
        // missing and add nothing to their sub-scales.
        const QString answer = answers.value(item - 1);
        if (answer.isEmpty()) {
            result.missingList += u' ' + QString::number(item) + QStringLiteral("  ");
            continue;
        }
        // An answer counts by its leading digits (a stored "3" or "3 ").
        const int value = int(qBound(0.0, std::trunc(leadingNumber(answer, false)), 100000.0));
        if (item <= 5)
            result.health += value;
        else if (item <= 10)
            result.anxiety += value;
        else
            result.belief += value;
    }
    // The cap of 100000 per answer keeps even this sum within an int.
    result.total = result.health + result.anxiety + result.belief;
    return result;
}

} // namespace Zavo
