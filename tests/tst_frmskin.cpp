/*
 * Tests the Frmskin window against a temporary program folder: the style sheet it takes from the
 * stored theme number, its two overlapping pictures, and the way back to a Frm1 main window. Each
 * test opens the folder's data before it creates a window. Dialogs stay scripted from init until
 * the end of cleanup, which also closes main windows left over, so the next test's count of
 * visible ones starts from zero.
 */
#include "DataFiles.h"
#include "Dialogs.h"
#include "Frm1.h"
#include "Frmskin.h"
#include "TempProgramFolder.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace Zavo;

namespace {

// Without a WHERE clause the update reaches every row of Theme. A null QVariant is bound as SQL
// NULL, which is how the "none" row stores no theme.
void setTheme(const QVariant& th)
{
    QSqlQuery query(DataFiles::database(DataFile::Main));
    QVERIFY(query.prepare(QStringLiteral("UPDATE \"Theme\" SET \"TH\" = ?")));
    query.addBindValue(th);
    QVERIFY(query.exec());
}

// The visibility filter matters because a closed window stays among the top-level widgets until
// its deferred deletion has run.
QList<Frm1*> visibleMainWindows()
{
    QList<Frm1*> found;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* widget : windows) {
        if (auto* main = qobject_cast<Frm1*>(widget); main && main->isVisible())
            found.append(main);
    }
    return found;
}

} // namespace

class TestFrmskin : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        Dialogs::setScripted(true);
        Dialogs::resetScript();
    }
    void cleanup()
    {
        // Main windows that a test brought back go quietly.
        const auto windows = QApplication::topLevelWidgets();
        // Closing inside the loop is fine: the list is a copy, and WA_DeleteOnClose deletes
        // through deleteLater, so the pointers hold until the loop ends.
        for (QWidget* widget : windows) {
            if (auto* main = qobject_cast<Frm1*>(widget)) {
                main->setConfirmMark(QStringLiteral("1"));
                main->close();
            }
        }
        QTest::qWait(0);
        // Deferred deletions are flushed explicitly, so that no closed window lives on into the
        // next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Dialogs::setScripted(false);
    }

    void loadAppliesTheStoredTheme_data()
    {
        // Only theme 3 meets the galaxy.skn written by the test and yields its text as the sheet.
        // With 12 the sheet stays empty, yet Text1 must still read "12".
        QTest::addColumn<QVariant>("th");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("3") << QVariant(3) << QStringLiteral("QWidget { background-color: #141432; }");
        QTest::newRow("0") << QVariant(0) << QString();
        QTest::newRow("12") << QVariant(12) << QString();
        QTest::newRow("none") << QVariant() << QString();
    }
    void loadAppliesTheStoredTheme()
    {
        QFETCH(QVariant, th);
        QFETCH(QString, sheet);
        TempProgramFolder folder;
        folder.write(QStringLiteral("galaxy.skn"), "QWidget { background-color: #141432; }");
        QVERIFY(folder.openData());
        // Must come before the constructor: the window is never shown here, so the checks see only
        // what construction has loaded.
        setTheme(th);
        Frmskin window;
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("Text1"))->text(),
                 th.isNull() ? QString() : th.toString());
        QCOMPARE(window.styleSheet(), sheet);
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        // isVisible() would be false for any child of an unshown window; isVisibleTo() tells
        // whether Text1 would appear once the window is shown.
        QVERIFY(!window.findChild<QLineEdit*>(QStringLiteral("Text1"))->isVisibleTo(&window));
    }

    void pointerSwapsThePictures()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        Frmskin window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* k1 = window.findChild<QLabel*>(QStringLiteral("k1"));
        auto* k2 = window.findChild<QLabel*>(QStringLiteral("k2"));
        QVERIFY(k1 && k2);
        QVERIFY(k1->isVisible() && !k2->isVisible());
        // Equal geometry keeps the pointer over a picture when one replaces the other; otherwise
        // the swap could undo itself.
        QCOMPARE(k1->geometry(), k2->geometry());

        QTest::mouseMove(&window, k1->geometry().center());
        QTRY_VERIFY(!k1->isVisible() && k2->isVisible());
        // Moving on over the highlighted picture keeps it highlighted.
        QTest::mouseMove(&window, k1->geometry().center() + QPoint(3, 1));
        QVERIFY(!k1->isVisible() && k2->isVisible());

        QTest::mouseMove(&window, QPoint(5, 5));
        QTRY_VERIFY(k1->isVisible() && !k2->isVisible());
        QVERIFY(visibleMainWindows().isEmpty());
    }

    // Both ways out bring a fresh main window and close the confirmation.
    void returnsToTheMainWindow_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("k2 click") << false;
    }
    void returnsToTheMainWindow()
    {
        QFETCH(bool, escape);
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        // Created on the heap because WA_DeleteOnClose deletes it; the QPointer turns null when
        // that happens.
        auto* window = new Frmskin;
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<Frmskin> alive(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(visibleMainWindows().isEmpty());
        if (escape) {
            QTest::keyClick(window, Qt::Key_Escape);
        } else {
            auto* k2 = window->findChild<QLabel*>(QStringLiteral("k2"));
            // k2 is hidden until the pointer is over the pictures, so it is shown directly to make
            // the click independent of hovering.
            k2->show();
            QTest::mouseClick(k2, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        }
        // Checked without waiting, so the main window must already be visible when the key or
        // click has been handled. Only the deletion below may come later.
        QCOMPARE(visibleMainWindows().size(), 1);
        QTRY_VERIFY(alive.isNull());
    }
    // A tool window stays out of the taskbar; while the main window is rebuilt it is the only
    // window, and the program must not take the closing of the main window for its end.
    void outOfTheTaskbarYetKeepsTheProgramRunning()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        // Connected before the first window appears, so the count covers both window changes.
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        auto* main = new Frm1;
        main->setAttribute(Qt::WA_DeleteOnClose);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        Driver::click(main, "Command9");
        Driver::click(main, "Command68");
        Driver::click(main, "Command45");
        QWidget* confirmation = Driver::visibleTopLevel("Frmskin");
        QVERIFY(confirmation);
        QCOMPARE(confirmation->windowType(), Qt::Tool);
        // The flag is checked on the native window too, since that is what the window system acts
        // on.
        QVERIFY(confirmation->windowHandle() && confirmation->windowHandle()->flags().testFlag(Qt::Tool));
        QVERIFY(visibleMainWindows().isEmpty());
        QCOMPARE(lastClosed.count(), 0);
        // It takes the keyboard although tool windows are not activated by being shown.
        QVERIFY(QTest::qWaitForWindowActive(confirmation));
        QTest::keyClick(confirmation, Qt::Key_Escape);
        QCOMPARE(visibleMainWindows().size(), 1);
        QCOMPARE(lastClosed.count(), 0);
    }
};

QTEST_MAIN(TestFrmskin)
#include "tst_frmskin.moc"
