/*
 * Checks where the program puts its data and where it looks for its own companion files. One table
 * test hands chooseDataFolder made-up facts; the others point the program folder and the
 * environment at temporary directories and look at what appears on disk. The override and the
 * variables are process-wide state, so they are set before the first call that resolves a folder.
 * The temporary directories are declared ahead of the objects that point at them and so outlive
 * them.
 */
#include "BackupName.h"
#include "DataFiles.h"
#include "ProgramFolder.h"
#include "ScopedVariable.h"
#include "Settings.h"
#include "Shell.h"
#include "Skin.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <unistd.h>

using namespace Zavo;

namespace {

// A stand-in for the running program's folder, apart from the data folder.
class ProgramFolderAt
{
public:
    explicit ProgramFolderAt(const QString& folder) { setProgramFolderOverride(folder); }
    ~ProgramFolderAt()
    {
        // The data files are closed while the override still names the folder they were opened in;
        // clearing it first would leave open files behind a folder that the program no longer
        // resolves to.
        DataFiles::closeAll();
        setProgramFolderOverride({});
    }
};

void writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    // Closed before the mode changes and before a caller starts the script: the bytes are then on
    // disk, and Linux refuses to execute a file that is still open for writing.
    file.close();
    if (executable)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Lists one level only, with subfolders and hidden entries, so a new folder or a dot file shows up
// as well as an ordinary file. Sorting lets two lists taken at different times be compared
// directly.
QStringList filesUnder(const QString& folder)
{
    QStringList names;
    const QDir dir(folder);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        names.append(info.fileName());
    names.sort();
    return names;
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once for each row.
class TestFolders : public QObject
{
    Q_OBJECT
private slots:
    void dataFolderRule_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("writable program folder") << QString() << true << false << "/opt/zavo";
        QTest::newRow("read-only program folder")
            << QString() << false << false << "/home/u/.local/share/Zavo";
        // The installed flag outranks write access: with both true, the data still goes to the
        // user folder.
        QTest::newRow("installed, writable by this user")
            << QString() << true << true << "/home/u/.local/share/Zavo";
        QTest::newRow("installed, read-only") << QString() << false << true << "/home/u/.local/share/Zavo";
        QTest::newRow("ZAVO_HOME, writable program folder")
            << "/srv/clinic" << true << false << "/srv/clinic";
        QTest::newRow("ZAVO_HOME, read-only program folder")
            << "/srv/clinic" << false << false << "/srv/clinic";
        // The trailing slash is dropped: "/srv/clinic/" must come back as "/srv/clinic".
        QTest::newRow("ZAVO_HOME, installed") << "/srv/clinic/" << false << true << "/srv/clinic";
        // A relative value is resolved against the current directory: started in /tmp, "clinic"
        // becomes "/tmp/clinic".
        QTest::newRow("ZAVO_HOME relative")
            << "clinic" << true << false << QDir::current().absoluteFilePath("clinic");
    }
    void dataFolderRule()
    {
        QFETCH(QString, home);
        QFETCH(bool, writable);
        QFETCH(bool, installed);
        QFETCH(QString, expected);
        DataFolderFacts facts;
        facts.zavoHome = home;
        facts.programFolder = QStringLiteral("/opt/zavo");
        facts.programFolderWritable = writable;
        facts.installedForSystem = installed;
        facts.userFolder = QStringLiteral("/home/u/.local/share/Zavo");
        QCOMPARE(chooseDataFolder(facts), expected);
    }

    // The running program's real folders: the data files are made where the rule says and nowhere else.
    void dataFilesLandInTheChosenFolder_data()
    {
        QTest::addColumn<bool>("setHome");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("expectedFolder"); // "program", "user" or "home"
        QTest::newRow("writable program folder") << false << false << false << "program";
        QTest::newRow("installed program folder") << false << true << false << "user";
        QTest::newRow("read-only program folder") << false << false << true << "user";
        QTest::newRow("ZAVO_HOME over an installed folder") << true << true << false << "home";
        QTest::newRow("ZAVO_HOME over a writable folder") << true << false << false << "home";
    }
    void dataFilesLandInTheChosenFolder()
    {
        QFETCH(bool, setHome);
        QFETCH(bool, installed);
        QFETCH(bool, readOnly);
        QFETCH(QString, expectedFolder);
        if (readOnly && ::geteuid() == 0)
            QSKIP("root may write any folder; the installed rows show the user folder");
        QTemporaryDir program, userData, home;
        // The marker is written empty, so it is its presence, not its content, that makes the
        // folder count as installed.
        if (installed)
            writeFile(QDir(program.path()).filePath(systemInstallMarker()), "");
        writeFile(QDir(program.path()).filePath("Green.skn"), "QWidget { }");
        // Taken after the marker and the skin are written and before any folder is resolved, so a
        // later difference can come only from what the program added.
        const QStringList programFilesBefore = filesUnder(program.path());
        ScopedVariable zavoHome("ZAVO_HOME", setHome ? home.path() : QString());
        ScopedVariable xdg("XDG_DATA_HOME", userData.path());
        ProgramFolderAt at(program.path());
        // Write access goes last, since the files above could not be made without it. Read and
        // execute stay, so the folder can still be listed and entered.
        if (readOnly)
            QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::ExeOwner);

        // With XDG_DATA_HOME pointing at a temporary directory, the user folder is a "Zavo" inside
        // it, and the real one is left alone.
        const QString userFolder = QDir(userData.path()).filePath("Zavo");
        const QString expected = expectedFolder == "program" ? program.path()
                                 : expectedFolder == "user"  ? userFolder
                                                             : home.path();
        QCOMPARE(dataFolder(), expected);
        QVERIFY(DataFiles::openAll(nullptr));
        for (const DataFile file : {DataFile::Main, DataFile::Flags, DataFile::Logo}) {
            QCOMPARE(DataFiles::path(file), QDir(expected).filePath(DataFiles::relativePath(file)));
            QVERIFY2(QFile::exists(DataFiles::path(file)), qPrintable(DataFiles::path(file)));
        }
        QCOMPARE(Settings::fileName(), QDir(expected).filePath("zavo.ini"));
        QCOMPARE(BackupName::folder(), QDir(expected).filePath("Back"));
        // Left out for the "program" row, where the data files are meant to be added to this very
        // folder.
        if (expected != program.path())
            QCOMPARE(filesUnder(program.path()), programFilesBefore);
        // The user folder is made only when it is the one chosen.
        QCOMPARE(QFileInfo::exists(userFolder), expectedFolder == "user");
        // Write access comes back so that QTemporaryDir can delete the folder's contents when it
        // goes out of scope.
        QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // With ZAVO_HOME set, the skins and both other programs still come from beside the running
    // program; copies of them in the data folder are never used.
    void programFilesComeFromTheProgramFolder_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("skin file") << "Green.skn";
        QTest::newRow("updater") << "zavoupdate";
        QTest::newRow("logo tool") << "picstore";
    }
    void programFilesComeFromTheProgramFolder()
    {
        QFETCH(QString, file);
        QTemporaryDir program, home;
        ScopedVariable zavoHome("ZAVO_HOME", home.path());
        ProgramFolderAt at(program.path());
        // The script touches "started" in the folder it was run from, so the place of the file
        // tells which of the two copies ran.
        const QString marker = QDir(program.path()).filePath("started");
        const QString wrongMarker = QDir(home.path()).filePath("started");
        const QByteArray script = "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n";
        writeFile(QDir(home.path()).filePath(file),
                  file.endsWith(".skn") ? "QWidget { color: red; }" : script, true);

        // Only the data folder's copy exists: it is not found.
        if (file.endsWith(".skn")) {
            Skin skin;
            QVERIFY(!skin.load(file));
        } else {
            QVERIFY(!Shell::startProgram(file));
        }

        writeFile(QDir(program.path()).filePath(file),
                  file.endsWith(".skn") ? "QWidget { color: blue; }" : script, true);
        if (file.endsWith(".skn")) {
            Skin skin;
            QVERIFY(skin.load(file));
            QWidget window;
            skin.apply(&window);
            QCOMPARE(window.styleSheet(), QStringLiteral("QWidget { color: blue; }"));
        } else {
            QCOMPARE(Shell::programFile(file), QDir(program.path()).filePath(file));
            QVERIFY(Shell::startProgram(file));
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
            // Looked at once the right copy has run; before that, a missing file would prove
            // nothing.
            QVERIFY(!QFile::exists(wrongMarker));
        }
    }

    // There is no ProgramFolderAt here, so programFolder must give the directory of the test
    // executable itself, while ZAVO_HOME moves the data folder alone.
    void realProgramFolderIsTheRunningProgramsOwn()
    {
        QTemporaryDir home;
        ScopedVariable zavoHome("ZAVO_HOME", home.path());
        QCOMPARE(programFolder(), QCoreApplication::applicationDirPath());
        QCOMPARE(dataFolder(), home.path());
    }
};

QTEST_MAIN(TestFolders)
#include "tst_folders.moc"
