#include "ScoreHistoryWindow.h"

#include "ScoreCharts.h"
#include "Widgets.h"

#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Zavo {

ScoreHistoryWindow::ScoreHistoryWindow(const QString& code, QWidget* parent)
    : QWidget(parent, Qt::Window), m_entries(ScoreHistory::entries(code))
{
    setObjectName(QStringLiteral("ScoreHistoryWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("سابقه نمره‌های آزمودنی ") + code);
    setLayoutDirection(Qt::RightToLeft);
    resize(1040, 680);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(this);
    heading->setObjectName(QStringLiteral("HistoryHeading"));
    heading->setFont(arialBold12());
    heading->setText(m_entries.isEmpty()
                         ? QStringLiteral("برای آزمودنی با کد %1 هنوز نمره‌ای ثبت نشده است.").arg(code)
                         : QStringLiteral("آزمودنی با کد %1 — %2 بار اجرا").arg(code).arg(m_entries.size()));
    layout->addWidget(heading);

    const QStringList headings{QStringLiteral("تاریخ"), QStringLiteral("ساعت"),
                               GroupStatistics::scaleName(GroupStatistics::Health),
                               GroupStatistics::scaleName(GroupStatistics::Anxiety),
                               GroupStatistics::scaleName(GroupStatistics::Belief),
                               GroupStatistics::scaleName(GroupStatistics::Total)};
    m_table = new QTableWidget(int(m_entries.size()), int(headings.size()), this);
    m_table->setObjectName(QStringLiteral("HistoryTable"));
    m_table->setAccessibleName(QStringLiteral("اجراهای آزمون"));
    m_table->setHorizontalHeaderLabels(headings);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The scale names are long: their columns take the width of their heading.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->verticalHeader()->setVisible(false);
    // Newest first.
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const ScoreHistory::Entry& entry = m_entries.at(m_entries.size() - 1 - i);
        const QStringList cells{entry.date, entry.time, QString::number(entry.health), QString::number(entry.anxiety),
                                QString::number(entry.belief), QString::number(entry.total)};
        for (qsizetype column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells.at(column));
            item->setTextAlignment(Qt::AlignCenter);
            m_table->setItem(int(i), int(column), item);
        }
    }
    m_table->setMaximumHeight(220);
    layout->addWidget(m_table);

    m_chart = new QChartView(ScoreCharts::history(m_entries), this);
    m_chart->setObjectName(QStringLiteral("HistoryChart"));
    m_chart->setAccessibleName(QStringLiteral("نمودار روند نمره‌ها"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setLayoutDirection(Qt::LeftToRight);
    m_chart->setMinimumHeight(360);
    layout->addWidget(m_chart, 1);

    QPushButton* exit = new QPushButton(QStringLiteral("خروج"), this);
    exit->setObjectName(QStringLiteral("HistoryExit"));
    exit->setFont(arialBold12());
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
    layout->addWidget(exit, 0, Qt::AlignLeft);
}

} // namespace Zavo
