/*
 * Lets the clinician open tablet sessions one subject at a time and follows each one in a table
 * row. TabletSessions holds the state of the sessions; a row is tied to its session by the id
 * stored in its code cell. addSubject checks the typed code, opens the session and adds the row.
 * From then on the changed signal leads to refresh, which rewrites that row from the session's
 * present state. The window's close, its destructor and the end of the program each call closeAll.
 */
#include "TabletWindow.h"

#include "CodeLookup.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "DigitKeyFilter.h"
#include "Digits.h"
#include "QrCode.h"
#include "TabletPage.h"
#include "TabletSessions.h"
#include "TabletSubmit.h"
#include "View.h"
#include "Widgets.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Zavo {

namespace {

// Positions in the table. The header labels and the cells list in addSubject follow this order,
// and Columns, coming last, is their number, so a new column goes before it and into both lists.
enum Column
{
    CodeColumn,
    NameColumn,
    PairingColumn,
    StateColumn,
    Columns
};

} // namespace

TabletWindow::TabletWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_sessions(new TabletSessions(this))
{
    setObjectName(QStringLiteral("TabletWindow"));
    setWindowTitle(QStringLiteral("اجراي تست با تبلت"));
    setLayoutDirection(Qt::RightToLeft);
    // An accepted close deletes the window, so it has to be created with new, and pointers to it
    // are invalid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    const QFont font = documentedFont(QStringLiteral("B Nazanin"), 12);
    setFont(font);
    // Set before the buttons are connected, so no session can be opened from this window without a
    // submitter.
    m_sessions->setSubmitter(&submitTabletAnswers);

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral(
            "کد آزمودني را وارد کنید و «افزودن» را بزنید. آزمودنی نشانی زیر را در مرورگر تبلت باز "
            "می‌کند (یا رمزینه را می‌خواند) و رمز شش‌رقمی خود را وارد می‌کند. برای آزمون گروهی، "
            "آزمودنی‌ها را یکی‌یکی بیفزایید: هر تبلت با رمز خود به آزمودنی خود می‌رسد."),
        this);
    intro->setObjectName(QStringLiteral("TabletIntro"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* entry = new QHBoxLayout;
    auto* codeCaption = new QLabel(QStringLiteral("کد آزمودني:"), this);
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("TabletCode"));
    m_code->setAccessibleName(QStringLiteral("کد آزمودني"));
    codeCaption->setBuddy(m_code);
    DigitKeyFilter::convertDigits(m_code);
    m_add = new QPushButton(QStringLiteral("افزودن"), this);
    m_add->setObjectName(QStringLiteral("TabletAdd"));
    // Outside a QDialog a push button does not react to Enter unless autoDefault is set; the three
    // buttons at the bottom get the same setting.
    m_add->setAutoDefault(true);
    entry->addWidget(codeCaption);
    entry->addWidget(m_code, 1);
    entry->addWidget(m_add);
    layout->addLayout(entry);

    auto* address = new QHBoxLayout;
    m_qr = new QLabel(this);
    m_qr->setObjectName(QStringLiteral("TabletQr"));
    m_qr->setAccessibleName(QStringLiteral("رمزینه نشانی تبلت"));
    m_qr->setFixedSize(180, 180);
    m_address = new QLabel(this);
    m_address->setObjectName(QStringLiteral("TabletAddress"));
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_address->setFont(documentedFont(QStringLiteral("Arial"), 16));
    // The window runs right to left, but the address has to keep its left-to-right order to be
    // copied correctly.
    m_address->setLayoutDirection(Qt::LeftToRight);
    auto* addressColumn = new QVBoxLayout;
    addressColumn->addWidget(new QLabel(QStringLiteral("نشانی صفحه در تبلت:"), this));
    addressColumn->addWidget(m_address);
    m_warning = new QLabel(this);
    m_warning->setObjectName(QStringLiteral("TabletWarning"));
    m_warning->setWordWrap(true);
    m_warning->setStyleSheet(QStringLiteral("color: #a40000;"));
    addressColumn->addWidget(m_warning);
    addressColumn->addStretch();
    address->addLayout(addressColumn, 1);
    address->addWidget(m_qr);
    layout->addLayout(address);

    m_list = new QTableWidget(0, Columns, this);
    m_list->setObjectName(QStringLiteral("TabletList"));
    m_list->setAccessibleName(QStringLiteral("جلسه‌های تبلت"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("کد آزمودني"), QStringLiteral("نام"),
                                       QStringLiteral("رمز یک‌بار مصرف"),
                                       QStringLiteral("وضعیت")});
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // selectedSession works on one current row, so several rows must not be selectable.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->horizontalHeader()->setSectionResizeMode(StateColumn, QHeaderView::Stretch);
    m_list->verticalHeader()->hide();
    layout->addWidget(m_list, 1);

    auto* buttons = new QHBoxLayout;
    m_renew = new QPushButton(QStringLiteral("رمز تازه"), this);
    m_renew->setObjectName(QStringLiteral("TabletRenew"));
    m_closeOne = new QPushButton(QStringLiteral("بستن جلسه آزمودنی"), this);
    m_closeOne->setObjectName(QStringLiteral("TabletCloseOne"));
    m_closeAll = new QPushButton(QStringLiteral("پایان همه جلسه‌ها"), this);
    m_closeAll->setObjectName(QStringLiteral("TabletCloseAll"));
    for (QPushButton* button : {m_renew, m_closeOne, m_closeAll}) {
        button->setAutoDefault(true);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(m_add, &QPushButton::clicked, this, &TabletWindow::add);
    connect(m_code, &QLineEdit::returnPressed, this, &TabletWindow::add);
    connect(m_renew, &QPushButton::clicked, this, &TabletWindow::renewSelected);
    connect(m_closeOne, &QPushButton::clicked, this, &TabletWindow::closeSelected);
    connect(m_closeAll, &QPushButton::clicked, this, &TabletWindow::closeAllSessions);
    connect(m_sessions, &TabletSessions::changed, this, &TabletWindow::refresh);
    // Leaving the program, by whatever way, ends the pages with their message.
    connect(qApp, &QCoreApplication::aboutToQuit, m_sessions, &TabletSessions::closeAll);
    // With this window as the context object, the destructor's disconnect(this) removes the
    // lambda's connection too.
    connect(m_sessions, &TabletSessions::wrongCodesClosed, this, [this] {
        m_warning->setText(QStringLiteral(
            "رمز پنج بار نادرست وارد شد؛ جلسه‌هایی که هنوز تبلتی نداشتند بسته شد."));
    });
    resize(720, 560);
    showAddress();
}

TabletWindow::~TabletWindow()
{
    // The sessions end while this window is still whole: their last changes reach no half-gone
    // window.
    m_sessions->disconnect(this);
    // Needed for a window deleted without a close event. After an ordinary close this is a second
    // call, as closeEvent has already made one. m_sessions is a child object and is deleted later,
    // by the base class.
    m_sessions->closeAll();
}

// Each refusal returns before the table is touched. The checks run in this order: empty code, no
// answer row, a session still running for the subject, and last a refusal by open() itself.
bool TabletWindow::addSubject(const QString& typed)
{
    // Callers can reach this public method without the input box and its digit filter, so digits
    // and blanks are normalised here as well.
    const QString code = Digits::toAscii(typed).trimmed();
    if (code.isEmpty()) {
        Dialogs::notice(this, QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد"));
        return false;
    }
    View answers(DataFile::Main, QStringLiteral("Answer"));
    View details(DataFile::Main, QStringLiteral("IDE"));
    answers.open();
    details.open();
    if (!narrowToCode(answers, code)) {
        Dialogs::notice(this, QStringLiteral("فردي با اين مشخصات وجود ندارد"));
        return false;
    }
    // Session ids run from 0 to count() - 1, and ended sessions stay among them. Only a session
    // that is neither closed nor submitted blocks the code, so a subject who has submitted can be
    // added again and gets a second row.
    for (int id = 0; id < m_sessions->count(); ++id) {
        const auto state = m_sessions->state(id);
        if (m_sessions->subject(id) == code && state != TabletSessions::State::Closed &&
            state != TabletSessions::State::Submitted) {
            Dialogs::warning(
                this,
                QStringLiteral("این آزمودنی هم‌اکنون جلسه تبلت باز دارد."));
            return false;
        }
    }
    narrowToCode(details, code);
    // The item texts are set for the first session or when nothing is listening, so they are not
    // replaced under sessions already being served.
    if (m_sessions->count() == 0 || !m_sessions->listening())
        m_sessions->setItems(TabletPage::itemTexts());
    QString why;
    const int id = m_sessions->open(code, &why);
    if (id < 0) {
        Dialogs::warning(this, why);
        return false;
    }
    // insertRow leaves the new cells null and refresh reads them without a check, so nothing may
    // trigger refresh until the loop below has filled them.
    const int row = m_list->rowCount();
    m_list->insertRow(row);
    const QString name =
        QString(details.text(QStringLiteral("FName")) + u' ' + details.text(QStringLiteral("LName")))
            .trimmed();
    const QStringList cells{code, name, {}, {}};
    for (int column = 0; column < Columns; ++column)
        m_list->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    m_list->item(row, CodeColumn)->setData(Qt::UserRole, id);
    // A change reported while open() ran would have found no row, so the code and state cells are
    // filled here. The id must be stored first, as refresh picks the row by it.
    refresh(id);
    showAddress();
    // The renew and close buttons act on the current row, which is now the new subject's.
    m_list->selectRow(row);
    return true;
}

// A refused code stays in the box to be corrected; an accepted one is cleared so that the next
// subject of a group can be typed at once.
void TabletWindow::add()
{
    if (addSubject(m_code->text()))
        m_code->clear();
    m_code->setFocus();
}

// An id that has no row changes nothing in the table.
void TabletWindow::refresh(int id)
{
    for (int row = 0; row < m_list->rowCount(); ++row) {
        if (m_list->item(row, CodeColumn)->data(Qt::UserRole).toInt() != id)
            continue;
        const auto state = m_sessions->state(id);
        // The pairing code is readable only while the session waits for its tablet; in other
        // states a dash takes its place.
        const bool showCode = state == TabletSessions::State::Waiting;
        m_list->item(row, PairingColumn)
            ->setText(showCode ? m_sessions->pairingCode(id) : QStringLiteral("—"));
        QString text = TabletSessions::stateText(state, m_sessions->at(id), m_sessions->answered(id));
        if (!m_sessions->device(id).isEmpty() && state != TabletSessions::State::Closed)
            text += QStringLiteral(" — ") + m_sessions->device(id);
        // Unlike the device name, the last failure is shown for a closed session too.
        if (!m_sessions->lastFailure(id).isEmpty())
            text += QStringLiteral(" — ثبت نشد: ") + m_sessions->lastFailure(id);
        m_list->item(row, StateColumn)->setText(text);
    }
    if (!m_sessions->listening())
        showAddress();
}

void TabletWindow::showAddress()
{
    const QString address = m_sessions->address();
    m_address->setText(address.isEmpty() ? QStringLiteral("—") : address);
    m_qr->setPixmap(address.isEmpty() ? QPixmap() : QPixmap::fromImage(qrCodeImage(address, 4)));
    // An empty warning leaves the label as it is, so the message about wrong codes is not wiped by
    // a later call.
    const QString warning = m_sessions->plainWarning();
    if (!warning.isEmpty())
        m_warning->setText(warning);
}

// Gives -1 when no row is current, as in an empty table; callers test for that before using the
// id.
int TabletWindow::selectedSession() const
{
    const int row = m_list->currentRow();
    return row < 0 ? -1 : m_list->item(row, CodeColumn)->data(Qt::UserRole).toInt();
}

void TabletWindow::renewSelected()
{
    const int id = selectedSession();
    if (id >= 0)
        m_sessions->renewCode(id);
}

void TabletWindow::closeSelected()
{
    const int id = selectedSession();
    if (id >= 0)
        m_sessions->close(id);
}

// Ends the sessions without the question that closeEvent asks, and leaves the window open.
void TabletWindow::closeAllSessions()
{
    m_sessions->closeAll();
    showAddress();
}

// Asks only if a session is open. On a refusal the event is ignored, and both the window and its
// sessions go on.
void TabletWindow::closeEvent(QCloseEvent* event)
{
    if (m_sessions->anyOpen() &&
        !Dialogs::ask(
            this,
            QStringLiteral(
                "جلسه‌های تبلت هنوز باز است و پاسخ‌های ثبت‌نشده از دست می‌رود. "
                "همه جلسه‌ها بسته شود؟"))) {
        event->ignore();
        return;
    }
    m_sessions->closeAll();
    QWidget::closeEvent(event);
}

} // namespace Zavo
