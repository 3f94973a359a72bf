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
    // "گروه A" or "همه آزمودنی‌ها"; and the line that says how many were scored and how many not.
    static QString subjectsCaption(const QString& group, bool allSubjects);
    static QString countsCaption(const GroupStatistics& statistics);

    static std::unique_ptr<ReportDocument> document(const GroupStatistics& statistics, const QString& group,
                                                    bool allSubjects, const ClinicDetails& clinic);
};

} // namespace Zavo
