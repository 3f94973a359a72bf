/*
 * Checks the built programs and the rule of one running copy per data folder, with a fresh
 * temporary folder for each case. Some cases make windows or SingleInstance objects inside the
 * test process; others start the real executables through QProcess, steer them with ZAVO_HOME and
 * QT_QPA_PLATFORM, and judge them by exit code, output and the files they leave. The first object
 * to claim a folder holds it while it lives and is signalled by later claims, so the order and
 * lifetime of these objects decide what a case expects. A started program runs on its own, so its
 * progress is read from files appearing in its folder.
 */
#include "About.h"
#include "Application.h"
#include "Frm1.h"
#include "FrmCode.h"
#include "FrmTest.h"
#include "FrmUpdate.h"
#include "FrmkLID.h"
#include "Frmbackup.h"
#include "Frmpicture.h"
#include "Frmskin.h"
#include "Progress.h"
#include "SingleInstance.h"
#include "TempProgramFolder.h"
#include "Version.h"
#include "exitpro.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLocalServer>
#include <QLockFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <functional>
#include <memory>

#include <unistd.h>

using namespace Zavo;

namespace {

// Draws the icon at one fixed size and converts it to one pixel format, because QImage equality
// covers size and format as well as pixels.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Runs a built program to its end; a program that opens a window instead never ends by itself.
struct Run
{
    int exitCode = -1;
    bool finished = false;
    QByteArray output;
};

// Waits up to 60 seconds. On a timeout the program is killed and finished stays false, so callers
// check finished before they trust exitCode. Only standard output is collected.
Run runProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run run;
    run.finished = process.waitForFinished(60000);
    if (!run.finished) {
        process.kill();
        // The second wait lets the killed process end before the QProcess object is destroyed.
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput();
    return run;
}

} // namespace

class TestPrograms : public QObject
{
    Q_OBJECT
private slots:
    // QTEST_MAIN has already made the QApplication, so qApp is valid here. Qt Test calls this
    // once, ahead of the cases.
    void initTestCase() { prepareApplication(*qApp); }

    void everyWindowCarriesTheProgramIcon()
    {
        // Opened before a window is built and declared outside the loop, so the data outlives
        // every window made below.
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        // The list is compared whole: a missing size, an extra one or another order fails.
        const QList<QSize> sizes{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
        QCOMPARE(QApplication::windowIcon().availableSizes(), sizes);
        QCOMPARE(iconImage(QApplication::windowIcon()),
                 iconImage(QIcon(QStringLiteral(":/icons/zavo-32.png"))));
        // Factories instead of finished windows: each window is built, checked and destroyed
        // before the next one exists.
        const std::function<QWidget*()> windows[] = {
            [] { return new Frm1; },     [] { return new FrmTest; },    [] { return new FrmkLID; },
            [] { return new FrmCode; },  [] { return new Frmbackup; },  [] { return new exitpro; },
            [] { return new Frmskin; },  [] { return new FrmUpdate; },  [] { return new About; },
            [] { return new Progress; }, [] { return new Frmpicture; },
        };
        for (const auto& make : windows) {
            std::unique_ptr<QWidget> window(make());
            // A widget with a parent is not a window of its own, so this catches a form that was
            // made as a child. The icon is then compared by its drawn pixels.
            QVERIFY2(window->isWindow(), qPrintable(window->objectName()));
            QVERIFY2(iconImage(window->windowIcon()) == iconImage(QApplication::windowIcon()),
                     qPrintable(window->objectName()));
        }
    }

    void versionPrintsAndEndsWithoutAWindow_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("Zavo") << QStringLiteral(ZAVO_PROGRAM_ZAVO);
        QTest::newRow("zavoupdate") << QStringLiteral(ZAVO_PROGRAM_UPDATER);
        QTest::newRow("picstore") << QStringLiteral(ZAVO_PROGRAM_LOGO);
    }
    void versionPrintsAndEndsWithoutAWindow()
    {
        QFETCH(QString, program);
        QTemporaryDir home;
        // No display at all: a program that tried to open a window could not start.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Set outright, since an inherited value such as offscreen would let a window open without
        // a display and the case would prove nothing.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("ZAVO_HOME"), home.path());
        const Run run = runProgram(program, {QStringLiteral("--version")}, environment);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        // The whole output must match, so an extra line or warning on standard output fails. For a
        // program file called Zavo at version 1.2.3 it is "Zavo 1.2.3" and one line end.
        QCOMPARE(run.output, (QFileInfo(program).fileName() + u' ' + fullVersion() + u'\n').toUtf8());
        QCOMPARE(fullVersion(), QString::number(versionMajor()) + u'.' + QString::number(versionMinor()) +
                                    u'.' + QString::number(versionPatch()));
        // Nothing was written to the data folder.
        QVERIFY(QDir(home.path()).isEmpty());
    }

    void oneCopyPerDataFolder()
    {
        QTemporaryDir one, two;
        SingleInstance first(one.path());
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        // The spy is attached before the second claim, so the request that claim sends cannot be
        // missed.
        QSignalSpy asked(&first, &SingleInstance::activationRequested);

        SingleInstance second(one.path());
        QCOMPARE(second.claim(), SingleInstance::Claim::Signalled);
        // The request reaches the first object through the event loop, which QTRY_COMPARE keeps
        // running while it waits.
        QTRY_COMPARE(asked.count(), 1);

        // Another data folder runs its own copy.
        SingleInstance elsewhere(two.path());
        QCOMPARE(elsewhere.claim(), SingleInstance::Claim::First);
        // Still 1: the claim on the other folder did not disturb the copy that holds the first.
        QCOMPARE(asked.count(), 1);
    }

    void theFolderIsFreeAgainWhenTheFirstCopyEnds()
    {
        QTemporaryDir folder;
        {
            // The inner block ends this object's life, and with it the claim, before the next
            // object tries the same folder.
            SingleInstance first(folder.path());
            QCOMPARE(first.claim(), SingleInstance::Claim::First);
        }
        SingleInstance next(folder.path());
        QCOMPARE(next.claim(), SingleInstance::Claim::First);
        // The added "/." spells the same folder differently. It must still count as the folder
        // that next holds, so the claim is signalled and not first.
        SingleInstance later(folder.path() + QStringLiteral("/."));
        QCOMPARE(later.claim(), SingleInstance::Claim::Signalled);
    }

    // What a lock file left in the data folder means for the next start. Only a copy that holds the
    // lock file open stops a start; a leftover is taken away whatever it holds.
    void aLockWithoutAHolderNeverStopsAStart_data()
    {
        // The state picks the branch that prepares the folder in the test below. The expected
        // claim travels as an int and is compared as one.
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("expected");
        const int first = int(SingleInstance::Claim::First);
        QTest::newRow("empty (power cut while it was written)") << "empty" << first;
        QTest::newRow("garbage") << "garbage" << first;
        QTest::newRow("unreadable") << "unreadable" << first;
        QTest::newRow("empty directory") << "directory" << first;
        QTest::newRow("directory with a file in it") << "full directory" << first;
        QTest::newRow("another computer") << "other host" << first;
        QTest::newRow("a copy that is gone") << "dead pid" << first;
        QTest::newRow("a leftover in a folder that cannot be written") << "read-only folder" << first;
        QTest::newRow("a copy that runs") << "live copy" << int(SingleInstance::Claim::Signalled);
        QTest::newRow("a copy that holds it but does not answer")
            << "live holder" << int(SingleInstance::Claim::Unreachable);
    }
    void aLockWithoutAHolderNeverStopsAStart()
    {
        QFETCH(QString, state);
        QFETCH(int, expected);
        QTemporaryDir folder;
        const QString lockPath = QDir(folder.path()).filePath(SingleInstance::lockFileName());
        // The file is closed when the lambda returns, so the bytes are in place before a claim
        // looks at them.
        const auto writeLock = [&](const QByteArray& bytes) {
            QFile file(lockPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        // The written locks follow the layout of QLockFile: process id, program name and host
        // name, one to a line.
        const QByteArray thisHost = QSysInfo::machineHostName().toUtf8();
        // The folder is made writable again for its removal.
        bool readOnly = false;
        // Declared after the folder, so it runs before the folder's destructor, also when a failed
        // check or a skip leaves the function early.
        const auto writable = qScopeGuard([&] {
            if (readOnly)
                QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner);
        });
        // Both holders are declared out here so that they outlive their branch and keep their hold
        // until the case ends.
        std::unique_ptr<SingleInstance> runningCopy;
        std::unique_ptr<QLockFile> holder;
        if (state == "empty") {
            writeLock({});
        } else if (state == "garbage") {
            // The length is sizeof less one, which leaves out the terminating zero of the literal.
            static const char garbage[] = "\x89PNG\r\n\x1a\n\xff\xfe garbage";
            writeLock(QByteArray(garbage, sizeof garbage - 1));
        } else if (state == "unreadable") {
            // The text names this running test on this host, so by its contents the lock looks
            // live. Nobody holds the file open, and that alone must decide.
            writeLock(QByteArray::number(QCoreApplication::applicationPid()) + "\nZavo\n" + thisHost + '\n');
            QFile::setPermissions(lockPath, QFileDevice::Permissions());
        } else if (state == "directory") {
            QVERIFY(QDir().mkpath(lockPath));
        } else if (state == "full directory") {
            QVERIFY(QDir().mkpath(lockPath));
            QFile inside(QDir(lockPath).filePath(QStringLiteral("note.txt")));
            QVERIFY(inside.open(QIODevice::WriteOnly));
        } else if (state == "other host") {
            // A live pid on the other computer, which this one cannot ask about.
            writeLock(QByteArray::number(QCoreApplication::applicationPid()) + "\nZavo\nreception-pc\n");
        } else if (state == "dead pid") {
            QProcess ended;
            ended.start(QStringLiteral(ZAVO_PROGRAM_ZAVO), {QStringLiteral("--version")});
            QVERIFY(ended.waitForStarted());
            // Read between start and end: QProcess gives 0 as the process id once the process has
            // finished. The id is written only after the process is gone.
            const qint64 pid = ended.processId();
            QVERIFY(ended.waitForFinished());
            writeLock(QByteArray::number(pid) + "\nZavo\n" + thisHost + '\n');
        } else if (state == "read-only folder") {
            if (::geteuid() == 0)
                QSKIP("root writes a read-only folder all the same");
            // The lock has to be written first; once the folder is read-only no new file can be
            // made in it.
            writeLock(QByteArray::number(QCoreApplication::applicationPid() + 100000) + "\nZavo\n" +
                      thisHost + '\n');
            QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            readOnly = true;
        } else if (state == "live copy") {
            runningCopy = std::make_unique<SingleInstance>(folder.path());
            QCOMPARE(runningCopy->claim(), SingleInstance::Claim::First);
        } else if (state == "live holder") {
            // A bare QLockFile holds the lock but listens on no socket, so the claim finds a
            // holder that cannot answer: Unreachable.
            holder = std::make_unique<QLockFile>(lockPath);
            QVERIFY(holder->tryLock(0));
        }
        // Taken before the claim, to show later that a held lock was not rewritten. It stays empty
        // where the path cannot be read as a file, and it is used only for the held states.
        QByteArray before;
        if (QFile lock(lockPath); lock.open(QIODevice::ReadOnly))
            before = lock.readAll();

        SingleInstance next(folder.path());
        QCOMPARE(int(next.claim()), expected);
        // next is still alive here, so whatever lay at the lock path before, a second claim must
        // now find a running copy.
        if (expected == int(SingleInstance::Claim::First)) {
            // The copy that started owns the folder now: a later start is sent to it.
            SingleInstance later(folder.path());
            QCOMPARE(later.claim(), SingleInstance::Claim::Signalled);
            // A directory that holds somebody's file is not emptied: the note must still be there
            // after the start.
            if (state == "full directory")
                QVERIFY(QFile::exists(QDir(lockPath).filePath(QStringLiteral("note.txt"))));
        } else {
            // A held lock is left as it is.
            QFile held(lockPath);
            QVERIFY(held.open(QIODevice::ReadOnly));
            QCOMPARE(held.readAll(), before);
        }
    }

    // Temporary copies of backups and restores that were killed part way go at the next start.
    void aStartRemovesWhatKilledCopiesLeft()
    {
        QTemporaryDir home;
        // A data file's name, then ".part-" and six characters. The letter below has the same
        // ending but belongs to a .doc file, so it must stay.
        const QStringList leftovers{QStringLiteral("DBZavo/DBZavo.mdb.part-Q7x2Lm"),
                                    QStringLiteral("sample.mdb.part-000aaa"),
                                    QStringLiteral("Back/1402.mdbB.part-b4ck3d")};
        const QString notOurs = QStringLiteral("DBZavo/letter.doc.part-Q7x2Lm");
        for (const QString& name : leftovers + QStringList{notOurs}) {
            QVERIFY(QDir(home.path()).mkpath(QFileInfo(name).path()));
            QFile file(QDir(home.path()).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ZAVO_HOME"), home.path());
        QProcess zavo;
        zavo.setProcessEnvironment(environment);
        zavo.start(QStringLiteral(ZAVO_PROGRAM_ZAVO), QStringList());
        QVERIFY(zavo.waitForStarted());
        // The test did not create sample.mdb, so its appearance shows how far the start has come.
        // The checks below do not wait, so the clean-up must be done by then.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(home.path()).filePath(QStringLiteral("sample.mdb"))),
                                 30000);
        for (const QString& name : leftovers)
            QVERIFY2(!QFile::exists(QDir(home.path()).filePath(name)), qPrintable(name));
        QVERIFY(QFile::exists(QDir(home.path()).filePath(notOurs)));
        zavo.terminate();
        if (!zavo.waitForFinished(30000)) {
            zavo.kill();
            zavo.waitForFinished();
        }
        QLocalServer::removeServer(SingleInstance::serverName(home.path()));
    }

    // The real program ended by the desktop (SIGTERM at a shut-down) closes as its own exit does:
    // it ends normally, its data files are noted as closed (the next start reads nothing through),
    // and it leaves no lock or socket that would make the next start anything but ordinary.
    void theDesktopsEndClosesTheProgramAsItsOwnExitDoes()
    {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ZAVO_HOME"), home.path());
        const QString closedNote = QDir(home.path()).filePath(QStringLiteral("DBZavo/DBZavo.mdb.closed"));
        // Two rounds on one folder: the first starts from nothing, the second on the files the
        // first one closed, and both must end the same way.
        for (int start = 0; start < 2; ++start) {
            QProcess zavo;
            zavo.setProcessEnvironment(environment);
            zavo.start(QStringLiteral(ZAVO_PROGRAM_ZAVO), QStringList());
            QVERIFY(zavo.waitForStarted());
            // The first round ends by checking that the lock is gone, so in the second round a
            // lock file can only come from the new process.
            QTRY_VERIFY_WITH_TIMEOUT(
                QFile::exists(QDir(home.path()).filePath(SingleInstance::lockFileName())), 30000);
            zavo.terminate();
            QVERIFY(zavo.waitForFinished(30000));
            // A program that let SIGTERM kill it would report CrashExit here.
            QCOMPARE(zavo.exitStatus(), QProcess::NormalExit);
            QCOMPARE(zavo.exitCode(), 0);
            QVERIFY(QFile::exists(closedNote));
            QVERIFY(!QFile::exists(QDir(home.path()).filePath(SingleInstance::lockFileName())));
            // The folder is free: no copy answers on its socket.
            QLocalSocket socket;
            socket.connectToServer(SingleInstance::serverName(home.path()));
            QVERIFY(!socket.waitForConnected(1000));
        }
    }

    // The real program: a second Zavo on the same data folder ends at once instead of opening a
    // second main window, and the first keeps running.
    void secondZavoOnTheSameFolderEnds()
    {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ZAVO_HOME"), home.path());
        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(QStringLiteral(ZAVO_PROGRAM_ZAVO), QStringList());
        QVERIFY(first.waitForStarted());
        // The first copy has claimed the folder once its data files are open.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(home.path()).filePath(QStringLiteral("sample.mdb"))),
                                 30000);
        QVERIFY(QFile::exists(QDir(home.path()).filePath(SingleInstance::lockFileName())));

        // Started without arguments, as a user would. If it opened a window it would run into the
        // time limit and finished would be false.
        const Run second = runProgram(QStringLiteral(ZAVO_PROGRAM_ZAVO), {}, environment);
        QVERIFY2(second.finished, "the second copy kept running");
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        if (!first.waitForFinished(30000)) {
            first.kill();
            first.waitForFinished();
        }
        // A copy ended by a signal leaves its socket behind (the next start on that folder would clear it).
        QLocalServer::removeServer(SingleInstance::serverName(home.path()));
    }
};

QTEST_MAIN(TestPrograms)
#include "tst_programs.moc"
