#include "FrmTest.h"

#include "Binder.h"
#include "Clock.h"
#include "DataFiles.h"
#include "DetailsFrame.h"
#include "DigitKeyFilter.h"
#include "CodeLookup.h"
#include "Dialogs.h"
#include "LeadingNumber.h"
#include "PersianDate.h"
#include "Records.h"
#include "ResultTexts.h"
#include "ScoreHistory.h"
#include "Twips.h"
#include "View.h"
#include "Widgets.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>

#include <cmath>

namespace Zavo {

namespace {

// How the next window opens: the very first opening after the program starts shows the title;
// every later one starts as the main window left it after the previous run.
bool& preparedByMainWindow()
{
    // Lives as long as the process. Only prepareNextOpening sets it, and nothing sets it back, so
    // every window built after that call takes the later layout.
    static bool prepared = false;
    return prepared;
}

// The numeric value of a text: its leading number without its fraction, 0 when it has none.
qint64 numericValue(const QString& text)
{
    const double value = leadingNumber(text);
    // Beyond any item number, and within what a whole number holds.
    return qint64(qBound(-1e15, std::trunc(value), 1e15));
}

// The last item number and also the number of answer columns read, which are named "1" to "13":
// raising it needs matching columns in Answer and rows in QUS.
constexpr int kItems = 13;

} // namespace

FrmTest::FrmTest(QWidget* parent)
    : QDialog(parent),
      m_answers(new View(DataFile::Main, QStringLiteral("Answer"), this)),
      m_details(new View(DataFile::Main, QStringLiteral("IDE"), this)),
      m_items(new View(DataFile::Main, QStringLiteral("QUS"), this)),
      m_theme(new ThemeSettings(this, QStringLiteral("Text2")))
{
    setObjectName(QStringLiteral("FrmTest"));
    setWindowTitle(QStringLiteral("صفحه اجراي تست"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(twips(10215), twips(8775));
    setLayoutDirection(Qt::RightToLeft);
    const QFont nazanin = documentedFont(QStringLiteral("B Nazanin"), 13);

    m_title = makeLabel(this, QStringLiteral("SkinLabel3"),
                        QStringLiteral("پرسشنامه ") + ResultTexts::questionnaireName(), 1200, 600, 7635, 1515,
                        documentedFont(QStringLiteral("B Titr"), 20));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);

    m_instructions = makeLabel(
        this, QStringLiteral("SkinLabel4"),
        QStringLiteral(
            "آزمودنی گرامی، این پرسشنامه بخشی از یک پژوهش علمی است. لطفاً هر جمله را با دقت بخوانید و "
            "گزینه‌ای را برگزینید که به بهترین شکل حال و احساس شما را نشان می‌دهد، و به همه جمله‌ها "
            "صادقانه پاسخ دهید. پاسخ‌های شما محرمانه می‌ماند و تنها برای این پژوهش به کار می‌رود."),
        600, 2760, 9075, 1620, nazanin);
    // The paragraph's box ends where the no-right-answer line begins: the skins paint it opaque,
    // and a taller box would hold the next two lines inside it.
    m_instructions->setWordWrap(true);
    m_instructions->setAlignment(Qt::AlignTop | Qt::AlignRight | Qt::AlignAbsolute);
    m_noRightAnswer = makeLabel(
        this, QStringLiteral("SkinLabel5"),
        QStringLiteral("هيچ پاسخ درست يا غلط براي گزينه ها وجود ندارد، لطفاً به همه ي گزينه ها پاسخ دهيد"),
        600, 4380, 9075, 555, nazanin);
    m_noRightAnswer->setAlignment(Qt::AlignCenter);
    m_legend =
        makeLabel(this, QStringLiteral("SkinLabel6"),
                  QStringLiteral("  خيلي زياد = 4 --- زياد =3  ---  کم = 2 ---   خيلي کم= 1 ---  اصلاً=0 "),
                  600, 5340, 9075, 555, nazanin);
    m_legend->setAlignment(Qt::AlignCenter);
    for (QLabel* label : {m_title, m_instructions, m_noRightAnswer, m_legend})
        label->setProperty("skinned", true);

    m_detailsFrame =
        new DetailsFrame(this, m_details, 360, 480, documentedFont(QStringLiteral("B Nazanin"), 12));
    DigitKeyFilter::install(m_detailsFrame->box(QStringLiteral("Sen")));
    m_detailsFrame->box(QStringLiteral("Sen"))->setMaxLength(3);
    m_detailsFrame->box(QStringLiteral("Code"))->setReadOnly(true);
    DigitKeyFilter::convertDigits(m_detailsFrame->box(QStringLiteral("Date")));

    m_itemText = makeLabel(this, QStringLiteral("SkinLbl5"), {}, 480, 3360, 8535, 1455,
                           documentedFont(QStringLiteral("B Nazanin"), 16));
    m_itemText->setWordWrap(true);
    m_itemText->setAlignment(Qt::AlignCenter);
    m_itemText->setProperty("skinned", true);

    m_box = makeLineEdit(this, QStringLiteral("Text6"), 9120, 3420, 615, 495,
                         documentedFont(QStringLiteral("B Nazanin"), 15.75));
    m_box->setAlignment(Qt::AlignCenter);
    m_box->setAccessibleName(QStringLiteral("شماره سوال"));
    DigitKeyFilter::install(m_box);
    m_cell = makeHiddenBox(this, QStringLiteral("Text12"));

    m_answerFrame = new QGroupBox(this);
    m_answerFrame->setObjectName(QStringLiteral("Frame2"));
    m_answerFrame->setGeometry(twipsRect(3960, 4560, 2355, 2955));
    m_answerFrame->setFont(nazanin);
    m_answerFrame->setAlignment(Qt::AlignHCenter);
    m_options = new QButtonGroup(this);
    const struct
    {
        const char* name;
        QString caption;
        int value;
        const char* colour;
    } options[] = {
        {"Option1", QStringLiteral("خيلي زياد"), 4, "#FFE0C0"},
        {"Option2", QStringLiteral("زياد"), 3, "#FFC080"},
        {"Option3", QStringLiteral("کم"), 2, "#FFE0C0"},
        {"Option4", QStringLiteral("خيلي کم"), 1, "#FFC080"},
        {"Option5", QStringLiteral("اصلا"), 0, "#FFC080"},
    };
    int top = 360;
    for (const auto& option : options) {
        auto* radio = new QRadioButton(option.caption, m_answerFrame);
        const QString name = QString::fromLatin1(option.name);
        radio->setObjectName(name);
        radio->setGeometry(twipsRect(180, top, 1995, 450));
        radio->setFont(documentedFont(QStringLiteral("B Nazanin"), 12));
        // The rows keep their own light colours under every theme, so their captions keep a dark
        // colour of their own; the option with the focus wears a plain frame.
        radio->setStyleSheet(QStringLiteral("QRadioButton#%1 { background-color: %2; color: #1a1a1a; "
                                            "border: 2px solid transparent; }"
                                            "QRadioButton#%1:focus { border: 2px solid #1c3f94; }")
                                 .arg(name, QLatin1String(option.colour)));
        m_options->addButton(radio, option.value);
        top += 510;
    }
    // A click, the arrow keys, Space and a screen reader's toggle all check an option; each of
    // them chooses the answer.
    connect(m_options, &QButtonGroup::idToggled, this, [this](int value, bool checked) {
        if (checked && !m_showingAnswer)
            chooseAnswer(value);
    });

    const QFont big = documentedFont(QStringLiteral("B Nazanin"), 14.25);
    m_back = makeButton(this, QStringLiteral("CmdBack"), QStringLiteral("قبلي"), 2100, 5700, 1455, 975, big);
    m_next = makeButton(this, QStringLiteral("CmdNext"), QStringLiteral("بعدي"), 6660, 5700, 1455, 975, big);
    m_next->setDefault(true);
    m_exit =
        makeButton(this, QStringLiteral("Command2"), QStringLiteral("خروج"), 3840, 7980, 975, 555, nazanin);
    m_start =
        makeButton(this, QStringLiteral("Command1"), QStringLiteral("شروع"), 5040, 7980, 975, 555, nazanin);
    m_saveExit = makeButton(this, QStringLiteral("Command5"), QStringLiteral("ذخيره و خروج"), 5040, 7980,
                            1575, 555, nazanin);
    // Next is the default button; a button that has the focus takes Enter itself.
    for (QPushButton* button : {m_back, m_exit, m_start, m_saveExit})
        button->setAutoDefault(true);
    connect(m_back, &QPushButton::clicked, this, &FrmTest::back);
    connect(m_next, &QPushButton::clicked, this, &FrmTest::next);
    connect(m_exit, &QPushButton::clicked, this, &FrmTest::exitWithoutSaving);
    connect(m_start, &QPushButton::clicked, this, &FrmTest::start);
    connect(m_saveExit, &QPushButton::clicked, this, &FrmTest::saveAndExit);
    connect(m_box, &QLineEdit::textChanged, this, &FrmTest::showItem);

    for (View* view : {m_answers, m_details, m_items})
        view->open();

    // load: place, theme, welcome texts; Next and Back hidden
    move(twips(2340), twips(765));
    m_theme->apply();
    m_back->hide();
    m_next->hide();
    m_answerFrame->hide();
    m_box->hide();
    m_saveExit->hide();
    // The empty item text stays hidden until Start at every opening: the skins paint it opaque, and
    // it would show as an empty box behind the welcome texts.
    m_itemText->hide();
    if (preparedByMainWindow()) {
        m_title->hide();
        m_detailsFrame->show();
        m_box->blockSignals(true);
        m_box->setText(QStringLiteral("0"));
        m_box->blockSignals(false);
    } else {
        m_detailsFrame->hide();
    }
    // The welcome screen waits on Start: Enter begins the questionnaire, never leaves it.
    setTabOrder(m_start, m_exit);
    m_start->setFocus(Qt::OtherFocusReason);
}

FrmTest::~FrmTest() = default;

void FrmTest::prepareNextOpening()
{
    // The flag is read only in the constructor, so a window already open keeps its layout.
    preparedByMainWindow() = true;
}

bool FrmTest::narrowTo(const QString& code)
{
    // Both views are reread before the search. When no answer row has the code, the result is
    // false and the details are not narrowed.
    m_answers->reread();
    m_details->reread();
    if (!narrowToCode(*m_answers, code))
        return false;
    // The details of the very subject whose answers were found.
    narrowToCode(*m_details, m_answers->text(QStringLiteral("Code")));
    return true;
}

void FrmTest::start()
{
    for (QWidget* welcome : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_instructions),
                             static_cast<QWidget*>(m_noRightAnswer), static_cast<QWidget*>(m_legend)})
        welcome->hide();
    for (QWidget* run : {static_cast<QWidget*>(m_detailsFrame), static_cast<QWidget*>(m_answerFrame),
                         static_cast<QWidget*>(m_box), static_cast<QWidget*>(m_itemText),
                         static_cast<QWidget*>(m_next), static_cast<QWidget*>(m_back)})
        run->show();
    m_box->setText(QStringLiteral("0"));
    m_box->setText(QStringLiteral("1"));
    if (QLineEdit* code = m_detailsFrame->box(QStringLiteral("Code")))
        code->setFocus();
    m_start->hide();
    m_saveExit->show();
    askNewOrCorrection();
}

void FrmTest::askNewOrCorrection()
{
    m_correctsNewest = false;
    if (!m_answers->hasCurrent())
        return;
    // A subject whose answers are those of an administration of an earlier day: this run is a
    // new administration, or a correction of that one; never a mix of the two.
    const QString code = m_answers->text(QStringLiteral("Code"));
    bool read = false;
    const QList<ScoreHistory::Entry> given = ScoreHistory::entries(code, &read);
    if (!read) {
        Dialogs::error(this, QStringLiteral("سابقه اجراهای این آزمودنی خوانده نشد."));
        return;
    }
    if (given.isEmpty() || given.last().date == PersianDate::text(Clock::now().date(), 0))
        return;
    QStringList answers;
    for (int item = 1; item <= kItems; ++item)
        answers.append(m_answers->text(QString::number(item)));
    if (answers != given.last().answers)
        return;
    if (!Dialogs::ask(
            this,
            QStringLiteral(
                "این آزمودنی در تاریخ %1 به پرسشنامه پاسخ داده است.\n\n"
                "آیا این اجرای تازه‌ای است؟\n"
                "«بله»: اجرای تازه با پاسخ‌های خالی آغاز می‌شود و اجرای قبلی دست‌نخورده می‌ماند.\n"
                "«خیر»: پاسخ‌های همان اجرا اصلاح می‌شود.")
                .arg(given.last().date))) {
        m_correctsNewest = true;
        return;
    }
    // A new administration starts from no answers; until all are given it is unfinished and
    // makes no administration.
    for (int item = 1; item <= kItems; ++item)
        m_answers->setField(QString::number(item), QVariant(QMetaType(QMetaType::QString)));
    setBox(1);
    showItem();
}

void FrmTest::setBox(qint64 value)
{
    // The signal runs showItem directly, so the item is shown, and any message answered, before
    // this returns.
    m_box->setText(QString::number(value));
}

void FrmTest::showItem()
{
    // A branch that corrects the box returns right after setText: the change has already run
    // showItem again from inside, and going on would work with the outdated text.
    const QString text = m_box->text();
    if (text.isEmpty()) {
        m_itemText->clear();
        m_box->setText(QStringLiteral("1"));
        return;
    }
    const qint64 value = numericValue(text);
    if (value < 0) {
        Dialogs::notice(this, QStringLiteral("شروع"));
        m_box->setText(QStringLiteral("1"));
        return;
    }
    // Zero names no item: the text, the column and the options stay as they were.
    if (value == 0)
        return;
    if (value > kItems) {
        // Next on item 13 arrives here with 14 and has already saved, so this save finds nothing
        // to do; a number typed into the box has not, and its pending answer is written here. The
        // box then returns to 13.
        saveAnswers();
        Dialogs::notice(this, QStringLiteral("پايان"));
        m_box->setText(QString::number(kItems));
        return;
    }
    // "05" names item 5: the box is put in its plain form, which shows the item.
    if (text != QString::number(value)) {
        m_box->setText(QString::number(value));
        return;
    }
    // From here the value is 1 to 13 and the text is its plain form, so the same text serves as
    // the ID in QUS and as the column name in Answer.
    m_displayed = int(value);
    m_items->narrow(QStringLiteral("ID"), text);
    m_itemText->setText(m_items->text(QStringLiteral("QU")));
    m_column = text;
    m_cell->setText(m_answers->text(m_column));
    m_answerFrame->setTitle(text);
    setOptionsFrom(m_cell->text());
}

void FrmTest::setOptionsFrom(const QString& cell)
{
    // Showing the stored answer is no new choice.
    const QScopedValueRollback showing(m_showingAnswer, true);
    if (cell.isEmpty()) {
        // An exclusive group does not let its checked button be unchecked, so the rule is lifted
        // while all are cleared; otherwise an unanswered item would show the previous item's
        // choice.
        m_options->setExclusive(false);
        for (QAbstractButton* option : m_options->buttons())
            option->setChecked(false);
        m_options->setExclusive(true);
        return;
    }
    if (cell.size() == 1 && cell.at(0) >= u'0' && cell.at(0) <= u'4') {
        // The digit's distance from '0' is the button id: "3" gives 3, the second option.
        if (QAbstractButton* option = m_options->button(cell.at(0).unicode() - u'0'))
            option->setChecked(true);
    }
}

void FrmTest::chooseAnswer(int value)
{
    // The column is empty until showItem has shown a first item; before that there is no place for
    // an answer.
    if (m_column.isEmpty() || value < 0 || value > 4)
        return;
    const QString digit = QString::number(value);
    m_cell->setText(digit);
    // The view only holds the digit as a pending change; saveAnswers or saveAndExit writes it.
    m_answers->setField(m_column, digit);
}

bool FrmTest::saveAnswers()
{
    if (const RecordOutcome refused =
            Records::saveAnswers(*m_answers, RecordSource::window(), m_correctsNewest)) {
        Dialogs::error(this, refused->message);
        return false;
    }
    return true;
}

// An answer that could not be saved keeps the questionnaire on its item, with the answers still
// held by the window: the next try (or Save and exit) writes them once the store takes them again.
void FrmTest::next()
{
    if (saveAnswers())
        setBox(numericValue(m_box->text()) + 1);
}

void FrmTest::back()
{
    // From item 1 this gives 0, which leaves item 1 on show; a further Back gives -1, and showItem
    // announces the start and returns to 1.
    if (saveAnswers())
        setBox(numericValue(m_box->text()) - 1);
}

void FrmTest::saveAndExit()
{
    if (const RecordOutcome refused = Records::saveAnswersAndDetails(
            *m_answers, *m_details, RecordSource::window(), m_correctsNewest)) {
        Dialogs::error(this, refused->message);
        return;
    }
    exitWithoutSaving();
}

QStringList FrmTest::unsavedWork()
{
    if (m_answers->pendingChanges().isEmpty() && m_details->pendingChanges().isEmpty())
        return {};
    return {QStringLiteral("پاسخ‌های آزمون")};
}

void FrmTest::exitWithoutSaving()
{
    // The theme's view is reread with the window's own three, so no view keeps a pending edit
    // after the window closes.
    for (View* view : {m_answers, m_details, m_items, m_theme->view()})
        view->reread();
    // Tells closeEvent that the views have been reread; it has to be set before accept() starts
    // the closing.
    m_closing = true;
    accept();
}

void FrmTest::closeEvent(QCloseEvent* event)
{
    // The close box drops what was not saved, as Exit does.
    if (!m_closing) {
        for (View* view : {m_answers, m_details, m_items, m_theme->view()})
            view->reread();
    }
    QDialog::closeEvent(event);
}

void FrmTest::keyPressEvent(QKeyEvent* event)
{
    // Escape is Save and exit, while that button is offered.
    if (event->key() == Qt::Key_Escape) {
        if (m_saveExit->isVisible())
            m_saveExit->click();
        // Escape is used up even when the button is hidden, so on the welcome page it does nothing
        // instead of reaching QDialog, which would close the window.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace Zavo
