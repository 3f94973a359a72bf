#include "Scoring.h"

namespace Zavo {

namespace {

int leadingValue(const QString& text)
{
    int value = 0;
    for (const QChar ch : text.trimmed()) {
        if (ch < u'0' || ch > u'9' || value > 100000)
            break;
        value = value * 10 + (ch.unicode() - u'0');
    }
    return value;
}

} // namespace

Scoring::Result Scoring::score(const QStringList& answers)
{
    Result result;
    for (int item = 1; item <= 13; ++item) {
        const QString answer = answers.value(item - 1);
        if (answer.isEmpty()) {
            result.missingList += u' ' + QString::number(item) + QStringLiteral("  ");
            continue;
        }
        const int value = leadingValue(answer);
        if (item <= 5)
            result.health += value;
        else if (item <= 10)
            result.anxiety += value;
        else
            result.belief += value;
    }
    result.total = result.health + result.anxiety + result.belief;
    return result;
}

} // namespace Zavo
