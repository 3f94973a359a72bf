#pragma once

#include <QString>

namespace Zavo {

// A left-to-right run (item numbers, a file name, an address, a handle, a version) shown inside
// right-to-left text keeps its own order when it is wrapped in isolate marks. The marks are for
// the eye only: texts that are stored or handed on never carry them.
QString isolatedLtr(const QString& run);

// A run whose direction follows its own first letter (a setting that may be Persian or Latin).
QString isolatedAuto(const QString& run);

// A path to show inside a left-to-right run: each folder or file name holding right-to-left
// letters is isolated, so the names keep their order from the left ("/a/پوشه/نسخه.mdbB" does not
// read "/a/نسخه/پوشه.mdbB"); a name's Latin extension stays after it. Latin paths are unchanged.
QString isolatedPath(const QString& path);

// The text without any isolate marks (U+2066 to U+2069).
QString withoutIsolates(QString text);

} // namespace Zavo
