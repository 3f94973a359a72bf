/*
 * Turns the build's title and version macros into strings and numbers; fullVersion extends
 * shortVersion, so 2, 5 and 1 give "2.5" and "2.5.1".
 */
#include "Version.h"

#include "version.h"

namespace Zavo {

QString programTitle()
{
    return QStringLiteral(ZAVO_PROGRAM_TITLE);
}

QString shortVersion()
{
    return QString::number(ZAVO_VERSION_MAJOR) + u'.' + QString::number(ZAVO_VERSION_MINOR);
}

QString fullVersion()
{
    return shortVersion() + u'.' + QString::number(ZAVO_VERSION_PATCH);
}

int versionMajor()
{
    return ZAVO_VERSION_MAJOR;
}
int versionMinor()
{
    return ZAVO_VERSION_MINOR;
}
int versionPatch()
{
    return ZAVO_VERSION_PATCH;
}

} // namespace Zavo
