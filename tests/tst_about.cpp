/*
 * Drives the about window mostly by hand: windows that are never shown run no timers, so labels,
 * colours and credit text move only when a test calls colourStep, scrollStep or creditStep. Two
 * tests show the window instead, to see its timers start and to see them end when it closes. The
 * colour step is static and shared by all windows, so it is put back to 0 before each test. The
 * tests that depend on settings or stored data set up a TempProgramFolder before they build the
 * window.
 */
#include "About.h"
#include "DataFiles.h"
#include "Settings.h"
#include "TempProgramFolder.h"
#include "Twips.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

using namespace Zavo;

namespace {

// A widget that was never shown has not had its style applied yet. Polishing it first makes the
// palette hold the colour that would really be painted, style sheets included.
QColor shownColour(QLabel* label)
{
    label->ensurePolished();
    return label->palette().color(QPalette::WindowText);
}

} // namespace

class TestAbout : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before every test function and every data row, so no test starts from the
    // colour a previous one left behind.
    void init() { About::setColourStepValue(0); }

    void openingStartsAfresh()
    {
        TempProgramFolder folder;
        // Written before the window is built, so that the second label can show this name.
        folder.write(QStringLiteral("zavo.ini"), "[about]\nname=Zavo test build\n");
        About window;
        QCOMPARE(window.objectName(), QStringLiteral("About"));
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(window.size(), twipsRect(0, 0, 8430, 7200).size());
        // Tops are in twips: labelTop gives them as they are, while the widget's y is the
        // converted value.
        const int tops[] = {1920, 2640, 3240, 3840};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(window.labelTop(i), tops[i]);
            QCOMPARE(window.label(i)->y(), twips(tops[i]));
            QCOMPARE(window.label(i)->text(), About::line(i + 1));
        }
        QCOMPARE(window.label(0)->text(), QStringLiteral("نام نرم افزار:"));
        QCOMPARE(window.label(1)->text(), QStringLiteral("Zavo test build"));
        QCOMPARE(window.lineCounter(), 4);
        QCOMPARE(window.creditText(), About::creditLine());
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("Text1"))->text(), About::creditLine());
        QVERIFY(!window.animating());
    }

    // The window says where the data lives: this computer's files, or the server, schema and role,
    // whole within its box.
    void theStoreInUseIsNamed_data() { TempProgramFolder::addStoreRows(); }
    void theStoreInUseIsNamed()
    {
        QFETCH(QString, store);
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, store);
        QVERIFY(folder.openData());
        About window;
        auto* label = window.findChild<QLabel*>(QStringLiteral("StoreLabel"));
        QVERIFY(label);
        if (store == QStringLiteral("files")) {
            QCOMPARE(
                label->text(),
                QStringLiteral("اطلاعات در پرونده‌های همین رایانه است."));
        } else {
            QVERIFY2(label->text().contains(TempProgramFolder::serverValue("ZAVO_TEST_PGHOST")) &&
                         label->text().contains(folder.schema()),
                     qPrintable(label->text()));
        }
        // heightForWidth is the height the wrapped text needs at the label's present width; a
        // larger value than the label's height would mean cut-off lines.
        QVERIFY(label->heightForWidth(label->width()) <= label->height());
        DataFiles::closeAll();
    }

    // Label1 walks through the eight even palette colours; the step outlives the window.
    void colourStepCyclesAndPersists()
    {
        // The ninth entry repeats the first, which proves the wrap. The first window takes entries
        // 0 to 2 and is destroyed; the second must go on at entry 3, not start again at black.
        const QColor expected[] = {{0, 0, 0},   {0, 128, 0}, {128, 0, 0},   {128, 128, 0}, {128, 128, 128},
                                   {0, 255, 0}, {255, 0, 0}, {255, 255, 0}, {0, 0, 0}};
        {
            About first;
            for (int step = 0; step < 3; ++step) {
                first.colourStep();
                QCOMPARE(first.labelColour(0), expected[step]);
            }
        }
        About second;
        for (int step = 3; step < 9; ++step) {
            second.colourStep();
            QCOMPARE(second.labelColour(0), expected[step]);
            QCOMPARE(shownColour(second.label(0)), expected[step]);
        }
        // The step is the palette number to show next: nine steps from 0 show 0, 2, 4 up to 14 and
        // then 0 again, which leaves 2.
        QCOMPARE(About::colourStepValue(), 2);
    }

    // A second generator with the same seed predicts the colours. This holds only while each
    // colour step draws exactly three numbers, in the order red, green, blue.
    void thirdLabelTakesSeededRandomColours()
    {
        About window;
        About::seedRandom(20240);
        QRandomGenerator twin(20240);
        for (int step = 0; step < 4; ++step) {
            window.colourStep();
            const double r = twin.generateDouble(), g = twin.generateDouble(), b = twin.generateDouble();
            const QColor colour(int(std::lrint(r * 255)), int(std::lrint(g * 255)), int(std::lrint(b * 255)));
            QCOMPARE(window.labelColour(2), colour);
            QCOMPARE(shownColour(window.label(2)), colour);
        }
        // Channels are rounded, not cut off: 0.5 * 255 = 127.5 gives 128, and 0.9999999 * 255
        // gives 255 where truncation would give 254.
        QCOMPARE(About::randomColour(0.0, 0.5, 0.9999999), QColor(0, 128, 255));
    }

    // The limit is compared with the top before the step is taken: 1001 stays in the run and ends
    // at 986, although that is already past 1000.
    void scrollMovesALabelAtOrAboveTheLimit_data()
    {
        QTest::addColumn<int>("top");
        QTest::addColumn<bool>("moves");
        QTest::newRow("exactly 1000") << 1000 << true;
        QTest::newRow("above") << 985 << true;
        QTest::newRow("one twip below") << 1001 << false;
    }
    void scrollMovesALabelAtOrAboveTheLimit()
    {
        QFETCH(int, top);
        QFETCH(bool, moves);
        About window;
        window.setLabelTop(1, top);
        window.scrollStep();
        // A label that moves is put at 5700 and still rises with the others in the same step, so
        // it ends at 5685.
        QCOMPARE(window.labelTop(1), moves ? 5700 - 15 : top - 15);
        QCOMPARE(window.label(1)->text(), About::line(moves ? 5 : 2));
        QCOMPARE(window.lineCounter(), moves ? 5 : 4);
        // Every label rises one stride a step.
        QCOMPARE(window.labelTop(3), 3840 - 15);
        QCOMPARE(window.label(3)->y(), twips(3840 - 15));
    }

    void scrollMovesOneLabelAStepAndWrapsAfterNine()
    {
        About window;
        window.setLabelTop(0, 900);
        window.setLabelTop(2, 900);
        window.scrollStep();
        QCOMPARE(window.labelTop(0), 5685);
        QCOMPARE(window.labelTop(2), 885); // waits for the next step
        window.scrollStep();
        QCOMPARE(window.labelTop(2), 5685);
        QCOMPARE(window.label(2)->text(), About::line(6));

        // Lines 7, 8, 9, then 1, 2, 3 in turn.
        const int expected[] = {7, 8, 9, 1, 2, 3};
        for (int line : expected) {
            // Putting label 1 back at the limit makes it the one that moves in every round, so
            // each round hands out exactly one line.
            window.setLabelTop(1, 1000);
            window.scrollStep();
            QCOMPARE(window.label(1)->text(), About::line(line));
            QVERIFY(window.lineCounter() != 9);
        }
    }

    // Blanks go one a step from the left, then dots turn into blanks, then nothing changes.
    void creditClosesUp_data()
    {
        // Each list holds the text after every change. Two blanks in a row take two steps, and
        // blanks that come from dots stay: "ab.cd." ends as "ab cd ", not "abcd".
        QTest::addColumn<QString>("credit");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("blanks and dots")
            << QStringLiteral("a b .c  d .")
            << QStringList{QStringLiteral("ab .c  d ."), QStringLiteral("ab.c  d ."),
                           QStringLiteral("ab.c d ."),   QStringLiteral("ab.cd ."),
                           QStringLiteral("ab.cd."),     QStringLiteral("ab cd."),
                           QStringLiteral("ab cd ")};
        QTest::newRow("no blanks") << QStringLiteral("ab.cd..")
                                   << QStringList{QStringLiteral("ab cd.."), QStringLiteral("ab cd ."),
                                                  QStringLiteral("ab cd  ")};
        QTest::newRow("no dots") << QStringLiteral("a b") << QStringList{QStringLiteral("ab")};
        QTest::newRow("empty") << QString() << QStringList{};
    }
    void creditClosesUp()
    {
        QFETCH(QString, credit);
        QFETCH(QStringList, texts);
        About window;
        window.setCreditText(credit);
        QStringList seen;
        int steps = 0;
        // Only steps that alter the text are recorded, the first being compared with the credit
        // itself. The cap of 1000 turns a credit that never finishes into a failure instead of a
        // hang.
        while (window.creditStep() && ++steps < 1000) {
            if (seen.isEmpty() ? window.creditText() != credit : window.creditText() != seen.last())
                seen.append(window.creditText());
        }
        QVERIFY(steps < 1000);
        QCOMPARE(seen, texts);
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("Text1"))->text(),
                 texts.isEmpty() ? credit : texts.last());
        QVERIFY(!window.creditStep()); // and it stays finished
    }

    void defaultCreditReadsAsWords()
    {
        About window;
        while (window.creditStep()) {
        }
        // The blanks must go before the dots are replaced; the other way round, the new blanks
        // between the words would be removed too.
        QString closed = About::creditLine();
        closed.remove(u' ');
        closed.replace(u'.', u' ');
        QCOMPARE(window.creditText(), closed);
        // Keeps the comparison above from passing on a credit with nothing in it.
        QVERIFY(!closed.trimmed().isEmpty());
    }

    // The credit timer stops once there is nothing left to change; closing stops everything.
    void timersRunWhileOpenAndStop()
    {
        QWidget owner;
        // Style sheets pass from a parent to its child widgets, so without protection the labels
        // would turn red here.
        owner.setStyleSheet(QStringLiteral("QLabel { color: #ff0000; } QLineEdit { color: #00ff00; }"));
        owner.show();
        About window(&owner);
        window.setCreditText(QStringLiteral("a b . c ."));
        const QColor start = QApplication::palette().color(QPalette::HighlightedText);
        QCOMPARE(shownColour(window.label(1)), start); // the owner's theme does not reach it
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.animating());
        // "a b . c ." needs six changes, four blanks and two dots, before its timer stops. The
        // window must still be animating afterwards, because the scrolling does not end with the
        // credit.
        QTRY_VERIFY(!window.creditAnimating());
        QCOMPARE(window.creditText(), QStringLiteral("ab c "));
        QVERIFY(window.animating());
        QTRY_VERIFY(window.labelTop(0) < 1920);
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
        QVERIFY(!window.animating());
    }

    void exitButtonCloses()
    {
        About window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* exit = window.findChild<QPushButton*>(QStringLiteral("Command1"));
        QCOMPARE(exit->text(), QStringLiteral("خروج"));
        exit->click();
        QVERIFY(!window.isVisible());
        // A dialog's result is Rejected even before it closes, so the visibility check is what
        // proves that the button worked.
        QCOMPARE(window.result(), int(QDialog::Rejected));
        QVERIFY(!window.animating());
    }
};

// Label and dialog tests need a QApplication, which this macro creates before it runs the slots.
QTEST_MAIN(TestAbout)
#include "tst_about.moc"
