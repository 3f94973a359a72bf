/*
 * Drives the update window against a local HTTP server and checks what it makes of the version
 * text it fetches. A typical test writes the server address into the settings, clicks Command1 and
 * then reads the outcome from three places: the shell recorder for started programs, a counter for
 * ends of the program, and the scripted dialogs for messages. The tests rely on the click
 * returning only when the check is over, so the assertions follow it directly. init() installs
 * these recorders before each test, and cleanup() takes the shell recorder and the end handler
 * away again.
 */
#include "AuditTrail.h"
#include "Version.h"
#include "Dialogs.h"
#include "FrmUpdate.h"
#include "LocalHttpServer.h"
#include "ProgramEnd.h"
#include "Settings.h"
#include "Shell.h"
#include "TempProgramFolder.h"
#include "UpdateKey.h"
#include "updatekey.h"
#include "Twips.h"
#include "View.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

using namespace Zavo;

namespace {

// An older or equal version and an unreachable server give this same text, so the tests for both
// compare with it. The blank at its end is part of the comparison.
const QString upToDate =
    QStringLiteral("شما آخرين ورژن نرم افزار را داريد و يا اينکه ارتباط شما با اينترنت برقرار نمي باشد ");
// Requests are counted under this path, so a window that asked for another one would show up as a
// wrong count.
const QString versionPath = QStringLiteral("/Soft/Zavo/LastVersion.txt");

// A publisher key made for these tests; its secret half was thrown away.
const QString publisherKey =
    QStringLiteral("6ad2b72b2134e71e87c948147cd5476f6731e20c3ab638bf533ae52254bc1e27");

// Both values go to the program's settings file, which the local QSettings writes out when it is
// destroyed on return. The tests create their TempProgramFolder before they call this, and click
// only afterwards.
void pointSettingsAt(const QString& host, const QString& key = publisherKey)
{
    QSettings file(Settings::fileName(), QSettings::IniFormat);
    file.setValue(QStringLiteral("update/server"), host);
    file.setValue(QStringLiteral("update/publicKey"), key);
}

} // namespace

// QTest runs init() and cleanup() around every data row, not just around every slot, so recorder
// and counter start fresh for each row. A slot whose name ends in _data only fills the table for
// its namesake.
class TestUpdateCheck : public QObject
{
    Q_OBJECT
private:
    Shell::Recorder m_shell;
    // Reaches 1 when an update has started; on the other paths tested here it has to stay 0.
    int m_ends = 0;

    QPushButton* checkButton(FrmUpdate& window)
    {
        return window.findChild<QPushButton*>(QStringLiteral("Command1"));
    }

private slots:
    void init()
    {
        // Must be on before a window opens: a real message box would wait for a user and hang the
        // run.
        Dialogs::setScripted(true);
        Dialogs::resetScript();
        // Also puts startSucceeds back, which updaterThatWillNotStartKeepsTheProgram() turns off.
        m_shell = {};
        Shell::setRecorder(&m_shell);
        m_ends = 0;
        // Takes the place of the real end of the program, so that the test process lives on to
        // check the count.
        setProgramEndHandler([this] { ++m_ends; });
    }
    void cleanup()
    {
        Shell::setRecorder(nullptr);
        setProgramEndHandler({});
        // A test that fails early could leave a wait cursor behind. The call does nothing when no
        // override cursor is set.
        QApplication::restoreOverrideCursor();
    }

    // Blanks, tabs and line breaks drop out first, then the number at the beginning counts. So
    // "\t2 .\n5" becomes "2.5", and "2.1.7" ends at its second point and gives 2.1. Text that
    // begins with anything else gives 0, which is below the running 2.0 and therefore never an
    // update.
    void versionTextsReadAsNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("version");
        QTest::newRow("plain") << QStringLiteral("2.1") << 2.1;
        QTest::newRow("blank before, line break after") << QStringLiteral(" 2.5\n") << 2.5;
        QTest::newRow("blanks inside are skipped") << QStringLiteral("\t2 .\n5") << 2.5;
        QTest::newRow("2.10 is 2.1") << QStringLiteral("2.10") << 2.1;
        QTest::newRow("only the beginning") << QStringLiteral("3.25 released\r\nnotes 9.9") << 3.25;
        QTest::newRow("word first") << QStringLiteral("Version 3.0") << 0.0;
        QTest::newRow("byte-order mark") << QString(QChar(0xFEFF) + QStringLiteral("3.0")) << 0.0;
        QTest::newRow("empty") << QString() << 0.0;
        QTest::newRow("second point ends it") << QStringLiteral("2.1.7") << 2.1;
    }
    void versionTextsReadAsNumbers()
    {
        QFETCH(QString, text);
        QFETCH(double, version);
        // Doubles are compared with a small tolerance here, but an expected 0.0 is met by nothing
        // except zero itself.
        QCOMPARE(FrmUpdate::serverVersion(text), version);
    }

    void windowOpens()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        folder.write(QStringLiteral("Green.skn"), "QDialog { background-color: #2e8b57; }");
        {
            // The inner block destroys the view before the window is made. The 2 stored here picks
            // the green skin written above, as the style sheet check below shows, and appears
            // again in Text2.
            View settings(DataFile::Main, QStringLiteral("Theme"));
            QVERIFY(settings.open());
            QVERIFY(settings.setField(QStringLiteral("TH"), 2));
            QVERIFY(settings.save());
        }
        FrmUpdate window;
        QCOMPARE(FrmUpdate::versionCaption(), QStringLiteral("Zavo 2.0"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Zavo 2.0"));
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("SkinLabel1"))->text(), QStringLiteral("Zavo 2.0"));
        // Left, top, width and height in twips, 1440 to the inch: the width of 5040 is 3.5 inches.
        QCOMPARE(window.geometry(), twipsRect(4085, 2745, 5040, 3090));
        QCOMPARE(window.styleSheet(), QStringLiteral("QDialog { background-color: #2e8b57; }"));
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("Text2"))->text(), QStringLiteral("2"));
        // The captions fit their buttons in the themed window.
        window.show();
        for (const char* name : {"Command1", "Command2"}) {
            const QPushButton* button = window.findChild<QPushButton*>(QString::fromLatin1(name));
            // Measured while the window is shown, because a style sheet takes effect when the
            // widgets are polished and can change the width a caption needs.
            QVERIFY2(button->sizeHint().width() <= button->width(), name);
        }
        window.hide();
        // Escape and the exit button close the window.
        window.show();
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
        window.show();
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton);
        QVERIFY(!window.isVisible());
        // Accepted is kept for a started update, so leaving by the button has to give Rejected.
        QCOMPARE(window.result(), int(QDialog::Rejected));
    }

    void serverAnswers_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("updates");
        const QByteArray ok = "HTTP/1.1 200 OK";
        QTest::newRow("2.1 is newer") << ok << QByteArray("2.1") << true;
        QTest::newRow("2.0 is the same") << ok << QByteArray("2.0") << false;
        QTest::newRow("blank and line break") << ok << QByteArray(" 2.5\n") << true;
        QTest::newRow("word before the number") << ok << QByteArray("Zavo 9.0") << false;
        // Read as a decimal number this is 2.1, above the running 2.0, hence true.
        QTest::newRow("2.10 equals 2.1") << ok << QByteArray("2.10\r\n") << true;
        QTest::newRow("older") << ok << QByteArray("1.9") << false;
        // The three bytes are U+FEFF in UTF-8. The literal is split before "3.0" because a hex
        // escape swallows all hex digits that follow, and the 3 would become part of \xBF.
        QTest::newRow("byte-order mark first") << ok
                                               << QByteArray("\xEF\xBB\xBF"
                                                             "3.0")
                                               << false;
        // A server's error page is no version, whatever number it begins with.
        QTest::newRow("error page") << QByteArray("HTTP/1.1 404 Not Found") << QByteArray("404 Not Found")
                                    << false;
    }
    void serverAnswers()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(bool, updates);
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        LocalHttpServer server;
        server.setResponse(versionPath, LocalHttpServer::answer(head, body));
        pointSettingsAt(server.host());

        FrmUpdate window;
        window.show();
        QTest::mouseClick(checkButton(window), Qt::LeftButton);

        QCOMPARE(server.requestCount(versionPath), 1);
        QVERIFY(!QApplication::overrideCursor());
        if (updates) {
            // Comparing the whole list also proves that nothing else was started and that the
            // updater was not started twice.
            QCOMPARE(m_shell.started, QStringList{QStringLiteral("zavoupdate")});
            QCOMPARE(m_ends, 1);
            QVERIFY(!window.isVisible());
            QCOMPARE(window.result(), int(QDialog::Accepted));
            QVERIFY(Dialogs::takeShown().isEmpty());
            // The update that started is in the trail, with the version it leaves.
            QList<AuditTrail::Entry> newest;
            QVERIFY(AuditTrail::page({}, 0, 1, &newest));
            // value(0) gives an empty entry for an empty list, so a missing record fails the
            // comparison and does not read out of range.
            QCOMPARE(newest.value(0).action, QStringLiteral("update"));
            QVERIFY(newest.value(0).details.contains(fullVersion()));
        } else {
            QVERIFY(m_shell.started.isEmpty());
            QCOMPARE(m_ends, 0);
            QCOMPARE(AuditTrail::check().entries, 1);
            const QList<Dialogs::Shown> shown = Dialogs::takeShown();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.first().kind, Dialogs::Kind::Information);
            QCOMPARE(shown.first().title, QStringLiteral("Zavo"));
            QCOMPARE(shown.first().text, upToDate);
            // Back to idle: the caption again, and the button checks once more.
            QVERIFY(window.isVisible());
            QCOMPARE(window.windowTitle(), QStringLiteral("Zavo 2.0"));
            QVERIFY(checkButton(window)->isEnabled());
            // A second request shows that the refusal did not leave the window locked in its
            // checking state.
            QTest::mouseClick(checkButton(window), Qt::LeftButton);
            QCOMPARE(server.requestCount(versionPath), 2);
        }
    }

    // Without a usable publisher key the check says that updates are not set up here, and asks
    // nothing of the server even when it announces a newer version.
    void noKeyNoUpdate_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("no key") << QString();
        QTest::newRow("key of a published test vector")
            << QStringLiteral("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
        // Four hex digits make 2 bytes, while a key needs 32.
        QTest::newRow("not a key") << QStringLiteral("1234");
    }
    void noKeyNoUpdate()
    {
        QFETCH(QString, key);
        // An empty setting falls back to the key named at build time, so this row can test a
        // missing key only in a build without one. The other rows bring a key text of their own
        // and run in any build.
        if (key.isEmpty() && !QByteArray(ZAVO_UPDATE_PUBLIC_KEY).isEmpty())
            QSKIP("this build names a publisher key");
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        LocalHttpServer server;
        // 9.9 would start an update if the server were asked, so an empty request list proves that
        // the key is judged first.
        server.setResponse(versionPath, LocalHttpServer::answer("HTTP/1.1 200 OK", "9.9"));
        pointSettingsAt(server.host(), key);

        FrmUpdate window;
        window.show();
        QTest::mouseClick(checkButton(window), Qt::LeftButton);

        QVERIFY(server.requests().isEmpty());
        QVERIFY(m_shell.started.isEmpty());
        QCOMPARE(m_ends, 0);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, Dialogs::Kind::Warning);
        QCOMPARE(shown.first().title, QStringLiteral("Zavo"));
        QCOMPARE(shown.first().text, UpdateKey::notSetUpText());
        QVERIFY(window.isVisible());
        QCOMPARE(window.windowTitle(), QStringLiteral("Zavo 2.0"));
        QVERIFY(checkButton(window)->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
    }

    void whileChecking()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        LocalHttpServer server;
        LocalHttpServer::Response slow = LocalHttpServer::answer("HTTP/1.1 200 OK", "1.5 and a long tail");
        // The 19 bytes of the body alone need 5 pieces of 4, some 160 ms at 40 ms apart, so the
        // timer at 60 ms fires inside the fetch.
        slow.pieceBytes = 4;
        slow.pieceDelayMs = 40;
        server.setResponse(versionPath, slow);
        pointSettingsAt(server.host());

        FrmUpdate window;
        window.show();
        QString caption;
        bool enabled = true;
        bool busyPointer = false;
        // The click below does not return until the check ends, so the state in between can be
        // seen only from a timer that fires in the window's own event loop. It takes notes, and
        // the comparisons follow after the click.
        QTimer::singleShot(60, &window, [&] {
            caption = window.windowTitle();
            enabled = checkButton(window)->isEnabled();
            busyPointer =
                QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            QTest::keyClick(&window, Qt::Key_Escape); // not while checking
        });
        QTest::mouseClick(checkButton(window), Qt::LeftButton);
        QCOMPARE(caption, QStringLiteral("Please wait..."));
        QVERIFY(!enabled);
        QVERIFY(busyPointer);
        QVERIFY(window.isVisible());
        // 1.5 is below 2.0, so the check ends with its one message; Escape has neither closed the
        // window nor added another.
        QCOMPARE(Dialogs::takeShown().size(), 1);
        QVERIFY(!QApplication::overrideCursor());
    }

    void noServerGivesTheMessageSoon_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("nobody listens") << false;
        QTest::newRow("server never answers") << true;
    }
    void noServerGivesTheMessageSoon()
    {
        QFETCH(bool, listening);
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        LocalHttpServer server;
        LocalHttpServer::Response silent;
        silent.silent = true;
        server.setResponse(versionPath, silent);
        QString host = server.host();
        if (!listening) {
            // This server lives just long enough to get an address. Once the block ends nobody
            // listens there.
            LocalHttpServer gone;
            host = gone.host();
        }
        pointSettingsAt(host);

        FrmUpdate window;
        // Ends the fetch from the silent server after 400 ms. The limit of 5000 ms below leaves
        // room for a slow machine.
        window.setFetchTimeout(400);
        window.show();
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(checkButton(window), Qt::LeftButton);
        QVERIFY(clock.elapsed() < 5000);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, upToDate);
        QVERIFY(m_shell.started.isEmpty());
        QCOMPARE(window.windowTitle(), QStringLiteral("Zavo 2.0"));
        QVERIFY(checkButton(window)->isEnabled());
    }

    void updaterThatWillNotStartKeepsTheProgram()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        LocalHttpServer server;
        server.setResponse(versionPath, LocalHttpServer::answer("HTTP/1.1 200 OK", "3.0"));
        pointSettingsAt(server.host());
        // 3.0 is newer, so the start is tried and recorded, but it reports failure. The program
        // must then stay open, as nothing has taken over from it.
        m_shell.startSucceeds = false;

        FrmUpdate window;
        window.show();
        QTest::mouseClick(checkButton(window), Qt::LeftButton);
        QCOMPARE(m_shell.started, QStringList{QStringLiteral("zavoupdate")});
        QCOMPARE(m_ends, 0);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, Dialogs::Kind::Error);
        QVERIFY(window.isVisible());
        QVERIFY(checkButton(window)->isEnabled());
        QCOMPARE(window.windowTitle(), QStringLiteral("Zavo 2.0"));
    }
};

// Supplies main() with the QApplication that the windows under test need.
QTEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
