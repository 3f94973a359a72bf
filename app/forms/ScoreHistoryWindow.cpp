#include "ScoreHistoryWindow.h"

#include "ClinicNorms.h"
#include "CodeLookup.h"
#include "Dialogs.h"
#include "Records.h"
#include "ScoreCharts.h"
#include "ScoreMeaning.h"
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
#include <QTabWidget>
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

enum ChangeColumn
{
    RciPreviousColumn = 5,
    RciFirstColumn = 7,
    MarkColumnOfChanges = 8,
    ChangeColumnCount
};

} // namespace

ScoreHistoryWindow::ScoreHistoryWindow(const QString& code, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_code(code)
{
    setObjectName(QStringLiteral("ScoreHistoryWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setLayoutDirection(Qt::RightToLeft);
    resize(1120, 680);

    View subject(DataFile::Main, QStringLiteral("IDE"));
    if (subject.open() && narrowToCode(subject, code) && subject.hasCurrent()) {
        m_name = QString(subject.text(QStringLiteral("FName")) + u' ' + subject.text(QStringLiteral("LName")))
                     .trimmed();
        m_sex = subject.text(QStringLiteral("Jens"));
        m_age = subject.text(QStringLiteral("Sen"));
    }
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

    // The trend chart on one page, what each score means (its rank among the clinic's subjects,
    // its change and whether the change is reliable) on another.
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("HistoryPages"));
    m_pages->setAccessibleName(QStringLiteral("روند و معنای نمره‌ها"));
    m_chart = new QChartView(m_pages);
    m_chart->setObjectName(QStringLiteral("HistoryChart"));
    m_chart->setAccessibleName(QStringLiteral("نمودار روند نمره‌ها"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setLayoutDirection(Qt::LeftToRight);
    m_chart->setMinimumHeight(360);
    m_pages->addTab(m_chart, QStringLiteral("نمودار روند"));
    auto* meaningPage = new QWidget(m_pages);
    meaningPage->setObjectName(QStringLiteral("MeaningPage"));
    auto* meaningLayout = new QVBoxLayout(meaningPage);
    meaningLayout->setContentsMargins(4, 4, 4, 4);
    m_changes = new QTableWidget(0, ChangeColumnCount, meaningPage);
    m_changes->setObjectName(QStringLiteral("ReliableChangeTable"));
    m_changes->setAccessibleName(
        QStringLiteral("تغییر پایا و رتبه درصدی نمره‌ها"));
    m_changes->setHorizontalHeaderLabels({QStringLiteral("تاریخ"), QStringLiteral("مقیاس"),
                                          QStringLiteral("نمره"), QStringLiteral("رتبه درصدی در درمانگاه"),
                                          QStringLiteral("تغییر از قبلی"), QStringLiteral("RCI از قبلی"),
                                          QStringLiteral("تغییر از نخست"), QStringLiteral("RCI از نخست"),
                                          QStringLiteral("تغییر پایا")});
    m_changes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_changes->verticalHeader()->setVisible(false);
    m_changes->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    meaningLayout->addWidget(m_changes, 1);
    m_explanation = new QLabel(meaningPage);
    m_explanation->setObjectName(QStringLiteral("ReliableChangeBasis"));
    m_explanation->setWordWrap(true);
    meaningLayout->addWidget(m_explanation);
    m_pages->addTab(meaningPage, QStringLiteral("معنای نمره‌ها"));
    layout->addWidget(m_pages, 1);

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
    m_discard = button("HistoryDiscard", QStringLiteral("کنار گذاشتن اجرای ناتمام"));
    connect(m_discard, &QPushButton::clicked, this, &ScoreHistoryWindow::discardUnfinished);
    buttons->addStretch(1);
    connect(button("HistoryExit", QStringLiteral("خروج")), &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
    layout->addLayout(buttons);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
        const QModelIndexList rows = m_table->selectionModel()->selectedRows();
        const int row = rows.isEmpty() ? -1 : rows.first().row();
        const int at = row - rowsBeforeEntries();
        const bool marked =
            at >= 0 && at < m_entries.size() && m_entries.at(m_entries.size() - 1 - at).inError;
        m_inError->setText(marked ? QStringLiteral("اجرای درست") : QStringLiteral("اجرای نادرست"));
    });

    reload();
}

ScoreHistoryWindow::~ScoreHistoryWindow()
{
    // What it opened without blocking it goes first.
    closeOwnedWindows(this);
}

void ScoreHistoryWindow::reload()
{
    const QModelIndexList selected = m_table->selectionModel()->selectedRows();
    const int keptRow = selected.isEmpty() ? -1 : selected.first().row();
    bool ok = false;
    m_entries = ScoreHistory::entries(m_code, &ok);
    QString unreadRun;
    if (ok)
        ok = Records::unfinishedRun(m_code, &m_unfinished, &unreadRun);
    if (!ok)
        m_unfinished = {};
    const QString who = m_name.isEmpty() ? QStringLiteral("کد %1").arg(m_code)
                                         : QStringLiteral("%1 (کد %2)").arg(m_name, m_code);
    const QString unfinishedText = QStringLiteral("ناتمام: %1 از 13 پاسخ").arg(m_unfinished.answered);
    if (!ok)
        m_heading->setText(QStringLiteral("سابقه نمره‌های %1 خوانده نشد.").arg(who) +
                           (unreadRun.isEmpty() ? QString() : u'\n' + unreadRun));
    else if (m_entries.isEmpty() && !m_unfinished.unfinished)
        m_heading->setText(QStringLiteral("برای آزمودنی %1 هنوز اجرایی ثبت نشده است.").arg(who));
    else
        m_heading->setText(QStringLiteral("آزمودنی %1 — %2 بار اجرا").arg(who).arg(m_entries.size()) +
                           (m_unfinished.unfinished
                                ? QStringLiteral("؛ یک اجرای ناتمام (%1 از 13 پاسخ) که تا کامل یا کنار "
                                                 "گذاشته نشود اجرا شمرده نمی‌شود")
                                      .arg(m_unfinished.answered)
                                : QString()));
    m_discard->setEnabled(m_unfinished.unfinished);

    const int before = rowsBeforeEntries();
    m_table->setRowCount(int(m_entries.size()) + before);
    // The unfinished run first: it has no date, scores or note of its own yet.
    if (m_unfinished.unfinished) {
        const QStringList cells{QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—"),
                                QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—"),
                                QString(),           unfinishedText};
        for (qsizetype column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells.at(column));
            item->setTextAlignment(Qt::AlignCenter);
            m_table->setItem(0, int(column), item);
        }
    }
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
            // The note is Persian text: from the right edge, in the table's own font.
            item->setTextAlignment(column == NoteColumn
                                       ? Qt::AlignVCenter | Qt::AlignRight | Qt::AlignAbsolute
                                       : Qt::AlignCenter);
            QFont font = m_table->font();
            font.setStrikeOut(entry.inError);
            item->setFont(font);
            m_table->setItem(int(i) + before, int(column), item);
        }
    }
    if (keptRow >= 0 && keptRow < m_table->rowCount())
        m_table->selectRow(keptRow);

    // The norms kept from an earlier reading serve at once; else they are counted once the window
    // is drawn, and until then no figure that rests on them is shown.
    const ClinicNorms* norms = ClinicNorms::kept();
    m_normsPending = !norms;
    showMeaning(norms);
    if (m_normsPending && m_drawn)
        queueNorms();
}

void ScoreHistoryWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    m_drawn = true;
    if (m_normsPending)
        queueNorms();
}

void ScoreHistoryWindow::queueNorms()
{
    if (m_normsQueued)
        return;
    m_normsQueued = true;
    // After this turn of the event loop, which puts the drawn window on the screen; a window
    // closed and deleted before then takes the call with it.
    QMetaObject::invokeMethod(this, &ScoreHistoryWindow::countNorms, Qt::QueuedConnection);
}

void ScoreHistoryWindow::countNorms()
{
    m_normsQueued = false;
    if (!m_normsPending || !isVisible())
        return;
    bool ok = false;
    const ClinicNorms& norms = ClinicNorms::current(&ok);
    m_normsPending = false;
    showMeaning(ok ? &norms : nullptr, !ok);
}

void ScoreHistoryWindow::showMeaning(const ClinicNorms* norms, bool unread)
{
    const QList<ScoreHistory::Entry> counted = ScoreHistory::counted(m_entries);
    const ScoreMeaning meaning(counted, norms ? *norms : ClinicNorms(), m_sex, m_age);
    QChart* old = m_chart->chart();
    m_chart->setChart(ScoreCharts::history(counted, norms ? &meaning : nullptr));
    delete old;
    // What stands in the cells that rest on the norms while there are none to rest on.
    const QString instead = unread ? QStringLiteral("خوانده نشد") : QStringLiteral("در حال محاسبه…");

    // Newest first, each administration's four scales.
    m_changes->setUpdatesEnabled(false);
    m_changes->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_changes->setRowCount(int(meaning.count()) * GroupStatistics::ScaleCount);
    int row = 0;
    for (qsizetype at = meaning.count() - 1; at >= 0; --at) {
        for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
            const auto which = GroupStatistics::Scale(scale);
            const ScoreMeaning::Figures& figures = meaning.at(at, which);
            const bool first = at == 0;
            const QStringList cells{
                counted.at(at).date,
                GroupStatistics::scaleName(which),
                QString::number(figures.score),
                norms ? ClinicNorms::shownRanks(figures.ranks) : instead,
                ScoreMeaning::shownChange(figures.fromPrevious),
                norms || first ? ScoreMeaning::shownIndex(figures.rciPrevious, figures.reliablePrevious)
                               : instead,
                ScoreMeaning::shownChange(figures.fromFirst),
                norms || first ? ScoreMeaning::shownIndex(figures.rciFirst, figures.reliableFirst) : instead,
                norms || first ? meaning.mark(at, which) : instead};
            for (qsizetype column = 0; column < cells.size(); ++column) {
                auto* item = new QTableWidgetItem(cells.at(column));
                item->setTextAlignment(Qt::AlignCenter);
                if (norms &&
                    ((column == RciPreviousColumn && figures.reliablePrevious) ||
                     (column == RciFirstColumn && figures.reliableFirst) || column == MarkColumnOfChanges)) {
                    QFont font = item->font();
                    font.setBold(true);
                    item->setFont(font);
                }
                m_changes->setItem(row, int(column), item);
            }
            ++row;
        }
    }
    m_changes->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_changes->setUpdatesEnabled(true);
    m_explanation->setText(
        norms ? meaning.explanation()
        : unread
            ? QStringLiteral(
                  "هنجارهای درمانگاه خوانده نشد؛ رتبه درصدی و تغییر پایا نشان داده نمی‌شود.")
            : QStringLiteral("رتبه درصدی و تغییر پایا با هنجارهای درمانگاه در حال محاسبه است…"));
}

const ScoreHistory::Entry* ScoreHistoryWindow::chosen()
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    const int row = rows.isEmpty() ? -1 : rows.first().row();
    if (m_unfinished.unfinished && row == 0) {
        Dialogs::notice(
            this, QStringLiteral("اجرای ناتمام یادداشت و علامت ندارد؛ آن را کامل کنید یا کنار بگذارید."),
            2000);
        return nullptr;
    }
    const int at = row - rowsBeforeEntries();
    if (at < 0 || at >= m_entries.size()) {
        Dialogs::notice(this, QStringLiteral("ابتدا یک اجرا را در جدول برگزینید."), 2000);
        return nullptr;
    }
    return &m_entries.at(m_entries.size() - 1 - at);
}

void ScoreHistoryWindow::editNote()
{
    const ScoreHistory::Entry* entry = chosen();
    if (!entry)
        return;
    const QString note = Dialogs::textInput(
        this, QStringLiteral("یادداشت این اجرا (تا %1 نویسه):").arg(ScoreHistory::NoteLength),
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
    // The clinic's norms count the subject's scores, which follow the mark.
    ClinicNorms::forget();
    if (const RecordOutcome refused = Records::markInError(m_code, entry->key, mark))
        Dialogs::error(this, refused->message);
    reload();
}

void ScoreHistoryWindow::discardUnfinished()
{
    if (!m_unfinished.unfinished)
        return;
    if (!Dialogs::ask(
            this,
            QStringLiteral(
                "پاسخ‌های اجرای ناتمام (%1 از 13 پاسخ) کنار گذاشته شود؟ ")
                    .arg(m_unfinished.answered) +
                (m_entries.isEmpty()
                     ? QStringLiteral("پاسخ‌های آزمودنی خالی می‌شود.")
                     : QStringLiteral(
                           "اجراهای ثبت‌شده دست نمی‌خورند و پاسخ‌های آزمودنی به "
                           "پاسخ‌های آخرین اجرای او برمی‌گردد."))))
        return;
    if (const RecordOutcome refused = Records::discardUnfinishedRun(m_code))
        Dialogs::error(this, refused->message);
    reload();
}

} // namespace Zavo
