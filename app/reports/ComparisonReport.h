#pragma once

#include "GroupComparison.h"
#include "ReportDocument.h"
#include "ResultData.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace Zavo {

// The comparison of two groups as a table: one row per figure, one column per scale, as the
// statistics window shows it, the print carries it and the clipboard takes it.
class ComparisonReport
{
public:
    ComparisonReport(const QString& first, const QString& second, const GroupStatistics& firstFigures,
                     const GroupStatistics& secondFigures);

    QStringList headings() const;
    // Each row: the figure's name, then its value on each scale (marked to read left to right).
    const QList<QStringList>& rows() const { return m_rows; }
    // Headings and rows, tab separated, one line each, for a spreadsheet or a word processor; no
    // direction marks.
    QString tabSeparated() const;
    QString title() const;
    std::unique_ptr<ReportDocument> document(const ClinicDetails& clinic) const;

    // A p value as shown: three decimals, "< 0.001" below that.
    static QString shownP(double p);

private:
    QString m_first;
    QString m_second;
    QList<QStringList> m_rows;
};

} // namespace Zavo
