#pragma once

#include <QDateTime>

namespace Zavo {

// The one source of the current time, so that tests can fix it.
class Clock
{
public:
    static QDateTime now();
    // Tests fix the time; an invalid value returns to the system clock.
    static void setFixed(const QDateTime& when);
};

} // namespace Zavo
