/*
 * Shows the audit trail in a window and keeps three slow jobs from holding it up. applyFilter
 * turns the boxes into a filter, hands it to the model for the first page and puts the count off
 * to a timer. The first show starts a chain check that runs in short timed steps until
 * showChainState reports its result and marks the broken row. Printing and the CSV file work from
 * the model's filter, not from the rows the grid has loaded. Everything runs on the window's own
 * thread, so the steps hand control back to the event loop.
 */
#include "AuditWindow.h"

#include "AuditModel.h"
#include "AuditReport.h"
#include "Clock.h"
#include "Dialogs.h"
#include "Digits.h"
#include "PersianDate.h"
#include "Reports.h"
#include "ResultData.h"
#include "Widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTextOption>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace Zavo {

namespace {

// How long one step of the chain check may hold the window, and how many entries a read takes.
constexpr int stepBudgetMs = 40;
// The budget is looked at only between reads, so a step lasts at least one read of this size and
// can run past 40 ms.
constexpr int entriesPerRead = 4000;
// Shorter than chainDelayMs, so the count made at opening normally comes before the first step of
// the check and gives it its total.
constexpr int firstPaintMs = 50;
constexpr int chainDelayMs = 100;
// A print longer than this many entries is asked about first.
constexpr int longPrint = 5000;

// The input needs its object name before this call, as the caption's name is built from it:
// auditCode gives auditCodeCaption. The accessible name is the caption without its colon and
// mnemonic sign.
QLabel* captionFor(QWidget* parent, const QString& text, QWidget* input)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(input->objectName() + QStringLiteral("Caption"));
    label->setBuddy(input);
    input->setAccessibleName(QString(text).remove(u':').remove(u'&').trimmed());
    return label;
}

} // namespace

AuditWindow::AuditWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmAudit"));
    // Closing deletes the object, so it has to be created with new, and a pointer to it is not
    // valid after close.
    setAttribute(Qt::WA_DeleteOnClose);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QStringLiteral("گزارش تغییرات"));
    setAccessibleName(QStringLiteral("گزارش تغییرات"));
    resize(1180, 680);

    auto* layout = new QVBoxLayout(this);

    // The filters
    auto* filters = new QHBoxLayout;
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("auditCode"));
    m_code->setMaximumWidth(110);
    m_action = new QComboBox(this);
    m_action->setObjectName(QStringLiteral("auditAction"));
    // The empty key stands for every action: applyFilter passes it on as an empty filter.action.
    // The clear button relies on this item being at index 0.
    m_action->addItem(QStringLiteral("همه رویدادها"), QString());
    for (const AuditQuery::Action& action : AuditQuery::actions())
        m_action->addItem(action.word, action.key);
    m_from = new QLineEdit(this);
    m_from->setObjectName(QStringLiteral("auditFrom"));
    m_to = new QLineEdit(this);
    m_to->setObjectName(QStringLiteral("auditTo"));
    for (QLineEdit* date : {m_from, m_to}) {
        date->setPlaceholderText(QStringLiteral("1405/01/01"));
        date->setMaximumWidth(120);
        date->setAlignment(Qt::AlignCenter);
    }
    filters->addWidget(captionFor(this, QStringLiteral("کد آزمودنی:"), m_code));
    filters->addWidget(m_code);
    filters->addSpacing(12);
    filters->addWidget(captionFor(this, QStringLiteral("رویداد:"), m_action));
    filters->addWidget(m_action);
    filters->addSpacing(12);
    filters->addWidget(captionFor(this, QStringLiteral("از تاریخ:"), m_from));
    filters->addWidget(m_from);
    filters->addWidget(captionFor(this, QStringLiteral("تا تاریخ:"), m_to));
    filters->addWidget(m_to);
    auto* show = makeLayoutButton(this, QStringLiteral("auditShow"), QStringLiteral("نمایش"),
                                  QStringLiteral("نمایش با این فیلترها"));
    auto* clear = makeLayoutButton(this, QStringLiteral("auditClear"), QStringLiteral("همه"),
                                   QStringLiteral("برداشتن فیلترها"));
    filters->addWidget(show);
    filters->addWidget(clear);
    filters->addStretch();
    layout->addLayout(filters);

    // The state of the chain and the count
    auto* state = new QHBoxLayout;
    m_chainLabel = new QLabel(QStringLiteral("زنجیره بررسی می‌شود…"), this);
    m_chainLabel->setObjectName(QStringLiteral("auditChain"));
    m_chainLabel->setAccessibleName(QStringLiteral("وضعیت زنجیره"));
    m_chainLabel->setWordWrap(true);
    m_chainLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_chainLabel->setFocusPolicy(Qt::TabFocus);
    m_showBroken =
        makeLayoutButton(this, QStringLiteral("auditShowBroken"), QStringLiteral("نمایش رویداد گسسته"),
                         QStringLiteral("نمایش رویداد گسسته در فهرست"));
    // Stays hidden until showChainState has a broken entry to lead to.
    m_showBroken->hide();
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("auditCount"));
    m_count->setAccessibleName(QStringLiteral("تعداد رویدادها"));
    state->addWidget(m_chainLabel, 1);
    state->addWidget(m_showBroken);
    state->addWidget(m_count);
    layout->addLayout(state);

    // The list and the details of the chosen entry
    m_model = new AuditModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("auditGrid"));
    m_grid->setAccessibleName(QStringLiteral("فهرست رویدادها"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setWordWrap(false);
    // Tab leaves the list for the details and the buttons below it, rather than walking its cells.
    m_grid->setTabKeyNavigation(false);
    m_grid->setTextElideMode(Qt::ElideLeft);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // One width for each column, in the order of the AuditQuery columns; a column added there
    // without a width here would get 0. The last one is only a start, as the last section
    // stretches.
    const int widths[AuditQuery::ColumnCount] = {60, 90, 75, 120, 80, 90, 110, 140, 70, 200};
    for (int column = 0; column < AuditQuery::ColumnCount; ++column)
        m_grid->setColumnWidth(column, widths[column]);
    m_details = new QPlainTextEdit(this);
    m_details->setObjectName(QStringLiteral("auditDetails"));
    m_details->setAccessibleName(QStringLiteral("جزئیات رویداد"));
    m_details->setReadOnly(true);
    // Persian lines start at the right edge.
    QTextOption detailLines = m_details->document()->defaultTextOption();
    detailLines.setTextDirection(Qt::RightToLeft);
    detailLines.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    m_details->document()->setDefaultTextOption(detailLines);
    m_details->setPlaceholderText(QStringLiteral(
        "جزئیات رویدادی که در فهرست انتخاب شود اینجا می‌آید."));
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("auditSplitter"));
    splitter->addWidget(m_grid);
    splitter->addWidget(m_details);
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    // The doors out
    auto* buttons = new QHBoxLayout;
    auto* print = makeLayoutButton(this, QStringLiteral("auditPrint"), QStringLiteral("چاپ"),
                                   QStringLiteral("چاپ فهرست"));
    auto* csv = makeLayoutButton(this, QStringLiteral("auditCsv"), QStringLiteral("ذخیره CSV"),
                                 QStringLiteral("ذخیره فهرست به صورت CSV"));
    auto* close = makeLayoutButton(this, QStringLiteral("auditClose"), QStringLiteral("بستن"),
                                   QStringLiteral("بستن گزارش تغییرات"));
    buttons->addWidget(print);
    buttons->addWidget(csv);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(show, &QPushButton::clicked, this, &AuditWindow::applyFilter);
    // Neither clearing the boxes nor setCurrentIndex sets off a connected signal, so the list is
    // read once, by the call at the end.
    connect(clear, &QPushButton::clicked, this, [this] {
        m_code->clear();
        m_from->clear();
        m_to->clear();
        m_action->setCurrentIndex(0);
        applyFilter();
    });
    for (QLineEdit* box : {m_code, m_from, m_to})
        connect(box, &QLineEdit::returnPressed, this, &AuditWindow::applyFilter);
    // activated comes only from the user's choice, even of the item already shown, and not from
    // setCurrentIndex.
    connect(m_action, &QComboBox::activated, this, &AuditWindow::applyFilter);
    // The selection model exists only after setModel, and a later setModel would bring a new one
    // without this connection.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &AuditWindow::showDetails);
    // A reset drops the current row without currentRowChanged; without this connection the pane
    // would go on showing an entry of the old list.
    connect(m_model, &QAbstractItemModel::modelReset, this, &AuditWindow::showDetails);
    connect(m_showBroken, &QPushButton::clicked, this, &AuditWindow::showBroken);
    connect(print, &QPushButton::clicked, this, &AuditWindow::print);
    connect(csv, &QPushButton::clicked, this, &AuditWindow::saveCsv);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);

    // Comes last because it uses the boxes, the model, the grid's selection and the count label,
    // and its signals reach showDetails.
    applyFilter();
}

AuditWindow::~AuditWindow()
{
    // Its print previews are open without blocking it.
    closeOwnedWindows(this);
}

// Dashes and dots count as slashes, so "1405-1-5" and "1405.1.5" are both read as "1405/1/5"
// before the text is parsed.
QString AuditWindow::typedDate(const QString& typed, bool* ok)
{
    const QString text = Digits::toAscii(typed).trimmed().replace(u'-', u'/').replace(u'.', u'/');
    *ok = true;
    // An empty box is valid and leaves that end of the range open; *ok is already true here.
    if (text.isEmpty())
        return {};
    const QDate date = PersianDate::fromText(text);
    *ok = date.isValid();
    return *ok ? PersianDate::text(date, 0) : QString();
}

bool AuditWindow::applyFilter()
{
    AuditQuery::Filter filter;
    filter.code = Digits::toAscii(m_code->text()).trimmed();
    filter.action = m_action->currentData().toString();
    // Each box is paired with the filter field it fills. A wrong date returns before the model is
    // touched, so the list on screen and its filter stay as they were.
    for (auto [box, date] : {std::pair{m_from, &filter.fromDate}, std::pair{m_to, &filter.toDate}}) {
        bool ok = false;
        *date = typedDate(box->text(), &ok);
        if (!ok) {
            Dialogs::warning(
                this,
                QStringLiteral(
                    "«%1» تاریخ درستی نیست. تاریخ را به صورت سال/ماه/روز بنویسید، مانند 1405/01/01.")
                    .arg(box->text()),
                QStringLiteral("خطا"));
            box->setFocus();
            box->selectAll();
            return false;
        }
        // The box takes the normalized form, so the user sees the date that is really searched
        // for.
        box->setText(*date);
    }
    QString why;
    // Unlike a wrong date, a failed read has already emptied the list, because setFilter clears it
    // before reading.
    if (!m_model->setFilter(filter, &why)) {
        m_count->setText(QStringLiteral("فهرست خوانده نشد"));
        Dialogs::warning(this, QStringLiteral("گزارش تغییرات خوانده نشد.") + u'\n' + why,
                         QStringLiteral("خطا"));
        return false;
    }
    // Making the first row current also fills the details pane, through currentRowChanged.
    if (m_model->rowCount() > 0)
        selectRow(0);
    // Counting a long trail takes longer than its first page: the count follows once the list is
    // on screen (when the window opens, after its first paint).
    m_count->setText(QStringLiteral("شمارش…"));
    // Filters applied in quick succession leave several timers waiting. If they took the numbers
    // 4, 5 and 6, only the timer that holds 6 still matches when it fires, and the list is counted
    // once.
    const int generation = ++m_countGeneration;
    // Even a delay of 0 waits for the event loop, so this function returns before the count
    // starts. With the window as context object, the timer dies with it.
    QTimer::singleShot(isVisible() ? 0 : firstPaintMs, this, [this, generation] {
        if (generation == m_countGeneration)
            showCount();
    });
    return true;
}

void AuditWindow::showCount()
{
    // Taken from the model and not from the boxes, which may have been edited since the list was
    // read.
    const AuditQuery::Filter& filter = m_model->filter();
    qint64 count = 0;
    QString why;
    if (!AuditQuery::count(filter, &count, &why)) {
        m_count->setText(QStringLiteral("شمارش نشد"));
        m_count->setToolTip(why);
        return;
    }
    // Only an unfiltered count is the length of the whole trail, the total checkChainStep shows; a
    // filtered one leaves m_total as it was.
    if (filter.code.isEmpty() && filter.action.isEmpty() && filter.fromDate.isEmpty() &&
        filter.toDate.isEmpty())
        m_total = count;
    m_count->setText(QStringLiteral("%1 رویداد").arg(count));
    m_count->setToolTip(QString());
}

void AuditWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event comes again when a hidden window is shown; the check is made once in the
    // window's life.
    if (m_walkStarted)
        return;
    m_walkStarted = true;
    // The check starts once the window has been painted with its first page, and goes on a step
    // at a time between the window's events.
    m_walk = std::make_unique<AuditQuery::ChainWalk>();
    QTimer::singleShot(chainDelayMs, this, &AuditWindow::checkChainStep);
}

void AuditWindow::checkChainStep()
{
    if (!m_walk)
        return;
    QElapsedTimer step;
    step.start();
    // The read comes before the look at the clock, so each step moves on even when one read takes
    // more than the budget. A true return from step ends the loop early.
    while (!m_walk->step(entriesPerRead) && step.elapsed() < stepBudgetMs) {
    }
    if (!m_walk->done()) {
        // -1 means not counted yet, as when this step comes before showCount or a filter was set
        // from the start. A failed count becomes 0, so it is not tried again at every step.
        if (m_total < 0 && !AuditQuery::count({}, &m_total))
            m_total = 0;
        m_chainLabel->setText(
            QStringLiteral("زنجیره بررسی می‌شود… %1 از %2 رویداد")
                .arg(m_walk->checked())
                .arg(m_total));
        // Paints, keys and clicks waiting in the event loop get their turn before the next step.
        QTimer::singleShot(0, this, &AuditWindow::checkChainStep);
        return;
    }
    // The result has to be taken before reset() destroys the walk. A null m_walk is then what
    // chainChecked() and document() read as a finished check.
    m_chain = m_walk->result();
    m_walk.reset();
    showChainState();
}

void AuditWindow::showChainState()
{
    m_chainText = AuditQuery::stateSentence(m_chain);
    AuditQuery::Entry broken;
    // The time is an extra: when the entry cannot be read, the sentence stands without it.
    // m_chainText keeps the wording for the heading of the print.
    if (!m_chain.whole() && m_chain.seq > 0 && AuditQuery::entry(m_chain.seq, &broken))
        m_chainText += QStringLiteral("\nزمان این رویداد: %1، ساعت %2.").arg(broken.pDate, broken.pTime);
    m_chainLabel->setText(m_chainText);
    // White on green or dark red: legible whatever the theme paints behind the window.
    m_chainLabel->setStyleSheet(
        m_chain.whole() ? QStringLiteral("QLabel { color: white; background: #1d6b33; padding: 4px; }")
                        : QStringLiteral("QLabel { color: white; background: #9b1c1c; padding: 4px; }"));
    // 0 takes the mark off; otherwise the row turns red now if it is loaded, or when its page is
    // fetched.
    m_model->setBroken(m_chain.whole() ? 0 : m_chain.seq);
    // The button needs a seq to look for, so a break without one shows only the sentence.
    m_showBroken->setVisible(!m_chain.whole() && m_chain.seq > 0);
}

void AuditWindow::showDetails()
{
    // No current row gives -1, which is the case after a model reset.
    const int row = m_grid->currentIndex().row();
    if (row < 0 || row >= m_model->rowCount()) {
        m_details->clear();
        return;
    }
    const AuditQuery::Entry& entry = m_model->entryAt(row);
    const QStringList& cells = m_model->cellsAt(row);
    // The four texts go into one arg() call, which fills all places at once; in chained calls a
    // "%2" inside a cell would be taken for a place.
    QString text =
        QStringLiteral("رویداد شماره %1 — %2 — %3، ساعت %4")
            .arg(cells.at(AuditQuery::Seq), cells.at(AuditQuery::ActionColumn), entry.pDate, entry.pTime);
    if (!entry.code.isEmpty())
        text += QStringLiteral(" — کد آزمودنی ") + entry.code;
    const QString& details = cells.at(AuditQuery::Details);
    m_details->setPlainText(details.isEmpty() ? text : QString(text + u'\n' + details));
}

void AuditWindow::selectRow(int row)
{
    // QTableView::selectRow() leaves the current row where it was in a right-to-left grid.
    m_grid->selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                          QItemSelectionModel::Rows);
}

void AuditWindow::showBroken()
{
    // May read many pages before it answers, as each page up to the entry is loaded into the grid.
    // The filters are not changed to bring the entry in.
    const int row = m_model->rowOf(m_chain.seq);
    if (row < 0) {
        Dialogs::information(
            this, QStringLiteral("رویداد شماره %1 با فیلترهای کنونی در فهرست نیست.").arg(m_chain.seq),
            QStringLiteral("گزارش تغییرات"));
        return;
    }
    selectRow(row);
    m_grid->scrollTo(m_model->index(row, 0), QAbstractItemView::PositionAtCenter);
    // With the focus in the list, the arrow keys go on from the broken row.
    m_grid->setFocus();
}

// Reads the trail again because the model holds only the pages fetched so far: with 3000 matching
// entries it may have 200. The order of the cells is the same as in the grid, since both come from
// AuditQuery::cells.
bool AuditWindow::listedRows(QList<QStringList>* rows, QString* why) const
{
    QList<AuditQuery::Entry> entries;
    // On failure *rows is left as the caller passed it.
    if (!AuditQuery::entries(m_model->filter(), &entries, why))
        return false;
    rows->clear();
    rows->reserve(entries.size());
    for (const AuditQuery::Entry& entry : std::as_const(entries))
        rows->append(AuditQuery::cells(entry));
    return true;
}

std::unique_ptr<ReportDocument> AuditWindow::document(const QList<QStringList>& rows) const
{
    AuditReport::Heading heading;
    heading.clinic = ResultData::clinic();
    heading.filter = QStringLiteral("فیلترها: ") + AuditQuery::filterText(m_model->filter()) +
                     QStringLiteral(" — %1 رویداد").arg(rows.size());
    // While m_walk lives there is no result, so the paper says the check is unfinished and gives
    // no verdict.
    heading.chain = m_walk ? QStringLiteral("بررسی زنجیره هنوز تمام نشده است.") : m_chainText;
    heading.printed = PersianDate::text(Clock::now().date());
    return AuditReport::document(rows, heading);
}

void AuditWindow::print()
{
    QList<QStringList> rows;
    QString why;
    if (!listedRows(&rows, &why)) {
        Dialogs::warning(this, QStringLiteral("گزارش تغییرات خوانده نشد.") + u'\n' + why,
                         QStringLiteral("خطا"));
        return;
    }
    // 5000 entries print without a question; 5001 ask first.
    if (rows.size() > longPrint &&
        !Dialogs::ask(
            this,
            QStringLiteral(
                "فهرست %1 رویداد دارد و چاپ آن صفحه‌های بسیاری می‌شود. چاپ شود؟")
                .arg(rows.size()),
            QStringLiteral("چاپ")))
        return;
    bool clinicRead = false;
    // Called here only for its flag: document() reads the clinic without one, so a failed read has
    // to stop the print at this point.
    ResultData::clinic(&clinicRead);
    if (!clinicRead) {
        Dialogs::warning(this, ResultData::lastFailure(), QStringLiteral("خطا"));
        return;
    }
    // Ownership passes from the unique_ptr to a shared_ptr, so the document can live on with the
    // preview after this function returns.
    Reports::openPreview(this, std::shared_ptr<ReportDocument>(document(rows)), QStringLiteral("Zavo-audit"));
}

void AuditWindow::saveCsv()
{
    const QString chosen = Dialogs::saveFileName(
        this, QStringLiteral("ذخیره گزارش تغییرات به صورت CSV"), QStringLiteral("csv"),
        Dialogs::documentsFolder(), QStringLiteral("Zavo-audit.csv"), QStringLiteral("CSV (*.csv)"));
    // An empty name means the dialog was cancelled.
    if (chosen.isEmpty())
        return;
    // "audit" becomes "audit.csv", while "audit.txt" keeps the ending the user chose.
    const QString path =
        QFileInfo(chosen).suffix().isEmpty() ? QString(chosen + QStringLiteral(".csv")) : chosen;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool saved = AuditReport::writeCsv(path, m_model->filter(), &error);
    // Override cursors stack, so each one set needs its restore; done before the message, or the
    // wait cursor would stay over the dialog.
    QApplication::restoreOverrideCursor();
    if (saved)
        Dialogs::notice(this, QStringLiteral("فایل CSV ذخیره شد."));
    else
        Dialogs::warning(this, QStringLiteral("فایل CSV ذخیره نشد.\n") + error, QStringLiteral("خطا"));
}

} // namespace Zavo
