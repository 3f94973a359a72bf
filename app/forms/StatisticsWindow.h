#pragma once

#include "GroupStatistics.h"
#include "Reliability.h"
#include "SubjectSelection.h"

#include <QWidget>

#include <memory>
#include <thread>

class QChartView;
class QComboBox;
class QTabWidget;
class QLabel;
class QTableWidget;

namespace Zavo {

class GroupReading;

// A group's figures (or all subjects'): the table per sub-scale and the total, the answers per
// item, and the distribution chart beside them; below, two groups chosen and compared. Prints through the report preview (and PDF from
// there) and saves the chart as a PNG picture. Opened from the subject code list; deletes itself
// on close. The figures and the chart are read at once; the answers per item and the reliability
// are counted on a worker thread of their own, on a connection of its own, from the moment the
// window is first painted, and shown when they come; whatever asks for them whole waits.
class StatisticsWindow : public QWidget
{
    Q_OBJECT
public:
    // A group or every subject.
    explicit StatisticsWindow(const SubjectSelection& selection, QWidget* parent = nullptr);
    ~StatisticsWindow() override;

    // Whole, with the answers counted.
    const GroupStatistics& statistics();
    // The reliability of the selection's scales, read with the answers.
    const Reliability& reliability()
    {
        countAnswers();
        return m_reliability;
    }
    // The chart as shown on screen, whole and at its shown size; false with *error when the file was not written.
    bool saveChart(const QString& path, QString* error = nullptr) const;

    // The comparison of the two chosen groups, or nothing before one was made.
    const class ComparisonReport* comparison() const { return m_comparison.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Counting;
    // The answers and the reliability: counting begun (once), and waited for and shown.
    void startCounting();
    void countAnswers();
    void showCounted();
    void print();
    void savePicture();
    void compareGroups();
    void printComparison();
    void copyComparison();

    SubjectSelection m_selection;
    QString m_group;
    bool m_all = false;
    GroupStatistics m_statistics;
    Reliability m_reliability;
    bool m_reliabilityRead = false;
    qint64 m_reliabilityLeftOut = 0;
    QTableWidget* m_reliabilityTable = nullptr;
    QTableWidget* m_itemReliability = nullptr;
    QLabel* m_reliabilityCaption = nullptr;
    // The reading whose answers are still to be counted; none once they are. While the worker
    // counts, it holds the reading and what it counts, and the window does not touch them.
    std::unique_ptr<GroupReading> m_reading;
    std::shared_ptr<Counting> m_counting;
    std::thread m_worker;
    bool m_answersScheduled = false;
    QLabel* m_counts = nullptr;
    QTableWidget* m_figures = nullptr;
    QTableWidget* m_items = nullptr;
    QTabWidget* m_pages = nullptr;
    QChartView* m_chart = nullptr;
    QComboBox* m_firstGroup = nullptr;
    QComboBox* m_secondGroup = nullptr;
    QTableWidget* m_comparisonTable = nullptr;
    QLabel* m_comparisonWarning = nullptr;
    QLabel* m_comparisonMethod = nullptr;
    std::shared_ptr<const ComparisonReport> m_comparison;
};

} // namespace Zavo
