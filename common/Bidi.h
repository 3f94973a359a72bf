#pragma once

#include <QString>

namespace Zavo {

// A left-to-right run (item numbers, a file name, an address, a handle, a version) shown inside
// right-to-left text keeps its own order when it is wrapped in isolate marks. The marks are for
// the eye only: texts that are stored or handed on never carry them.
QString isolatedLtr(const QString& run);

// A run whose direction follows its own first letter (a setting that may be Persian or Latin).
QString isolatedAuto(const QString& run);

// The text without any isolate marks (U+2066 to U+2069).
QString withoutIsolates(QString text);

} // namespace Zavo
