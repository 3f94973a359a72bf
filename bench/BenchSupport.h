#pragma once

#include <QString>

namespace Zavo::Bench {

// A figure from /proc/self/status in KiB ("VmRSS:", "VmHWM:"), -1 when unknown.
long statusKiB(const char* key);

// Points the programs at the folder, opens the three data files there and fills the main
// database with the given number of subjects.
bool openFilledDatabase(const QString& folder, int subjects);

// Fills the open main database with subjects 1..count (IDE and Answer rows, in one transaction).
// Every tenth subject is left unscored and unanswered; the others carry full answers and scores.
bool fillSubjects(int count);

} // namespace Zavo::Bench
