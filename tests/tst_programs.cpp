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
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace Zavo;

namespace {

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

Run runProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run run;
    run.finished = process.waitForFinished(60000);
    if (!run.finished) {
        process.kill();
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
    void initTestCase() { prepareApplication(*qApp); }

    void everyWindowCarriesTheProgramIcon()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        const QList<QSize> sizes{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
        QCOMPARE(QApplication::windowIcon().availableSizes(), sizes);
        QCOMPARE(iconImage(QApplication::windowIcon()), iconImage(QIcon(QStringLiteral(":/icons/zavo-32.png"))));
        const std::function<QWidget*()> windows[] = {
            [] { return new Frm1; },     [] { return new FrmTest; },  [] { return new FrmkLID; },
            [] { return new FrmCode; },  [] { return new Frmbackup; }, [] { return new exitpro; },
            [] { return new Frmskin; },  [] { return new FrmUpdate; }, [] { return new About; },
            [] { return new Progress; }, [] { return new Frmpicture; },
        };
        for (const auto& make : windows) {
            std::unique_ptr<QWidget> window(make());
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
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("ZAVO_HOME"), home.path());
        const Run run = runProgram(program, {QStringLiteral("--version")}, environment);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output, (QFileInfo(program).fileName() + u' ' + fullVersion() + u'\n').toUtf8());
        QCOMPARE(fullVersion(), QString::number(versionMajor()) + u'.' + QString::number(versionMinor()) + u'.' +
                                    QString::number(versionPatch()));
        // Nothing was written to the data folder.
        QVERIFY(QDir(home.path()).isEmpty());
    }

    void oneCopyPerDataFolder()
    {
        QTemporaryDir one, two;
        SingleInstance first(one.path());
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        QSignalSpy asked(&first, &SingleInstance::activationRequested);

        SingleInstance second(one.path());
        QCOMPARE(second.claim(), SingleInstance::Claim::Signalled);
        QTRY_COMPARE(asked.count(), 1);

        // Another data folder runs its own copy.
        SingleInstance elsewhere(two.path());
        QCOMPARE(elsewhere.claim(), SingleInstance::Claim::First);
        QCOMPARE(asked.count(), 1);
    }

    void theFolderIsFreeAgainWhenTheFirstCopyEnds()
    {
        QTemporaryDir folder;
        {
            SingleInstance first(folder.path());
            QCOMPARE(first.claim(), SingleInstance::Claim::First);
        }
        SingleInstance next(folder.path());
        QCOMPARE(next.claim(), SingleInstance::Claim::First);
        SingleInstance later(folder.path() + QStringLiteral("/."));
        QCOMPARE(later.claim(), SingleInstance::Claim::Signalled);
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
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(home.path()).filePath(QStringLiteral("sample.mdb"))), 30000);
        QVERIFY(QFile::exists(QDir(home.path()).filePath(SingleInstance::lockFileName())));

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
