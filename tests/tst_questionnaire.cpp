/*
 * Drives the questionnaire window the way a user does and checks both what it shows and what
 * reaches the database. init() opens a fresh data folder on the store under test, adds subjects 1
 * and 2, and shows the window narrowed to subject 2. The cases then press its buttons through
 * Driver, read its widgets by object name, and read the stored rows back with answerRow() and
 * field(). Notices are recorded by the scripted Dialogs and taken from there, so none waits for a
 * user. A choice lives in the window until a step saves it, and many cases turn on that
 * difference.
 */
#include "DataFiles.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "FrmTest.h"
#include "Layout.h"
#include "SearchKey.h"
#include "TempProgramFolder.h"
#include "WindowDriver.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QApplication>
#include <QTest>

#include <memory>

using namespace Zavo;

namespace {

// For preparing data only. A failed statement aborts the whole run, because the checks after it
// would be judging the wrong rows.
void exec(const QString& sql)
{
    if (!Driver::execSql(sql))
        qFatal("%s", qPrintable(sql));
}

// Skips the first column of the row and keeps the thirteen answers, so index 0 is item 1 and index
// 3 is item 4.
QStringList answerRow(const QString& code)
{
    return Driver::firstRow(QStringLiteral("SELECT * FROM \"Answer\" WHERE \"Code\" = ?"), {code}).mid(1, 13);
}

QString field(const QString& name, const QString& code)
{
    return Driver::firstRow(QStringLiteral("SELECT ") + quoted(name) +
                                QStringLiteral(" FROM \"IDE\" WHERE \"Code\" = ?"),
                            {code})
        .value(0, QStringLiteral("<none>"));
}

} // namespace

// Each case runs once per store row, and a case with its own data runs all its rows on each store.
// init() and cleanup() surround every such run, so nothing is carried over in the folder or the
// window.
class TestQuestionnaire : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;
    // Declared after the folder, so it is destroyed first even if cleanup() has not run.
    std::unique_ptr<FrmTest> m_window;

    template <typename T = QWidget> T* child(const char* name)
    {
        return Driver::child<T>(m_window.get(), name);
    }
    void click(const char* name) { Driver::click(m_window.get(), name); }
    QLineEdit* box() { return child<QLineEdit>("Text6"); }
    QString caption() { return child<QGroupBox>("Frame2")->title(); }
    QString itemText() { return child<QLabel>("SkinLbl5")->text(); }
    // Gives the number of the checked option, 1 to 5, or 0 when none is checked.
    int checkedOption()
    {
        for (int i = 1; i <= 5; ++i) {
            if (child<QRadioButton>(qPrintable(QStringLiteral("Option%1").arg(i)))->isChecked())
                return i;
        }
        return 0;
    }
    void choose(int option)
    {
        child<QRadioButton>(qPrintable(QStringLiteral("Option%1").arg(option)))->click();
    }
    // Taking the notices also clears them, so a later call sees only what was shown since.
    QStringList noticeTexts()
    {
        QStringList texts;
        for (const Dialogs::Shown& shown : Dialogs::takeShown())
            texts.append(shown.text);
        return texts;
    }

private slots:
    // The documented fonts render through their substitutes, as in the program.
    void initTestCase() { registerFontSubstitutions(); }

    // Every case runs on both stores: the files and the PostgreSQL server.
    void initTestCase_data() { TempProgramFolder::addStoreRows(); }
    void init()
    {
        QFETCH_GLOBAL(QString, store);
        m_folder = std::make_unique<TempProgramFolder>();
        // The store has to be chosen before openData() opens it.
        ZAVO_USE_STORE(*m_folder, store);
        QVERIFY(m_folder->openData());
        // Has to be on before the window is used, so that its notices are recorded for
        // takeShown().
        Dialogs::setScripted(true);
        Dialogs::resetScript();
        // Two subjects, so that a case can show that saving one leaves the other as it was.
        exec(QStringLiteral(
            "INSERT INTO \"IDE\" (\"Code\", \"FName\", \"Sen\") VALUES ('1', 'first', '30'), ('2', 'second', '40')"));
        exec(QStringLiteral("INSERT INTO \"Answer\" (\"Code\") VALUES ('1'), ('2')"));
        // Gives each item a text that names its number, so item 7 reads "item 7" and the shown
        // text proves which item is displayed.
        exec(QStringLiteral("UPDATE \"QUS\" SET \"QU\" = 'item ' || \"ID\""));
        m_window = std::make_unique<FrmTest>();
        QVERIFY(m_window->narrowTo(QStringLiteral("2")));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        // The window goes before the folder whose data it works on.
        m_window.reset();
        m_folder.reset();
    }

    void unknownCodeIsRefused()
    {
        QVERIFY(!m_window->narrowTo(QStringLiteral("9")));
        // The whole string is one code to look up, and no subject has it, although it begins with
        // the valid code 2.
        QVERIFY(!m_window->narrowTo(QStringLiteral("2' OR '1'='1")));
    }

    void codeIsFoundWhateverItsDigits()
    {
        // The code is stored with a leading space here, without it in the answer row, and is asked
        // for below with a Persian digit. All three must meet as code 7.
        exec(QStringLiteral("INSERT INTO \"IDE\" (\"Code\", \"FName\") VALUES (' 7', 'seventh')"));
        exec(QStringLiteral("INSERT INTO \"Answer\" (\"Code\") VALUES ('7')"));
        QVERIFY(SearchKey::prepare(DataFiles::database(DataFile::Main))); // as at a start
        FrmTest window;
        QVERIFY(window.narrowTo(QStringLiteral("۷")));
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("FName"))->text(), QStringLiteral("seventh"));
    }

    // Digits from a Persian keyboard in the item number box and the age field.
    void persianDigitsTyped()
    {
        click("Command1");
        // The box holds 1 after the start. Without the selection the typed digit would join it and
        // make a number past item 13.
        box()->selectAll();
        Driver::typeText(box(), QStringLiteral("۷"));
        QCOMPARE(box()->text(), QStringLiteral("7"));
        QCOMPARE(m_window->displayedItem(), 7);
        QLineEdit* age = child<QLineEdit>("Sen");
        age->clear();
        // The 3 is an Arabic-Indic digit and the 8 a Persian one; both must end up as plain digits
        // in the same field.
        Driver::typeText(age, QStringLiteral("٣۸"));
        QCOMPARE(age->text(), QStringLiteral("38"));
        // The foreign digits must not bring up the notice that letters do.
        QVERIFY(noticeTexts().isEmpty());
        click("Command5");
        QCOMPARE(field(QStringLiteral("Sen"), QStringLiteral("2")), QStringLiteral("38"));
    }

    void welcomeThenStart()
    {
        QVERIFY(child("SkinLabel4")->isVisible());
        QVERIFY(child("Command1")->isVisible());
        QVERIFY(child("CmdNext")->isHidden());
        QVERIFY(child("Command5")->isHidden());
        // Start swaps the two sets of controls: the welcome text and the start button go, and the
        // item controls appear on item 1.
        click("Command1");
        QVERIFY(child("SkinLabel4")->isHidden());
        QVERIFY(child("CmdNext")->isVisible() && child("CmdBack")->isVisible() &&
                child("Command5")->isVisible());
        QVERIFY(child("Command1")->isHidden());
        QCOMPARE(box()->text(), QStringLiteral("1"));
        QCOMPARE(itemText(), QStringLiteral("item 1"));
        QCOMPARE(caption(), QStringLiteral("1"));
        QCOMPARE(child<QLineEdit>("Code")->text(), QStringLiteral("2"));
    }

    void thirteenAnswersFillTheRow()
    {
        click("Command1");
        // One option for each item. Option n is stored as 5 - n, so option 1 gives 4 and option 5
        // gives 0, which is how the expected row below follows from this list.
        const int options[] = {1, 2, 3, 4, 5, 1, 1, 2, 2, 3, 4, 5, 5};
        for (int option : options) {
            choose(option);
            click("CmdNext");
        }
        QCOMPARE(answerRow(QStringLiteral("2")),
                 QStringList({"4", "3", "2", "1", "0", "4", "4", "3", "3", "2", "1", "0", "0"}));
        // The thirteenth Next has no item to go to: it saves the last answer, shows the end notice
        // once and stays on item 13.
        QCOMPARE(noticeTexts(), QStringList(QStringLiteral("پايان")));
        QCOMPARE(box()->text(), QStringLiteral("13"));
        QCOMPARE(m_window->displayedItem(), 13);
        QCOMPARE(answerRow(QStringLiteral("1")), QStringList(13, QString()));
        // Back on an answered item shows its stored answer; an unanswered one shows none.
        click("CmdBack");
        QCOMPARE(m_window->displayedItem(), 12);
        QCOMPARE(checkedOption(), 5);
        // Item 10 was answered with option 3 and stored as 2, so the window has to turn the stored
        // value back into the option.
        box()->setText(QStringLiteral("10"));
        QCOMPARE(checkedOption(), 3);
    }

    void backBelowTheFirstItemParks()
    {
        click("Command1");
        // From item 1, Back puts 0 in the box while item 1 stays displayed. The box and
        // displayedItem() differ in this state.
        click("CmdBack");
        QCOMPARE(box()->text(), QStringLiteral("0"));
        QCOMPARE(m_window->displayedItem(), 1);
        QCOMPARE(itemText(), QStringLiteral("item 1"));
        // Parked: an answer goes to the displayed item.
        choose(2);
        // A second Back while parked shows the start notice and returns the box to 1. The answer
        // chosen while parked is saved under item 1, as 5 - 2 = 3.
        click("CmdBack");
        QCOMPARE(noticeTexts(), QStringList(QStringLiteral("شروع")));
        QCOMPARE(box()->text(), QStringLiteral("1"));
        QCOMPARE(answerRow(QStringLiteral("2")).first(), QStringLiteral("3"));
        click("CmdBack");
        // Next from the parked 0 goes to item 1 and does not skip to item 2.
        click("CmdNext");
        QCOMPARE(box()->text(), QStringLiteral("1"));
    }

    void typedItemNumbers_data()
    {
        // The test stands on item 4 before the text is entered, so a displayed value of 4 means
        // the window did not move. An empty notice means that none may appear.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("boxAfter");
        QTest::addColumn<int>("displayed");
        QTest::addColumn<QString>("notice");
        QTest::newRow("0 parks") << "0"
                                 << "0" << 4 << QString();
        QTest::newRow("7") << "7"
                           << "7" << 7 << QString();
        // A number past the last item is brought back to 13 with the end notice, as if Next had
        // been pressed there.
        QTest::newRow("20") << "20"
                            << "13" << 13 << QStringLiteral("پايان");
        QTest::newRow("empty") << ""
                               << "1" << 1 << QString();
        QTest::newRow("leading zero") << "05"
                                      << "5" << 5 << QString();
        // Unlike "05", which is rewritten to "5", a text of zeros stays as typed and parks on the
        // current item.
        QTest::newRow("zeros only") << "00"
                                    << "00" << 4 << QString();
    }
    void typedItemNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(QString, boxAfter);
        QFETCH(int, displayed);
        QFETCH(QString, notice);
        click("Command1");
        box()->setText(QStringLiteral("4"));
        choose(1); // not saved by typing, kept in the row held by the window
        // setText changes the whole text in one step, so the window does not see a half-typed
        // number such as the 2 of 20.
        box()->setText(typed);
        QCOMPARE(box()->text(), boxAfter);
        QCOMPARE(m_window->displayedItem(), displayed);
        QCOMPARE(caption(), QString::number(displayed));
        // The text and the caption follow the displayed item and not the box, which may hold 0
        // while parked.
        QCOMPARE(itemText(), QStringLiteral("item %1").arg(displayed));
        // Only item 4 was answered; every other item shows no option chosen.
        QCOMPARE(checkedOption(), displayed == 4 ? 1 : 0);
        QCOMPARE(noticeTexts(), notice.isEmpty() ? QStringList() : QStringList(notice));
        // Only the jump past the end saves the row.
        QCOMPARE(answerRow(QStringLiteral("2")).at(3), notice.isEmpty() ? QString() : QStringLiteral("4"));
    }

    void lettersAreRefused()
    {
        click("Command1");
        QTest::keyClick(box(), Qt::Key_A);
        QLineEdit* age = child<QLineEdit>("Sen");
        QTest::keyClick(age, Qt::Key_X);
        // A digit typed after the refused letter is still taken: the age 40 from init() becomes
        // 405, with no trace of the X.
        QTest::keyClicks(age, QStringLiteral("5"));
        QCOMPARE(age->text(), QStringLiteral("405"));
        QCOMPARE(box()->text(), QStringLiteral("1"));
        // One notice for each refused key, with the same text for the item box and the age field.
        QCOMPARE(noticeTexts(), QStringList(2, QStringLiteral("شما بايد عدد وارد كنيد")));
    }

    void exitDropsWhatWasNotSaved()
    {
        click("Command1");
        choose(1);
        QLineEdit* name = child<QLineEdit>("FName");
        name->setText(QStringLiteral("changed"));
        // Exit must drop both kinds of change, the chosen answer and the edited detail, so both
        // are read back below.
        click("Command2");
        QVERIFY(!m_window->isVisible());
        QCOMPARE(answerRow(QStringLiteral("2")).first(), QString());
        QCOMPARE(field(QStringLiteral("FName"), QStringLiteral("2")), QStringLiteral("second"));
    }

    void closeBoxDropsWhatWasNotSaved()
    {
        click("Command1");
        choose(2);
        m_window->close();
        QCOMPARE(answerRow(QStringLiteral("2")).first(), QString());
    }

    void saveAndExitKeepsAnswersAndDetails()
    {
        click("Command1");
        choose(1);
        // The apostrophe would end a quoted SQL text, so reading the name back unchanged shows
        // that the value is handed over as data.
        child<QLineEdit>("FName")->setText(QStringLiteral("O'Neil"));
        QTest::keyClick(m_window.get(), Qt::Key_Escape); // Escape is Save and exit
        QVERIFY(!m_window->isVisible());
        QCOMPARE(answerRow(QStringLiteral("2")).first(), QStringLiteral("4"));
        QCOMPARE(field(QStringLiteral("FName"), QStringLiteral("2")), QStringLiteral("O'Neil"));
        // The other subject keeps its name: the save is limited to the code shown in the window.
        QCOMPARE(field(QStringLiteral("FName"), QStringLiteral("1")), QStringLiteral("first"));
    }

    // Another workstation takes the subject away (here: its answer row under another code) while
    // the questionnaire is open. Next says so once and stays; what was chosen is kept and saved
    // once the row is back.
    void aFailedSaveStopsOnTheItemAndKeepsTheAnswers()
    {
        click("Command1");
        choose(1);
        click("CmdNext");
        // With the row under another code the save has nothing to write to. Item 1 was already
        // saved by the Next before this.
        exec(QStringLiteral("UPDATE \"Answer\" SET \"Code\" = 'elsewhere' WHERE \"Code\" = '2'"));
        choose(2);
        click("CmdNext");
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        // Only the beginning is compared, so the rest of the notice is free to change.
        QVERIFY(shown.first().text.startsWith(QStringLiteral("پاسخ‌ها ذخیره نشد")));
        QCOMPARE(m_window->displayedItem(), 2);
        QCOMPARE(box()->text(), QStringLiteral("2"));
        QCOMPARE(checkedOption(), 2);
        // Back fails the same way.
        click("CmdBack");
        QCOMPARE(Dialogs::takeShown().size(), 1);
        QCOMPARE(m_window->displayedItem(), 2);

        exec(QStringLiteral("UPDATE \"Answer\" SET \"Code\" = '2' WHERE \"Code\" = 'elsewhere'"));
        // No option is chosen again here. The 3 found for item 2 below comes from the choice the
        // window kept through two failed saves.
        click("CmdNext");
        QVERIFY(Dialogs::takeShown().isEmpty());
        QCOMPARE(m_window->displayedItem(), 3);
        QCOMPARE(answerRow(QStringLiteral("2")).mid(0, 3), (QStringList{"4", "3", QString()}));
    }

    void answersWithoutSubjectRowStillSave()
    {
        // This code has an answer row but no row in IDE, so there are no details to save. That
        // must not count as a failure or hold back the answer.
        exec(QStringLiteral("INSERT INTO \"Answer\" (\"Code\") VALUES ('orphan')"));
        QVERIFY(m_window->narrowTo(QStringLiteral("orphan")));
        click("Command1");
        choose(3);
        click("Command5");
        QVERIFY(Dialogs::takeShown().isEmpty());
        QCOMPARE(answerRow(QStringLiteral("orphan")).first(), QStringLiteral("2"));
    }
    // However an option gets checked, the answer reaches the row as a click would store it.
    void everyWayOfChoosingStoresTheAnswer_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("stored");
        // The stored text is 5 less the option: 2 gives 3, 4 gives 1, 5 gives 0 and 3 gives 2.
        QTest::newRow("mouse") << "mouse" << 2 << "3";
        QTest::newRow("space") << "space" << 4 << "1";
        QTest::newRow("arrow key") << "arrow" << 5 << "0";
        QTest::newRow("screen reader toggle") << "toggle" << 3 << "2";
    }
    void everyWayOfChoosingStoresTheAnswer()
    {
        QFETCH(QString, way);
        QFETCH(int, option);
        QFETCH(QString, stored);
        click("Command1");
        auto* radio = child<QRadioButton>(qPrintable(QStringLiteral("Option%1").arg(option)));
        m_window->activateWindow();
        // Key presses and focus need an active window, so the test waits for that before choosing.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        if (way == QLatin1String("mouse")) {
            // On the caption, which reads from the right edge.
            QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(radio->width() - 10, radio->height() / 2));
        } else if (way == QLatin1String("space")) {
            radio->setFocus();
            QTest::keyClick(radio, Qt::Key_Space);
        } else if (way == QLatin1String("arrow")) {
            // The arrow moves the choice from the option above to this one.
            auto* above = child<QRadioButton>(qPrintable(QStringLiteral("Option%1").arg(option - 1)));
            // This choice comes first and stands for the value 1. The arrow then moves to option
            // 5, so the stored 0 also shows that the later choice replaced the earlier one.
            above->click();
            above->setFocus();
            QTest::keyClick(above, Qt::Key_Down);
        } else {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(radio);
            QVERIFY(accessible && accessible->actionInterface());
            // A screen reader announces an option by this name, so an empty one would leave the
            // answers indistinguishable.
            QVERIFY(!accessible->text(QAccessible::Name).isEmpty());
            accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        }
        QVERIFY(radio->isChecked());
        click("CmdNext");
        QCOMPARE(answerRow(QStringLiteral("2")).first(), stored);
        // Coming back shows the stored answer without writing anything new.
        click("CmdBack");
        QCOMPARE(checkedOption(), option);
    }

    // Next is the default button, but a button with the focus takes Enter itself.
    // The welcome screen opens with the focus on Start: Enter begins, it does not leave.
    void welcomeScreenWaitsOnStart()
    {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // The key below goes to whatever widget has the focus, so the focus is checked first.
        QCOMPARE(QApplication::focusWidget(), child("Command1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(m_window->isVisible());
        QVERIFY(child("CmdNext")->isVisible());
        QCOMPARE(box()->text(), QStringLiteral("1"));
    }

    void enterPressesTheFocusedButton()
    {
        click("Command1");
        click("CmdNext");
        click("CmdNext");
        QCOMPARE(box()->text(), QStringLiteral("3"));
        // With the focus in a text field, Enter goes to the default button, Next, and the box
        // moves from 3 to 4.
        child<QLineEdit>("FName")->setFocus();
        QTest::keyClick(child("FName"), Qt::Key_Return);
        QCOMPARE(box()->text(), QStringLiteral("4"));
        // With the focus on Back, the same key goes back from 4 to 3 instead of pressing Next.
        child("CmdBack")->setFocus();
        QTest::keyClick(child("CmdBack"), Qt::Key_Return);
        QCOMPARE(box()->text(), QStringLiteral("3"));
        choose(1);
        child("Command2")->setFocus();
        // Key_Enter is the key on the number pad, where Key_Return above is the main one; both
        // have to press the focused button.
        QTest::keyClick(child("Command2"), Qt::Key_Enter);
        QVERIFY(!m_window->isVisible());
        QCOMPARE(answerRow(QStringLiteral("2")).at(2), QString()); // Exit dropped the answer
    }

    // From the second opening of a session on, the empty item text lies behind the welcome texts;
    // the skins paint it opaque, so it must never cover them.
    void welcomeTextsReadableAtEveryOpening()
    {
        for (const int theme : {1, 2, 4, 9, 11}) {
            for (int opening = 1; opening <= 2; ++opening) {
                // This is a static call that affects windows made afterwards, so it has to come
                // before the window of the second opening is built.
                if (opening == 2)
                    FrmTest::prepareNextOpening();
                FrmTest window;
                window.setStyleSheet(Layout::skinSheet(theme));
                QVERIFY(window.narrowTo(QStringLiteral("1")));
                window.show();
                QVERIFY(QTest::qWaitForWindowExposed(&window));
                // Pictures are saved only on request, for looking at by hand; the checks below run
                // either way.
                if (qEnvironmentVariableIsSet("ZAVO_GRAB"))
                    window.grab().save(QStringLiteral("/tmp/z14/q-%1-%2.png").arg(theme).arg(opening));
                for (const char* name : {"SkinLabel4", "SkinLabel5", "SkinLabel6"}) {
                    const QString where = QStringLiteral("theme %1, opening %2, %3")
                                              .arg(theme)
                                              .arg(opening)
                                              .arg(QLatin1String(name));
                    auto* label = Driver::child<QLabel>(&window, name);
                    QVERIFY2(label->isVisible(), qPrintable(where));
                    QVERIFY2(Layout::textFits(label), qPrintable(where));
                    // Gives the widget lying over the label's text, or null when the text is free;
                    // the name goes into the failure message.
                    QWidget* over = Layout::widgetOverText(label);
                    QVERIFY2(!over, qPrintable(where + QStringLiteral(" covered by ") +
                                               (over ? over->objectName() : QString())));
                }
                // The skins paint these boxes opaque: none may lie inside another, nor an empty
                // one show behind them.
                const QList<QLabel*> boxes = window.findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
                for (QLabel* box : boxes) {
                    if (!box->isVisible())
                        continue;
                    QVERIFY2(!box->text().isEmpty(),
                             qPrintable(QStringLiteral("theme %1, opening %2: %3 shows empty")
                                            .arg(theme)
                                            .arg(opening)
                                            .arg(box->objectName())));
                    for (QLabel* other : boxes) {
                        // A box intersects itself, so it is left out, and a hidden label covers
                        // nothing.
                        QVERIFY2(other == box || !other->isVisible() ||
                                     !other->geometry().intersects(box->geometry()),
                                 qPrintable(QStringLiteral("theme %1, opening %2: %3 overlaps %4")
                                                .arg(theme)
                                                .arg(opening)
                                                .arg(box->objectName(), other->objectName())));
                    }
                }
                // The item text has to be hidden or empty-free on the welcome screen, yet it must
                // come back once the questionnaire starts.
                QTest::mouseClick(Driver::child(&window, "Command1"), Qt::LeftButton);
                QVERIFY(Driver::child(&window, "SkinLbl5")->isVisible());
            }
        }
    }

    // The answer rows keep their own light colours under every theme; their captions stay dark
    // enough on them to be read, measured on the drawn pixels.
    void answerCaptionsReadableUnderEveryTheme()
    {
        // The answer rows are checked on the running questionnaire, past the welcome screen.
        click("Command1");
        for (int theme = 1; theme <= 11; ++theme) {
            m_window->setStyleSheet(Layout::skinSheet(theme));
            // Lets the new style sheet take effect before the pixels are measured.
            QCoreApplication::processEvents();
            for (int option = 1; option <= 5; ++option) {
                auto* radio = child<QRadioButton>(qPrintable(QStringLiteral("Option%1").arg(option)));
                QVERIFY(radio->isVisible());
                const double ratio = Layout::captionContrast(radio);
                QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("theme %1, %2: contrast %3")
                                                      .arg(theme)
                                                      .arg(radio->text())
                                                      .arg(ratio)));
            }
        }
    }

    // The subject's details read whole under every theme, the longest education and a full date
    // among them.
    void detailsReadWholeUnderEveryTheme()
    {
        // Written before the window is narrowed to the subject, so that it loads these values.
        exec(QStringLiteral(
            "UPDATE \"IDE\" SET \"LName\" = 'حسینی‌زاده', \"Jens\" = 'زن', \"Taahol\" = 'متأهل', "
            "\"Tahsil\" = 'کارشناسی ارشد', \"Date\" = '1402/05/12', \"Time\" = '14:35:07' WHERE \"Code\" = '2'"));
        FrmTest window;
        QVERIFY(window.narrowTo(QStringLiteral("2")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Proves that the details were loaded; with empty fields no text could be clipped and the
        // loop would pass for nothing.
        QCOMPARE(Driver::child<QLineEdit>(&window, "Tahsil")->text(), QStringLiteral("کارشناسی ارشد"));
        for (int theme = 1; theme <= 11; ++theme) {
            window.setStyleSheet(Layout::skinSheet(theme));
            QCoreApplication::processEvents();
            // Collects the clipped texts within Frame1, so one failure names them all for that
            // theme.
            const QStringList clipped = Layout::clippedTexts(Driver::child(&window, "Frame1"));
            QVERIFY2(clipped.isEmpty(), qPrintable(QStringLiteral("theme %1: ").arg(theme) +
                                                   clipped.join(QStringLiteral("; "))));
        }
    }
};

QTEST_MAIN(TestQuestionnaire)
#include "tst_questionnaire.moc"
