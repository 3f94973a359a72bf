#pragma once

#include "GroupStatistics.h"
#include "Reliability.h"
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

    // The reliability of each scale: its name, n, Cronbach's alpha, the ends of Feldt's 95%
    // interval, the standard error of measurement.
    static QStringList reliabilityHeadings();
    static QStringList reliabilityRow(const Reliability& reliability, GroupStatistics::Scale scale);
    // Per item: its number, its scale, the corrected item-total correlation, alpha without it.
    static QStringList itemReliabilityHeadings();
    static QStringList itemReliabilityRow(const Reliability& reliability, int item);
    // The line under the reliability table: which subjects it rests on.
    static QString reliabilityCaption(const Reliability& reliability, qint64 leftOut);

    // With the reliability when given (none: the page leaves it out).
    static std::unique_ptr<ReportDocument>
    document(const GroupStatistics& statistics, const SubjectSelection& selection,
             const ClinicDetails& clinic, const Reliability* reliability = nullptr, qint64 leftOut = 0);
};

} // namespace Zavo
