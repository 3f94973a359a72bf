/*
 * Wraps display text in Unicode isolate marks and strips them again; empty text gets no marks, so
 * it still tests as empty.
 */
#include "Bidi.h"

namespace Zavo {

QString isolatedLtr(const QString& run)
{
    if (run.isEmpty())
        return run;
    return QChar(0x2066) + run + QChar(0x2069);
}

QString isolatedAuto(const QString& run)
{
    if (run.isEmpty())
        return run;
    return QChar(0x2068) + run + QChar(0x2069);
}

QString withoutIsolates(QString text)
{
    text.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
    return text;
}

} // namespace Zavo
