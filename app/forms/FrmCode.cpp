#include "FrmCode.h"

#include "Records.h"
#include "Binder.h"
#include "GridColumns.h"
#include "GridHeaderView.h"
#include "GridTextDelegate.h"
#include "DataFiles.h"
#include "CodeLookup.h"
#include "Dialogs.h"
#include "TypedText.h"
#include "DigitKeyFilter.h"
#include "NameListModel.h"
#include "Navigation.h"
#include "PersianOrder.h"
#include "Reports.h"
#include "ResultTexts.h"
#include "ScoreHistory.h"
#include "StatisticsWindow.h"
#include "GridAccessible.h"
#include "SubjectGridModel.h"
#include "Twips.h"
#include "Version.h"
#include "View.h"
#include "Widgets.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QTableView>

namespace Zavo {

FrmCode::FrmCode(QWidget* parent)
    : QWidget(parent),
      m_subjects(new View(DataFile::Main, QStringLiteral("IDE"), this)),
      m_deletion(new View(DataFile::Main, QStringLiteral("IDE"), this)),
      m_answers(new View(DataFile::Main, QStringLiteral("Answer"), this)),
      m_theme(new ThemeSettings(this, QStringLiteral("Text1"))),
      m_model(new SubjectGridModel(m_subjects, this))
{
    setObjectName(QStringLiteral("FrmCode"));
    setWindowTitle(QStringLiteral("کد آزمودني"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(twips(10110), twips(6270));

    QLabel* gridCaption = makeLabel(this, QStringLiteral("GridCaption"), QStringLiteral("مشخصات آزمودني"),
                                    3780, 120, 6090, 375);
    gridCaption->setAlignment(Qt::AlignCenter);
    gridCaption->setProperty("skinned", true);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DataGrid1"));
    exposeVisibleCellsOnly(m_grid);
    m_grid->setGeometry(twipsRect(3780, 480, 6090, 5520));
    m_grid->setFont(documentedFont(QStringLiteral("Arial"), 10, false));
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(new GridTextDelegate(m_grid));
    // The captions and row numbers as the table's own headers show them: a click selects the
    // column or row, the selected row's number stands out.
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        auto* header = new GridHeaderView(orientation, m_grid);
        header->setSectionsClickable(true);
        header->setHighlightSections(true);
        if (orientation == Qt::Horizontal)
            m_grid->setHorizontalHeader(header);
        else
            m_grid->setVerticalHeader(header);
    }
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The arrow keys move inside the grid; Tab goes on to the filters and buttons.
    m_grid->setTabKeyNavigation(false);
    m_grid->verticalHeader()->setDefaultSectionSize(twips(330));
    m_grid->setAccessibleName(gridCaption->text());
    m_grid->horizontalHeader()->setStretchLastSection(true);
    fitGridColumns(m_grid);

    auto chooser = [this](const char* name, const QString& caption, int top) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QString::fromLatin1(name));
        combo->setGeometry(twipsRect(240, top, 2160, 435));
        combo->setFont(arialBold12());
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        // Placed at a fixed size: the size it would ask for is never measured over every name.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // Nor is its list laid out by measuring every name: each entry is one line of one font.
        if (auto* list = qobject_cast<QListView*>(combo->view()))
            list->setUniformItemSizes(true);
        // " :نام خانوادگي" is read whole under every theme: the caption takes the room up to the grid
        // (at 3780) and a font a little smaller than the choosers'.
        QLabel* label = makeLabel(this, QStringLiteral("Label") + QString::fromLatin1(name), caption, 2430,
                                  top, 1335, 435, documentedFont(QStringLiteral("Arial"), 10.5));
        label->setProperty("skinned", true);
        setCaption(label, combo);
        return combo;
    };
    m_firstName = chooser("DataCombo6", QStringLiteral(" :نام "), 480);
    m_lastName = chooser("DataCombo1", QStringLiteral(" :نام خانوادگي"), 1020);
    m_group = chooser("Combo3", QStringLiteral(" :گروه"), 1560);
    m_group->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                       QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")});
    m_group->setCurrentIndex(-1);
    const std::pair<QComboBox*, Filter> filters[] = {
        {m_group, Filter::Group}, {m_firstName, Filter::FirstName}, {m_lastName, Filter::LastName}};
    for (const auto& [combo, filter] : filters) {
        const Filter which = filter;
        QComboBox* source = combo;
        // The filter takes what the user typed, not the completion the chooser offers after it
        // (typing "A" is not "Ali"); that completion changes the text without a user edit.
        connect(combo->lineEdit(), &QLineEdit::textEdited, this,
                [this, which](const QString& typed) { filterBy(which, typed); });
        // An entry picked from the list, with the mouse or the keys.
        connect(combo, &QComboBox::currentIndexChanged, this, [this, which, source](int index) {
            if (index >= 0)
                filterBy(which, source->itemText(index));
        });
        connect(combo, &QComboBox::textActivated, this,
                [this, which](const QString& picked) { filterBy(which, picked); });
        // Text that arrives without key presses (a screen reader or voice input setting it, an
        // input method, a paste) filters too. It is read once the chooser has settled: an inline
        // completion comes as a second change, with what it added selected, and that is not part
        // of what the user gave. What one change reaches here by several ways runs the filter once.
        connect(combo->lineEdit(), &QLineEdit::textChanged, this, [this, which, source](const QString& text) {
            if (m_emptying)
                return;
            QTimer::singleShot(0, this, [this, which, source, text] {
                const QLineEdit* edit = source->lineEdit();
                // Changed again meanwhile (that change has its own turn), or emptied by another filter.
                if (edit->text() != text)
                    return;
                const bool completed = edit->hasSelectedText() && edit->selectionStart() > 0 &&
                                       edit->selectionEnd() == text.size();
                filterBy(which, completed ? text.left(edit->selectionStart()) : text);
            });
        });
    }

    auto* deletion = new QGroupBox(QStringLiteral("حذف کردن آزمودني"), this);
    deletion->setObjectName(QStringLiteral("Frame1"));
    deletion->setGeometry(twipsRect(240, 2160, 3420, 1860));
    deletion->setFont(arialBold12());
    QLabel* codeCaption = makeLabel(deletion, QStringLiteral("Label1"),
                                    QStringLiteral("کد آزمودني را وارد کنيد"), 120, 420, 3180, 375);
    codeCaption->setAlignment(Qt::AlignCenter);
    m_code = makeLineEdit(deletion, QStringLiteral("Text2"), 720, 840, 1980, 435);
    m_code->setAlignment(Qt::AlignCenter);
    DigitKeyFilter::convertDigits(m_code);
    setCaption(codeCaption, m_code);
    connect(makeButton(deletion, QStringLiteral("Command1"), QStringLiteral("حذف "), 1080, 1350, 1260, 405),
            &QPushButton::clicked, this, &FrmCode::deleteSubject);

    connect(makeButton(this, QStringLiteral("Command3"), QStringLiteral("پرينت بر اساس گروه"), 240, 4260,
                       3420, 495),
            &QPushButton::clicked, this, &FrmCode::printGroup);
    // The figures and chart of the chosen group, or of every subject when no group is chosen.
    connect(makeButton(this, QStringLiteral("Command4"), QStringLiteral("آمار و نمودار گروه"), 240, 4800,
                       3420, 420),
            &QPushButton::clicked, this, &FrmCode::showStatistics);
    QPushButton* exit =
        makeButton(this, QStringLiteral("Command2"), QStringLiteral("خروج"), 1080, 5280, 1740, 495);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);

    // No view's current row is shown as such: its values are read only when something asks (a
    // deletion reads the code it found), so a search asks the store for the rows alone. The
    // deletion's views are narrowed to a code when one is deleted; only the grid's is opened.
    for (View* view : {m_subjects, m_deletion, m_answers})
        view->setValuesReadWhenAsked(true);
    m_subjects->open();
    // The name lists are read once the window is painted, or sooner when something asks for them.
    const std::pair<QComboBox*, QString> lists[] = {{m_firstName, QStringLiteral("FName")},
                                                    {m_lastName, QStringLiteral("LName")}};
    for (const auto& [combo, field] : lists) {
        auto* names = new NameListModel(
            [this, field = field] {
                bool ok = false;
                QStringList read = m_subjects->distinctValues(field, &ok);
                sortPersian(read);
                if (!ok)
                    nameListsUnread();
                return read;
            },
            combo);
        m_emptying = true;
        combo->setModel(names);
        combo->setCurrentIndex(-1);
        m_emptying = false;
    }
    move(twips(2340), twips(765));
    // The theme lays the choosers out again: before the lists may be read, so that it reads none.
    m_theme->apply();
    for (QComboBox* combo : {m_firstName, m_lastName})
        nameList(combo)->arm();
}

FrmCode::~FrmCode()
{
    // Its print preview and its statistics windows are open without blocking it.
    closeOwnedWindows(this);
    // The choosers go after this window's own members and views: what they signal while they go
    // (the focus leaving one picks the entry its text names) must not reach a filter any more.
    for (QComboBox* chooser : {m_firstName, m_lastName, m_group}) {
        chooser->disconnect(this);
        chooser->lineEdit()->disconnect(this);
    }
    // Nor may a name list still to be read reach the views, which go first.
    for (QComboBox* chooser : {m_firstName, m_lastName})
        nameList(chooser)->disarm();
}

NameListModel* FrmCode::nameList(QComboBox* chooser)
{
    return static_cast<NameListModel*>(chooser->model());
}

void FrmCode::refreshNameLists()
{
    m_emptying = true;
    m_refreshingNames = true;
    m_namesUnread = false;
    for (QComboBox* combo : {m_firstName, m_lastName}) {
        const QString text = combo->currentText();
        nameList(combo)->reload();
        nameList(combo)->load();
        combo->setCurrentIndex(-1);
        combo->setEditText(text);
    }
    m_emptying = false;
    m_refreshingNames = false;
    if (m_namesUnread)
        Dialogs::warning(this, m_subjects->errorMessage(), QStringLiteral("خطا"));
    m_namesUnread = false;
}

void FrmCode::nameListsUnread()
{
    // Read while the lists are refreshed: refreshNameLists says so. Read when first asked for:
    // said once, after whatever asked.
    if (m_refreshingNames) {
        m_namesUnread = true;
        return;
    }
    if (m_namesUnread)
        return;
    m_namesUnread = true;
    QTimer::singleShot(0, this, [this] {
        m_namesUnread = false;
        Dialogs::warning(this, m_subjects->errorMessage(), QStringLiteral("خطا"));
    });
}

void FrmCode::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Once the window is on screen, its name lists are read while the user looks at it.
    if (!m_namesScheduled) {
        m_namesScheduled = true;
        // One list a turn, so that a key pressed meanwhile waits for one list at most.
        QMetaObject::invokeMethod(
            this,
            [this] {
                nameList(m_firstName)->load();
                QMetaObject::invokeMethod(
                    this, [this] { nameList(m_lastName)->load(); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }
}

void FrmCode::clearChooser(QComboBox* chooser)
{
    chooser->setCurrentIndex(-1);
    chooser->setEditText(QString());
}

void FrmCode::filterBy(Filter filter, const QString& text)
{
    if (m_emptying)
        return;
    // One change reaches here by several signals (an edit, then the index of the matching entry);
    // the filter runs once for it.
    if (m_filter == filter && m_filterText == text)
        return;
    m_emptying = true;
    bool read = true;
    switch (filter) {
    case Filter::Group:
        clearChooser(m_firstName);
        clearChooser(m_lastName);
        read = m_subjects->select(SubjectSelection::group(text));
        break;
    case Filter::FirstName:
        read = m_subjects->select(SubjectSelection::firstName(text));
        clearChooser(m_lastName);
        clearChooser(m_group);
        break;
    case Filter::LastName:
        clearChooser(m_firstName);
        clearChooser(m_group);
        read = m_subjects->select(SubjectSelection::lastName(text));
        break;
    case Filter::None:
        break;
    }
    m_emptying = false;
    m_filter = filter;
    m_filterText = text;
    // The grid then shows no subject: it is said why, not left looking like an empty result.
    if (!read)
        Dialogs::warning(this, m_subjects->errorMessage(), QStringLiteral("خطا"));
}

void FrmCode::deleteSubject()
{
    const QString code = m_code->text();
    if (code.isEmpty()) {
        Dialogs::notice(this, QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد"));
        return;
    }
    if (TypedText::hasInvisibleFormat(code)) {
        Dialogs::warning(this, TypedText::codeRefusal(), programTitle());
        m_code->setFocus();
        return;
    }
    if (!narrowToCode(*m_deletion, code)) {
        Dialogs::notice(this, QStringLiteral("فردي با اين کد وجود ندارد"));
        m_deletion->reread();
        return;
    }
    // The answer row of the very subject found (kept under its code without surrounding blanks).
    narrowToCode(*m_answers, m_deletion->text(QStringLiteral("Code")));
    // The question names the subject it deletes, whatever the grid shows; No is the default.
    const QString name = QStringList{m_deletion->text(QStringLiteral("FName")).trimmed(),
                                     m_deletion->text(QStringLiteral("LName")).trimmed()}
                             .join(u' ')
                             .trimmed();
    QString subject = QStringLiteral("آزمودنی با کد ") + QChar(0x2068) +
                      m_deletion->text(QStringLiteral("Code")) + QChar(0x2069);
    if (!name.isEmpty())
        subject += QStringLiteral("، ") + QChar(0x2068) + name + QChar(0x2069);
    if (!Dialogs::ask(this, QStringLiteral("آيا براي حذف کردن مطمئن هستيد؟") + u'\n' + subject,
                      programTitle(), QMessageBox::NoIcon, QMessageBox::No)) {
        m_subjects->reread();
        m_deletion->reread();
        m_filter = Filter::None;
        return;
    }
    const bool answerRowMissing = m_answers->rowCount() == 0;
    if (const RecordOutcome refused = Records::deleteSubject(*m_deletion, *m_answers)) {
        m_answers->reread();
        m_deletion->reread();
        m_subjects->reread();
        m_filter = Filter::None;
        Dialogs::warning(this, refused->message, QStringLiteral("Error"));
        return;
    }
    if (answerRowMissing)
        Dialogs::information(
            this,
            QStringLiteral(
                "برای این آزمودنی پاسخنامه‌ای ثبت نشده بود؛ مشخصات او حذف شد."));
    else
        Dialogs::notice(this, QStringLiteral("حذف با موفقيت انجام گرفت"));
    m_code->clear();
    m_code->setFocus();
    m_answers->reread();
    m_deletion->reread();
    m_subjects->reread();
    m_filter = Filter::None;
    refreshNameLists();
}

void FrmCode::printGroup()
{
    const QString group = m_group->currentText();
    if (group.isEmpty()) {
        Dialogs::notice(this, ResultTexts::noGroup());
        return;
    }
    Reports::previewGroup(this, group);
}

void FrmCode::showStatistics()
{
    // The subjects the grid shows: every one, a group, or a name as typed.
    auto* window = new StatisticsWindow(shownSelection(), this);
    window->show();
}

SubjectSelection FrmCode::shownSelection() const
{
    // A chooser emptied again narrows nothing.
    if (m_filterText.isEmpty())
        return SubjectSelection::all();
    switch (m_filter) {
    case Filter::Group:
        return SubjectSelection::group(m_filterText);
    case Filter::FirstName:
        return SubjectSelection::firstName(m_filterText);
    case Filter::LastName:
        return SubjectSelection::lastName(m_filterText);
    case Filter::None:
        break;
    }
    return SubjectSelection::all();
}

void FrmCode::closeEvent(QCloseEvent* event)
{
    showMainWindow();
    event->accept();
}

} // namespace Zavo
