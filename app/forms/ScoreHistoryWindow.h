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

class ClinicNorms;

// One subject's administrations, newest first, with their scores, notes and marks, and the line
// chart of the three sub-scales and the total over those that count. An administration can be
// given a note and marked as given in error (or no longer so) here. The clinic's norms behind the
// ranks and reliable changes are counted once the window is drawn when none are kept yet. Opened
// from the scoring window; deletes itself on close.
class ScoreHistoryWindow : public QWidget
{
    Q_OBJECT
public:
    ScoreHistoryWindow(const QString& code, QWidget* parent = nullptr);
    ~ScoreHistoryWindow() override;

    const QList<ScoreHistory::Entry>& entries() const { return m_entries; }
    // The run of the questionnaire left half way, shown as the table's first row while there is one.
    const UnfinishedRun& unfinished() const { return m_unfinished; }
    // Whether the ranks and reliable changes still wait for the clinic's norms to be counted.
    bool normsPending() const { return m_normsPending; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reload();
    // The meaning page and the chart from the norms, or with the norm-dependent figures said to be
    // counting while norms is null; unread: the norms could not be read.
    void showMeaning(const ClinicNorms* norms, bool unread = false);
    // Counts the clinic's norms, once the window has been drawn, and shows what rests on them.
    void queueNorms();
    void countNorms();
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
    bool m_normsPending = false;
    bool m_normsQueued = false;
    bool m_drawn = false;
};

} // namespace Zavo
