#pragma once

#include <QString>

namespace Zavo {

QString programTitle();
// major.minor, as captions and the update check show it.
QString shortVersion();
// major.minor.revision, as --version prints it.
QString fullVersion();
int versionMajor();
int versionMinor();
int versionPatch();

} // namespace Zavo
