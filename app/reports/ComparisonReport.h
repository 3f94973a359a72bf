#pragma once

#include "GroupComparison.h"
#include "ReportDocument.h"
#include "ResultData.h"
#include "TwoGroupTests.h"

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
    // The rule of an exact p of the U, as the copy names it.
    static QString exactRule();

    // Below this many scored subjects in a group no test is shown; below WarnBelow a warning is.
    static constexpr qint64 TestFrom = 3;
    static constexpr qint64 WarnBelow = 10;
    bool testsShown() const { return m_smallest >= TestFrom; }
    // The warning for small groups, or nothing.
    QString warning() const;
    // How the figures were found, for the line under the table.
    QString methodText() const;

    // One figure of one scale, as the copy holds it: NaN where there is none.
    struct Figure
    {
        QString name;
        QString scale;
        double value = 0;
        int decimals = 3;
        QString rule;
    };
    const QList<Figure>& figures() const { return m_figures; }

private:
    struct Scale
    {
        GroupComparison::Result result;
        TwoGroupTests::Levene levene;
        TwoGroupTests::Student student;
        bool exact = false; // the U's p is exact
        double welchHolm = 0;
        double studentHolm = 0;
        double uHolm = 0;
    };

    QString m_first;
    QString m_second;
    qint64 m_smallest = 0;
    QList<QStringList> m_rows;
    QList<Figure> m_figures;
};

} // namespace Zavo
