/*
 * Drives the exit window with simulated mouse and key events and checks which window comes next
 * and whether the program is asked to end. init() builds a temporary data folder and a new window
 * for every test and data row, and cleanup() takes them down in reverse. The request to end the
 * program is caught by a handler that counts it in m_ends, so the tests can go on after an "exit".
 */
#include "DataFiles.h"
#include "Dialogs.h"
#include "Frm1.h"
#include "Frmbackup.h"
#include "ProgramEnd.h"
#include "TempProgramFolder.h"
#include "Twips.h"
#include "exitpro.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QTest>

#include <memory>

using namespace Zavo;

namespace {

// Collects the visible top-level windows of one type. Hidden windows are left out, so an empty
// list does not mean that no such window exists.
template <typename T> QList<T*> shownWindows()
{
    QList<T*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<T*>(widget); window && window->isVisible())
            found.append(window);
    }
    return found;
}

} // namespace

class TestExitpro : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;
    // Turns null by itself when the window is deleted, which lets a test tell a closed window from
    // one that is merely hidden.
    QPointer<exitpro> m_window;
    int m_ends = 0;

    // Finds a control by object name and type. A wrong name aborts the whole run, so callers can
    // use the result without a null check.
    template <typename T = QWidget> T* child(const char* name)
    {
        T* widget = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }

    // Moves onto a normal picture, so that its hover picture takes its place, and clicks that.
    void clickPicture(const char* normal, const char* hover)
    {
        // Starts from the bare background, so that the next move really enters the picture. The
        // hover picture must be hidden at this point, or the wait below would prove nothing.
        QTest::mouseMove(m_window.data(), QPoint(4, 4));
        QTest::mouseMove(child(normal), QPoint(20, 10));
        QTRY_VERIFY(child(hover)->isVisible());
        // The click goes to the hover picture, because by now it has replaced the normal one under
        // the pointer.
        QTest::mouseClick(child(hover), Qt::LeftButton, {}, QPoint(20, 10));
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        // The data must be open before the window is made, and cleanup() keeps the opposite order.
        QVERIFY(m_folder->openData());
        Dialogs::setScripted(true);
        Dialogs::resetScript();
        m_ends = 0;
        // Counts instead of ending the process. The handler captures this test object, so
        // cleanup() takes it away again.
        setProgramEndHandler([this] { ++m_ends; });
        // As the main window does it.
        m_window = new exitpro;
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        m_window->show();
        m_window->move(twips(5000), twips(1500));
        // Mouse and visibility checks are reliable only once the window system has shown the
        // window.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
    }

    void cleanup()
    {
        // Every window holding views goes before the data files close.
        QList<QPointer<QWidget>> windows;
        for (QWidget* widget : QApplication::topLevelWidgets())
            windows.append(widget);
        for (const QPointer<QWidget>& widget : windows)
            delete widget.data();
        m_folder.reset();
        // Comes last, so that an end requested while the windows go still reaches the counter.
        setProgramEndHandler(nullptr);
    }

    void opensAsDescribed()
    {
        QVERIFY(m_window->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(m_window->size(), QSize(twips(4350), twips(3360)));
        QCOMPARE(m_window->pos(), QPoint(twips(5000), twips(1500)));
        QCOMPARE(m_window->palette().color(QPalette::Window), QColor(0, 192, 192));
        QCOMPARE(child<QLabel>("Label1")->text(), QStringLiteral("آيا براي خروج از برنامه اطمينان داريد"));
        auto* box = child<QCheckBox>("Check1");
        QVERIFY(!box->isChecked());
        QCOMPARE(box->text(), QStringLiteral("تهيه نسخه پشتيبان"));
        QCOMPARE(box->palette().color(QPalette::WindowText), QColor(128, 64, 64));
        // Asks the box for its own background role, as a check box need not paint with the Window
        // colour.
        QCOMPARE(box->palette().color(box->backgroundRole()), QColor(192, 255, 255));
        QVERIFY(child("k1")->isVisible() && child("c1")->isVisible());
        QVERIFY(!child("k2")->isVisible() && !child("c2")->isVisible());
        QCOMPARE(child("k2")->geometry(), twipsRect(2460, 2220, 1440, 525));
        QCOMPARE(child("c2")->geometry(), twipsRect(360, 2220, 1440, 525));
    }

    void hoverSwapsPicturesAndTheBackgroundSwapsThemBack()
    {
        QTest::mouseMove(m_window.data(), QPoint(4, 4));
        QTest::mouseMove(child("k1"), QPoint(20, 10));
        QTRY_VERIFY(child("k2")->isVisible());
        QVERIFY(!child("k1")->isVisible());
        QVERIFY(child("c1")->isVisible());
        QTest::mouseMove(child("k2"), QPoint(30, 12)); // still on the button
        QVERIFY(child("k2")->isVisible());
        // Goes straight from one picture to the other without crossing the background, so the
        // second pair has to react independently of the first.
        QTest::mouseMove(child("c1"), QPoint(20, 10));
        QTRY_VERIFY(child("c2")->isVisible());
        QTest::mouseMove(m_window.data(), QPoint(4, 4));
        QTRY_VERIFY(child("k1")->isVisible());
        // Checked without waiting: one move over the background must bring back both normal
        // pictures together.
        QVERIFY(child("c1")->isVisible());
        QVERIFY(!child("k2")->isVisible() && !child("c2")->isVisible());
        QCOMPARE(m_ends, 0);
    }

    void captionBlinksBetweenTwoTexts()
    {
        auto* box = child<QCheckBox>("Check1");
        // The caption it starts with is shown only until the first blink; after that, watch
        // until it has changed at least twice (a loaded machine only makes this slower).
        const QString first = box->text();
        QTRY_VERIFY_WITH_TIMEOUT(box->text() != first, 15000);
        QStringList seen;
        QElapsedTimer clock;
        clock.start();
        // Samples every 50 ms and notes a text only when it differs from the last one. Three
        // entries, such as A, B, A, stand for two changes.
        while (seen.size() < 3 && clock.elapsed() < 15000) {
            if (seen.isEmpty() || seen.last() != box->text())
                seen.append(box->text());
            QTest::qWait(50);
        }
        const QSet<QString> texts(seen.begin(), seen.end());
        // The blinking text begins with a blank that the starting caption lacks, so the set also
        // shows that the starting caption does not return.
        QCOMPARE(texts,
                 (QSet<QString>{QStringLiteral(" تهيه نسخه پشتيبان"), QStringLiteral("پشتيبان گيري")}));
        QVERIFY2(seen.size() >= 3, qPrintable(seen.join(u'|'))); // it alternates, more than once
    }

    // Crosses both ways of saying yes with both states of the box, since the result may depend on
    // the box alone.
    void yesEndsOrOpensTheBackupWindow_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("escape");
        QTest::newRow("yes picture, unticked") << false << false;
        QTest::newRow("yes picture, ticked") << true << false;
        QTest::newRow("Escape, unticked") << false << true;
        QTest::newRow("Escape, ticked") << true << true;
    }

    void yesEndsOrOpensTheBackupWindow()
    {
        QFETCH(bool, ticked);
        QFETCH(bool, escape);
        child<QCheckBox>("Check1")->setChecked(ticked);
        if (escape) {
            // Key events need an active window, unlike the mouse path.
            m_window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_window.data()));
            QTest::keyClick(m_window.data(), Qt::Key_Escape);
        } else {
            clickPicture("k1", "k2");
        }
        if (ticked) {
            // With the box ticked the end is put off: the count stays 0 until the backup window
            // closes, then becomes 1.
            QCOMPARE(m_ends, 0);
            QCOMPARE(shownWindows<Frmbackup>().size(), 1);
            QVERIFY(m_window); // kept loaded, only hidden
            QVERIFY(!m_window->isVisible());
            // The backup window ends the program when it closes.
            shownWindows<Frmbackup>().first()->close();
            QCOMPARE(m_ends, 1);
        } else {
            QCOMPARE(m_ends, 1);
            QVERIFY(shownWindows<Frmbackup>().isEmpty());
        }
        QVERIFY(shownWindows<Frm1>().isEmpty());
    }

    void noBringsBackAFreshMainWindow_data()
    {
        QTest::addColumn<int>("key"); // 0: the picture clicked
        QTest::newRow("no picture") << 0;
        QTest::newRow("its letter on a Persian layout") << 0x062E;
        QTest::newRow("N") << int(Qt::Key_N);
    }
    void noBringsBackAFreshMainWindow()
    {
        QFETCH(int, key);
        if (key) {
            m_window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_window.data()));
            // The key value is also the character code, so QChar(key) gives the typed text.
            // toLower() turns N into n and leaves the Persian letter as it is.
            QTest::sendKeyEvent(QTest::Click, m_window.data(), Qt::Key(key), QString(QChar(key)).toLower(),
                                Qt::NoModifier);
        } else {
            clickPicture("c1", "c2");
        }
        QCOMPARE(shownWindows<Frm1>().size(), 1);
        // The deletion after a close is carried out by the event loop, so it has to be waited for.
        QTRY_VERIFY(!m_window); // closed and gone
        QCOMPARE(m_ends, 0);
        QVERIFY(shownWindows<Frmbackup>().isEmpty());
    }

    void eachOpeningStartsUnticked()
    {
        child<QCheckBox>("Check1")->setChecked(true);
        clickPicture("c1", "c2");
        // A second window, made after the first was left with its box ticked, shows that the tick
        // is not carried over.
        exitpro again;
        QVERIFY(!again.findChild<QCheckBox*>(QStringLiteral("Check1"))->isChecked());
    }
};

// Creates the QApplication that widgets need, unlike the GUI-less variant.
QTEST_MAIN(TestExitpro)
#include "tst_exitpro.moc"
