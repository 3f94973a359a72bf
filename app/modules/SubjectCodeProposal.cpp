/*
 * Counts in decimal text: propose takes the leading digits of the last code, adds one, and goes on
 * adding one until taken says no.
 */
#include "SubjectCodeProposal.h"

namespace Zavo {

QString SubjectCodeProposal::leadingNumber(const QString& text)
{
    int start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    if (start < text.size() && text.at(start) == u'+')
        ++start;
    int end = start;
    while (end < text.size() && text.at(end) >= u'0' && text.at(end) <= u'9')
        ++end;
    // Stops one digit short of the end, so "007" gives "7" and "000" still gives "0".
    while (start < end - 1 && text.at(start) == u'0')
        ++start;
    return end > start ? text.mid(start, end - start) : QStringLiteral("0");
}

QString SubjectCodeProposal::increment(const QString& decimal)
{
    QString result = decimal;
    int i = int(result.size()) - 1;
    // Carries through trailing nines: "199" becomes "200", while "999" runs out of digits, stands
    // at "000" and gets a 1 in front.
    while (i >= 0 && result.at(i) == u'9') {
        result[i] = u'0';
        --i;
    }
    if (i < 0)
        result.prepend(u'1');
    else
        result[i] = QChar(result.at(i).unicode() + 1);
    return result;
}

QString SubjectCodeProposal::propose(const QString& lastCode,
                                     const std::function<bool(const QString&)>& taken)
{
    QString candidate = increment(leadingNumber(lastCode));
    while (taken(candidate))
        candidate = increment(candidate);
    return candidate;
}

} // namespace Zavo
