/*
 * Checks program starts and settings against a temporary program folder. A start has to return
 * false for a name that is empty, absent, outside the folder or not executable, and a real start
 * is proved by a file the started script leaves behind. Each test makes its TempProgramFolder
 * first, so that what it writes lies in a folder of its own.
 */
#include "Settings.h"
#include "Shell.h"
#include "TempProgramFolder.h"

#include <QFile>
#include <QSettings>
#include <QTest>

using namespace Zavo;

class TestShell : public QObject
{
    Q_OBJECT
private slots:
    void startFailuresComeBackToTheCaller_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << QStringLiteral("picstore");
        QTest::newRow("empty") << QString();
        QTest::newRow("path outside") << QStringLiteral("../picstore");
        QTest::newRow("absolute") << QStringLiteral("/bin/true");
        QTest::newRow("not executable") << QStringLiteral("plain.txt");
    }
    void startFailuresComeBackToTheCaller()
    {
        QFETCH(QString, name);
        TempProgramFolder folder;
        folder.write(QStringLiteral("plain.txt"), "text");
        QVERIFY(!Shell::startProgram(name, Shell::WindowState::NormalNoFocus));
    }

    void startsAProgramOfTheProgramFolder()
    {
        TempProgramFolder folder;
        const QString marker = folder.filePath(QStringLiteral("started"));
        // The script touches a file beside itself, found from $0, so the marker appears only if
        // this copy really ran.
        folder.write(QStringLiteral("tool"), "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
        QFile::setPermissions(folder.filePath(QStringLiteral("tool")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(Shell::startProgram(QStringLiteral("tool")));
        // The script runs on its own after the call returns, so the marker is awaited for up to
        // five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 5000);
        QVERIFY(!Shell::startCommand(QStringLiteral("no-such-calculator-program")));
    }

    void settingsFallBackToDefaults()
    {
        TempProgramFolder folder;
        QCOMPARE(Settings::value(Settings::WebSite), Settings::defaultValue(Settings::WebSite));
        QVERIFY(Settings::defaultValue(Settings::WebSite).contains(QStringLiteral("example.")));
        {
            // The inner block ends the QSettings object, whose destructor writes the values to
            // disk before Settings reads them.
            QSettings file(Settings::fileName(), QSettings::IniFormat);
            file.setValue(QStringLiteral("web/site"), QStringLiteral("https://clinic.example.org/"));
            file.setValue(QStringLiteral("web/shop"), QStringLiteral("  "));
        }
        QCOMPARE(Settings::value(Settings::WebSite), QStringLiteral("https://clinic.example.org/"));
        QCOMPARE(Settings::address(Settings::WebSite, QStringLiteral("/Soft/soft-list2.pdf")),
                 QStringLiteral("https://clinic.example.org/Soft/soft-list2.pdf"));
        // The two blanks written above count as no value, so the default stands.
        QCOMPARE(Settings::value(Settings::ShopSite), Settings::defaultValue(Settings::ShopSite));
    }
};

QTEST_GUILESS_MAIN(TestShell)
#include "tst_shell.moc"
