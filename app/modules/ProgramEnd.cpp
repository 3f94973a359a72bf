/*
 * Ends the program through one replaceable function; while none is set, the Qt event loop is told
 * to quit.
 */
#include "ProgramEnd.h"

#include <QCoreApplication>

namespace Zavo {

namespace {

std::function<void()>& handler()
{
    static std::function<void()> value;
    return value;
}

} // namespace

void endProgram()
{
    if (handler())
        handler()();
    else
        QCoreApplication::quit();
}

void setProgramEndHandler(std::function<void()> value)
{
    handler() = std::move(value);
}

} // namespace Zavo
