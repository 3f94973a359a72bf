/*
 * Looks a subject up by a typed code, scores the thirteen stored answers and shows the stored
 * result, from which prints and the score history can be opened. The constructor builds the
 * widgets and ties them to database views through binders, so the score boxes are filled from a
 * stored row and not from the calculation directly. A lookup passes a chain of checks, and the
 * first that fails ends it with a message. The code of the last successful scoring is kept in a
 * hidden box; the single-subject print and the history depend on it, while the print of all
 * subjects does not.
 */
#include "FrmkLID.h"

#include "Records.h"
#include "Bidi.h"
#include "Binder.h"
#include "ClinicNorms.h"
#include "DataFiles.h"
#include "DetailsFrame.h"
#include "CodeLookup.h"
#include "Dialogs.h"
#include "TypedText.h"
#include "Version.h"
#include "Navigation.h"
#include "Reports.h"
#include "ResultTexts.h"
#include "Scoring.h"
#include "ScoreHistory.h"
#include "ScoreHistoryWindow.h"
#include "Clock.h"
#include "PersianDate.h"
#include "Twips.h"
#include "View.h"
#include "Widgets.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>

namespace Zavo {

// Three separate views read the same IDE source, so that narrowing the details to one subject does
// not move the view behind the score boxes. The binders come last in the list because they take
// views that must already exist.
FrmkLID::FrmkLID(QWidget* parent)
    : QWidget(parent),
      m_theme(new ThemeSettings(this, QStringLiteral("Text1"))),
      m_answers(new View(DataFile::Main, QStringLiteral("Answer"), this)),
      m_details(new View(DataFile::Main, QStringLiteral("IDE"), this)),
      m_scores(new View(DataFile::Main, QStringLiteral("IDE"), this)),
      m_allSubjects(new View(DataFile::Main, QStringLiteral("IDE"), this)),
      m_flags(new View(DataFile::Flags, QStringLiteral("Theme"), this)),
      m_logo(new View(DataFile::Logo, QStringLiteral("Test"), this)),
      m_answersBinder(new Binder(m_answers, this)),
      m_scoresBinder(new Binder(m_scores, this))
{
    setObjectName(QStringLiteral("FrmkLID"));
    setWindowTitle(QStringLiteral("کليد گذاري"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Sizes and positions are given in twips throughout. The frames leave a border inside this
    // fixed size: 300 + 9495 = 9795 of 10110 across, and 3600 + 2415 = 6015 of 6270 down.
    setFixedSize(twips(10110), twips(6270));

    // Filled at the end of a successful scoring and left alone by refused ones, so it can name an
    // earlier subject than the one whose details are on screen.
    m_lastScored = makeHiddenBox(this, QStringLiteral("Text5"));

    m_detailsFrame = new DetailsFrame(this, m_details, 300, 300, arialBold12());
    m_detailsFrame->setEditable(false); // nothing here stores edits of the personal data

    // The thirteen answers are held, unseen, in boxes bound to the answer view.
    for (int item = 1; item <= 13; ++item) {
        QLineEdit* answer = makeHiddenBox(this, QStringLiteral("Answer") + QString::number(item));
        answer->setReadOnly(true);
        // The answer fields are named by the bare item number, "1" to "13"; selectSubject reads
        // the view by the same names.
        m_answersBinder->bind(answer, QString::number(item));
    }
    // The logo flag and picture that the prints carry.
    auto* flag = new QCheckBox(this);
    flag->setObjectName(QStringLiteral("Check1"));
    flag->hide();
    (new Binder(m_flags, this))->bind(flag, QStringLiteral("check1"));
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->hide();
    (new Binder(m_logo, this))->bindPicture(logo, QStringLiteral("Establishment_Logo"));

    QFrame* commands = makeFrame(this, QStringLiteral("Frame3"), 300, 2460, 9495, 1155);
    connect(makeButton(commands, QStringLiteral("Command1"), QStringLiteral("انتخاب آزمودني"), 7440, 240,
                       1815, 450),
            &QPushButton::clicked, this, &FrmkLID::selectSubject);
    QPushButton* printSelected = makeButton(commands, QStringLiteral("Command6"),
                                            QStringLiteral("پرينت آزمودني انتخاب شده"), 4020, 180, 2475, 435);
    shrinkCaptionToFit(printSelected);
    connect(printSelected, &QPushButton::clicked, this, &FrmkLID::printSelected);
    connect(makeButton(commands, QStringLiteral("Command3"), QStringLiteral("پرينت کل  آزمودني ها "), 4020,
                       660, 2475, 435),
            &QPushButton::clicked, this, &FrmkLID::printAll);
    // Beside the prints: the subject's earlier administrations and their trend.
    connect(makeButton(commands, QStringLiteral("Command7"), QStringLiteral("سابقه نمره‌ها"),
                       7440, 735, 1815, 375),
            &QPushButton::clicked, this, &FrmkLID::showHistory);
    QPushButton* help =
        makeButton(commands, QStringLiteral("Command2"), QStringLiteral("راهنما"), 2280, 240, 1095, 450);
    QPushButton* exit =
        makeButton(commands, QStringLiteral("Command4"), QStringLiteral(" خروج"), 300, 240, 1155, 450);
    // The button and the Escape key both go through close(), so closeEvent runs and the main
    // window comes back either way.
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);

    QFrame* scoreFrame = makeFrame(this, QStringLiteral("Frame4"), 300, 3600, 9495, 2415);
    const struct
    {
        // One name serves three purposes: the field the box is bound to, the object name of the
        // box and the ending of the heading's object name. Changing it therefore changes which
        // stored value is shown.
        const char* field;
        int boxLeft;
        QString heading;
    } scores[] = {
        {"Afsalamati", 6900, QStringLiteral("افزايش سلامتي و اعتماد به نفس")},
        {"AnxDep", 4980, QStringLiteral("کاهش اضطراب و افسردگي")},
        {"Eteghad", 3120, QStringLiteral("اعتقاد به خدا")},
        {"Kol", 1260, QStringLiteral("نمره کل")},
    };
    for (const auto& score : scores) {
        const QString field = QString::fromLatin1(score.field);
        // Each heading centred over its box, with room between the headings and, inside each, air
        // around two lines; the one-line headings sit just above their boxes too.
        const int headingWidth = 1620;
        // The offset is (915 - 1620) / 2 = -352, so the heading of the box at 6900 runs from 6548
        // to 8168 and that of the box at 4980 ends at 6248, which leaves 300 twips between them.
        // The bottom edge, 120 + 870 = 990, lies 30 above the boxes at 1020.
        QLabel* heading = makeLabel(scoreFrame, QStringLiteral("Heading") + field, score.heading,
                                    score.boxLeft + (915 - headingWidth) / 2, 120, headingWidth, 870,
                                    documentedFont(QStringLiteral("Arial"), 10));
        heading->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        heading->setMargin(3);
        heading->setWordWrap(true);
        heading->setProperty("skinned", true);
        QLineEdit* box = makeLineEdit(scoreFrame, field, score.boxLeft, 1020, 915, 750,
                                      documentedFont(QStringLiteral("Arial"), 21.75));
        box->setAlignment(Qt::AlignCenter);
        // Read-only stops typing, not changes made by code, so the binder and emptyScores can
        // still alter the text.
        box->setReadOnly(true);
        setCaption(heading, box);
        m_scoresBinder->bind(box, field);
        m_scoreBoxes.append(box);
    }

    // The help panel is a child laid over the other frames, not a window of its own, so it starts
    // hidden and is raised above its siblings when shown.
    m_help = makeFrame(this, QStringLiteral("Frame2"), 1380, 1000, 7635, 4935);
    m_help->hide();
    auto* helpText = new QPlainTextEdit(m_help);
    helpText->setObjectName(QStringLiteral("Text3"));
    helpText->setGeometry(twipsRect(120, 120, 7395, 4215));
    helpText->setReadOnly(true);
    helpText->setLayoutDirection(Qt::RightToLeft);
    helpText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    helpText->setFont(documentedFont(QStringLiteral("Arabic Transparent"), 18));
    helpText->setStyleSheet(
        QStringLiteral("QPlainTextEdit#Text3 { background-color: rgb(0, 192, 0); color: black; }"));
    helpText->setPlainText(QStringLiteral("در اين قسمت از نرم افزار ابتدا روي انتخاب آزمودني \r\n"
                                          "کليک کرده سپس کد آزمودني را وارد کنيد و دکمه \r\n"
                                          "اينتر را فشار دهيد نتيجه آزمون نمايش داده و ذخيره \r\n"
                                          "خواهد شد در صورتيکه تمايل داريد نتيجه آزمون را \r\n"
                                          "پرينت بگيريد روي دکمه پرينت آزمودني انتخاب شده \r\n"
                                          "کليک کنيد و در صورتيکه تمايل به پرينت نتيجه آزمون \r\n"
                                          "کل آزمودنيها را داريد روي دکمه پرينت کل آزمودنيها کليک کنيد\r\n"));
    connect(makeButton(m_help, QStringLiteral("Command5"), QStringLiteral("خروج"), 3060, 4440, 1335, 375),
            &QPushButton::clicked, m_help, &QWidget::hide);
    connect(help, &QPushButton::clicked, this, [this] {
        m_help->show();
        m_help->raise();
    });

    // The views are opened after the boxes, the picture and the details frame have been attached
    // to them.
    for (View* view : {m_answers, m_details, m_scores, m_allSubjects, m_flags, m_logo})
        view->open();
    move(twips(2340), twips(765));
    // The theme is applied last, when the widgets exist and the headings already carry their
    // "skinned" property.
    m_theme->apply();
}

FrmkLID::~FrmkLID()
{
    // Its print previews are open without blocking it.
    closeOwnedWindows(this);
}

// Empty means that no scoring has succeeded since the window was made; printSelected and
// showHistory test for exactly that.
QString FrmkLID::lastScoredCode() const
{
    return m_lastScored->text();
}

// The order of the checks matters: the typed code is tested before any view is touched, then the
// answers are found, checked for gaps and matched to a registered subject, and only then is
// anything saved.
void FrmkLID::selectSubject()
{
    const QString code =
        Dialogs::input(this, QStringLiteral(" Enter Number "), QStringLiteral(" کد آزمودني را وارد کنيد"));
    if (code.isEmpty()) {
        Dialogs::notice(this, QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد"));
        return;
    }
    // Refused before the lookup, so the details and scores on screen stay as they were.
    if (TypedText::hasInvisibleFormat(code)) {
        Dialogs::warning(this, TypedText::codeRefusal(), programTitle());
        return;
    }
    // The view has been open since the constructor, so it is read again before each search to take
    // in answers stored in the meantime.
    m_answers->reread();
    const bool found = narrowToCode(*m_answers, code);
    // The details of the very subject whose answers were found.
    narrowToCode(*m_details, found ? m_answers->text(QStringLiteral("Code")) : code);
    if (!found) {
        emptyScores();
        Dialogs::notice(this, QStringLiteral("فردي با اين مشخصات وجود ندارد"));
        return;
    }
    // Item 1 lands at index 0 and item 13 at index 12; the order must be kept because the list
    // carries no item numbers.
    QStringList answers;
    for (int item = 1; item <= 13; ++item)
        answers.append(m_answers->text(QString::number(item)));
    // This result serves only to find unanswered items. The scores themselves are stored by
    // Records::score from the same list.
    const Scoring::Result result = Scoring::score(answers);
    if (!result.missingList.isEmpty()) {
        emptyScores();
        // The list of items is isolated as left-to-right text so that the surrounding Persian does
        // not reorder it.
        Dialogs::warning(
            this,
            QStringLiteral(
                "شما به سوالات زير پاسخ نداده ايد و تا به تمام سوالات پاسخ ندهيد نمي توانيد نمره گذاري را انجام دهيد") +
                QStringLiteral("\r\n\r\n") + isolatedLtr(result.missingList),
            QStringLiteral("خطا"));
        return;
    }
    // Answers without a registered subject leave no row to hold the scores.
    if (m_details->rowCount() == 0) {
        emptyScores();
        Dialogs::warning(
            this,
            QStringLiteral(
                "پاسخ‌های این کد ثبت شده است اما مشخصات آزمودنی با این کد پیدا نشد؛ "
                "نمره‌ها ذخیره نشد."),
            QStringLiteral("خطا"));
        return;
    }
    // The subject's code as stored, so that its result sheet finds it.
    const QString stored = m_details->text(QStringLiteral("Code"));
    // Nothing looks scored after a failed save: the scores on screen and the last scored code
    // stay those of the subject scored before.
    if (const RecordOutcome refused = Records::score(*m_scores, stored, answers)) {
        // An outcome that tests true is a refusal and carries its own message; returning here
        // skips the steps that mark the subject as scored.
        Dialogs::error(this, refused->message);
        return;
    }
    // Set only once the scores are stored, since this is what opens the print and the history for
    // the subject.
    m_lastScored->setText(stored);
    // The clinic's norms count this subject's new scores.
    ClinicNorms::forget();
    // The score boxes show the stored row.
    m_scores->moveFirst();
    Dialogs::notice(this, QStringLiteral("اطلاعات با موفقيت محاسبه و ذخيره شد"));
}

void FrmkLID::emptyScores()
{
    // Only the boxes, unheard by their binder: the stored scores and the last scored code stay as
    // they are.
    for (QLineEdit* box : std::as_const(m_scoreBoxes)) {
        // The blocker lives for one pass of the loop, so each box is silent just while it is
        // cleared and sends its signals again afterwards.
        const QSignalBlocker quiet(box);
        box->clear();
    }
}

// Prints the last subject scored, not the last looked up: after 12 is scored and a lookup of 99
// finds nobody, the boxes are empty but the sheet is still that of 12.
void FrmkLID::printSelected()
{
    if (lastScoredCode().isEmpty()) {
        Dialogs::notice(this, ResultTexts::notScored(), 2000);
        return;
    }
    Reports::previewSubjectSheet(this, lastScoredCode());
}

void FrmkLID::showHistory()
{
    if (lastScoredCode().isEmpty()) {
        Dialogs::notice(
            this,
            QStringLiteral(
                "ابتدا روی انتخاب آزمودنی کلیک کنید و کد آزمودنی را وارد کنید، سپس سابقه نمره‌ها را ببینید."),
            2000);
        return;
    }
    // show() does not block, so scoring can go on beside the history, and each click makes another
    // window.
    auto* window = new ScoreHistoryWindow(lastScoredCode(), this);
    window->show();
}

void FrmkLID::printAll()
{
    Reports::previewAllSubjects(this);
}

// Runs for each way of closing the window; the main window is shown first, and the close is never
// refused.
void FrmkLID::closeEvent(QCloseEvent* event)
{
    showMainWindow();
    event->accept();
}

} // namespace Zavo
