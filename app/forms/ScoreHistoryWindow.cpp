#include "ScoreHistoryWindow.h"

#include "CodeLookup.h"
#include "Dialogs.h"
#include "Records.h"
#include "ScoreCharts.h"
#include "View.h"
#include "Widgets.h"

#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Zavo {

namespace {

enum Column
{
    DateColumn,
    TimeColumn,
    FirstScoreColumn,
    NoteColumn = FirstScoreColumn + 4,
    MarkColumn,
    ColumnCount
};

} // namespace

ScoreHistoryWindow::ScoreHistoryWindow(const QString& code, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_code(code)
{
    setObjectName(QStringLiteral("ScoreHistoryWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setLayoutDirection(Qt::RightToLeft);
    resize(1040, 680);

    View subject(DataFile::Main, QStringLiteral("IDE"));
    if (subject.open() && narrowToCode(subject, code) && subject.hasCurrent())
        m_name = QString(subject.text(QStringLiteral("FName")) + u' ' + subject.text(QStringLiteral("LName")))
                     .trimmed();
    setWindowTitle(QStringLiteral("سابقه نمره‌های آزمودنی ") + code +
                   (m_name.isEmpty() ? QString() : QString(QStringLiteral(" — ") + m_name)));

    auto* layout = new QVBoxLayout(this);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("HistoryHeading"));
    m_heading->setFont(arialBold12());
    layout->addWidget(m_heading);

    const QStringList headings{QStringLiteral("تاریخ"),
                               QStringLiteral("ساعت"),
                               GroupStatistics::scaleName(GroupStatistics::Health),
                               GroupStatistics::scaleName(GroupStatistics::Anxiety),
                               GroupStatistics::scaleName(GroupStatistics::Belief),
                               GroupStatistics::scaleName(GroupStatistics::Total),
                               QStringLiteral("یادداشت"),
                               QStringLiteral("وضعیت")};
    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("HistoryTable"));
    m_table->setAccessibleName(QStringLiteral("اجراهای آزمون"));
    m_table->setHorizontalHeaderLabels(headings);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // The scale names are long: their columns take the width of their heading.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(NoteColumn, QHeaderView::Stretch);
    m_table->verticalHeader()->setVisible(false);
    m_table->setMaximumHeight(220);
    layout->addWidget(m_table);

    m_chart = new QChartView(this);
    m_chart->setObjectName(QStringLiteral("HistoryChart"));
    m_chart->setAccessibleName(QStringLiteral("نمودار روند نمره‌ها"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setLayoutDirection(Qt::LeftToRight);
    m_chart->setMinimumHeight(360);
    layout->addWidget(m_chart, 1);

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const QString& caption) {
        auto* pushButton = new QPushButton(caption, this);
        pushButton->setObjectName(QString::fromLatin1(name));
        pushButton->setFont(arialBold12());
        buttons->addWidget(pushButton);
        return pushButton;
    };
    connect(button("HistoryNote", QStringLiteral("یادداشت اجرا")), &QPushButton::clicked, this,
            &ScoreHistoryWindow::editNote);
    m_inError = button("HistoryInError", QStringLiteral("اجرای نادرست"));
    connect(m_inError, &QPushButton::clicked, this, &ScoreHistoryWindow::toggleInError);
    buttons->addStretch(1);
    connect(button("HistoryExit", QStringLiteral("خروج")), &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
    layout->addLayout(buttons);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
        const QModelIndexList rows = m_table->selectionModel()->selectedRows();
        const int row = rows.isEmpty() ? -1 : rows.first().row();
        const bool marked =
            row >= 0 && row < m_entries.size() && m_entries.at(m_entries.size() - 1 - row).inError;
        m_inError->setText(marked ? QStringLiteral("اجرای درست") : QStringLiteral("اجرای نادرست"));
    });

    reload();
}

void ScoreHistoryWindow::reload()
{
    const QModelIndexList selected = m_table->selectionModel()->selectedRows();
    const int keptRow = selected.isEmpty() ? -1 : selected.first().row();
    bool ok = false;
    m_entries = ScoreHistory::entries(m_code, &ok);
    const QString who = m_name.isEmpty() ? QStringLiteral("کد %1").arg(m_code)
                                         : QStringLiteral("%1 (کد %2)").arg(m_name, m_code);
    if (!ok)
        m_heading->setText(QStringLiteral("سابقه نمره‌های %1 خوانده نشد.").arg(who));
    else if (m_entries.isEmpty())
        m_heading->setText(QStringLiteral("برای آزمودنی %1 هنوز اجرایی ثبت نشده است.").arg(who));
    else
        m_heading->setText(QStringLiteral("آزمودنی %1 — %2 بار اجرا").arg(who).arg(m_entries.size()));

    m_table->setRowCount(int(m_entries.size()));
    // Newest first; one given in error is struck through.
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const ScoreHistory::Entry& entry = m_entries.at(m_entries.size() - 1 - i);
        QStringList cells{entry.date, entry.time};
        for (int score : entry.scores())
            cells.append(entry.scored ? QString::number(score) : QStringLiteral("—"));
        cells.append(entry.note);
        cells.append(entry.inError  ? QStringLiteral("نادرست")
                     : entry.scored ? QString()
                                    : QStringLiteral("نمره‌گذاری نشده"));
        for (qsizetype column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells.at(column));
            item->setTextAlignment(column == NoteColumn ? Qt::AlignVCenter | Qt::AlignRight
                                                        : Qt::AlignCenter);
            QFont font = item->font();
            font.setStrikeOut(entry.inError);
            item->setFont(font);
            m_table->setItem(int(i), int(column), item);
        }
    }
    if (keptRow >= 0 && keptRow < m_table->rowCount())
        m_table->selectRow(keptRow);

    QChart* old = m_chart->chart();
    m_chart->setChart(ScoreCharts::history(ScoreHistory::counted(m_entries)));
    delete old;
}

const ScoreHistory::Entry* ScoreHistoryWindow::chosen()
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    const int row = rows.isEmpty() ? -1 : rows.first().row();
    if (row < 0 || row >= m_entries.size()) {
        Dialogs::notice(this, QStringLiteral("ابتدا یک اجرا را در جدول برگزینید."), 2000);
        return nullptr;
    }
    return &m_entries.at(m_entries.size() - 1 - row);
}

void ScoreHistoryWindow::editNote()
{
    const ScoreHistory::Entry* entry = chosen();
    if (!entry)
        return;
    const QString note =
        Dialogs::input(this, QStringLiteral("یادداشت این اجرا (تا %1 نویسه):").arg(ScoreHistory::NoteLength),
                       QStringLiteral("یادداشت اجرا"), entry->note);
    if (note.isEmpty())
        return;
    if (const RecordOutcome refused = Records::noteAdministration(m_code, entry->key, note))
        Dialogs::error(this, refused->message);
    reload();
}

void ScoreHistoryWindow::toggleInError()
{
    const ScoreHistory::Entry* entry = chosen();
    if (!entry)
        return;
    const bool mark = !entry->inError;
    if (mark &&
        !Dialogs::ask(
            this,
            QStringLiteral(
                "اجرای %1 ساعت %2 نادرست علامت بخورد؟ این اجرا می‌ماند اما در نمودار، روند و آمار "
                "شمرده نمی‌شود.")
                .arg(entry->date, entry->time)))
        return;
    if (const RecordOutcome refused = Records::markInError(m_code, entry->key, mark))
        Dialogs::error(this, refused->message);
    reload();
}

} // namespace Zavo
