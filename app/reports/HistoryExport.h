#pragma once

#include "SubjectSelection.h"

#include <QString>
#include <QStringList>

namespace Zavo {

// The administrations of the selection's subjects for research, one row each: the code, the date
// (as an SPSS date, the Gregorian day of the Persian date, and as the Persian text), the time, the
// note, whether it was given in error, the 13 answers (labelled with the items' texts, their
// values with the answer scale's) and the 4 scores, the year and month, and the subject's group,
// sex and age. Rows are read and written
// one at a time, so memory stays the same for any number of administrations; a file is written
// beside its target and takes its place only when complete.
class HistoryExport
{
public:
    // withNotes false leaves out the notes (which may name people) and the exact dates and times,
    // for research use: the year and month of each administration stay. Every file of a kind has
    // the same layout, whatever its rows.
    static QStringList variableNames(bool withNotes = true);
    static bool writeSav(const QString& path, const SubjectSelection& selection, qint64* rows = nullptr,
                         QString* error = nullptr, bool withNotes = true);
    static bool writeCsv(const QString& path, const SubjectSelection& selection, qint64* rows = nullptr,
                         QString* error = nullptr, bool withNotes = true);
    // The SPSS date value of a Persian date text: seconds from 14 October 1582; false when it is no date.
    static bool spssDate(const QString& persianDate, double* seconds);
};

} // namespace Zavo
