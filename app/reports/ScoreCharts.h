#pragma once

#include "GroupStatistics.h"
#include "ScoreHistory.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QStringList>

class QChart;
class QPainter;

namespace Zavo {

// The charts of the score history and of a group's figures, with Persian titles, axis titles and
// legend; the score axis stands on the right. The caller owns the returned chart.
class ScoreCharts
{
public:
    // One line per sub-scale and the total over the administrations, time running left to right
    // and spaced by it: each point's x is its administration's day counted from the first (the
    // time of day a fraction). Each scale has its own dash and marker; the legend reads right to
    // left in the table's order. Line series object names "Afsalamati", "AnxDep", "Eteghad",
    // "Kol"; their points the same with "Points".
    // With the meaning of the scores: the band of no reliable change around each scale's first
    // score and a ring around each score that changed reliably from it.
    static QChart* history(const QList<ScoreHistory::Entry>& entries,
                           const class ScoreMeaning* meaning = nullptr);
    // The labels under the administrations: the Persian date, with the time when a date repeats.
    static QStringList historyLabels(const QList<ScoreHistory::Entry>& entries);
    // Each administration's day counted from the first; evenly spaced when a date cannot be read.
    static QList<double> historyDays(const QList<ScoreHistory::Entry>& entries);
    // The labelled places of the time axis: administrations too close to be labelled apart share
    // one label that names each one's time.
    struct AxisMark
    {
        double day = 0;
        QString label;
    };
    static QList<AxisMark> historyMarks(const QList<ScoreHistory::Entry>& entries);
    // The size at which a chart is laid out for paper: a point of its fonts prints as a point.
    static QSizeF printedSize(const QSizeF& twips) { return twips / 15.0; }

    // One box per sub-scale and the total (minimum, quartiles, median, maximum); scales without a
    // scored subject are left out. Series object name "Distribution".
    static QChart* distribution(const GroupStatistics& statistics);

    // Draws a chart into a rectangle of any painter (a page, a PDF, an image), at the given size
    // in logical pixels, scaled to fill the rectangle.
    static void paint(QChart* chart, QPainter& painter, const QRectF& target, const QSizeF& logicalSize);
    // The chart alone, laid out at the logical size and drawn at the given resolution (its pixels
    // and its recorded dots per inch), on white.
    static QImage picture(QChart* chart, const QSizeF& logicalSize, int dotsPerInch);
    // The logical size of the printed distribution chart, and the resolution of its picture.
    static QSizeF distributionSize() { return {780, 480}; }
    static constexpr int PrintDotsPerInch = 300;
};

} // namespace Zavo
