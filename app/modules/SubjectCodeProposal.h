#pragma once

#include <QString>

#include <functional>

namespace Zavo {

// The next free subject code: counting up from one more than the leading number of the last
// stored code, the first number that no subject holds. Numbers of any length are counted as
// decimal text, so a very long code never overflows.
class SubjectCodeProposal
{
public:
    // lastCode: the Code of the last stored row; taken(candidate) says whether a subject holds it.
    static QString propose(const QString& lastCode, const std::function<bool(const QString&)>& taken);

    // The leading whole number of a text in plain decimal digits without leading zeros ("0" when
    // the text does not begin with a number; leading blanks are skipped).
    static QString leadingNumber(const QString& text);
    // The decimal text of value + 1.
    static QString increment(const QString& decimal);
};

} // namespace Zavo
