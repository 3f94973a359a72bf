#pragma once

#include <QSqlError>
#include <QString>

namespace Zavo {

// What a failed database step means for the user, in Persian: a sentence saying what happened
// and what to do, followed by the engine's own text for whoever gives support.
class DatabaseMessage
{
public:
    enum class Reason
    {
        Busy,
        Full,
        ReadOnly,
        Damaged,
        RowGone,
        Duplicate,
        Unreachable,
        NotAllowed,
        Other
    };

    static Reason reasonOf(const QSqlError& error);
    // The Persian sentence for a reason, without the engine text.
    static QString sentence(Reason reason);
    // The sentence, a line break and the engine text (when there is one).
    static QString describe(const QSqlError& error);
    static QString describe(Reason reason, const QString& engineText);

    // The engine text a view records when an update or deletion met no row: the row was deleted,
    // or its subject code changed, by another window or another copy of the program.
    static QString rowGoneText();
};

} // namespace Zavo
