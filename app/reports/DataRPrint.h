#pragma once

#include "ReportDocument.h"
#include "ReportLayout.h"
#include "ResultData.h"

#include <QImage>
#include <QList>

#include <memory>

namespace Zavo {

// The subject list: one row per subject with its data and scores, the clinic banner on top and
// the clinic address at the end. Each object loads the layout afresh.
class DataRPrint
{
public:
    DataRPrint();

    static ReportLayout load();
    ReportLayout& layout() { return m_layout; }

    // Label9 and Label14.
    void setClinic(const ClinicDetails& clinic);
    // Image4; a null image leaves the frame empty.
    void setLogo(const QImage& logo);

    // The rows in the given order; the first cell of each shows its running number 1, 2, 3…,
    // counted afresh for every print of the document.
    std::unique_ptr<ReportDocument> document(const QList<SubjectResult>& rows) const;

    // The column headings from right to left, and the field behind each (empty for the row number).
    static QStringList headings();
    static QStringList headingFields();

private:
    ReportLayout m_layout;
};

} // namespace Zavo
