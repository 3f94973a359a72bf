#pragma once

#include "ScoreHistory.h"

#include <QWidget>

class QChartView;
class QTableWidget;

namespace Zavo {

// One subject's administrations, newest first, with their scores, and the line chart of the three
// sub-scales and the total over them. Opened from the scoring window; deletes itself on close.
class ScoreHistoryWindow : public QWidget
{
    Q_OBJECT
public:
    ScoreHistoryWindow(const QString& code, QWidget* parent = nullptr);

    const QList<ScoreHistory::Entry>& entries() const { return m_entries; }

private:
    QList<ScoreHistory::Entry> m_entries;
    QTableWidget* m_table = nullptr;
    QChartView* m_chart = nullptr;
};

} // namespace Zavo
