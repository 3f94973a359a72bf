#pragma once

#include <QList>
#include <QString>

namespace Zavo::Bench {

// A figure from /proc/self/status in KiB ("VmRSS:", "VmHWM:"), -1 when unknown.
long statusKiB(const char* key);
// The peak ("VmHWM:") is counted from now on (Linux).
void resetPeakMemory();

// Points the programs at the folder, opens the three data files there and fills the main
// database with the given number of subjects.
bool openFilledDatabase(const QString& folder, int subjects, bool withKeys = false);

// Makes the main database of the folder a schema of its own on the server that the
// ZAVO_TEST_PG* variables name (scripts/with-postgres); false when they name none.
bool useServer(const QString& folder, const QString& schema);
void dropServerSchema(const QString& schema);

// Prints one figure of a run, for runSideBySide() to collect.
void figure(const char* name, double value, const char* unit);

// Runs this program again as "program --one SUBJECTS STORE" for each size on the files and, when
// a server is named, on the server; prints every figure the runs give side by side, with the
// machine's load. The program's main handles --one itself.
int runSideBySide(const char* program, const QList<int>& sizes);

// Fills the open main database with subjects 1..count (IDE and Answer rows, in one transaction).
// Without their search keys, as an older version wrote them, unless withKeys.
// Every tenth subject is left unscored and unanswered; the others carry full answers and scores.
bool fillSubjects(int count, bool withKeys = false);

} // namespace Zavo::Bench
