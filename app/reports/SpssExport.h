#pragma once

#include "SubjectSelection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QSaveFile;
struct readstat_writer_s;
struct readstat_variable_s;

namespace Zavo {

// Writes subjects as an SPSS data file (.sav) through ReadStat: the subject fields, the 13 answers
// as numbers with the answer scale's value labels, and the four scores; Persian variable labels;
// UTF-8 text. Missing answers and scores are system-missing. Rows are read from the database and
// written one at a time, so memory stays the same for any number of subjects.
class SpssExport
{
public:
    // The variable names in file order; without the names (FName, LName) when they are left out.
    static QStringList variableNames(bool withNames = true);

    // The subjects of the selection, in table order. Written beside the target and moved into its place only when complete. *rows is the number
    // of subjects written; *error says why nothing was written.
    // withNames false leaves the first and last names out of the file, for research use; the
    // codes stay.
    static bool write(const QString& path, const SubjectSelection& selection, qint64* rows = nullptr,
                      QString* error = nullptr, bool withNames = true);

    // A text as UTF-8 of at most this many bytes, cut at a whole character: labels and the fixed
    // widths of the texts are limited.
    static QByteArray limited(const QString& text, int bytes);

    // The factors that are also written as numbers, each value always the same number.
    enum class Factor
    {
        Sex,
        MaritalStatus,
        Group
    };
    // The value's number (1 for the first of the list), 0 for one outside it.
    static int factorNumber(Factor factor, const QString& value);
    // The factor's numeric variable's Persian label ("جنس (عدد)").
    static QString factorLabel(Factor factor);
    // The Persian year and month of a registration date as written ("1403/01/05"); false when
    // the text is no valid date.
    static bool yearAndMonth(const QString& date, int* year, int* month);
    // Adds the factor's numeric variable ("JensN", "TaaholN", "GroupN") with its value labels.
    static readstat_variable_s* addFactor(readstat_writer_s* writer, Factor factor);

    // Ends a .sav whose rows have been written with the writer's status (a readstat_error_t): the
    // file is kept only when every promised row went in and the writer closed cleanly; otherwise
    // it is dropped and *error says why. *rowsWritten is set only on success.
    static bool finishSav(readstat_writer_s* writer, int status, QSaveFile& file, qint64 written,
                          qint64 promised, qint64* rowsWritten, QString* error);
};

} // namespace Zavo
