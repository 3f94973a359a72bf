/*
 * Returns the system time unless a valid fixed time sits in the shared static value.
 */
#include "Clock.h"

namespace Zavo {

namespace {
QDateTime& fixedTime()
{
    static QDateTime value;
    return value;
}
} // namespace

QDateTime Clock::now()
{
    return fixedTime().isValid() ? fixedTime() : QDateTime::currentDateTime();
}

void Clock::setFixed(const QDateTime& when)
{
    fixedTime() = when;
}

} // namespace Zavo
