#pragma once

#include <QString>

namespace Zavo {

// The folder that holds the programs, the skin files, the settings file and the data files.
// ZAVO_HOME points every program at another folder (tests, portable installs); it is read here only.
QString programFolder();

// A path inside the program folder; relative parts use '/'.
QString programPath(const QString& relative);

} // namespace Zavo
