/*
 * Drives the main window as a user would, by clicking and typing into controls found by name, then
 * checks what the window shows, which messages were put up and what the tables hold. Before each
 * case init prepares a program folder, scripted dialogs, a recorder for started programs and a
 * fixed clock; cleanup takes them down, window first. Cases that insert subjects directly build a
 * new window afterwards, because the one from init was made before those rows. Dialogs::takeShown
 * hands over the messages and empties the record, so each call covers what happened since the
 * last.
 */
#include "Clock.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "Frm1.h"
#include "Layout.h"
#include "Settings.h"
#include "Schema.h"
#include "Shell.h"
#include "TempProgramFolder.h"
#include "TypedText.h"
#include "SecondCopyProcess.h"
#include "SessionEnd.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QFile>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTextCursor>

#include <functional>
#include <csignal>
#include <memory>

using namespace Zavo;

namespace {

using Driver::typeText;

// Gives one string per result row, so a COUNT(*) comes back as a list with a single entry such as
// "0".
QStringList column(const QString& sql)
{
    return Driver::firstColumn(sql);
}

// Puts the code in both tables, as a saved registration does, but behind the window's back and
// with the other columns left unset.
void insertSubject(const QString& code)
{
    QVERIFY(Driver::execSql(QStringLiteral("INSERT INTO \"IDE\" (\"Code\") VALUES (?)"), {code}));
    QVERIFY(Driver::execSql(QStringLiteral("INSERT INTO \"Answer\" (\"Code\") VALUES (?)"), {code}));
}

} // namespace

// Each case runs once per store row added by initTestCase_data and, within that, once per row of
// its own _data slot.
class TestFrm1 : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;
    // Declared after m_folder and so destroyed before it: the window must not outlive the data it
    // works on.
    std::unique_ptr<Frm1> m_window;
    // Shell keeps a pointer to this object while a case runs, so it has to stay in place.
    // Assigning {} in init empties its lists without moving it, and cleanup takes the pointer
    // back.
    Shell::Recorder m_shell;

    template <typename T = QWidget> T* child(const char* name)
    {
        return Driver::child<T>(m_window.get(), name);
    }
    // Finds a separate window, such as "exitpro" or "Frmskin", among the visible top-level ones;
    // child looks only inside m_window.
    static QWidget* topLevel(const char* name) { return Driver::visibleTopLevel(name); }
    void click(const char* name) { Driver::click(m_window.get(), name); }
    // Enters the text key by key, so it passes the box's key handling, which a plain setText would
    // skip. The old content is cleared first because typing adds to it.
    void type(const char* name, const QString& text)
    {
        QLineEdit* box = child<QLineEdit>(name);
        box->clear();
        typeText(box, text);
    }
    // Needs the registration panel open, so callers click Command1 first. The code is put in with
    // setText, which lets blanks and invisible marks reach the box unfiltered. Text8 and Text9
    // keep the date and time the window gave them. The chooser positions 1, 0 and 2 end up in the
    // table as متأهل, مرد and C.
    void fillRegistration(const QString& code, const QString& firstName)
    {
        child<QLineEdit>("Text11")->setText(code);
        type("Text6", firstName);
        type("Text4", QStringLiteral("رضایی"));
        type("Text5", QStringLiteral("34"));
        type("Text7", QStringLiteral("کارشناسی"));
        child<QComboBox>("Combo1")->setCurrentIndex(1);
        child<QComboBox>("Combo2")->setCurrentIndex(0);
        child<QComboBox>("Combo3")->setCurrentIndex(2);
    }
    // The new window is built before the assignment deletes the old one, so for a moment both
    // exist. Waiting until it is exposed means that later grabs and geometry checks see a window
    // that has been laid out.
    void newWindow()
    {
        m_window = std::make_unique<Frm1>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Every shown caption inside the part fits its control, and no other control lies over it.
    void checkCaptions(const QString& where, const char* part = nullptr)
    {
        QWidget* scope = part ? child(part) : m_window.get();
        for (QLabel* label : scope->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty() ||
                label->objectName() == QLatin1String("Picture1"))
                continue;
            const QString what =
                where + u' ' + QLatin1String(part ? part : "Frm1") + u' ' + label->objectName();
            QVERIFY2(Layout::textFits(label), qPrintable(what + QStringLiteral(" is clipped: %1 of %2 wide")
                                                                    .arg(label->sizeHint().width())
                                                                    .arg(label->width())));
            // Null when nothing covers the text. The message below may be built even when the
            // check passes, so it tests the pointer before asking for a name.
            QWidget* over = Layout::widgetOverText(label);
            QVERIFY2(!over, qPrintable(what + QStringLiteral(" lies under ") +
                                       (over ? over->objectName() : QString())));
        }
        // Buttons are checked for fit alone, not for controls lying over them.
        for (QPushButton* button : scope->findChildren<QPushButton*>()) {
            if (button->isVisible())
                QVERIFY2(Layout::captionFits(button), qPrintable(where + u' ' + button->objectName() +
                                                                 QStringLiteral(" is clipped: %1 of %2 wide")
                                                                     .arg(button->sizeHint().width())
                                                                     .arg(button->width())));
        }
    }

private slots:
    // The documented fonts render through their substitutes, as in the program.
    void initTestCase() { registerFontSubstitutions(); }

    // Every case runs on both stores: the files and the PostgreSQL server.
    void initTestCase_data() { TempProgramFolder::addStoreRows(); }
    // The order counts: the store is picked before the data is opened, and data, dialogs, recorder
    // and clock are all in place before newWindow builds a window that may use them.
    void init()
    {
        QFETCH_GLOBAL(QString, store);
        m_folder = std::make_unique<TempProgramFolder>();
        ZAVO_USE_STORE(*m_folder, store);
        QVERIFY(m_folder->openData());
        Dialogs::setScripted(true);
        Dialogs::resetScript();
        m_shell = {};
        Shell::setRecorder(&m_shell);
        // 20 March 2024 is the first day of the Persian year 1403, which is why the registration
        // cases expect "1403/01/01" as the proposed date.
        Clock::setFixed(QDateTime(QDate(2024, 3, 20), QTime(14, 35, 7)));
        newWindow();
    }
    // The window goes while its data still exists, then the folder. The busy timeout is put back
    // here rather than in the case that shortens it, because cleanup also runs after a case that
    // failed half way.
    void cleanup()
    {
        m_window.reset();
        m_folder.reset();
        Shell::setRecorder(nullptr);
        Clock::setFixed({});
        DataFiles::setBusyTimeoutMs(5000);
    }

    void loadShowsClinicAndVersion()
    {
        QCOMPARE(child<QLabel>("SkinLabel1")->text(),
                 QStringLiteral("کلینیک روان‌شناسی نمونه"));
        QCOMPARE(child<QLabel>("SkinLabel9")->text(), QStringLiteral("Zavo 2.0"));
        // With the mark at "2", closing the window asks first; a saved registration turns it to
        // "1", and closing then asks nothing.
        QCOMPARE(m_window->confirmMark(), QStringLiteral("2"));
        QVERIFY(child<QLabel>("SkinLabel2")->isHidden());
        QCOMPARE(m_window->pos(), QPoint(156, 51));
    }

    // Persian names and the education start at the right edge of their boxes, as the question
    // editor's text does at the right edge of its box: seen on the drawn pixels.
    void persianTextStartsAtTheRightEdge()
    {
        click("Command1");
        // Grabs the box empty and again with a short word, and returns the leftmost and rightmost
        // pixel columns that differ. If nothing was drawn, the result is the image width and -1,
        // which callers catch with right >= 0. Taking the focus away keeps the text cursor out of
        // both pictures.
        auto drawnSpan = [](QWidget* box, const std::function<void(const QString&)>& setText) {
            box->clearFocus();
            // Without the hint an empty box shows.
            if (auto* line = qobject_cast<QLineEdit*>(box))
                line->setPlaceholderText(QString());
            setText(QString());
            const QImage empty = box->grab().toImage();
            setText(QStringLiteral("علی"));
            const QImage drawn = box->grab().toImage();
            int left = drawn.width();
            int right = -1;
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x) {
                    if (drawn.pixel(x, y) != empty.pixel(x, y)) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            }
            return std::pair{left, right};
        };
        for (const char* name : {"Text6", "Text4", "Text7"}) {
            auto* box = child<QLineEdit>(name);
            const auto [left, right] = drawnSpan(box, [box](const QString& text) { box->setText(text); });
            // The whole word must lie in the right half: in a box 200 pixels wide, the leftmost
            // changed column has to be 101 or more.
            QVERIFY2(right >= 0 && left > box->width() / 2,
                     qPrintable(QStringLiteral("%1: drawn from %2 to %3 of %4")
                                    .arg(QLatin1String(name))
                                    .arg(left)
                                    .arg(right)
                                    .arg(box->width())));
        }
        // The settings button closes the registration panel, and Command66 then opens the question
        // editor that holds Text19.
        click("Command9");
        click("Command66");
        auto* item = child<QPlainTextEdit>("Text19");
        QVERIFY(item->isVisible());
        const auto [left, right] = drawnSpan(item, [item](const QString& text) { item->setPlainText(text); });
        QVERIFY(right >= 0 && left > item->width() / 2);
    }

    // The desktop ending the session (here its SIGTERM) while a registration is typed: the program
    // ends its loop as its own exit does and notes, without the subject's details, that the
    // registration was left unsaved; the next start says so once. An untouched window notes nothing.
    void theDesktopsEndNamesTheUnsavedRegistration()
    {
        SessionEnd::watch(*qApp);
        QCOMPARE(SessionEnd::unsavedWork(), QStringList());
        // With nothing unsaved, the call must leave no note file behind; otherwise the next start
        // would report a loss that did not happen.
        SessionEnd::noteUnsavedWork();
        QVERIFY(!QFile::exists(SessionEnd::notePath()));
        click("Command1");
        type("Text6", QStringLiteral("مریم"));
        QCOMPARE(SessionEnd::unsavedWork(), QStringList{QStringLiteral("ثبت نام آزمودنی")});
        // The signal goes to the test's own process. SessionEnd::watch has to be in place by now,
        // since the default action of SIGTERM would end the test run.
        QVERIFY(::raise(SIGTERM) == 0);
        QTRY_VERIFY(QFile::exists(SessionEnd::notePath()));
        QFile note(SessionEnd::notePath());
        QVERIFY(note.open(QIODevice::ReadOnly));
        const QString noted = QString::fromUtf8(note.readAll());
        note.close();
        QVERIFY2(!noted.contains(QStringLiteral("مریم")), qPrintable(noted));

        // Empties the record, so the count below covers the message about the last session alone.
        Dialogs::takeShown();
        SessionEnd::tellUnsavedWorkOfLastSession();
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().text.contains(QStringLiteral("ثبت نام آزمودنی")),
                 qPrintable(shown.first().text));
        QVERIFY(!QFile::exists(SessionEnd::notePath()));
        // The first telling removed the note, so a second one has nothing to say.
        SessionEnd::tellUnsavedWorkOfLastSession();
        QCOMPARE(Dialogs::takeShown().size(), 0);
    }

    void registerSubjectsThroughTheWindow()
    {
        click("Command1");
        QVERIFY(child("Frame10")->isVisible());
        QVERIFY(!child("Command1")->isEnabled());
        QCOMPARE(child<QLineEdit>("Text11")->text(), QString()); // an empty table proposes nothing
        QCOMPARE(child<QLineEdit>("Text8")->text(), QStringLiteral("1403/01/01"));
        // The time may be shown in 24-hour or 12-hour form, so both 14:35:07 and 2:35:07 are
        // accepted.
        QVERIFY(child<QLineEdit>("Text9")->text().startsWith(QStringLiteral("14:35:07")) ||
                child<QLineEdit>("Text9")->text().contains(QStringLiteral("2:35:07")));
        fillRegistration(QStringLiteral("1"), QStringLiteral("علی"));
        click("Command8");
        QVERIFY(Dialogs::takeShown().isEmpty());
        QVERIFY(child("Frame10")->isHidden());
        QVERIFY(child("Command1")->isEnabled());
        QCOMPARE(m_window->confirmMark(), QStringLiteral("1"));

        click("Command1");
        QCOMPARE(child<QLineEdit>("Text11")->text(), QStringLiteral("2"));
        // The choosers keep the last subject's choices.
        QCOMPARE(child<QComboBox>("Combo3")->currentText(), QStringLiteral("C"));
        // An apostrophe, double quotes and a percent sign must come back from the table unchanged.
        // Text pasted straight into an SQL statement would break at the apostrophe.
        type("Text6", QStringLiteral("O'Brien \"x\" 100%"));
        type("Text4", QStringLiteral("b"));
        type("Text5", QStringLiteral("5"));
        type("Text7", QStringLiteral("c"));
        click("Command8");
        // Opened only to see that 3 is proposed after 1 and 2, then cancelled, so both tables
        // still hold two rows below.
        click("Command1");
        QCOMPARE(child<QLineEdit>("Text11")->text(), QStringLiteral("3"));
        click("Command10");

        QCOMPARE(column(QStringLiteral("SELECT \"Code\" FROM \"IDE\" ") + Driver::inStoredOrder()),
                 QStringList({QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(column(QStringLiteral("SELECT \"Code\" FROM \"Answer\" ") + Driver::inStoredOrder()),
                 QStringList({QStringLiteral("1"), QStringLiteral("2")}));
        // Joining with || checks a whole row as one string. In SQL a NULL operand makes the joined
        // value NULL, so a column left unset fails the comparison as well.
        QCOMPARE(column(QStringLiteral(
                     "SELECT \"FName\" || '|' || \"LName\" || '|' || \"Sen\" || '|' || \"Jens\" || '|' || "
                     "\"Taahol\" || '|' || \"Group\" || '|' || \"Tahsil\" || '|' || \"Date\" FROM \"IDE\"")),
                 QStringList({QStringLiteral("علی|رضایی|34|مرد|متأهل|C|کارشناسی|1403/01/01"),
                              QStringLiteral("O'Brien \"x\" 100%|b|5|مرد|متأهل|C|c|1403/01/01")}));
        // Registration creates the answer row but gives no answer yet: column "1" must be NULL or
        // empty for each subject.
        QCOMPARE(
            column(QStringLiteral("SELECT COUNT(*) FROM \"Answer\" WHERE \"1\" IS NOT NULL AND \"1\" <> ''")),
            QStringList(QStringLiteral("0")));
    }

    // The proposal is the highest stored number plus one, not the first gap: 1, 2, 4, 5 gives 6.
    void codeProposal_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one to five") << QStringList{"1", "2", "3", "4", "5"} << QStringLiteral("6");
        QTest::newRow("gap, five typed later") << QStringList{"1", "2", "4", "5"} << QStringLiteral("6");
        // Codes are compared as numbers. Compared as text, "9" would rank above "10" and the
        // proposal would be 10, which is already taken.
        QTest::newRow("nine after ten") << QStringList{"10", "9"} << QStringLiteral("11");
        // A code with no leading digits counts as zero, so "abc" alone leads to 1, and "x" beside
        // "1" changes nothing and leads to 2.
        QTest::newRow("not a number") << QStringList{"abc"} << QStringLiteral("1");
        QTest::newRow("not a number, 1 taken") << QStringList{"1", "x"} << QStringLiteral("2");
        // Leading blanks and zeros do not hide the number: " 007" is read as 7 and gives 8.
        QTest::newRow("leading zeros and blanks") << QStringList{" 007"} << QStringLiteral("8");
        // Twenty nines do not fit a 64-bit integer, yet adding one must carry through to a one
        // followed by twenty zeros.
        QTest::newRow("beyond 64 bits")
            << QStringList{"99999999999999999999"} << QStringLiteral("100000000000000000000");
        // The digits before the first other character count, so "3'x" is read as 3. The apostrophe
        // also has to pass through the insert and the lookup unharmed.
        QTest::newRow("quote mark") << QStringList{"3'x"} << QStringLiteral("4");
    }
    void codeProposal()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, expected);
        for (const QString& code : stored)
            insertSubject(code);
        newWindow();
        click("Command1");
        QCOMPARE(child<QLineEdit>("Text11")->text(), expected);
    }

    // Each row empties a single entry, which ties each message to its own control. The expected
    // messages are spelt with the Arabic yeh (U+064A), unlike some other texts of the window that
    // use the Persian one; the comparison is by character code, so retyping them on a Persian
    // keyboard would make the rows fail.
    void emptyEntriesAreReportedInOrder_data()
    {
        QTest::addColumn<QString>("empty");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("code") << "Text11" << QStringLiteral("کد آزمودني را وارد کنيد") << "Text11";
        QTest::newRow("first name") << "Text6" << QStringLiteral("نام آزمودني را وارد کنيد") << "Text6";
        QTest::newRow("last name") << "Text4" << QStringLiteral("نام خانوادگي آزمودني را وارد کنيد")
                                   << "Text4";
        QTest::newRow("sex") << "Combo2" << QStringLiteral("جنسيت آزمودني را مشخص کنيد") << "Combo2";
        QTest::newRow("age") << "Text5" << QStringLiteral("سن آزمودني را وارد کنيد") << "Text5";
        QTest::newRow("marital") << "Combo1" << QStringLiteral("وضعيت تاهل آزمودني را مشخص کنيد") << "Combo1";
        QTest::newRow("group") << "Combo3" << QStringLiteral("گروه را مشخص کنيد") << "Combo3";
        QTest::newRow("education") << "Text7" << QStringLiteral("ميزان تحصيلات آزمودني را وارد کنيد")
                                   << "Text7";
    }
    void emptyEntriesAreReportedInOrder()
    {
        QFETCH(QString, empty);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        click("Command1");
        fillRegistration(QStringLiteral(" "), QStringLiteral("a")); // a blank counts as content
        // The rows name either a chooser or a line edit, so whatever is not a QComboBox can be
        // cast to QLineEdit. Index -1 leaves a chooser with nothing chosen.
        QWidget* target = m_window->findChild<QWidget*>(empty);
        if (auto* combo = qobject_cast<QComboBox*>(target))
            combo->setCurrentIndex(-1);
        else
            static_cast<QLineEdit*>(target)->clear();
        click("Command8");
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, Dialogs::Kind::Notice);
        QCOMPARE(shown.first().text, message);
        QCOMPARE(shown.first().delayMs, 1000);
        // If no widget has the focus, an empty name is compared, and the case fails with a
        // readable message instead of following a null pointer.
        QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
        QVERIFY(child("Frame10")->isVisible());
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM \"IDE\"")), QStringList(QStringLiteral("0")));
    }

    // Typed keys go through the key filter, pasted text through Ctrl+V; Persian and Arabic-Indic
    // digits are the digits they are, anything else is refused with the notice.
    void ageBoxTakesDigitsOfEveryKeyboard_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("refusals");
        // Typed keys are judged one by one: "4a۲" keeps the 4, refuses the letter with one notice
        // and takes the Persian digit, giving "42". A digit beyond the second is dropped without a
        // notice, so "۱۲۳" gives "12" and no refusal.
        QTest::newRow("ASCII") << "34" << QString() << "34" << 0;
        QTest::newRow("Persian") << "۳۴" << QString() << "34" << 0;
        QTest::newRow("Arabic-Indic") << "٣٤" << QString() << "34" << 0;
        QTest::newRow("mixed with ASCII") << "۳4" << QString() << "34" << 0;
        QTest::newRow("at most two") << "۱۲۳" << QString() << "12" << 0;
        QTest::newRow("letters") << "4a۲" << QString() << "42" << 1;
        QTest::newRow("Persian letter") << "۴ب" << QString() << "4" << 1;
        QTest::newRow("minus typed") << "-5" << QString() << "5" << 1;
        QTest::newRow("pasted Persian") << QString() << "۲۷"
                                        << "27" << 0;
        QTest::newRow("pasted Arabic-Indic") << QString() << "٢٧"
                                             << "27" << 0;
        QTest::newRow("pasted with a line end") << QString() << "42\n"
                                                << "42" << 0;
        // Text pasted with Ctrl+V is taken or refused as a whole: "-5" leaves the box empty with
        // one notice, while the same two characters typed leave "5".
        QTest::newRow("pasted minus") << QString() << "-5" << QString() << 1;
        QTest::newRow("pasted letters") << QString() << "3x" << QString() << 1;
        QTest::newRow("pasted after typed") << "۱"
                                            << "۹"
                                            << "19" << 0;
    }
    void ageBoxTakesDigitsOfEveryKeyboard()
    {
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, expected);
        QFETCH(int, refusals);
        click("Command1");
        QLineEdit* age = child<QLineEdit>("Text5");
        age->setFocus();
        typeText(age, typed);
        // A null string marks the rows that paste nothing, and the clipboard is not touched for
        // them.
        if (!pasted.isNull()) {
            QGuiApplication::clipboard()->setText(pasted);
            QTest::keyClick(age, Qt::Key_V, Qt::ControlModifier);
        }
        QCOMPARE(age->text(), expected);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), refusals);
        for (const Dialogs::Shown& notice : shown)
            QCOMPARE(notice.text, QStringLiteral("شما بايد عدد وارد كنيد"));
    }

    void ageBoxKeysThatPass()
    {
        click("Command1");
        QLineEdit* age = child<QLineEdit>("Text5");
        age->setFocus();
        QTest::keyClicks(age, QStringLiteral("42"));
        // Backspace and Return are not digits, but they must pass without the notice, which the
        // empty record at the end confirms.
        QTest::keyClick(age, Qt::Key_Backspace);
        QCOMPARE(age->text(), QStringLiteral("4"));
        QTest::keyClick(age, Qt::Key_Return);
        // A paste from the context menu or a drop is held to digits without a key event.
        QGuiApplication::clipboard()->setText(QStringLiteral("-5"));
        // Unlike Ctrl+V, this way gives no notice: "-5" is dropped silently and the 4 stays, then
        // the Persian five is added as an ASCII digit to make "45".
        age->paste();
        QCOMPARE(age->text(), QStringLiteral("4"));
        QGuiApplication::clipboard()->setText(QStringLiteral("۵"));
        age->paste();
        QCOMPARE(age->text(), QStringLiteral("45"));
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    void persianDigitsAreStoredAsAscii()
    {
        click("Command1");
        // The code is left empty here so that the next line can type it in Persian digits through
        // the key handling, instead of setting it directly.
        fillRegistration(QString(), QStringLiteral("علی"));
        type("Text11", QStringLiteral("۱۲"));
        type("Text5", QStringLiteral("۳۸"));
        type("Text8", QStringLiteral("۱۴۰۳/۰۲/۰۵"));
        click("Command8");
        QVERIFY(Dialogs::takeShown().isEmpty());
        // Only the digits are changed: the slashes of the date stay, so "۱۴۰۳/۰۲/۰۵" is stored as
        // 1403/02/05.
        QCOMPARE(column(QStringLiteral("SELECT \"Code\" || '|' || \"Sen\" || '|' || \"Date\" FROM \"IDE\"")),
                 QStringList(QStringLiteral("12|38|1403/02/05")));
        QCOMPARE(column(QStringLiteral("SELECT \"Code\" FROM \"Answer\"")),
                 QStringList(QStringLiteral("12")));
        // The question editor's item number too.
        click("Command9");
        click("Command66");
        // Selecting everything makes the typed digits replace the item number already in the box.
        child<QLineEdit>("Text20")->selectAll();
        typeText(child<QLineEdit>("Text20"), QStringLiteral("۱۳"));
        QCOMPARE(child<QLineEdit>("Text20")->text(), QStringLiteral("13"));
        // Items are numbered from 1 and the list from 0, so item 13 is found at index 12.
        QCOMPARE(child<QPlainTextEdit>("Text19")->toPlainText(), defaultItemTexts().at(12));
    }

    void duplicateCodeIsRefusedThenCorrected_data()
    {
        // The code is refused when either table holds it, even if the other does not, because a
        // registration writes a row to both.
        QTest::addColumn<QString>("table");
        QTest::newRow("held by IDE") << QStringLiteral("IDE");
        QTest::newRow("held by Answer alone") << QStringLiteral("Answer");
    }
    void duplicateCodeIsRefusedThenCorrected()
    {
        QFETCH(QString, table);
        QSqlQuery query(DataFiles::database(DataFile::Main));
        query.prepare(QStringLiteral("INSERT INTO ") + quoted(table) +
                      QStringLiteral(" (\"Code\") VALUES ('7')"));
        QVERIFY(query.exec());
        newWindow();
        click("Command1");
        fillRegistration(QStringLiteral("7"), QStringLiteral("first"));
        click("Command8");
        QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, QStringLiteral("فردديگري با اين کد ثبت شده"));
        QVERIFY(child("Frame10")->isVisible());
        QCOMPARE(child<QLineEdit>("Text6")->text(), QStringLiteral("first"));
        // One row over both tables is the row put in above, so the refused registration wrote to
        // neither of them.
        const int before = column(QStringLiteral("SELECT COUNT(*) FROM \"IDE\"")).first().toInt() +
                           column(QStringLiteral("SELECT COUNT(*) FROM \"Answer\"")).first().toInt();
        QCOMPARE(before, 1);

        child<QLineEdit>("Text11")->setText(QStringLiteral("  8 "));
        click("Command8");
        QVERIFY(Dialogs::takeShown().isEmpty());
        // The subject row keeps the code as typed; the answer row holds it without blanks.
        QCOMPARE(column(QStringLiteral("SELECT \"Code\" FROM \"IDE\" WHERE \"FName\" = 'first'")),
                 QStringList(QStringLiteral("  8 ")));
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM \"Answer\" WHERE \"Code\" = '8'")),
                 QStringList(QStringLiteral("1")));
        // When Answer held the code 7 from the start, that row stays beside the new one, giving 2;
        // when IDE held it, Answer has only the new row.
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM \"Answer\"")).first().toInt(),
                 table == QStringLiteral("Answer") ? 2 : 1);
    }

    // Invisible direction marks would make a code that looks like another: neither the
    // registration nor the code asked for the questionnaire takes one.
    void invisibleMarksAreRefusedInCodes_data()
    {
        QTest::addColumn<QString>("code");
        const char16_t marks[] = {0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D,
                                  0x202E, 0x2066, 0x2067, 0x2068, 0x2069, 0xFEFF};
        for (const char16_t mark : marks)
            QTest::newRow(
                qPrintable(QStringLiteral("U+%1 after").arg(int(mark), 4, 16, QLatin1Char('0')).toUpper()))
                << QString(QStringLiteral("12") + QChar(mark));
        QTest::newRow("RLO between digits")
            << QString(QStringLiteral("1") + QChar(0x202E) + QStringLiteral("2"));
        QTest::newRow("BOM before") << QString(QChar(0xFEFF) + QStringLiteral("12"));
    }
    void invisibleMarksAreRefusedInCodes()
    {
        QFETCH(QString, code);
        // With a plain 12 stored, most of these codes would look just like it on screen, which is
        // the mix-up that the refusal prevents.
        insertSubject(QStringLiteral("12"));
        newWindow();
        Dialogs::queueAnswer(code);
        click("Command2");
        QList<Dialogs::Shown> shown = Dialogs::takeShown();
        // Two entries: the box that asks for the code, then the warning that refuses it.
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(1).kind, Dialogs::Kind::Warning);
        QCOMPARE(shown.at(1).text, TypedText::codeRefusal());

        click("Command1");
        fillRegistration(code, QStringLiteral("look-alike"));
        click("Command8");
        shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, Dialogs::Kind::Warning);
        QCOMPARE(shown.first().text, TypedText::codeRefusal());
        QVERIFY(child("Frame10")->isVisible());
        QCOMPARE(child<QLineEdit>("Text6")->text(), QStringLiteral("look-alike"));
        // The single row in each table is the one put in at the start; the refused registration
        // added none.
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM \"IDE\"")), QStringList(QStringLiteral("1")));
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM \"Answer\"")), QStringList(QStringLiteral("1")));

        // The half-space is no such mark: a code may carry it.
        child<QLineEdit>("Text11")->setText(QStringLiteral("12‌ب"));
        click("Command8");
        QVERIFY(Dialogs::takeShown().isEmpty());
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM \"IDE\"")), QStringList(QStringLiteral("2")));
    }

    // A NUL (pasted, or put in by an assistive tool) is refused the same way on both stores.
    void aNulInANameIsRefusedInPersian()
    {
        click("Command1");
        fillRegistration(QStringLiteral("1"), QStringLiteral("kept"));
        // A QString carries its length, so the NUL stays inside the text and does not end it. It
        // is put in as a QChar between the two halves of the name.
        const QString withNul = QStringLiteral("رضا") + QChar(0) + QStringLiteral("یی");
        child<QLineEdit>("Text4")->setText(withNul);
        click("Command8");
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, Dialogs::Kind::Error);
        QCOMPARE(shown.first().text,
                 QStringLiteral("اطلاعات آزمودني ذخیره نشد:\n") + TypedText::nulRefusal());
        // The box must still hold the full text, NUL included, so that nothing typed is lost with
        // the refusal.
        QCOMPARE(child<QLineEdit>("Text4")->text(), withNul);
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM \"IDE\"")), QStringList(QStringLiteral("0")));
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM \"Answer\"")), QStringList(QStringLiteral("0")));
    }

    void failedWriteKeepsTheEntriesAndReportsIt()
    {
        click("Command1");
        fillRegistration(QStringLiteral("1"), QStringLiteral("kept"));
        Driver::refuseWrites(true);
        click("Command8");
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, Dialogs::Kind::Error);
        QCOMPARE(child<QLineEdit>("Text6")->text(), QStringLiteral("kept"));
        Driver::refuseWrites(false);
        // The same entries are saved again without being retyped. One row in each table afterwards
        // shows that the first try left nothing half written, which would have made the code look
        // taken.
        click("Command8");
        QVERIFY(Dialogs::takeShown().isEmpty());
        QCOMPARE(column(QStringLiteral("SELECT \"FName\" FROM \"IDE\"")),
                 QStringList(QStringLiteral("kept")));
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM \"Answer\"")), QStringList(QStringLiteral("1")));
    }

    // Another program holds the database: the registration waits its bounded time, then says the
    // database is in use (never that the code is taken), keeps what was typed, and saves once
    // the database is free.
    void aBusyDatabaseIsNotADuplicateCode()
    {
        if (Driver::onServer())
            QSKIP("another program holding the database file: the files only");
        // The window goes first because it works on the open data. The shorter timeout is set
        // between closing and reopening, so the files are opened again with it already in force
        // and the case waits 200 ms, not five seconds.
        m_window.reset();
        DataFiles::closeAll();
        DataFiles::setBusyTimeoutMs(200);
        QVERIFY(m_folder->openData());
        newWindow();
        click("Command1");
        fillRegistration(QStringLiteral("1"), QStringLiteral("kept"));
        {
            SecondCopyProcess holder({QStringLiteral("hold")});
            // The click must come after the other process reports its lock, or the registration
            // could slip in before it and succeed.
            QVERIFY2(holder.waitFor("locked"), qPrintable(holder.errors()));
            click("Command8");
            // Ends the other process and with it the lock, so the second click below finds the
            // database free.
            QVERIFY(holder.finish());
        }
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, Dialogs::Kind::Error);
        QVERIFY2(shown.first().text.contains(QStringLiteral("در دست برنامه دیگری است")),
                 qPrintable(shown.first().text));
        QVERIFY(!shown.first().text.contains(QStringLiteral("فردديگري با اين کد ثبت شده")));
        QVERIFY(child("Frame10")->isVisible());
        QCOMPARE(child<QLineEdit>("Text6")->text(), QStringLiteral("kept"));
        QCOMPARE(child<QLineEdit>("Text11")->text(), QStringLiteral("1"));
        click("Command8");
        QVERIFY(Dialogs::takeShown().isEmpty());
        QCOMPARE(column(QStringLiteral("SELECT \"FName\" FROM \"IDE\"")),
                 QStringList(QStringLiteral("kept")));
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM \"Answer\"")), QStringList(QStringLiteral("1")));
    }

    void cancelDiscardsTheNewSubject()
    {
        insertSubject(QStringLiteral("1"));
        newWindow();
        click("Command1");
        fillRegistration(QStringLiteral("2"), QStringLiteral("x"));
        click("Command10");
        QVERIFY(child("Frame10")->isHidden());
        QVERIFY(child("Command1")->isEnabled());
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM \"IDE\"")), QStringList(QStringLiteral("1")));
        // Opening and cancelling a registration leaves the mark as it was; it takes a saved one to
        // turn it to "1".
        QCOMPARE(m_window->confirmMark(), QStringLiteral("2"));
    }

    void runAsksForAKnownCode()
    {
        // Nothing registered: the button does nothing at all.
        click("Command2");
        QVERIFY(Dialogs::takeShown().isEmpty());
        insertSubject(QStringLiteral("5"));
        newWindow();
        // Two answers for the two clicks to come: an input box left without a code, then a code
        // that nobody has.
        Dialogs::queueAnswer(QString());
        Dialogs::queueAnswer(QStringLiteral("6"));
        click("Command2");
        click("Command2");
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        // Each click puts up the input box and then a message, so the boxes stand at 0 and 2 and
        // the messages at 1 and 3.
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown.at(0).kind, Dialogs::Kind::Input);
        QCOMPARE(shown.at(0).text, QStringLiteral(" Plese Insert Code "));
        QCOMPARE(shown.at(0).title, QStringLiteral("Enter Code "));
        QCOMPARE(shown.at(1).text, QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد"));
        QCOMPARE(shown.at(3).text, QStringLiteral("فردي با اين مشخصات وجود ندارد"));
    }

    void hoverHelpFollowsThePointer()
    {
        QLabel* help = child<QLabel>("SkinLabel2");
        QTest::mouseMove(child("Command3"));
        // The pointer move reaches the window as an event, so the help is waited for rather than
        // checked at once.
        QTRY_VERIFY(help->isVisible());
        QCOMPARE(help->text(), QStringLiteral(" جهت کليد گذاري روي اين دکمه کليک مي کنيد"));
        QTest::mouseMove(m_window.get(), QPoint(20, 300));
        QTRY_VERIFY(help->isHidden());
        QCOMPARE(help->text(), QString());
    }

    void webLinksOpenTheConfiguredAddresses()
    {
        click("Command13");
        click("Command19");
        QTest::mouseClick(child("Picture1"), Qt::LeftButton);
        // Three clicks lead to four addresses, so clicks and entries do not pair off one to one.
        // The list is compared in the order of opening.
        QCOMPARE(m_shell.opened,
                 QStringList({QStringLiteral("http://www.example.com/software/psychological-2/zavo.html"),
                              QStringLiteral("http://www.example.com/Soft/soft-list2.pdf"),
                              QStringLiteral("http://www.example.com/"),
                              QStringLiteral("http://shop.example.com/")}));
        // From here on the recorder reports that a program could not be started. The window must
        // still try the calculator and stay open when that fails.
        m_shell.startSucceeds = false;
        click("Command5");
        QCOMPARE(m_shell.started.last(), QStringLiteral("gnome-calculator"));
        QVERIFY(m_window->isVisible());
    }

    void clinicNameFollowsIntoTheHeading()
    {
        click("Command9");
        click("Command67");
        QVERIFY(child("Frame9")->isVisible());
        // The heading follows the typing before anything is saved, so only the table shows whether
        // the name was really stored.
        type("Text2", QStringLiteral("کلینیک مهر"));
        QCOMPARE(child<QLabel>("SkinLabel1")->text(), QStringLiteral("کلینیک مهر"));
        click("Command7"); // cancel hides without saving
        QCOMPARE(column(QStringLiteral("SELECT \"Name\" FROM \"Theme\"")),
                 QStringList(QStringLiteral("کلینیک روان‌شناسی نمونه")));
        click("Command67");
        // Nothing is typed after the panel is reopened: the box still holds the name from before
        // the cancel, and saving stores that one.
        click("Command64");
        QCOMPARE(column(QStringLiteral("SELECT \"Name\" FROM \"Theme\"")),
                 QStringList(QStringLiteral("کلینیک مهر")));
    }

    void logoFlagIsStoredAtOnce()
    {
        click("Command9");
        auto* flag = child<QCheckBox>("Check1");
        QCOMPARE(flag->text(), QStringLiteral("آرم را نمايش نمي دهد"));
        flag->click();
        QCOMPARE(flag->text(), QStringLiteral("آرم را نمايش مي دهد"));
        // No save button is clicked: the tick itself writes the flag. It lives in the Flags data,
        // not in the main file, and DataFiles::table gives the table name that fits the store in
        // use.
        QSqlQuery query(DataFiles::database(DataFile::Flags));
        QVERIFY(query.exec(QStringLiteral("SELECT \"check1\" FROM ") +
                           DataFiles::table(DataFile::Flags, QStringLiteral("Theme"))) &&
                query.next());
        QCOMPARE(query.value(0).toInt(), 1);
    }

    void questionEditorSelectsAndSaves()
    {
        click("Command9");
        click("Command66");
        auto* number = child<QLineEdit>("Text20");
        auto* text = child<QPlainTextEdit>("Text19");
        QCOMPARE(number->text(), QStringLiteral("1"));
        QVERIFY(!text->toPlainText().isEmpty());
        number->setText(QStringLiteral("13"));
        text->setPlainText(QStringLiteral("متن تازه"));
        click("Command16");
        QCOMPARE(column(QStringLiteral("SELECT \"QU\" FROM \"QUS\" WHERE \"ID\" = '13'")),
                 QStringList(QStringLiteral("متن تازه")));
        // An emptied number box goes back to item 1 instead of staying blank.
        number->clear();
        QCOMPARE(number->text(), QStringLiteral("1"));
        // No item of that number: blank, and a save writes nothing.
        const QStringList before =
            column(QStringLiteral("SELECT \"QU\" FROM \"QUS\" ") + Driver::inStoredOrder());
        // Number 14 is one past the last item. The table was copied just above, after item 13 was
        // saved, so the comparison shows that the text typed here went nowhere.
        number->setText(QStringLiteral("14"));
        QCOMPARE(text->toPlainText(), QString());
        text->setPlainText(QStringLiteral("x"));
        click("Command16");
        QCOMPARE(column(QStringLiteral("SELECT \"QU\" FROM \"QUS\" ") + Driver::inStoredOrder()), before);
        click("Command15");
        QVERIFY(child("Frame1")->isHidden());
    }

    // An item text is given back as it was read: its CR LF or LF line ends and its no-break
    // spaces, unedited or edited, on both stores; an unedited text asks nothing when left.
    void questionEditorKeepsTheTextsLineEnds_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typedAtEnd"); // "\n" is Enter
        QTest::addColumn<QString>("expected");
        // QPlainTextEdit hands its text out with LF line ends and with U+00A0 turned into an
        // ordinary space, so storing that text as it comes would change an item nobody edited. An
        // added line takes the line end the item already uses: with CR LF stored, Enter is stored
        // as CR LF too.
        QTest::newRow("CR LF, unedited") << "الف\r\nب" << QString() << "الف\r\nب";
        QTest::newRow("CR LF, a line added") << "الف\r\nب"
                                             << "\nج"
                                             << "الف\r\nب\r\nج";
        QTest::newRow("LF, a line added") << "الف\nب"
                                          << "\nج"
                                          << "الف\nب\nج";
        QTest::newRow("no-break space, a letter added")
            << QStringLiteral("الف\u00A0ب") << "ج" << QStringLiteral("الف\u00A0بج");
    }
    void questionEditorKeepsTheTextsLineEnds()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typedAtEnd);
        QFETCH(QString, expected);
        {
            // The query lives in its own block so that it is finished with before the window turns
            // to the same table.
            QSqlQuery query(DataFiles::database(DataFile::Main));
            QVERIFY(query.prepare(QStringLiteral("UPDATE \"QUS\" SET \"QU\" = ? WHERE \"ID\" = '3'")));
            query.addBindValue(stored);
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
        click("Command9");
        click("Command66");
        auto* number = child<QLineEdit>("Text20");
        auto* text = child<QPlainTextEdit>("Text19");
        number->setText(QStringLiteral("3"));
        if (!typedAtEnd.isEmpty()) {
            // The text goes in through the cursor, as an edit at the end, and leaves the rest of
            // the document alone. Calling setPlainText would replace the whole item, with the
            // characters this case is about.
            text->moveCursor(QTextCursor::End);
            text->textCursor().insertText(typedAtEnd);
        }
        if (typedAtEnd.isEmpty()) {
            // Left unedited: no question.
            number->setText(QStringLiteral("4"));
            QCOMPARE(Dialogs::takeShown().size(), 0);
            number->setText(QStringLiteral("3"));
        }
        click("Command16");
        QCOMPARE(Dialogs::takeShown().size(), 0);
        QCOMPARE(column(QStringLiteral("SELECT \"QU\" FROM \"QUS\" WHERE \"ID\" = '3'")),
                 QStringList(expected));
        // Once saved, the text counts as unedited again, so moving on asks nothing even in the
        // rows that added something.
        number->setText(QStringLiteral("4"));
        QCOMPARE(Dialogs::takeShown().size(), 0);
    }

    void closingWithTheMarkAtTwoAsksFirst_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("close box") << false;
        QTest::newRow("Escape") << true;
    }
    void closingWithTheMarkAtTwoAsksFirst()
    {
        QFETCH(bool, byEscape);
        // Escape and the close box must end alike: the window hidden and the confirmation up.
        if (byEscape)
            QTest::keyClick(m_window.get(), Qt::Key_Escape);
        else
            m_window->close();
        QVERIFY(!m_window->isVisible());
        QWidget* confirmation = topLevel("exitpro");
        QVERIFY(confirmation && confirmation->isVisible());
        // The main window has gone; the confirmation alone keeps the program running.
        QVERIFY(confirmation->testAttribute(Qt::WA_QuitOnClose));
        // "خروج" places it at 5000, 4500 twips; the closing that follows moves it to 5000, 1500.
        QCOMPARE(confirmation->pos(), QPoint(333, 100));
        // The confirmation is a window of its own, so it is deleted here; left standing, it could
        // be found by topLevel in a later case.
        delete confirmation;
    }

    void choosingAThemeStoresItAndConfirms()
    {
        click("Command9");
        click("Command68");
        QVERIFY(child("Frame6")->isVisible());
        click("Command47"); // theme 8
        QCOMPARE(column(QStringLiteral("SELECT \"TH\" FROM \"Theme\"")), QStringList(QStringLiteral("8")));
        QVERIFY(!m_window->isVisible());
        QWidget* confirmation = topLevel("Frmskin");
        QVERIFY(confirmation && confirmation->isVisible());
        // The mark is still at 2, as loaded, yet the window going away for a new theme must not
        // bring up the exit question.
        QVERIFY(!topLevel("exitpro"));
        delete confirmation;
    }

    // A theme that could not be stored is not confirmed: the error is said and the theme list
    // stays for another try.
    void aThemeThatIsNotStoredIsNotConfirmed()
    {
        click("Command9");
        click("Command68");
        Driver::refuseWrites(true);
        click("Command47");
        // Writes are let through again before the first check, because a failing check leaves the
        // function at once and would skip this line.
        Driver::refuseWrites(false);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, Dialogs::Kind::Error);
        QCOMPARE(column(QStringLiteral("SELECT \"TH\" FROM \"Theme\"")), QStringList(QStringLiteral("1")));
        QVERIFY(!topLevel("Frmskin"));
        QVERIFY(m_window->isVisible());
        QVERIFY(child("Frame6")->isVisible());
    }

    void leavingRules()
    {
        // A saved registration sets the mark to 1: the window then closes without the question.
        QCOMPARE(m_window->confirmMark(), QStringLiteral("2"));
        click("Command1");
        fillRegistration(QStringLiteral("1"), QStringLiteral("a"));
        click("Command8");
        QCOMPARE(m_window->confirmMark(), QStringLiteral("1"));
        QVERIFY(m_window->close());
        QVERIFY(!m_window->isVisible());
        QVERIFY(!topLevel("exitpro"));
        // "خروج" still asks, at its own place.
        newWindow();
        click("Command1");
        fillRegistration(QStringLiteral("2"), QStringLiteral("b"));
        click("Command8");
        // The save above has put the mark at 1 again, and Command6 asks all the same: the mark
        // governs closing, not this button.
        click("Command6");
        QWidget* confirmation = topLevel("exitpro");
        QVERIFY(confirmation);
        // At 15 twips to the pixel, 5000 and 4500 twips come to 333 and 300. Closing the window by
        // its box ends at 1500 twips, which is 100.
        QCOMPARE(confirmation->pos(), QPoint(333, 300));
        delete confirmation;
    }
    // A panel reset that hides an unfinished registration gives the button back, also on an
    // empty table, where the pending row is not re-read away.
    void registrationButtonReturnsAfterAPanelReset()
    {
        click("Command1");
        QVERIFY(!child("Command1")->isEnabled());
        // Opening the settings hides the registration panel without a save or a cancel, so this
        // path has to enable Command1 by itself.
        click("Command9");
        QVERIFY(child("Frame10")->isHidden());
        QVERIFY(child("Command1")->isEnabled());
        click("Command1");
        fillRegistration(QStringLiteral("1"), QStringLiteral("نخستین"));
        click("Command8");
        QCOMPARE(column(QStringLiteral("SELECT \"FName\" FROM \"IDE\"")),
                 QStringList(QStringLiteral("نخستین")));
        // One row, from the second try: the registration dropped by the panel reset wrote nothing.
        QCOMPARE(column(QStringLiteral("SELECT \"Code\" FROM \"Answer\"")), QStringList(QStringLiteral("1")));
    }

    // Leaving an edited item text asks first: Yes saves it, No drops it, Cancel stays on it.
    void questionEditorAsksBeforeDroppingAnEdit_data()
    {
        QTest::addColumn<bool>("byReopening");
        QTest::addColumn<int>("answer");
        // Two ways of leaving the item times three answers make six rows. The answers travel as
        // int, the type of the table column, and are queued in that form.
        for (const bool reopening : {false, true}) {
            const char* how = reopening ? "reopen, " : "item number, ";
            QTest::newRow(qPrintable(how + QStringLiteral("Yes"))) << reopening << int(QMessageBox::Yes);
            QTest::newRow(qPrintable(how + QStringLiteral("No"))) << reopening << int(QMessageBox::No);
            QTest::newRow(qPrintable(how + QStringLiteral("Cancel")))
                << reopening << int(QMessageBox::Cancel);
        }
    }
    void questionEditorAsksBeforeDroppingAnEdit()
    {
        QFETCH(bool, byReopening);
        QFETCH(int, answer);
        // Read before the edit, since the No and Cancel rows compare the table with it. The
        // value(0) gives an empty string if the item is missing, where first() would need a row.
        const QString stored =
            column(QStringLiteral("SELECT \"QU\" FROM \"QUS\" WHERE \"ID\" = '2'")).value(0);
        click("Command9");
        click("Command66");
        auto* number = child<QLineEdit>("Text20");
        auto* text = child<QPlainTextEdit>("Text19");
        number->setText(QStringLiteral("2"));
        text->setPlainText(QStringLiteral("متن ویرایش‌شده"));
        Dialogs::takeShown();
        Dialogs::queueAnswer(answer);
        if (byReopening)
            click("Command66");
        else
            number->setText(QStringLiteral("5"));
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).kind, Dialogs::Kind::Choice);
        const QString expectedStored =
            answer == QMessageBox::Yes ? QStringLiteral("متن ویرایش‌شده") : stored;
        QCOMPARE(column(QStringLiteral("SELECT \"QU\" FROM \"QUS\" WHERE \"ID\" = '2'")),
                 QStringList(expectedStored));
        // After Cancel the number box is back at 2, although it had been set to 5, so that number
        // and text still belong together. Otherwise the next save would write the edit to the
        // wrong item.
        if (answer == QMessageBox::Cancel) {
            QCOMPARE(number->text(), QStringLiteral("2"));
            QCOMPARE(text->toPlainText(), QStringLiteral("متن ویرایش‌شده"));
            // Saving now stores the kept edit.
            click("Command16");
            QCOMPARE(column(QStringLiteral("SELECT \"QU\" FROM \"QUS\" WHERE \"ID\" = '2'")),
                     QStringList(QStringLiteral("متن ویرایش‌شده")));
        } else {
            // Reopening the editor starts at item 1, while the other way leads to the number that
            // was entered.
            const QString item = byReopening ? QStringLiteral("1") : QStringLiteral("5");
            QCOMPARE(number->text(), item);
            // The item number is placed in the statement between apostrophes, which works here
            // because it is either 1 or 5. The box must show that item's stored text and no trace
            // of the edit.
            QCOMPARE(text->toPlainText(), column(QStringLiteral("SELECT \"QU\" FROM \"QUS\" WHERE \"ID\" = ?")
                                                     .replace(u'?', u'\'' + item + u'\''))
                                              .value(0));
        }
        // An unedited item is left without a question.
        number->setText(QStringLiteral("7"));
        // This holds for all three answers: after Cancel the edit has been saved by Command16, and
        // after Yes or No an unedited item is on show.
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    // The skinned labels of the main window read under every theme, across their whole width:
    // measured on the drawn pixels, gradient and all.
    void skinnedCaptionsStandOutUnderEveryTheme()
    {
        for (int theme = 1; theme <= 11; ++theme) {
            m_window->setStyleSheet(Layout::skinSheet(theme));
            // The new style sheet can leave layout and paint events waiting; they are handled
            // before anything is measured.
            QCoreApplication::processEvents();
            for (QLabel* label : m_window->findChildren<QLabel*>()) {
                // Only labels that carry the "skinned" property are measured. On a label without
                // it, property returns an invalid value, which reads as false.
                if (!label->isVisible() || label->text().isEmpty() || !label->property("skinned").toBool())
                    continue;
                const double ratio = Layout::captionContrast(label);
                QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("theme %1, %2: contrast %3")
                                                      .arg(theme)
                                                      .arg(label->objectName())
                                                      .arg(ratio)));
            }
        }
    }

    // The main window and its panels under all eleven themes: captions are whole and uncovered,
    // the channel note included, and its handle keeps its order inside the Persian sentence.
    void captionsFitUnderEveryTheme()
    {
        auto* note = child<QLabel>("SkinLabel3");
        // The handle stands between U+2066 and U+2069, the left-to-right isolate and its end, so
        // the right-to-left sentence around it cannot reorder its characters.
        QVERIFY(
            note->text().endsWith(QChar(0x2066) + Settings::value(Settings::ChannelHandle) + QChar(0x2069)));
        // The family compared is the one asked for: QFont::family still says Arial where a
        // substitute font does the drawing.
        for (const char* name : {"Command13", "Cmandkanal"}) {
            const QFont font = child(name)->font();
            QVERIFY2(font.family() == QLatin1String("Arial") && font.pointSizeF() == 12 && font.bold(), name);
        }
        // One window goes through all the themes, so each round must leave it as the next one
        // expects: on the main view, with Command1 ready to be clicked.
        for (int theme = 1; theme <= 11; ++theme) {
            m_window->setStyleSheet(Layout::skinSheet(theme));
            const QString where = QStringLiteral("theme %1:").arg(theme);
            checkCaptions(where + QStringLiteral(" main window"));
            click("Command1");
            checkCaptions(where, "Frame10");
            // Also drops the registration just opened, without a question, and gives Command1 back
            // for the next round.
            click("Command9");
            checkCaptions(where, "Frame8");
            // The settings button's hint, two lines long, under the open settings panel.
            QEvent enter(QEvent::Enter);
            // The event is sent straight to the button instead of moving the pointer, so the hint
            // can be checked at once, without waiting.
            QApplication::sendEvent(child("Command9"), &enter);
            auto* hint = child<QLabel>("SkinLabel2");
            QVERIFY(hint->isVisible());
            QVERIFY2(Layout::textFits(hint), qPrintable(where + QStringLiteral(" the settings hint is cut")));
            QWidget* over = Layout::widgetOverText(hint);
            QVERIFY2(!over, qPrintable(where + QStringLiteral(" the settings hint lies under ") +
                                       (over ? over->objectName() : QString())));
            // The skins paint the hint opaque: it leaves the whole panel, its foot too, in sight.
            QVERIFY2(!hint->geometry().intersects(child("Frame8")->geometry()),
                     qPrintable(where + QStringLiteral(" the settings hint covers the settings panel")));
            QMouseEvent background(QEvent::MouseMove, QPointF(2, 2), m_window->mapToGlobal(QPointF(2, 2)),
                                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            // A move over the bare window near its corner takes the hint away again, so it does
            // not stand over the panels checked next.
            QApplication::sendEvent(m_window.get(), &background);
            QVERIFY(!hint->isVisible());
            click("Command67");
            checkCaptions(where, "Frame9");
            click("Command9");
            click("Command66");
            checkCaptions(where, "Frame1");
            click("Command15");
            click("Command9");
            click("Command68");
            checkCaptions(where, "Frame6");
            // The theme list reaches the window's foot: no hint over its exit button.
            QApplication::sendEvent(child("Command9"), &enter);
            QVERIFY2(!hint->isVisible(), qPrintable(where + QStringLiteral(" a hint over the theme list")));
            // The two clicks lead out of the theme list and the settings, so the next round starts
            // from the main window.
            click("Command46");
            click("Command69");
        }
    }
};

QTEST_MAIN(TestFrm1)
#include "tst_frm1.moc"
