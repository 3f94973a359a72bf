/*
 * Wraps text in Unicode isolate marks for display and strips them again. A path is cut at its
 * separators, and only the names holding right-to-left letters are wrapped, so the separators stay
 * outside the marks.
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

namespace {

bool hasRightToLeft(QStringView text)
{
    for (const QChar ch : text) {
        const QChar::Direction direction = ch.direction();
        // Persian digits belong to neither class, so a name of digits alone stays unmarked.
        if (direction == QChar::DirR || direction == QChar::DirAL)
            return true;
    }
    return false;
}

QString isolatedName(const QString& name)
{
    if (!hasRightToLeft(name))
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts no extension, and an extension with right-to-left letters is isolated
    // together with its name.
    if (dot > 0 && !hasRightToLeft(QStringView(name).mid(dot)))
        return isolatedAuto(name.left(dot)) + name.mid(dot);
    return isolatedAuto(name);
}

} // namespace

QString isolatedPath(const QString& path)
{
    QString shown;
    qsizetype start = 0;
    // The extra step at i == size() flushes the last name.
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path.at(i) != u'/' && path.at(i) != u'\\')
            continue;
        shown += isolatedName(path.mid(start, i - start));
        if (i < path.size())
            shown += path.at(i);
        start = i + 1;
    }
    return shown;
}

QString withoutIsolates(QString text)
{
    text.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
    return text;
}

} // namespace Zavo
