#pragma once

#include "ScoreHistory.h"

#include <QWidget>

class QChartView;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace Zavo {

// One subject's administrations, newest first, with their scores, notes and marks, and the line
// chart of the three sub-scales and the total over those that count. An administration can be
// given a note and marked as given in error (or no longer so) here. Opened from the scoring window;
// deletes itself on close.
class ScoreHistoryWindow : public QWidget
{
    Q_OBJECT
public:
    ScoreHistoryWindow(const QString& code, QWidget* parent = nullptr);
    ~ScoreHistoryWindow() override;

    const QList<ScoreHistory::Entry>& entries() const { return m_entries; }

private:
    void reload();
    // The administration of the table's chosen row, or nullptr (said so) when none is chosen.
    const ScoreHistory::Entry* chosen();
    void editNote();
    void toggleInError();

    QString m_code;
    QString m_name;
    QString m_sex;
    QString m_age;
    QTabWidget* m_pages = nullptr;
    QTableWidget* m_changes = nullptr;
    QLabel* m_explanation = nullptr;
    QList<ScoreHistory::Entry> m_entries;
    QLabel* m_heading = nullptr;
    QTableWidget* m_table = nullptr;
    QChartView* m_chart = nullptr;
    QPushButton* m_inError = nullptr;
};

} // namespace Zavo
