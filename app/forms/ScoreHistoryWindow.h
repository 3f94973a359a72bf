#pragma once

#include "Records.h"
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
    // The run of the questionnaire left half way, shown as the table's first row while there is one.
    const UnfinishedRun& unfinished() const { return m_unfinished; }

private:
    void reload();
    // The administration of the table's chosen row, or nullptr (said so) when none is chosen.
    const ScoreHistory::Entry* chosen();
    void editNote();
    void toggleInError();
    void discardUnfinished();
    // The table's rows before the administrations: one while a run is unfinished.
    int rowsBeforeEntries() const { return m_unfinished.unfinished ? 1 : 0; }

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
    QPushButton* m_discard = nullptr;
    UnfinishedRun m_unfinished;
};

} // namespace Zavo
