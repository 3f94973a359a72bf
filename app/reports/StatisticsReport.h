#pragma once

#include "GroupStatistics.h"
#include "ReportDocument.h"
#include "ResultData.h"

#include <QStringList>

#include <memory>

namespace Zavo {

// The printed page of a group's figures: the clinic's name, which subjects, the table of figures
// per sub-scale and the total, the distribution chart and the answers per item.
class StatisticsReport
{
public:
    // The rows of the figures table: per scale its name, count, mean, deviation, first quartile,
    // median, third quartile, minimum, maximum.
    static QStringList figureHeadings();
    static QStringList figureRow(const GroupStatistics& statistics, GroupStatistics::Scale scale);
    // What the figures count: "همه آزمودنی‌ها", "گروه A", or the subjects of a typed first or
    // last name; and the line that says how many were scored and how many not.
    static QString subjectsCaption(const SubjectSelection& selection);
    static QString countsCaption(const GroupStatistics& statistics);

    static std::unique_ptr<ReportDocument> document(const GroupStatistics& statistics,
                                                    const SubjectSelection& selection,
                                                    const ClinicDetails& clinic);
};

} // namespace Zavo
