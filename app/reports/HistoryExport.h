#pragma once

#include "SubjectSelection.h"

#include <QString>
#include <QStringList>

namespace Zavo {

// The administrations of the selection's subjects for research, one row each: the code, the date
// (as an SPSS date, the Gregorian day of the Persian date, and as the Persian text), the time, the
// note, whether it was given in error, the 13 answers and the 4 scores. Rows are read and written
// one at a time, so memory stays the same for any number of administrations; a file is written
// beside its target and takes its place only when complete.
class HistoryExport
{
public:
    static QStringList variableNames();
    static bool writeSav(const QString& path, const SubjectSelection& selection, qint64* rows = nullptr,
                         QString* error = nullptr);
    static bool writeCsv(const QString& path, const SubjectSelection& selection, qint64* rows = nullptr,
                         QString* error = nullptr);
};

} // namespace Zavo
