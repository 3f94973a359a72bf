/*
 * Tests the program's message boxes both as real windows and in scripted mode, where Dialogs
 * records what would be shown and takes its answers from a queue. A call that shows a real box
 * returns only once the box has closed, so tests that must look at it or answer it set a timer
 * beforehand; the timer fires inside the box's own event loop and finds the box through openBox().
 * The later tests check the Persian captions, their drawing and their Alt shortcuts, after
 * installing translations and, where needed, the caption style on the application.
 */
#include "CaptionStyle.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "Layout.h"
#include "Translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace Zavo;

// All slots share one QApplication, so whatever a test sets on it stays for the tests after it
// unless it is set back.
class TestDialogs : public QObject
{
    Q_OBJECT

    static QMessageBox* openBox()
    {
        // The list of top-level widgets includes hidden ones, hence the test for visibility. With
        // no box on screen the result is null, which callers have to check before using it.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                return box;
        }
        return nullptr;
    }

private slots:
    // Qt Test calls this before each test and each data row. It is needed because some tests end
    // with scripted mode still on, in which the next test's real box would not appear.
    void init()
    {
        Dialogs::setScripted(false);
        Dialogs::resetScript();
    }

    void noticeClosesItselfAfterItsDelay()
    {
        QWidget owner;
        owner.show();
        QString title;
        QString text;
        // Starts with an icon other than the expected one, so that a timer that found no box
        // cannot leave a passing value behind.
        QMessageBox::Icon icon = QMessageBox::Warning;
        int buttons = 0;
        // Looks at the box 100 ms in, well within its 1500 ms, and presses nothing: the box has to
        // close by itself.
        QTimer::singleShot(100, this, [&] {
            if (QMessageBox* box = openBox()) {
                title = box->windowTitle();
                text = box->text();
                icon = box->icon();
                buttons = int(box->buttons().size());
            }
        });
        QElapsedTimer clock;
        clock.start();
        Dialogs::notice(&owner, QStringLiteral("شروع"), 1500);
        const qint64 elapsed = clock.elapsed();
        // The lower bound allows 20 ms for inexact timers; the wide upper bound leaves room for a
        // slow machine.
        QVERIFY2(elapsed >= 1480 && elapsed < 8000, qPrintable(QString::number(elapsed)));
        QCOMPARE(title, QStringLiteral("پيام"));
        QCOMPARE(text, QStringLiteral("شروع"));
        QCOMPARE(icon, QMessageBox::NoIcon);
        QCOMPARE(buttons, 1);
        QVERIFY(!openBox());
    }

    void noticeClosedByTheUserFirstLeavesLaterBoxesAlone()
    {
        QWidget owner;
        owner.show();
        // The user presses OK at once; a second box opened right after must live its own full
        // delay rather than be closed by the first box's pending timer.
        QTimer::singleShot(50, this, [] {
            if (QMessageBox* box = openBox())
                box->button(QMessageBox::Ok)->click();
        });
        QElapsedTimer clock;
        clock.start();
        Dialogs::notice(&owner, QStringLiteral("اول"), 5000);
        // Well under the 5000 ms delay, so it was the click that ended the notice.
        QVERIFY(clock.elapsed() < 4000);
        // Starts the clock again so that the second box is timed alone.
        clock.restart();
        Dialogs::notice(&owner, QStringLiteral("دوم"), 900);
        const qint64 second = clock.elapsed();
        QVERIFY2(second >= 880, qPrintable(QString::number(second)));
    }

    void twoNoticesInARowEachWaitTheirOwnDelay()
    {
        QWidget owner;
        owner.show();
        QElapsedTimer clock;
        clock.start();
        Dialogs::notice(&owner, QStringLiteral("a"), 300);
        // restart() returns the time so far and begins anew in one step, so no time is lost
        // between the two measurements.
        const qint64 first = clock.restart();
        Dialogs::notice(&owner, QStringLiteral("b"), 600);
        const qint64 second = clock.elapsed();
        QVERIFY2(first >= 280 && first < 2000, qPrintable(QString::number(first)));
        QVERIFY2(second >= 580 && second < 3000, qPrintable(QString::number(second)));
    }

    void questionAnsweredByTheUser()
    {
        QWidget owner;
        owner.show();
        QString title;
        QTimer::singleShot(50, this, [&] {
            if (QMessageBox* box = openBox()) {
                title = box->windowTitle();
                box->button(QMessageBox::Yes)->click();
            }
        });
        // Yes must come back as true. No title is passed, so the box has to show the default one
        // checked below.
        QVERIFY(Dialogs::ask(&owner, QStringLiteral("?")));
        QCOMPARE(title, QStringLiteral("Zavo"));
    }

    void scriptRecordsAndAnswers()
    {
        Dialogs::setScripted(true);
        // Answers are used in the order they were queued: true goes to the first question and "12"
        // to the input.
        Dialogs::queueAnswer(true);
        Dialogs::queueAnswer(QStringLiteral("12"));
        QVERIFY(Dialogs::ask(nullptr, QStringLiteral("q"), QStringLiteral("t")));
        QCOMPARE(Dialogs::input(nullptr, QStringLiteral("code?")), QStringLiteral("12"));
        // The queue is empty by now, and a scripted question without an answer counts as No.
        QVERIFY(!Dialogs::ask(nullptr, QStringLiteral("again")));
        Dialogs::notice(nullptr, QStringLiteral("n"), 2000);
        Dialogs::warning(nullptr, QStringLiteral("w"), QStringLiteral("خطا"));
        // The five records follow the order of the calls: question, input, question, notice,
        // warning. Taking them also empties the record, as the last check confirms.
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 5);
        QCOMPARE(shown.at(0).title, QStringLiteral("t"));
        QCOMPARE(shown.at(2).title, QStringLiteral("Zavo"));
        QCOMPARE(shown.at(3).kind, Dialogs::Kind::Notice);
        QCOMPARE(shown.at(3).title, QStringLiteral("پيام"));
        QCOMPARE(shown.at(3).delayMs, 2000);
        QCOMPARE(shown.at(4).title, QStringLiteral("خطا"));
        QVERIFY(Dialogs::shown().isEmpty());
    }
    // The three-way question: each answer as pressed, Escape as Cancel.
    void yesNoCancelQuestion_data()
    {
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("expected");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << int(QMessageBox::Yes);
        QTest::newRow("No") << int(QMessageBox::No) << int(QMessageBox::No);
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << int(QMessageBox::Cancel);
        // 0 is no standard button; the test reads it as the sign to press Escape instead.
        QTest::newRow("Escape") << 0 << int(QMessageBox::Cancel);
    }
    void yesNoCancelQuestion()
    {
        QFETCH(int, press);
        QFETCH(int, expected);
        QWidget owner;
        owner.show();
        // A delay of 0 still waits until the box's event loop runs, by which time the box is open.
        QTimer::singleShot(0, this, [press] {
            QMessageBox* box = openBox();
            QVERIFY(box);
            if (press)
                box->button(QMessageBox::StandardButton(press))->click();
            else
                QTest::keyClick(box, Qt::Key_Escape);
        });
        QCOMPARE(int(Dialogs::askYesNoCancel(&owner, QStringLiteral("ذخیره شود؟"))), expected);
        // The same question is now asked without a window. With nothing queued the answer is
        // Cancel, the choice that commits to nothing, and not No as one might expect from ask().
        Dialogs::setScripted(true);
        QCOMPARE(Dialogs::askYesNoCancel(&owner, QStringLiteral("?")), QMessageBox::Cancel); // nothing queued
        // Queues the button of this row. The Escape row has none to queue, so it uses No, which
        // also differs from the Cancel given on an empty queue.
        Dialogs::queueAnswer(press ? press : int(QMessageBox::No));
        QCOMPARE(int(Dialogs::askYesNoCancel(&owner, QStringLiteral("?"))),
                 press ? press : int(QMessageBox::No));
        QCOMPARE(Dialogs::takeShown().first().kind, Dialogs::Kind::Choice);
    }

    // With the translations in place, standard buttons and the file chooser speak Persian.
    void standardButtonsSpeakPersian()
    {
        // Installed before the box and the chooser are made, so that their captions are built from
        // the translations.
        installPersianTranslations(*qApp);
        const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"),
                        QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        for (QAbstractButton* button : box.buttons()) {
            // An empty caption holds no Latin letter either and would pass the next check, so it
            // is ruled out first.
            QVERIFY(!button->text().isEmpty());
            QVERIFY2(!button->text().contains(latin), qPrintable(button->text()));
        }
        QFileDialog chooser;
        // A native chooser belongs to the system and has no Qt widgets to search; Qt's own has the
        // label and buttons looked up below.
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        chooser.setAcceptMode(QFileDialog::AcceptSave);
        // This is the object name Qt gives the label inside its own dialog. If it were not found,
        // the check after it would fail rather than let the test pass unseen.
        auto* nameCaption = chooser.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
        QVERIFY(nameCaption);
        QVERIFY2(!nameCaption->text().contains(latin), qPrintable(nameCaption->text()));
        for (QAbstractButton* button : chooser.findChildren<QPushButton*>()) {
            // Buttons that show only an icon have no caption to judge.
            if (!button->text().isEmpty())
                QVERIFY2(!button->text().contains(latin), qPrintable(button->text()));
        }
    }

    // Captions with a Persian shortcut letter are drawn as the same word without the shortcut:
    // no underline splits its joined letters. Under the plain style and a skin alike.
    void persianShortcutsDrawnJoined_data()
    {
        QTest::addColumn<int>("theme"); // 0: no skin
        QTest::newRow("no skin") << 0;
        QTest::newRow("theme 2") << 2;
        QTest::newRow("theme 11") << 11;
    }
    // Draws each caption with its shortcut mark and again without it, and requires the same
    // picture both times.
    void persianShortcutsDrawnJoined()
    {
        QFETCH(int, theme);
        registerFontSubstitutions();
        installPersianTranslations(*qApp);
        installCaptionStyle();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        // Theme 0 sets an empty sheet, which also clears one left over from before.
        qApp->setStyleSheet(theme ? Layout::skinSheet(theme) : QString());
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.show();
        // The window must be on screen and laid out before its captions are grabbed.
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QList<QWidget*> captions;
        for (QAbstractButton* button : box.buttons())
            captions.append(button);
        QFileDialog chooser;
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        chooser.setAcceptMode(QFileDialog::AcceptSave);
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        captions.append(chooser.findChild<QLabel*>(QStringLiteral("fileNameLabel")));
        int withShortcut = 0;
        for (QWidget* caption : std::as_const(captions)) {
            auto* button = qobject_cast<QAbstractButton*>(caption);
            auto* label = qobject_cast<QLabel*>(caption);
            const QString text = button ? button->text() : label->text();
            // Passes over captions with no shortcut or with one of another script, as only joined
            // letters are in question here.
            if (CaptionStyle::shortcutLetter(text).script() != QChar::Script_Arabic)
                continue;
            ++withShortcut;
            const QImage drawn = caption->grab().toImage();
            QString plain = text;
            // Takes out the mark alone, so that "&خیر" becomes "خیر" and the letters stay as they
            // were.
            plain.remove(text.indexOf(u'&'), 1);
            button ? button->setText(plain) : label->setText(plain);
            // Compares whole images, so even a thin underline or a letter drawn in its unjoined
            // form makes them differ.
            QCOMPARE(caption->grab().toImage(), drawn);
            button ? button->setText(text) : label->setText(text);
        }
        // Without this count the test would also pass if no caption had been compared at all.
        QVERIFY(withShortcut >= 3); // Yes, No, Cancel and the file name caption carry one
        // The sheet belongs to the application and would otherwise colour the tests that follow.
        qApp->setStyleSheet(QString());
    }

    // One word for No on every standard button; Alt with a button's Persian letter presses it.
    void persianShortcutsStillPress_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("Yes") << int(QMessageBox::Yes);
        QTest::newRow("No") << int(QMessageBox::No);
    }
    void persianShortcutsStillPress()
    {
        QFETCH(int, button);
        installPersianTranslations(*qApp);
        installCaptionStyle();
        QWidget owner;
        owner.show();
        QString noText;
        QChar letter;
        QTimer::singleShot(0, this, [&] {
            QMessageBox* box = openBox();
            // Shortcuts answer only in the active window, so the key is sent once the box has
            // become active.
            if (!box || !QTest::qWaitForWindowActive(box))
                return;
            noText = box->button(QMessageBox::No)->text();
            // The letter is read from the caption on screen, so the test follows the translation
            // instead of fixing a letter of its own.
            letter = CaptionStyle::shortcutLetter(box->button(QMessageBox::StandardButton(button))->text());
            // For a letter, the value of Qt::Key is the code of its upper-case form. Persian
            // letters have no case, so toUpper() leaves them unchanged. The letter is also passed
            // as the event's text.
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key(letter.toUpper().unicode()), QString(letter),
                                Qt::AltModifier);
            // A shortcut presses its button as if by mouse, a moment later.
            if (!QTest::qWaitFor([box] { return !box->isVisible(); }, 2000))
                box->reject(); // the key pressed nothing
        });
        // Returns once the shortcut has pressed its button. A key that pressed nothing ends in
        // reject() after two seconds, so the test fails here instead of waiting for ever.
        QCOMPARE(int(Dialogs::askYesNoCancel(&owner, QStringLiteral("ذخیره شود؟"))), button);
        QCOMPARE(letter.script(), QChar::Script_Arabic);
        QCOMPARE(noText, QStringLiteral("&خیر"));
        // A box made directly with QMessageBox, not through Dialogs, must use the same word for
        // No. The mark is removed first, as only the word is compared.
        QMessageBox plain(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"),
                          QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(plain.button(QMessageBox::No)->text().remove(u'&'), QStringLiteral("خیر"));
    }
};

// Widgets need a full QApplication, which this macro creates, unlike the guiless one.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
