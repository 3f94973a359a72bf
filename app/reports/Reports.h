#pragma once

#include "ReportDocument.h"
#include "ResultData.h"
#include "SpssExport.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class QPrintPreviewDialog;
class QWidget;

namespace Zavo {

// The three result prints. Each reads its data, the clinic details and the logo afresh and opens
// a preview that does not block the window that asked for it; from the preview the user prints or
// saves a PDF file, and for the lists also a CSV file of the listed rows.
class Reports
{
public:
    // The result sheet of one subject (DataR1). The scoring window passes its last scored code.
    static void previewSubjectSheet(QWidget* parent, const QString& code);
    // Every subject (DataRPrint).
    static void previewAllSubjects(QWidget* parent);
    // The subjects of one group (DataRPrint).
    static void previewGroup(QWidget* parent, const QString& group);

    // ---- the pieces behind the previews ----

    // The sheet of one subject; null when no subject has the code or (*ok false) when it or the
    // clinic's details could not be read.
    static std::unique_ptr<ReportDocument> subjectSheet(const QString& code, bool* ok = nullptr);
    // A list over the given rows with the clinic banner and address; null (*ok false, ResultData
    // says why) when the clinic's details cannot be read.
    static std::unique_ptr<ReportDocument> subjectList(const QList<SubjectResult>& rows, bool* ok = nullptr);

    // The rows of a list as CSV: UTF-8 with a byte-order mark, one heading row, CRLF line ends.
    // Every file has the same columns whatever its rows: the list's columns from right to left,
    // with the names also the first and last names and the registration date and time, then sex,
    // marital status and group as the SPSS file's numbers, and the registration's Persian year
    // and month. withNames false leaves the names and the exact registration out, for research.
    static QByteArray csv(const QList<SubjectResult>& rows, bool withNames = true);
    static QStringList csvHeadings(bool withNames = true);
    static bool writeCsv(const QString& path, const QList<SubjectResult>& rows, QString* error = nullptr,
                         bool withNames = true);
    // One cell of a CSV file: quoted when it holds a comma, a quote or a line end; a text that a
    // spreadsheet would run as a formula is kept as text.
    static QString csvCell(const QString& value);

    // Opens the non-modal preview; csvRows, when given, adds the CSV action, and spss the SPSS
    // action for the same subjects. The dialog deletes itself on close. Object names:
    // "ReportPreview", actions "savePdf", "saveCsv" and "saveSav".
    static QPrintPreviewDialog* openPreview(QWidget* parent, std::shared_ptr<ReportDocument> document,
                                            const QString& fileStem,
                                            const QList<SubjectResult>* csvRows = nullptr,
                                            const SubjectSelection* spss = nullptr);

    // A file name part made only of letters, digits, '-' and '_'.
    static QString safeFileStem(const QString& text);
};

} // namespace Zavo
