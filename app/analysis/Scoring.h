#pragma once

#include <QString>
#include <QStringList>

namespace Zavo {

// The scale key: items 1 to 5 (health and self-confidence), 6 to 10 (anxiety and depression),
// 11 to 13 (belief in God), and their total. No item is reversed or weighted.
class Scoring
{
public:
    struct Result
    {
        // " 3   11  ": a blank, the item number and two blanks for each unanswered item, in order.
        QString missingList;
        int health = 0;
        int anxiety = 0;
        int belief = 0;
        int total = 0;
    };

    // answers: the thirteen answer columns in item order; an empty text is unanswered and a
    // value counts by its leading digits.
    static Result score(const QStringList& answers);
};

} // namespace Zavo
