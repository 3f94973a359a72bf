/*
 * Builds the program's main window: a menu column on the right, a header, and registration,
 * settings, clinic, question and theme panels that are created hidden and shown on demand. Binders
 * tie the boxes to views of the data file, so a save works on a view's pending changes rather than
 * on the boxes themselves. Several views read the same table, so that proposing a code or looking
 * through answers does not disturb the row being entered. Panels have to exist before openViews()
 * runs, because opening fills the bound boxes and their signals update other widgets. Most menu
 * actions first call panelReset(), which closes panels and drops a half-entered registration.
 * Windows that replace this one go through handOver(), which leaves a mark that closeEvent() reads
 * to decide whether to show the exit confirmation.
 */
#include "Frm1.h"

#include "DataStore.h"

#include "Bidi.h"
#include "Binder.h"
#include "Clock.h"
#include "DigitKeyFilter.h"
#include "Dialogs.h"
#include "RecoveryPassphrase.h"
#include "TypedText.h"
#include "About.h"
#include "AuditWindow.h"
#include "ImportWindow.h"
#include "FrmCode.h"
#include "FrmUpdate.h"
#include "Frmskin.h"
#include "exitpro.h"
#include "FrmTest.h"
#include "FrmkLID.h"
#include "PersianDate.h"
#include "Records.h"
#include "ScoreHistory.h"
#include "Settings.h"
#include "Shell.h"
#include "SubjectCodeProposal.h"
#include "TabletWindow.h"
#include "TimeOfDay.h"
#include "Twips.h"
#include "Version.h"
#include "View.h"
#include "Widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextOption>
#include <QTextDocument>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

namespace Zavo {

namespace {

// Values of the hidden mark box. closeEvent() compares the mark with kHandOver only, so kConfirm,
// like any other text, means that closing shows the exit confirmation.
const QString kHandOver = QStringLiteral("1");
const QString kConfirm = QStringLiteral("2");

// The banner under the channel note: our own artwork, drawn once.
QPixmap bannerPicture(QSize size)
{
    // A new pixmap's content is undefined until it is painted; the gradient below covers its whole
    // rectangle. The size must not be empty, so the caller sets the label's geometry before asking
    // for the picture.
    QPixmap picture(size);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size.width(), 0);
    gradient.setColorAt(0, QColor(18, 72, 110));
    gradient.setColorAt(1, QColor(40, 150, 160));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 60));
    // Each stripe rises from the bottom edge to the top over a run equal to the height, so it
    // stands at 45 degrees. Starting at minus the height fills the left corner too: with a height
    // of 46 the first line goes from (-46, 46) to (0, 0), and starting at 0 would leave a bare
    // triangle there.
    for (int x = -size.height(); x < size.width(); x += 14)
        painter.drawLine(x, size.height(), x + size.height(), 0);
    painter.setPen(Qt::white);
    painter.setFont(documentedFont(QStringLiteral("B Titr"), 13));
    painter.drawText(picture.rect().adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignRight,
                     QStringLiteral("نرم‌افزار آزمون روان‌شناختی زاوو"));
    painter.setFont(documentedFont(QStringLiteral("Arial"), 10));
    painter.drawText(picture.rect().adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     isolatedLtr(Settings::value(Settings::WebSite)));
    return picture;
}

// A label that can be clicked (the banner picture).
class ClickableLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // May stay empty; the release handler tests it before calling, as calling an empty
    // std::function throws.
    std::function<void()> onClick;

protected:
    // Acts on release, not on press. Qt sends the release to the widget that was pressed even when
    // the pointer has moved off it, so the rect() test lets the user drag away to call the click
    // off.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
};

} // namespace

// m_settings is no view of its own but the one ThemeSettings holds: the clinic's name and address
// and the chosen theme share one row and one set of pending changes. C++ initialises members in
// the order the class declares them, whatever the order here, so m_theme must be declared before
// m_settings and each view before its binder.
Frm1::Frm1(QWidget* parent)
    : QWidget(parent),
      m_theme(new ThemeSettings(this, QStringLiteral("Text1"))),
      m_registration(new View(DataFile::Main, QStringLiteral("IDE"), this)),
      m_answers(new View(DataFile::Main, QStringLiteral("Answer"), this)),
      m_answers2(new View(DataFile::Main, QStringLiteral("Answer"), this)),
      m_proposal(new View(DataFile::Main, QStringLiteral("IDE"), this)),
      m_items(new View(DataFile::Main, QStringLiteral("QUS"), this)),
      m_settings(m_theme->view()),
      m_flags(new View(DataFile::Flags, QStringLiteral("Theme"), this)),
      m_registrationBinder(new Binder(m_registration, this)),
      m_answersBinder(new Binder(m_answers, this)),
      m_answers2Binder(new Binder(m_answers2, this)),
      m_proposalBinder(new Binder(m_proposal, this)),
      m_itemsBinder(new Binder(m_items, this)),
      m_settingsBinder(new Binder(m_settings, this)),
      m_flagsBinder(new Binder(m_flags, this))
{
    setObjectName(QStringLiteral("Frm1"));
    // On the server, the title says which one: IT and the user see where the data goes.
    const QString server = DataStore::current().serverInUse();
    setWindowTitle(server.isEmpty() ? programTitle() : programTitle() + QStringLiteral(" - ") + server);
    // setWindowFlags() replaces the whole set, so every title bar element that is wanted is named.
    // There is no maximise button, in keeping with the fixed size below.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(twips(10710), twips(7905));
    // Without tracking, Qt reports moves only while a mouse button is held, and mouseMoveEvent()
    // could not clear the hover hint.
    setMouseTracking(true);

    // Created before the rest because setConfirmMark() and confirmMark() use it without a null
    // test.
    m_mark = makeHiddenBox(this, QStringLiteral("Text3"));

    // The order matters: buildSettingsPanels() connects the clinic name box to m_heading, which
    // buildHeader() creates, and openViews() uses the name box, the logo check box and the
    // bindings made by the builders before it.
    buildMenu();
    buildHeader();
    buildRegistrationPanel();
    buildSettingsPanels();
    buildThemePanel();
    openViews();

    // window load
    m_version->setText(programTitle() + u' ' + shortVersion());
    move(twips(2340), twips(765));
    setConfirmMark(kConfirm);

    // Escape takes the same way out as the menu's exit button, whichever child of the window has
    // the focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &Frm1::leave);
}

Frm1::~Frm1()
{
    // The audit window is open without blocking it.
    closeOwnedWindows(this);
}

QString Frm1::confirmMark() const
{
    return m_mark->text();
}

// A piece of work is listed only while its panel is visible and its view holds something unsaved.
// Visibility includes the window's own, so with the window hidden the list is empty. A
// registration counts from the moment its new row exists, even if the user has typed nothing yet,
// because startRegistration() has already filled in date and time.
QStringList Frm1::unsavedWork()
{
    QStringList work;
    if (m_registrationPanel->isVisible() && m_registration->isNewRow())
        work.append(QStringLiteral("ثبت نام آزمودنی"));
    if (m_clinicPanel->isVisible() && !m_settings->pendingChanges().isEmpty())
        work.append(QStringLiteral("نام و نشانی کلینیک"));
    if (m_itemPanel->isVisible() && !m_items->pendingChanges().isEmpty())
        work.append(QStringLiteral("متن سؤال"));
    return work;
}

void Frm1::setConfirmMark(const QString& mark)
{
    m_mark->setText(mark);
}

void Frm1::buildMenu()
{
    m_menu = makeFrame(this, QStringLiteral("Frame7"), 8280, 540, 2235, 6435);
    m_menu->setMouseTracking(true);
    m_menu->installEventFilter(this);
    // One row per button: object name, caption, top in twips, the method run by a click, and the
    // hint. An empty hint means that the button gets neither the property nor the event filter.
    const struct
    {
        const char* name;
        QString caption;
        int top;
        void (Frm1::*action)();
        QString hover;
    } buttons[] = {
        {"Command1", QStringLiteral("ثبت نام آزمودني"), 180, &Frm1::startRegistration,
         QStringLiteral(
             " شما بايد هر آزمودني را ابتدا ثبت نام کرده و سپس روي دکمه اجراي تست کليک کرده و کد آزمودني را وارد کنيد")},
        {"Command2", QStringLiteral("اجراي تست"), 780, &Frm1::runQuestionnaire,
         QStringLiteral(
             " جهت جواب دادن به سؤالها روي اين دکمه کليک کنيد و کد آزمودني مورد نظر را وارد کنيد ")},
        {"Command3", QStringLiteral("کليد گذاري"), 1380, &Frm1::openScoring,
         QStringLiteral(" جهت کليد گذاري روي اين دکمه کليک مي کنيد")},
        {"Command4", QStringLiteral("نمايش کد آزمودني"), 1980, &Frm1::openCodeList,
         QStringLiteral(
             " درصورتيکه کد آزمودني را فراموش کرده ايد با کليک بر روي  اين قسمت مي توانيد آن را بدست بياوريد")},
        {"Command5", QStringLiteral("ماشين حساب"), 2580, &Frm1::startCalculator, {}},
        {"Command9", QStringLiteral("تنظيمات"), 3180, &Frm1::openSettings,
         QStringLiteral(
             "با کليک بر روي اين دکمه شمامي توانيد:1- تم برنامه را عوض کنيد 2- نام و آدرس کلينيک را وارد کنيد 3- سوالات را ويراش کنيد 4- آرم کلينيک خود را وارد کنيد")},
        {"Command12", QStringLiteral("درباره ما"), 3780, &Frm1::openAbout, {}},
        {"Command17", QStringLiteral("بروز رساني"), 4410, &Frm1::openUpdateCheck, {}},
        {"Command18", QStringLiteral("تست با تبلت"), 4995, &Frm1::openTablet,
         QStringLiteral(
             " آزمودني پرسشنامه را روي تبلت خود پاسخ مي دهد؛ براي آزمون گروهي چند آزمودني را بيفزاييد")},
        {"Command6", QStringLiteral("خروج"), 5580, &Frm1::leave, {}},
    };
    for (const auto& entry : buttons) {
        QPushButton* button =
            makeButton(m_menu, QString::fromLatin1(entry.name), entry.caption, 240, entry.top, 1785, 555);
        connect(button, &QPushButton::clicked, this, entry.action);
        if (!entry.hover.isEmpty()) {
            // eventFilter() finds the hint through this property, so it needs no table of buttons.
            // Tracking is turned on for the same reason as in the constructor: a move without a
            // pressed button must be reported.
            button->setProperty("hoverHelp", entry.hover);
            button->setMouseTracking(true);
            button->installEventFilter(this);
        }
        // The registration button is recognised by its action, not by name or position, so rows
        // can be moved freely. The pointer is kept because startRegistration() disables the button
        // and panelReset() enables it again.
        if (entry.action == &Frm1::startRegistration)
            m_register = button;
    }
}

void Frm1::buildHeader()
{
    // Left empty here. The text follows the clinic name box, through the connection made in
    // buildSettingsPanels() and the first filling in openViews().
    m_heading = makeLabel(this, QStringLiteral("SkinLabel1"), {}, 1740, 120, 5955, 555,
                          documentedFont(QStringLiteral("B Titr"), 14));
    m_heading->setAlignment(Qt::AlignCenter);
    m_heading->setProperty("skinned", true);

    m_version = makeLabel(this, QStringLiteral("SkinLabel9"), {}, 180, 990, 2385, 375);
    m_version->setToolTip(QStringLiteral("نام و ورژن نرم افزار"));
    m_version->setAlignment(Qt::AlignCenter);
    m_version->setLayoutDirection(Qt::LeftToRight);
    m_version->setProperty("skinned", true);

    QPushButton* help =
        makeButton(this, QStringLiteral("Command13"), QStringLiteral("راهنما"), 180, 120, 675, 675);
    // The text colour is set together with the light green, so that the caption does not depend on
    // the text colour a theme brings.
    help->setStyleSheet(
        QStringLiteral("QPushButton#Command13 { background-color: rgb(192, 255, 192); color: black; }"));
    // The address is looked up at the click, not when the window is built; the channel and list
    // buttons do the same.
    connect(help, &QPushButton::clicked, this, [] {
        Shell::openAddress(
            Settings::address(Settings::WebSite, QStringLiteral("/software/psychological-2/zavo.html")));
    });

    QPushButton* channel = makeButton(this, QStringLiteral("Cmandkanal"), QStringLiteral("عضويت در کانال"),
                                      3015, 5850, 1740, 465);
    connect(channel, &QPushButton::clicked, this,
            [] { Shell::openAddress(Settings::value(Settings::ChannelAddress)); });

    // At 12 pt the caption is wider than the button's documented 1875 twips: the largest size that
    // fits under every theme.
    QPushButton* list =
        makeButton(this, QStringLiteral("Command19"), QStringLiteral("دانلود ليست نرم افزار "), 765, 5850,
                   1875, 465, documentedFont(QStringLiteral("Arial"), 10.5));
    connect(list, &QPushButton::clicked, this, [] {
        Shell::openAddress(Settings::address(Settings::WebSite, QStringLiteral("/Soft/soft-list2.pdf")));
    });

    auto* banner = new ClickableLabel(this);
    banner->setObjectName(QStringLiteral("Picture1"));
    banner->setGeometry(twipsRect(675, 6375, 6270, 690));
    banner->setCursor(Qt::PointingHandCursor);
    banner->setToolTip(QStringLiteral("جهت ورود به سايت کليک کنيد"));
    // Drawn for the label's exact size, so the geometry must be set first. The picture is made
    // once and does not follow a later resize.
    banner->setPixmap(bannerPicture(banner->size()));
    banner->onClick = [] {
        Shell::openAddress(Settings::address(Settings::WebSite, QStringLiteral("/")));
        Shell::openAddress(Settings::address(Settings::ShopSite, QStringLiteral("/")));
    };

    QLabel* note = makeLabel(
        this, QStringLiteral("SkinLabel3"),
        QStringLiteral(
            "برای آگاهی از نسخه‌های تازه نرم‌افزار به کانال تلگرام ما بپیوندید: ") +
            isolatedLtr(Settings::value(Settings::ChannelHandle)),
        720, 5085, 6255, 765, documentedFont(QStringLiteral("B Nazanin"), 11));
    // At its documented top (5580) the buttons below would cover all but its first 270 twips, less
    // than one line of text: the note keeps its size and stands just above them, in two lines.
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    note->setProperty("skinned", true);

    // The settings hint takes two lines, taller than the documented 615 twips; the line takes the
    // window's foot below the settings panel, so that it covers none of the panel.
    m_hoverHelp = makeLabel(this, QStringLiteral("SkinLabel2"), {}, 300, 7185, 9975, 720,
                            documentedFont(QStringLiteral("B Nazanin"), 10));
    m_hoverHelp->setWordWrap(true);
    m_hoverHelp->setAlignment(Qt::AlignCenter);
    m_hoverHelp->setProperty("skinned", true);
    m_hoverHelp->hide();
}

void Frm1::buildRegistrationPanel()
{
    // Entries are placed by column and row through the helpers below; column 0 is the right one.
    // Rows are 450 twips apart and 405 high, so the last ends at 1935 + 405 = 2340, just above the
    // buttons at 2385.
    m_registrationPanel = makeFrame(this, QStringLiteral("Frame10"), 1500, 780, 6675, 2895);
    m_registrationPanel->hide();
    QFrame* panel = m_registrationPanel;

    // Two columns of five entries, read from the right.
    static constexpr int rowTop[] = {135, 585, 1035, 1485, 1935};
    static constexpr int rowHeight = 405;
    // Places a caption beside its input. In column 0 the box spans 3270 to 5040 and the caption
    // starts at 5070, to its right, as Persian is read. The row tops are static constexpr, so the
    // helpers can use them without capturing them.
    auto caption = [panel](const char* name, const QString& text, int column, int row, QWidget* input) {
        // The right column's captions are the wider ones (" :نام خانوادگي").
        const int left = column == 0 ? 5070 : 1860;
        const int width = column == 0 ? 1560 : 1380;
        QLabel* label =
            makeLabel(panel, QString::fromLatin1(name), text, left, rowTop[row], width, rowHeight);
        label->setProperty("skinned", true);
        setCaption(label, input);
    };
    // The boxes of names and education start where their text starts: a Persian name at the
    // right edge (a line edit reads its text's own direction).
    auto box = [panel](const char* name, int column, int row, Qt::Alignment alignment) {
        const int left = column == 0 ? 3270 : 90;
        QLineEdit* edit = makeLineEdit(panel, QString::fromLatin1(name), left, rowTop[row],
                                       column == 0 ? 1770 : 1800, rowHeight);
        edit->setAlignment(alignment);
        return edit;
    };
    auto chooser = [panel](const char* name, int column, int row, const QStringList& items) {
        auto* combo = new QComboBox(panel);
        combo->setObjectName(QString::fromLatin1(name));
        combo->setGeometry(
            twipsRect(column == 0 ? 3270 : 90, rowTop[row], column == 0 ? 1770 : 1800, rowHeight));
        combo->setFont(arialBold12());
        combo->addItems(items);
        // Adding items to an empty combo box selects the first one. Going back to -1 leaves
        // nothing chosen, so that saveRegistration() can tell a missing answer from a real one
        // instead of storing the first entry unasked.
        combo->setCurrentIndex(-1);
        return combo;
    };

    m_code = box("Text11", 0, 0, Qt::AlignCenter);
    DigitKeyFilter::convertDigits(m_code);
    caption("SkinLabel11", QStringLiteral(" :کد"), 0, 0, m_code);
    m_firstName = box("Text6", 0, 1, Qt::AlignLeading | Qt::AlignVCenter);
    caption("SkinLabel6", QStringLiteral(" :نام"), 0, 1, m_firstName);
    m_lastName = box("Text4", 0, 2, Qt::AlignLeading | Qt::AlignVCenter);
    caption("SkinLabel4", QStringLiteral(" :نام خانوادگي"), 0, 2, m_lastName);
    m_age = box("Text5", 0, 3, Qt::AlignCenter);
    // Two characters at most, so 99 is the highest age that can be entered.
    m_age->setMaxLength(2);
    DigitKeyFilter::install(m_age);
    caption("SkinLabel5", QStringLiteral(" :سن"), 0, 3, m_age);
    m_marital = chooser(
        "Combo1", 0, 4,
        {QStringLiteral("مجرد"), QStringLiteral("متأهل"), QStringLiteral("مطلقه"), QStringLiteral("بيوه")});
    m_marital->setToolTip(QStringLiteral("وضعيت تأهل خود را مشخص کنيد"));
    caption("SkinLabel15", QStringLiteral(" :تاهل"), 0, 4, m_marital);

    m_date = box("Text8", 1, 0, Qt::AlignCenter);
    DigitKeyFilter::convertDigits(m_date);
    caption("SkinLabel8", QStringLiteral(" :تاريخ"), 1, 0, m_date);
    m_time = box("Text9", 1, 1, Qt::AlignCenter);
    // The time comes from the clock in startRegistration() and cannot be typed over; the date box
    // beside it stays editable.
    m_time->setReadOnly(true);
    caption("SkinLabel10", QStringLiteral(" :ساعت"), 1, 1, m_time);
    m_sex = chooser("Combo2", 1, 2, {QStringLiteral("مرد"), QStringLiteral("زن")});
    m_sex->setToolTip(QStringLiteral("جنسيت را انتخاب كنيد"));
    caption("SkinLabel16", QStringLiteral(" :جنس"), 1, 2, m_sex);
    m_group = chooser("Combo3", 1, 3,
                      {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                       QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")});
    caption("SkinLabel17", QStringLiteral(" :گروه"), 1, 3, m_group);
    m_education = box("Text7", 1, 4, Qt::AlignLeading | Qt::AlignVCenter);
    caption("SkinLabel7", QStringLiteral(" :تحصيلات"), 1, 4, m_education);

    m_maritalBox = makeHiddenBox(panel, QStringLiteral("Text15"));
    m_sexBox = makeHiddenBox(panel, QStringLiteral("Text16"));
    m_groupBox = makeHiddenBox(panel, QStringLiteral("Text17"));
    // The binder works on line edits here, so each chooser passes its text to a hidden box and the
    // view receives the words, not an index. The link runs one way: a change in the hidden box
    // does not move the chooser.
    const std::pair<QComboBox*, QLineEdit*> choosers[] = {
        {m_marital, m_maritalBox}, {m_sex, m_sexBox}, {m_group, m_groupBox}};
    for (const auto& [combo, hidden] : choosers)
        connect(combo, &QComboBox::currentTextChanged, hidden, &QLineEdit::setText);

    QPushButton* save =
        makeButton(panel, QStringLiteral("Command8"), QStringLiteral("ذخيره"), 3420, 2385, 1215, 435);
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &Frm1::saveRegistration);
    QPushButton* cancel =
        makeButton(panel, QStringLiteral("Command10"), QStringLiteral("انصراف"), 2040, 2385, 1215, 435);
    connect(cancel, &QPushButton::clicked, this, &Frm1::cancelRegistration);

    // The registration view's bound boxes.
    m_registrationBinder->bind(m_code, QStringLiteral("Code"));
    m_registrationBinder->bind(m_firstName, QStringLiteral("FName"));
    m_registrationBinder->bind(m_lastName, QStringLiteral("LName"));
    m_registrationBinder->bind(m_age, QStringLiteral("Sen"));
    m_registrationBinder->bind(m_date, QStringLiteral("Date"));
    m_registrationBinder->bind(m_time, QStringLiteral("Time"));
    m_registrationBinder->bind(m_education, QStringLiteral("Tahsil"));
    m_registrationBinder->bind(m_maritalBox, QStringLiteral("Taahol"));
    m_registrationBinder->bind(m_sexBox, QStringLiteral("Jens"));
    m_registrationBinder->bind(m_groupBox, QStringLiteral("Group"));

    // Hidden helpers bound to the proposal and answer views.
    m_proposalCode = makeHiddenBox(this, QStringLiteral("Text25"));
    m_proposalBinder->bind(m_proposalCode, QStringLiteral("Code"));
    m_proposalBinder->bind(makeHiddenBox(this, QStringLiteral("Text26")), QStringLiteral("FName"));
    m_answersBinder->bind(makeHiddenBox(this, QStringLiteral("Text12")), QStringLiteral("Code"));
    m_answers2Binder->bind(makeHiddenBox(this, QStringLiteral("Text13")), QStringLiteral("Code"));
}

void Frm1::buildSettingsPanels()
{
    // Settings panel
    m_settingsPanel = makeFrame(this, QStringLiteral("Frame8"), 2910, 3780, 5325, 3405);
    m_settingsPanel->hide();
    QFrame* settings = m_settingsPanel;
    connect(makeButton(settings, QStringLiteral("Command68"), QStringLiteral("تغيير تم برنامه"), 3180, 195,
                       1905, 555),
            &QPushButton::clicked, this, [this] {
                // panelReset() hides the settings panel along with the others, so it is shown
                // again. The two panels overlap, hence the raise() that puts the theme list on
                // top.
                panelReset();
                m_settingsPanel->show();
                m_themePanel->setGeometry(twipsRect(3420, 480, 2595, 7575));
                m_themePanel->show();
                m_themePanel->raise();
            });
    connect(makeButton(settings, QStringLiteral("Command67"), QStringLiteral(" تعريف نام کلينيک"), 3180, 795,
                       1905, 555),
            &QPushButton::clicked, this, [this] {
                panelReset();
                m_settingsPanel->show();
                m_clinicPanel->show();
                m_clinicPanel->raise();
            });
    connect(makeButton(settings, QStringLiteral("Command66"), QStringLiteral(" ويرايش سوالات"), 3180, 1395,
                       1905, 555),
            &QPushButton::clicked, this, [this] {
                // No panelReset() here, as that would hide the settings panel. The editor comes up
                // before the question about an unsaved text is asked, so the user sees the text in
                // question.
                m_itemPanel->show();
                m_itemPanel->raise();
                // Cancel keeps the edited item on screen.
                if (!settleItemEdit())
                    return;
                // Setting the number already runs selectItem() through textChanged, but Qt sends
                // that signal only for a real change. When the box holds 1 already nothing would
                // be selected, hence the direct call; otherwise the second run just selects the
                // same item again.
                m_itemNumber->setText(QStringLiteral("1"));
                selectItem();
            });
    connect(makeButton(settings, QStringLiteral("Command65"), QStringLiteral("انتخاب آرم کلينيک"), 3180, 2025,
                       1905, 555),
            &QPushButton::clicked, this, [this] {
                // The logo tool lies beside this program (picstore.exe on Windows).
                if (!Shell::startProgram(QStringLiteral("picstore"), Shell::WindowState::NormalNoFocus))
                    Dialogs::error(this,
                                   QStringLiteral("برنامه انتخاب آرم (picstore) اجرا نشد. "
                                                  "این برنامه باید در پوشه برنامه باشد."),
                                   programTitle());
            });
    // The audit trail: who changed what and when, and whether the record is whole.
    connect(makeButton(settings, QStringLiteral("Command70"), QStringLiteral("گزارش تغییرات"), 645, 195, 1905,
                       555),
            &QPushButton::clicked, this, [this] {
                // At most one audit window at a time: it is created as a direct child, found again
                // by its type, and brought to the front if it is still there.
                AuditWindow* window = findChild<AuditWindow*>(QString(), Qt::FindDirectChildrenOnly);
                if (!window)
                    window = new AuditWindow(this);
                window->show();
                window->raise();
                window->activateWindow();
            });
    // The passphrase that opens the sealed backups, set once for the clinic.
    QPushButton* recovery = makeButton(settings, QStringLiteral("Command71"),
                                       QStringLiteral("رمز نسخه پشتیبان"), 645, 795, 1905, 555);
    recovery->setAccessibleName(QStringLiteral("رمز بازیابی نسخه‌های پشتیبان"));
    connect(recovery, &QPushButton::clicked, this, [this] { askRecoveryPassphrase(this); });
    // A clinic's records from the Access files of its old program folder.
    QPushButton* importButton = makeButton(settings, QStringLiteral("importAccess"),
                                           QStringLiteral("ورود از Access"), 645, 1395, 1905, 435);
    importButton->setAccessibleName(QStringLiteral("ورود اطلاعات از فایل‌های Access"));
    importButton->setToolTip(importButton->accessibleName());
    connect(importButton, &QPushButton::clicked, this, [this] {
        // Closes any registration under way before the import starts, so that no half-entered row
        // is open while records are brought in. imported() is asked after exec() returns, and the
        // views are read again only if it says so.
        panelReset();
        ImportWindow window(this);
        window.exec();
        if (window.imported())
            reloadAfterImport();
    });
    QLabel* flagCaption =
        makeLabel(settings, QStringLiteral("SkinLabel20"), QStringLiteral("وضعيت نمايش آرم را مشخص نمائيد"),
                  90, 1830, 3015, 375, documentedFont(QStringLiteral("Arial"), 10));
    flagCaption->setProperty("skinned", true);
    m_logoFlag = new QCheckBox(settings);
    m_logoFlag->setObjectName(QStringLiteral("Check1"));
    m_logoFlag->setGeometry(twipsRect(210, 2220, 2850, 510));
    m_logoFlag->setFont(documentedFont(QStringLiteral("B Nazanin"), 12));
    m_logoFlag->setLayoutDirection(Qt::RightToLeft);
    setCaption(flagCaption, m_logoFlag);
    connect(makeButton(settings, QStringLiteral("Command69"), QStringLiteral("خروج"), 3555, 2745, 1185, 435),
            &QPushButton::clicked, this, &Frm1::panelReset);

    // Clinic details panel
    m_clinicPanel = makeFrame(this, QStringLiteral("Frame9"), 1620, 840, 6075, 2295);
    m_clinicPanel->hide();
    QFrame* clinic = m_clinicPanel;
    m_clinicName = makeLineEdit(clinic, QStringLiteral("Text2"), 120, 300, 5355, 615);
    QLineEdit* address = makeLineEdit(clinic, QStringLiteral("Text14"), 120, 1020, 5355, 615);
    for (QLineEdit* box : {m_clinicName, address}) {
        box->setAlignment(Qt::AlignCenter);
        box->setFrame(false);
        box->setLayoutDirection(Qt::RightToLeft);
    }
    setCaption(makeLabel(clinic, QStringLiteral("SkinLabel21"), QStringLiteral(" :نام"), 5490, 300, 555, 615),
               m_clinicName);
    // The caption reaches a little over the borderless box's empty right margin to be read whole.
    setCaption(
        makeLabel(clinic, QStringLiteral("SkinLabel22"), QStringLiteral(" :آدرس"), 5400, 1020, 660, 615),
        address);
    // The window's heading follows each keystroke in the name box, and also follows when the
    // binder refills the box from the view.
    connect(m_clinicName, &QLineEdit::textChanged, m_heading, &QLabel::setText);
    connect(makeButton(clinic, QStringLiteral("Command64"), QStringLiteral("ذخيره "), 3180, 1680, 855, 495),
            &QPushButton::clicked, this, &Frm1::saveClinicDetails);
    connect(makeButton(clinic, QStringLiteral("Command7"), QStringLiteral("انصراف"), 2100, 1680, 855, 495),
            &QPushButton::clicked, m_clinicPanel, &QWidget::hide);
    // These two fields lie in the view shared with the theme, which is why chooseTheme() rereads
    // it before writing.
    m_settingsBinder->bind(m_clinicName, QStringLiteral("Name"));
    m_settingsBinder->bind(address, QStringLiteral("Adress"));

    // Question editor panel
    m_itemPanel = makeFrame(this, QStringLiteral("Frame1"), 720, 720, 6915, 2970);
    m_itemPanel->hide();
    QFrame* items = m_itemPanel;
    const QFont big = documentedFont(QStringLiteral("Arial"), 14.25);
    m_itemNumber = makeLineEdit(items, QStringLiteral("Text20"), 4080, 240, 1395, 615, big);
    DigitKeyFilter::convertDigits(m_itemNumber);
    m_itemNumber->setAlignment(Qt::AlignCenter);
    m_itemNumber->setFrame(false);
    setCaption(makeLabel(items, QStringLiteral("SkinLabel23"), QStringLiteral(": شماره سوال  "), 5520, 240,
                         1335, 615),
               m_itemNumber);
    m_itemText = new QPlainTextEdit(items);
    m_itemText->setObjectName(QStringLiteral("Text19"));
    m_itemText->setGeometry(twipsRect(240, 960, 6555, 1170));
    m_itemText->setFont(big);
    m_itemText->setFrameShape(QFrame::NoFrame);
    m_itemText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_itemText->setLayoutDirection(Qt::RightToLeft);
    // Persian item texts run from the right edge, whatever their first letter.
    QTextOption itemTextOption = m_itemText->document()->defaultTextOption();
    itemTextOption.setTextDirection(Qt::RightToLeft);
    // In right-to-left text Qt takes AlignRight to mean the far side, which is the left.
    // AlignAbsolute switches that mirroring off, so that right means right.
    itemTextOption.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    m_itemText->document()->setDefaultTextOption(itemTextOption);
    m_itemText->setAccessibleName(QStringLiteral("متن سوال"));
    m_itemsBinder->bind(m_itemText, QStringLiteral("QU"));
    // What the item text box held when its item was read: an edit is whatever differs from it
    // (the box also reports changes of its font, which are no edits).
    connect(m_items, &View::currentChanged, this,
            [this] { m_storedItemText = m_items->text(QStringLiteral("QU")); });
    // Runs at each keystroke, not at the end of the entry: typing 12 selects item 1 first and item
    // 12 next. A question about an unsaved text therefore comes with the first digit changed.
    connect(m_itemNumber, &QLineEdit::textChanged, this, &Frm1::selectItem);
    connect(makeButton(items, QStringLiteral("Command16"), QStringLiteral("ذخيره "), 3840, 2325, 1215, 495),
            &QPushButton::clicked, this, &Frm1::saveItem);
    connect(makeButton(items, QStringLiteral("Command15"), QStringLiteral("انصراف"), 2160, 2295, 1215, 495),
            &QPushButton::clicked, this, &Frm1::cancelItem);

    m_flagsBinder->bind(m_logoFlag, QStringLiteral("check1"));
    // The box also toggles when the binder fills it from the stored flag, so logoFlagChanged() has
    // to tell a click from a loading by the view's pending changes.
    connect(m_logoFlag, &QCheckBox::toggled, this, &Frm1::logoFlagChanged);
}

void Frm1::buildThemePanel()
{
    m_themePanel = makeFrame(this, QStringLiteral("Frame6"), 3420, 480, 2595, 7575);
    m_themePanel->hide();
    // The theme's number is the row's place in this table, not the number in the button's name:
    // Command45 is theme 1 and Command41 is theme 9. Moving a row changes the number that is
    // stored for it.
    const struct
    {
        const char* name;
        QString caption;
        int top;
    } buttons[] = {
        {"Command45", QStringLiteral(" تم شماره 1"), 240},
        {"Command44", QStringLiteral("تم شماره 2"), 840},
        {"Command43", QStringLiteral("تم شماره 3"), 1440},
        {"Command42", QStringLiteral("تم شماره 4"), 2040},
        {"Command50", QStringLiteral(" تم شماره 5"), 2640},
        {"Command49", QStringLiteral("تم شماره 6"), 3240},
        {"Command48", QStringLiteral("تم شماره 7"), 3840},
        {"Command47", QStringLiteral("تم شماره 8"), 4440},
        {"Command41", QStringLiteral("تم شماره 9"), 5040},
        {"Command52", QStringLiteral("تم شماره 10 "), 5640},
        {"Command53", QStringLiteral("تم شماره 11"), 6240},
    };
    int theme = 1;
    for (const auto& entry : buttons) {
        QPushButton* button = makeButton(m_themePanel, QString::fromLatin1(entry.name), entry.caption, 240,
                                         entry.top, 2145, 555);
        // The number is captured by value, so each button keeps its own; a reference would leave
        // them all with a variable that is gone once this method returns.
        connect(button, &QPushButton::clicked, this, [this, theme] { chooseTheme(theme); });
        ++theme;
    }
    connect(
        makeButton(m_themePanel, QStringLiteral("Command46"), QStringLiteral("خروج"), 720, 6900, 1185, 435),
        &QPushButton::clicked, m_themePanel, &QWidget::hide);
}

void Frm1::openViews()
{
    // Comes first because the heading below is taken from the name box, which is filled from the
    // settings view.
    m_theme->apply(); // opens the settings view as well
    for (View* view : {m_registration, m_answers, m_answers2, m_proposal, m_items, m_flags})
        view->open();
    // Set outright, since the name box sends no textChanged when its text stays as it was. The
    // call below is there for a like reason: a flag that loads as unchecked causes no toggle, and
    // the check box would be left without its caption.
    m_heading->setText(m_clinicName->text());
    logoFlagChanged();
}

void Frm1::reloadAfterImport()
{
    openViews();
}

// ---- hover help -------------------------------------------------------------------------

bool Frm1::eventFilter(QObject* watched, QEvent* event)
{
    // Shows a hint when the pointer enters or moves over a button that has one. Leaving the button
    // is not handled: the hint goes once the pointer moves over bare background, of the column
    // here or of the window in mouseMoveEvent(). The type is tested again before the cast, because
    // an Enter event is not a QMouseEvent.
    if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) {
        const QVariant hover = watched->property("hoverHelp");
        // The theme list reaches the window's foot: its exit button would lie under the hint.
        if (hover.isValid() && !m_themePanel->isVisible()) {
            m_hoverHelp->setText(hover.toString());
            m_hoverHelp->show();
            m_hoverHelp->raise();
        } else if (watched == m_menu && event->type() == QEvent::MouseMove &&
                   !m_menu->childAt(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            // Only the column's own background; moves over its buttons arrive here as well.
            hideHoverHelp();
        }
    }
    // The event is passed on in each case; the filter only watches, and the buttons still work as
    // usual.
    return QWidget::eventFilter(watched, event);
}

void Frm1::mouseMoveEvent(QMouseEvent* event)
{
    // childAt() gives null only over the window's own background. Moves that a child passes up to
    // its parent leave the hint alone.
    if (!childAt(event->position().toPoint()))
        hideHoverHelp();
    QWidget::mouseMoveEvent(event);
}

void Frm1::hideHoverHelp()
{
    m_hoverHelp->clear();
    m_hoverHelp->hide();
}

// ---- panels and menu ----------------------------------------------------------------------

void Frm1::panelReset()
{
    // The common starting point of the menu actions. The question editor is not among the panels
    // closed here, so an edited item text stays on screen with its changes until the user settles
    // it.
    m_themePanel->hide();
    m_registrationPanel->hide();
    // With the panel hidden no registration is under way: the button starts the next one.
    m_register->setEnabled(true);
    m_settingsPanel->hide();
    m_clinicPanel->hide();
    // With no registrations there is nothing to read again. Otherwise the reread drops a new row
    // that was never saved, and the answer views are brought up to date with it.
    if (!m_registration->isEmpty()) {
        m_registration->reread();
        m_answers->reread();
        m_answers2->reread();
    }
}

void Frm1::runQuestionnaire()
{
    // Tested before panelReset(), so that with no answer rows the click changes nothing at all,
    // not even the open panels.
    if (m_answers->isEmpty())
        return;
    panelReset();
    const QString code =
        Dialogs::input(this, QStringLiteral(" Plese Insert Code "), QStringLiteral("Enter Code "));
    if (code.isEmpty()) {
        Dialogs::notice(this, QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد"));
        return;
    }
    // A code with invisible characters looks like another code but does not match it.
    // saveRegistration() refuses such codes with the same message, so none typed here could belong
    // to a subject registered there.
    if (TypedText::hasInvisibleFormat(code)) {
        Dialogs::warning(this, TypedText::codeRefusal(), programTitle());
        return;
    }
    {
        // The block ends the questionnaire's life before prepareNextOpening() runs. An unknown
        // code returns from inside it, so the window is never shown and nothing is prepared.
        FrmTest questionnaire(this);
        if (!questionnaire.narrowTo(code)) {
            Dialogs::notice(this, QStringLiteral("فردي با اين مشخصات وجود ندارد"));
            return;
        }
        questionnaire.exec();
    }
    FrmTest::prepareNextOpening();
}

void Frm1::openTablet()
{
    panelReset();
    // Created at the first use and kept from then on; a later click brings the same window forward
    // instead of opening a second one.
    if (!m_tablet)
        m_tablet = new TabletWindow(this);
    m_tablet->show();
    m_tablet->raise();
    m_tablet->activateWindow();
}

void Frm1::openScoring()
{
    if (m_answers->isEmpty())
        return;
    panelReset();
    // The new window gets no parent: handOver() closes this window right after showing it, and a
    // child would go down with its parent.
    handOver(new FrmkLID);
}

void Frm1::openCodeList()
{
    if (m_answers->isEmpty())
        return;
    panelReset();
    handOver(new FrmCode);
}

void Frm1::handOver(QWidget* window)
{
    // The other window takes over the screen; it brings a fresh main window back when it closes.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    setConfirmMark(kHandOver);
    close();
}

void Frm1::startCalculator()
{
    panelReset();
    if (!Shell::startCommand(Settings::value(Settings::Calculator)))
        Dialogs::notice(this, QStringLiteral("ماشین حساب این رایانه پیدا نشد."));
}

void Frm1::openSettings()
{
    panelReset();
    m_settingsPanel->setGeometry(twipsRect(2910, 3780, 5325, 3405));
    m_settingsPanel->show();
    m_settingsPanel->raise();
}

void Frm1::openAbout()
{
    panelReset();
    About about(this);
    about.exec();
}

void Frm1::openUpdateCheck()
{
    // Does not call panelReset(), unlike the other menu actions, so a registration being entered
    // is still there when the update window closes.
    FrmUpdate update(this);
    update.exec();
}

void Frm1::leave()
{
    panelReset();
    // The confirmation is shown at (5000, 4500) twips; close() then leads to closeEvent(), which,
    // unless the mark says hand-over, moves the same window to (5000, 1500).
    showExitConfirmation(5000, 4500);
    close();
}

void Frm1::showExitConfirmation(int left, int top)
{
    // One confirmation at a time: "خروج" shows it and the closing that follows only moves it.
    static QPointer<exitpro> confirmation;
    if (!confirmation) {
        // Has no parent, so that it outlives the main window being closed. It deletes itself on
        // closing, which sets the QPointer to null, and the next call then makes a new one rather
        // than touching a dead object.
        confirmation = new exitpro;
        confirmation->setAttribute(Qt::WA_DeleteOnClose);
    }
    confirmation->show();
    confirmation->move(twips(left), twips(top));
}

void Frm1::closeEvent(QCloseEvent* event)
{
    m_registration->reread();
    // With the hand-over mark the window closes quietly, as another one has taken its place. With
    // any other mark the panels are reset and the exit confirmation appears. The closing itself is
    // accepted either way; the confirmation does not hold it up.
    if (confirmMark().trimmed() == kHandOver) {
        m_registration->reread();
    } else {
        panelReset();
        m_registration->reread();
        showExitConfirmation(5000, 1500);
    }
    event->accept();
}

// ---- registration ---------------------------------------------------------------------------

void Frm1::startRegistration()
{
    // Has to come before addNew(), because it rereads the registration view and would drop the new
    // row. The date, the time and the proposed code are set after addNew(), so that they land in
    // that row.
    panelReset();
    m_registrationPanel->setGeometry(twipsRect(1500, 780, 6675, 2895));
    m_registrationPanel->show();
    m_registrationPanel->raise();
    m_registration->addNew();
    // The proposal counts the subjects stored so far, also those of this window's earlier
    // registrations.
    m_proposal->reread();
    // Read once for both boxes. Two readings around midnight could pair the old day's 23:59 with
    // the new day's date.
    const QDateTime now = Clock::now();
    m_time->setText(registrationTimeText(now.time()));
    m_date->setText(PersianDate::text(now.date(), 0));
    m_firstName->setFocus();
    proposeCode();
    // Must follow panelReset(), which enables the button. While it is disabled, a second click
    // cannot start another row over the one being filled in.
    m_register->setEnabled(false);
}

void Frm1::proposeCode()
{
    // With no subject stored there is no code to go on from, and the box is left for the user to
    // fill.
    if (m_proposal->isEmpty())
        return;
    // The last subject's code is the starting point. It is copied out of the box before the first
    // candidate is tried, as each trial changes what the box shows.
    m_proposal->moveLast();
    const QString proposal =
        SubjectCodeProposal::propose(m_proposalCode->text(), [this](const QString& candidate) {
            // Tells whether a candidate is taken: the view is narrowed to that code, and the box
            // shows it only if such a row exists. The view is left narrowed to the last candidate
            // tried.
            m_proposal->narrow(QStringLiteral("Code"), candidate);
            return m_proposalCode->text() == candidate;
        });
    m_code->setText(proposal);
}

void Frm1::saveRegistration()
{
    // Once the row is stored, or when none was begun, a click on save does nothing, so the same
    // entry cannot be written twice.
    if (!m_registration->isNewRow())
        return;
    // The choosers pass on their text only when it changes. Copying it again makes the hidden
    // boxes agree with what the user sees, even if they were refilled from the view in between.
    m_maritalBox->setText(m_marital->currentText());
    m_sexBox->setText(m_sex->currentText());
    m_groupBox->setText(m_group->currentText());

    // Each row names the box tested and the widget that gets the focus. They differ for the three
    // choosers, where the box is hidden and the user has to be sent to the combo box. Checking
    // stops at the first empty entry, so one message appears at a time, in this order.
    const struct
    {
        QLineEdit* entry;
        QString message;
        QWidget* focus;
    } checks[] = {
        {m_code, QStringLiteral("کد آزمودني را وارد کنيد"), m_code},
        {m_firstName, QStringLiteral("نام آزمودني را وارد کنيد"), m_firstName},
        {m_lastName, QStringLiteral("نام خانوادگي آزمودني را وارد کنيد"), m_lastName},
        {m_sexBox, QStringLiteral("جنسيت آزمودني را مشخص کنيد"), m_sex},
        {m_age, QStringLiteral("سن آزمودني را وارد کنيد"), m_age},
        {m_maritalBox, QStringLiteral("وضعيت تاهل آزمودني را مشخص کنيد"), m_marital},
        {m_groupBox, QStringLiteral("گروه را مشخص کنيد"), m_group},
        {m_education, QStringLiteral("ميزان تحصيلات آزمودني را وارد کنيد"), m_education},
    };
    for (const auto& check : checks) {
        if (check.entry->text().isEmpty()) {
            Dialogs::notice(this, check.message);
            check.focus->setFocus();
            return;
        }
    }
    // Two codes that look the same must be the same code.
    if (TypedText::hasInvisibleFormat(m_code->text())) {
        Dialogs::warning(this, TypedText::codeRefusal(), programTitle());
        m_code->setFocus();
        return;
    }

    m_register->setEnabled(true);
    m_proposal->reread();

    // The outcome counts as true when the write was refused. The panel then stays open with what
    // was typed, so a duplicate code, for instance, can be corrected and saved again.
    if (const RecordOutcome refused = Records::registerSubject(*m_registration, *m_answers)) {
        if (refused->reason == RecordFailure::Reason::Duplicate)
            Dialogs::notice(this, refused->message);
        else
            Dialogs::error(this, refused->message);
        return;
    }
    m_registration->reread();
    m_answers->reread();
    panelReset();
    setConfirmMark(kHandOver);
}

void Frm1::cancelRegistration()
{
    // panelReset() rereads only when the view is not empty, so the reread is done here without
    // that condition: the entry of a very first subject must be dropped as well.
    m_registration->reread();
    panelReset();
    m_register->setEnabled(true);
    m_proposal->reread();
}

// ---- settings -------------------------------------------------------------------------------

void Frm1::logoFlagChanged()
{
    // The caption is set before the early return below, because it has to match the box after a
    // loading as much as after a click.
    m_logoFlag->setText(m_logoFlag->isChecked() ? QStringLiteral("آرم را نمايش مي دهد")
                                                : QStringLiteral("آرم را نمايش نمي دهد"));
    // Nothing is written when the box only shows the stored flag (the window opening).
    if (m_flags->hasCurrent() && m_flags->pendingChanges().isEmpty())
        return;
    // The box keeps its value when the flag cannot be stored; the user is told why.
    if (const RecordOutcome refused = Records::setLogoFlag(*m_flags))
        Dialogs::error(this, refused->message);
}

void Frm1::saveClinicDetails()
{
    // Refused or not, the view is read again and the panel closes, so the boxes, and the heading
    // that follows the name, go back to what is stored.
    if (const RecordOutcome refused = Records::setClinicDetails(*m_settings))
        Dialogs::error(this, refused->message);
    m_settings->reread();
    m_settings->reread();
    m_clinicPanel->hide();
}

void Frm1::selectItem()
{
    // An emptied box is turned into 1. That change sends textChanged, which calls this method
    // again and does the selecting, so the outer call just returns.
    if (m_itemNumber->text().isEmpty()) {
        m_itemNumber->setText(QStringLiteral("1"));
        return;
    }
    // The old item is settled while m_selectedItem still holds its number. If item 5 was edited
    // and 6 is typed, the question names 5: Yes saves 5 and goes on to 6, No restores 5 and goes
    // on, Cancel puts 5 back in the box and keeps the edit.
    if (!settleItemEdit()) {
        // The user stays on the edited item; the box shows its number again.
        const QSignalBlocker quiet(m_itemNumber);
        // Signals are blocked, because the restored number would otherwise call this method again
        // and put the same question a second time.
        m_itemNumber->setText(m_selectedItem);
        return;
    }
    m_selectedItem = m_itemNumber->text();
    m_items->narrow(QStringLiteral("ID"), m_selectedItem);
}

bool Frm1::settleItemEdit()
{
    // Returns true when the caller may leave the item. No current item, or a text equal to the one
    // last read or saved, means that there is nothing to ask.
    if (!m_items->hasCurrent() || m_items->text(QStringLiteral("QU")) == m_storedItemText)
        return true;
    switch (
        Dialogs::askYesNoCancel(this, QStringLiteral("متن سوال %1 تغییر کرده و ذخیره نشده است. ذخیره شود؟")
                                          .arg(isolatedLtr(m_selectedItem)))) {
    case QMessageBox::Yes:
        // A save that fails or that the user declines also gives false, so the edited text is not
        // lost by moving on to another item.
        return saveItemText();
    case QMessageBox::No:
        // The stored text comes back.
        m_items->narrow(QStringLiteral("ID"), m_selectedItem);
        return true;
    // Cancel and any other way of closing the question keep the user on the item.
    default:
        return false;
    }
}

void Frm1::saveItem()
{
    // With no item of that number there is nothing to save.
    if (!m_items->hasCurrent()) {
        Dialogs::notice(this, QStringLiteral("سوالی با این شماره وجود ندارد"));
        return;
    }
    saveItemText();
}

bool Frm1::saveItemText()
{
    // Taken from the row, not from the number box: when selectItem() leads here, the box already
    // shows the number of the next item.
    const QString item = m_items->text(QStringLiteral("ID"));
    // Answers given to the old wording keep meaning what they meant then: the user is told so
    // before the wording changes under them.
    bool answered = false;
    QString failure;
    // The tests run from left to right and stop early: an unchanged text costs no look-up, and an
    // item without answers brings no question. Declining leaves the edit in the box, unsaved.
    if (m_items->text(QStringLiteral("QU")) != m_storedItemText &&
        ScoreHistory::itemAnswered(item, &answered, &failure) && answered &&
        !Dialogs::ask(
            this,
            QStringLiteral(
                "به سوال %1 تاکنون پاسخ داده شده است. آن پاسخ‌ها به متن قبلی سوال داده شده‌اند و "
                "با تغییر متن، پاسخ‌های قبلی برای متن تازه نیستند. متن قبلی و متن تازه هر دو در "
                "دفتر ثبت تغییرات نگه داشته می‌شوند.\n\nمتن سوال تغییر کند؟")
                .arg(isolatedLtr(item)),
            programTitle(), QMessageBox::Warning))
        return false;
    // If it cannot be found out whether the item was answered, the text is not stored, since the
    // user could not be warned.
    if (!failure.isEmpty()) {
        Dialogs::error(this, QStringLiteral("متن سوال ذخیره نشد:\n") + failure);
        return false;
    }
    if (const RecordOutcome refused = Records::setItemText(*m_items, item)) {
        Dialogs::error(this, refused->message);
        return false;
    }
    // The saved text becomes the new basis for comparison; otherwise settleItemEdit() would still
    // take it for an unsaved edit.
    m_storedItemText = m_items->text(QStringLiteral("QU"));
    return true;
}

void Frm1::cancelItem()
{
    // Comes first so that the edit is gone before the number goes back to 1. That change runs
    // selectItem(), which would otherwise ask whether to save the very text being cancelled.
    m_items->reread();
    m_itemPanel->hide();
    m_itemNumber->setText(QStringLiteral("1"));
}

void Frm1::chooseTheme(int theme)
{
    setConfirmMark(kHandOver);
    // The view is shared with the clinic's details, so changes pending there are dropped first;
    // save() then writes the theme alone.
    m_settings->reread();
    m_theme->box()->setText(QString::number(theme));
    // The message is taken from the view before the reread that follows. After a success this
    // window is replaced by the one passed to handOver().
    if (!m_settings->save()) {
        // No success window after a failed save: the list stays open for another try.
        Dialogs::error(this, QStringLiteral("تم برنامه ذخیره نشد:\n") + m_settings->errorMessage());
        m_settings->reread();
        return;
    }
    m_settings->reread();
    handOver(new Frmskin);
}

} // namespace Zavo
