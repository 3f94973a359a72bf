/*
 * Drives the scoring window through its buttons and scripted dialogs, then compares three results:
 * the dialogs shown, the texts in the window's boxes and the score columns in the database. Each
 * test starts from a fresh data folder and a fresh window built by init(), inserts its own
 * subjects and answers, and calls select() to look a subject up and score it. The order matters:
 * store first, then data, then window, with a dialog's answer queued before the click that opens
 * it. Subject details and answers are inserted separately, so a test can leave either one out.
 */
#include "DataFiles.h"
#include "Dialogs.h"
#include "FrmkLID.h"
#include "SearchKey.h"
#include "Scoring.h"
#include "Fonts.h"
#include "Layout.h"
#include "Subjects.h"
#include "TempProgramFolder.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using namespace Zavo;

namespace {

// Stores a list of item answers under a code, whether or not a subject with that code has details.
// It stops the whole program on failure, because QVERIFY in a free helper would leave only the
// helper and the calling test would run on without its data.
void setAnswers(const QString& code, const QStringList& answers)
{
    if (!Subjects::setAnswers(code, answers))
        qFatal("insert failed");
}

void addSubject(const QString& code)
{
    // No answers are passed, so the subject has details only until setAnswers() is called for the
    // same code.
    Subjects::add(code, {{QStringLiteral("FName"), QStringLiteral("n")}}, std::nullopt);
}

// Reads the three scale scores and the total straight from the table, so a test sees what was
// stored and not what the window shows. A row not yet scored reads as four empty strings, which
// keeps it distinct from a real score of "0".
QStringList scores(const QString& code)
{
    return Driver::firstRow(
        QStringLiteral(
            "SELECT \"Afsalamati\", \"AnxDep\", \"Eteghad\", \"Kol\" FROM \"IDE\" WHERE \"Code\" = ?"),
        {code});
}

} // namespace

// Fixture that owns one data folder and one window per test run; the private slots are the tests,
// and the slots ending in _data supply their rows.
class TestScoring : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;
    // Declared after the folder so that it is destroyed first: members go in reverse order, and
    // the window must not outlive the data it works on.
    std::unique_ptr<FrmkLID> m_window;

    // The name has to be the object name of a QLineEdit inside the window, since the result of the
    // search is used directly.
    QString boxText(const char* name)
    {
        return m_window->findChild<QLineEdit*>(QString::fromLatin1(name))->text();
    }
    // Looks up and scores one subject as a user would, and returns the dialogs this caused. A
    // completed or refused lookup gives two entries, and the tests read the outcome from the last
    // one.
    QList<Dialogs::Shown> select(const QString& code)
    {
        // The answer has to be waiting before the click: mouseClick() runs the button's handler
        // before it returns, so the handler asks for the code during that call.
        Dialogs::queueAnswer(code);
        QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
        // Taking the record also empties it, so a second select() in the same test again counts
        // two entries and not four.
        return Dialogs::takeShown();
    }

private slots:
    // Every case runs on both stores: the files and the PostgreSQL server.
    // The documented fonts render through their substitutes, as in the program.
    void initTestCase() { registerFontSubstitutions(); }
    // These are global rows, so they multiply with a test's own rows: sums(), with three rows,
    // runs three times for each store, with init() and cleanup() around every run.
    void initTestCase_data() { TempProgramFolder::addStoreRows(); }
    void init()
    {
        QFETCH_GLOBAL(QString, store);
        m_folder = std::make_unique<TempProgramFolder>();
        // The store is chosen before openData(), so that the data is opened in the store this run
        // is meant to test.
        ZAVO_USE_STORE(*m_folder, store);
        QVERIFY(m_folder->openData());
        // Scripting is switched on and cleared before the window exists, so no dialog waits for a
        // person and nothing queued or recorded by an earlier test carries over.
        Dialogs::setScripted(true);
        Dialogs::resetScript();
        m_window = std::make_unique<FrmkLID>();
        m_window->show();
    }
    void cleanup()
    {
        // The window goes before the folder, while the data it uses is still there.
        m_window.reset();
        m_folder.reset();
        // Closing the window brings back a main window; these tests do not need it.
        Driver::deleteTopLevels();
    }

    void sums_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all 4") << QStringList(13, "4") << QStringList{"20", "20", "12", "52"};
        QTest::newRow("all 0") << QStringList(13, "0") << QStringList{"0", "0", "0", "0"};
        // Unequal answers show which items feed which scale: the first five give 4+3+2+1+2 = 12,
        // the next five 0+1+2+3+1 = 7, the last three 4+4+1 = 9, and the total is 28. The uniform
        // rows above could not reveal an item counted in the wrong scale.
        QTest::newRow("mixed") << QStringList{"4", "3", "2", "1", "2", "0", "1", "2", "3", "1", "4", "4", "1"}
                               << QStringList{"12", "7", "9", "28"};
    }
    void sums()
    {
        QFETCH(QStringList, answers);
        QFETCH(QStringList, expected);
        addSubject(QStringLiteral("5"));
        setAnswers(QStringLiteral("5"), answers);
        const QList<Dialogs::Shown> shown = select(QStringLiteral("5"));
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.last().text, QStringLiteral("اطلاعات با موفقيت محاسبه و ذخيره شد"));
        QCOMPARE(scores(QStringLiteral("5")), expected);
        // The boxes must agree with the stored row, in the same order as the columns read by
        // scores().
        QCOMPARE(QStringList({boxText("Afsalamati"), boxText("AnxDep"), boxText("Eteghad"), boxText("Kol")}),
                 expected);
        QCOMPARE(m_window->lastScoredCode(), QStringLiteral("5"));
    }

    // The code typed in the input box finds the subject however its digits and blanks were
    // written; the scores land in that subject's row and its stored code is the last scored.
    void lookupFoldsTheCode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::newRow("Persian digits typed") << "12"
                                              << "۱۲";
        QTest::newRow("Arabic-Indic digits typed") << "12"
                                                   << "١٢";
        QTest::newRow("Persian digits stored") << "۱۲"
                                               << "12";
        QTest::newRow("blanks stored") << " 12"
                                       << "12";
        QTest::newRow("letter case") << "K12"
                                     << "k12";
    }
    void lookupFoldsTheCode()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        addSubject(stored);
        // Answers are filed under the code without its blanks, so in the " 12" row the details and
        // the answers carry differently written codes and the lookup has to bring them together.
        setAnswers(stored.trimmed(), QStringList(13, "2"));
        QVERIFY(SearchKey::prepare(DataFiles::database(DataFile::Main))); // as at a start
        const QList<Dialogs::Shown> shown = select(typed);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.last().text, QStringLiteral("اطلاعات با موفقيت محاسبه و ذخيره شد"));
        // Thirteen answers of 2 give 5×2, 5×2 and 3×2, total 26. The row is read by its stored
        // spelling, which proves that the lookup did not write under the typed one.
        QCOMPARE(scores(stored), QStringList({"10", "10", "6", "26"}));
        QCOMPARE(m_window->lastScoredCode(), stored);
    }

    void missingItemsAreListed()
    {
        addSubject(QStringLiteral("1"));
        QStringList answers(13, QStringLiteral("2"));
        // Indexes count from 0 but the message counts items from 1, so clearing 2 and 10 must
        // report 3 and 11.
        answers[2].clear();
        answers[10].clear();
        setAnswers(QStringLiteral("1"), answers);
        const QList<Dialogs::Shown> shown = select(QStringLiteral("1"));
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.last().kind, Dialogs::Kind::Warning);
        QCOMPARE(shown.last().title, QStringLiteral("خطا"));
        QCOMPARE(shown.last().icon, QMessageBox::Warning);
        // The numbers are one left-to-right run inside the Persian box: 3 before 11, reading order kept.
        QCOMPARE(
            shown.last().text,
            QStringLiteral(
                "شما به سوالات زير پاسخ نداده ايد و تا به تمام سوالات پاسخ ندهيد نمي توانيد نمره گذاري را "
                "انجام دهيد\r\n\r\n\u2066 3   11  \u2069"));
        // One missing item is enough to stop scoring: no partial sums are stored and no code is
        // remembered as scored.
        QCOMPARE(scores(QStringLiteral("1")), QStringList({"", "", "", ""}));
        QCOMPARE(m_window->lastScoredCode(), QString());
    }

    // A refused lookup after a scored subject: the details shown are the looked-up subject's, so
    // the score boxes show no scores at all, never the subject scored before; what was stored
    // and the code the single-subject print takes stay as they were.
    void aRefusalEmptiesTheScoreBoxes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("an item unanswered") << QStringLiteral("3");
        QTest::newRow("no answers") << QStringLiteral("4");
        QTest::newRow("answers without details") << QStringLiteral("5");
    }
    void aRefusalEmptiesTheScoreBoxes()
    {
        QFETCH(QString, code);
        Subjects::add(QStringLiteral("2"), {{QStringLiteral("FName"), QStringLiteral("Dovom")}},
                      QStringList(13, "1"));
        QStringList unanswered(13, "2");
        unanswered[12].clear();
        Subjects::add(QStringLiteral("3"), {{QStringLiteral("FName"), QStringLiteral("Sevom")}}, unanswered);
        Subjects::add(QStringLiteral("4"), {{QStringLiteral("FName"), QStringLiteral("Chaharom")}},
                      std::nullopt);
        // Subject 5 gets answers but no details, the reverse of subject 4, so the three rows cover
        // each way a lookup can be refused here.
        setAnswers(QStringLiteral("5"), QStringList(13, "3"));
        // Subject 2 is scored first so that the boxes hold something to empty; on a new window the
        // check for empty boxes would prove nothing.
        select(QStringLiteral("2"));
        const QStringList boxes{"Afsalamati", "AnxDep", "Eteghad", "Kol"};
        // Reads the four boxes afresh at each call, so the same lambda serves before the refusal,
        // after it and after the next scoring.
        auto shown = [&] {
            QStringList texts;
            for (const QString& box : boxes)
                texts.append(boxText(qPrintable(box)));
            return texts;
        };
        QCOMPARE(shown(), QStringList({"5", "5", "3", "13"}));
        QCOMPARE(boxText("FName"), QStringLiteral("Dovom"));

        QCOMPARE(select(code).size(), 2);
        QCOMPARE(shown(), QStringList({"", "", "", ""}));
        // Only a difference is checked, because the expected name depends on the row: subjects 3
        // and 4 have names of their own, subject 5 has no details.
        QVERIFY(boxText("FName") != QStringLiteral("Dovom"));
        QCOMPARE(m_window->lastScoredCode(), QStringLiteral("2"));
        QCOMPARE(scores(QStringLiteral("2")), QStringList({"5", "5", "3", "13"}));
        // The next subject scored fills the boxes again.
        select(QStringLiteral("2"));
        QCOMPARE(shown(), QStringList({"5", "5", "3", "13"}));
    }

    void rescoringOverwrites()
    {
        addSubject(QStringLiteral("1"));
        addSubject(QStringLiteral("2"));
        setAnswers(QStringLiteral("1"), QStringList(13, "1"));
        setAnswers(QStringLiteral("2"), QStringList(13, "3"));
        select(QStringLiteral("1"));
        select(QStringLiteral("2"));
        // Read after subject 2 was scored, so it also shows that saving one subject leaves the
        // other's row alone.
        QCOMPARE(scores(QStringLiteral("1")), QStringList({"5", "5", "3", "13"}));
        // Replaces the stored answers; the old scores of 5, 5, 3, 13 have to give way to 10, 10,
        // 6, 26 and not be added to them.
        setAnswers(QStringLiteral("1"), QStringList(13, "2"));
        select(QStringLiteral("1"));
        QCOMPARE(scores(QStringLiteral("1")), QStringList({"10", "10", "6", "26"}));
        QCOMPARE(scores(QStringLiteral("2")), QStringList({"15", "15", "9", "39"}));
    }

    // A score save that the database refuses (another program holds it) says why, shows no
    // success, and leaves nothing that looks scored: not the scores on screen, not the code that
    // the single-subject print takes.
    void aFailedScoreSaveLeavesNoSignOfSuccess()
    {
        // The window and the connections are closed before the timeout changes and reopened
        // afterwards, so the data is opened with the short limit in force and the refused save
        // does not hold the test up for long.
        m_window.reset();
        DataFiles::closeAll();
        DataFiles::setBusyTimeoutMs(100);
        QVERIFY(m_folder->openData());
        m_window = std::make_unique<FrmkLID>();
        m_window->show();
        addSubject(QStringLiteral("1"));
        addSubject(QStringLiteral("2"));
        setAnswers(QStringLiteral("1"), QStringList(13, "1"));
        setAnswers(QStringLiteral("2"), QStringList(13, "4"));
        select(QStringLiteral("1"));
        QCOMPARE(m_window->lastScoredCode(), QStringLiteral("1"));
        // Another program is writing: it can be read, not written. On the server, another
        // workstation holds the subject's row.
        QSqlDatabase other;
        if (Driver::onServer()) {
            other = TempProgramFolder::serverConnection(QStringLiteral("other"));
        } else {
            other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(DataFiles::path(DataFile::Main));
        }
        QVERIFY(other.open());
        QSqlQuery hold(other);
        if (Driver::onServer()) {
            // The search path belongs to a session, so this second connection must be pointed at
            // the test's own schema before the unqualified table name can find the right row.
            QVERIFY(hold.exec(QStringLiteral("SET search_path TO ") + quoted(m_folder->schema())));
            QVERIFY(hold.exec(QStringLiteral("BEGIN")));
            QVERIFY(hold.exec(QStringLiteral("SELECT 1 FROM \"IDE\" WHERE \"Code\" = '2' FOR UPDATE")));
        } else {
            // Takes SQLite's write lock at once; a plain BEGIN would take no lock until its first
            // statement and the save would succeed.
            QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
        }
        const QList<Dialogs::Shown> shown = select(QStringLiteral("2"));
        // The lock, the second connection and the short timeout are all undone before the first
        // check on the outcome, because a failing QCOMPARE leaves the function and would carry
        // them into later tests.
        QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
        // The query and the handle must let go of the connection first; removeDatabase() expects
        // that nothing still uses it.
        hold = QSqlQuery();
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        DataFiles::setBusyTimeoutMs(5000);

        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.last().kind, Dialogs::Kind::Error);
        QVERIFY2(shown.last().text.contains(QStringLiteral("در دست برنامه دیگری است")),
                 qPrintable(shown.last().text));
        QCOMPARE(m_window->lastScoredCode(), QStringLiteral("1"));
        // Unlike a refused lookup, a failed save leaves the earlier scores standing: these are
        // subject 1's, where subject 2's thirteen 4s would have shown 20, 20, 12, 52.
        QCOMPARE(QStringList({boxText("Afsalamati"), boxText("AnxDep"), boxText("Eteghad"), boxText("Kol")}),
                 QStringList({"5", "5", "3", "13"}));
        QCOMPARE(scores(QStringLiteral("2")), QStringList({"", "", "", ""}));
    }

    void lookupsThatFail()
    {
        addSubject(QStringLiteral("only-ide"));
        setAnswers(QStringLiteral("only-answer"), QStringList(13, "1"));
        QList<Dialogs::Shown> shown = select(QString());
        QCOMPARE(shown.last().text, QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد"));
        shown = select(QStringLiteral("only-ide"));
        QCOMPARE(shown.last().text, QStringLiteral("فردي با اين مشخصات وجود ندارد"));
        // The quote and the SQL after it have to be treated as part of the code. Pasted into a
        // statement, the OR condition would match existing rows; as a plain value it matches
        // nobody.
        shown = select(QStringLiteral("x' OR 1=1 --"));
        QCOMPARE(shown.last().text, QStringLiteral("فردي با اين مشخصات وجود ندارد"));
        // Here the answers exist but there is no details row to receive the scores, so the outcome
        // is a warning that they were not saved, and no code counts as scored.
        shown = select(QStringLiteral("only-answer"));
        QCOMPARE(shown.last().kind, Dialogs::Kind::Warning);
        QVERIFY(shown.last().text.contains(QStringLiteral("نمره‌ها ذخیره نشد")));
        QCOMPARE(m_window->lastScoredCode(), QString());
    }

    void printsNeedAScoredSubject()
    {
        QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("Command6")), Qt::LeftButton);
        QList<Dialogs::Shown> shown = Dialogs::takeShown();
        // With nothing scored yet, the print button only shows one message, with a delay of 2000
        // ms, and opens no preview.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().delayMs, 2000);
        QCOMPARE(
            shown.first().text,
            QStringLiteral(
                "ابتدا روي انتخاب آزمودني کليک کرده سپس کد آزمودني را وارد کنيد بعد روي پرينت کليک کنيد "));
        QVERIFY(!m_window->findChild<QWidget*>(QStringLiteral("ReportPreview")));

        addSubject(QStringLiteral("5"));
        setAnswers(QStringLiteral("5"), QStringList(13, "1"));
        select(QStringLiteral("5"));
        QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("Command6")), Qt::LeftButton);
        // The preview may appear some time after the click, so this keeps checking while events
        // run instead of looking once.
        QTRY_VERIFY(m_window->findChild<QWidget*>(QStringLiteral("ReportPreview")));
        // The preview does not block the scoring window.
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(m_window->isEnabled());
    }

    // Under every theme: the subject's details with the longest education and a full date, the
    // print buttons' captions.
    void textsReadWholeUnderEveryTheme()
    {
        Driver::execSql(QStringLiteral(
            "INSERT INTO \"IDE\" (\"Code\", \"FName\", \"LName\", \"Jens\", \"Sen\", \"Taahol\", "
            "\"Tahsil\", \"Date\", \"Time\") VALUES ('5', 'مریم', 'حسینی‌زاده', 'زن', '34', 'متأهل', "
            "'کارشناسی ارشد', '1402/05/12', '14:35:07')"));
        setAnswers(QStringLiteral("5"), QStringList(13, QStringLiteral("3")));
        select(QStringLiteral("5"));
        QCOMPARE(boxText("Tahsil"), QStringLiteral("کارشناسی ارشد"));
        QCOMPARE(boxText("Date"), QStringLiteral("1402/05/12"));
        for (int theme = 1; theme <= 11; ++theme) {
            m_window->setStyleSheet(Layout::skinSheet(theme));
            // Lets the new style sheet take effect on sizes and fonts before anything is measured.
            QCoreApplication::processEvents();
            QStringList clipped = Layout::clippedTexts(Driver::child(m_window.get(), "Frame1"));
            clipped += Layout::clippedTexts(Driver::child(m_window.get(), "Frame3"));
            clipped += Layout::clippedTexts(Driver::child(m_window.get(), "Frame4"));
            QVERIFY2(clipped.isEmpty(), qPrintable(QStringLiteral("theme %1: ").arg(theme) +
                                                   clipped.join(QStringLiteral("; "))));
            // The scale headings: each centred over its own box, clear of it and of the next
            // heading, with room around its lines inside its (opaque) box.
            QWidget* scores = Driver::child(m_window.get(), "Frame4");
            const QList<QLabel*> headings = scores->findChildren<QLabel*>(QRegularExpression("^Heading"));
            // Without this count an empty list would skip the loops below and pass with no heading
            // checked.
            QCOMPARE(headings.size(), 4);
            for (QLabel* heading : headings) {
                const QString where = QStringLiteral("theme %1, %2: ").arg(theme).arg(heading->text());
                // Drops the seven letters of "Heading" from the label's name; what remains is the
                // name of its box, so the two names must stay in step.
                auto* box = Driver::child<QLineEdit>(scores, qPrintable(heading->objectName().mid(7)));
                const QRect place = heading->geometry();
                // The text area is relative to the label; moving it by the label's position allows
                // comparison with the label's own rectangle.
                const QRect text = Layout::textArea(heading).translated(place.topLeft());
                // One pixel of difference is allowed, since centres of odd and even widths round
                // differently.
                QVERIFY2(qAbs(place.center().x() - box->geometry().center().x()) <= 1,
                         qPrintable(where + QStringLiteral("not over its box")));
                // QRect's bottom is the last row inside it: a heading at y 10 with height 20 ends
                // at 29, so a box starting at 30 passes and one at 29 fails.
                QVERIFY2(place.bottom() < box->y(), qPrintable(where + QStringLiteral("on its box")));
                QVERIFY2(text.top() - place.top() >= 3 && place.bottom() - text.bottom() >= 3 &&
                             text.left() - place.left() >= 3 && place.right() - text.right() >= 3,
                         qPrintable(where + QStringLiteral("its lines touch its edges")));
                for (QLabel* other : headings) {
                    // The neighbour is widened by 8 pixels on both sides, so two headings on the
                    // same level fail when less than 8 pixels lie between them.
                    QVERIFY2(other == heading || !other->geometry().adjusted(-8, 0, 8, 0).intersects(place),
                             qPrintable(where + QStringLiteral("close to ") + other->text()));
                }
            }
        }
    }

    void helpPanel()
    {
        auto* text = m_window->findChild<QPlainTextEdit*>(QStringLiteral("Text3"));
        QVERIFY(text->toPlainText().endsWith(QStringLiteral("کليک کنيد\r\n")) ||
                text->toPlainText().endsWith(QStringLiteral("کليک کنيد\n")));
        QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton);
        // isVisible() also needs the window itself to be on screen, which init() has seen to;
        // isHidden() below reports the panel's own state.
        QVERIFY(m_window->findChild<QWidget*>(QStringLiteral("Frame2"))->isVisible());
        QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("Command5")), Qt::LeftButton);
        QVERIFY(m_window->findChild<QWidget*>(QStringLiteral("Frame2"))->isHidden());
    }

    // Checks the calculation directly, without a lookup or a save. The answer "3x" counts as 3, so
    // the first scale is 3+4×4 = 19 and the total 19+20+12 = 51. In the missing list each number
    // has one space before it and two after it, which makes three between neighbours.
    void scoringOnItsOwn()
    {
        QStringList answers(13, QStringLiteral("4"));
        answers[0] = QStringLiteral("3x");
        const Scoring::Result result = Scoring::score(answers);
        QCOMPARE(result.health, 19);
        QCOMPARE(result.total, 51);
        QCOMPARE(Scoring::score(QStringList(13, QString())).missingList,
                 QStringLiteral(" 1   2   3   4   5   6   7   8   9   10   11   12   13  "));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestScoring)
#include "tst_scoring.moc"
