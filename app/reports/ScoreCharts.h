#pragma once

#include "GroupStatistics.h"
#include "ScoreHistory.h"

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
    // One line per sub-scale and the total over the administrations, time running left to right;
    // each point's x is its administration's index, labelled with its Persian date.
    // Series object names: "Afsalamati", "AnxDep", "Eteghad", "Kol".
    static QChart* history(const QList<ScoreHistory::Entry>& entries);
    // The labels under the administrations: the Persian date, with the time when a date repeats.
    static QStringList historyLabels(const QList<ScoreHistory::Entry>& entries);

    // One box per sub-scale and the total (minimum, quartiles, median, maximum); scales without a
    // scored subject are left out. Series object name "Distribution".
    static QChart* distribution(const GroupStatistics& statistics);

    // Draws a chart into a rectangle of any painter (a page, a PDF, an image), at the given size
    // in logical pixels, scaled to fill the rectangle.
    static void paint(QChart* chart, QPainter& painter, const QRectF& target, const QSizeF& logicalSize);
};

} // namespace Zavo
