#include "BackupName.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "FileCopy.h"
#include "FrmCode.h"
#include "PrivateFiles.h"
#include "Reports.h"
#include "ResultData.h"
#include "SealedBackup.h"
#include "SearchKey.h"
#include "Settings.h"
#include "Shell.h"
#include "SpssExport.h"
#include "SubjectSelection.h"
#include "Subjects.h"
#include "TempProgramFolder.h"
#include "WindowDriver.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace Zavo;

namespace {

int modeOf(const QString& path)
{
    struct stat info
    {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Every folder and file below folder (and folder itself) whose mode is not the private one.
QStringList notPrivate(const QString& folder)
{
    QStringList found;
    if (modeOf(folder) != 0700)
        found.append(QStringLiteral("%1 %2").arg(modeOf(folder), 0, 8).arg(folder));
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const int wanted = it.fileInfo().isDir() ? 0700 : 0600;
        if (modeOf(path) != wanted)
            found.append(QStringLiteral("%1 %2").arg(modeOf(path), 0, 8).arg(path));
    }
    return found;
}

void loosen(const QString& folder)
{
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ::chmod(QFile::encodeName(path).constData(), it.fileInfo().isDir() ? 0755 : 0644);
    }
}

// Starts the real program on a data folder under a session's mask, lets it open its data and
// ends it.
bool runProgram(const QString& home, const QString& mask)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZAVO_HOME"), home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("umask %1; exec \"$0\"").arg(mask), QStringLiteral(ZAVO_BIN)});
    if (!program.waitForStarted())
        return false;
    // Up once its three data files are there (the flag and logo files follow the main one) and it
    // holds the main file's in-use flag open: the files may be an earlier start's, the flag's
    // hold is this start's own, taken only once the folder is tightened and the data opened.
    const QStringList made = {home + QStringLiteral("/DBZavo/DBZavo.mdb.inuse"),
                              home + QStringLiteral("/DABSH.skn"), home + QStringLiteral("/sample.mdb")};
    const QString descriptors = QStringLiteral("/proc/%1/fd").arg(program.processId());
    const auto holdsFlag = [&descriptors, &made] {
        const QString wanted = QFileInfo(made.first()).canonicalFilePath();
        if (wanted.isEmpty())
            return false;
        const QDir fds(descriptors);
        const QStringList entries = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        return std::any_of(entries.cbegin(), entries.cend(), [&fds, &wanted](const QString& fd) {
            return QFile::symLinkTarget(fds.filePath(fd)) == wanted;
        });
    };
    const auto up = [&made, &holdsFlag] {
        return std::all_of(made.cbegin(), made.cend(),
                           [](const QString& path) { return QFileInfo::exists(path); }) &&
               holdsFlag();
    };
    QElapsedTimer waited;
    waited.start();
    bool ready = up();
    while (!ready && program.state() == QProcess::Running && waited.elapsed() < 60000) {
        QTest::qWait(50);
        ready = up();
    }
    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished();
    }
    return ready;
}

bool runAsNobody(const QStringList& command)
{
    QProcess process;
    process.start(QStringLiteral("runuser"),
                  QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")} +
                      command);
    process.waitForFinished();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
           !process.readAllStandardOutput().isEmpty();
}

// The bytes of a name as UTF-8 and as UTF-16 in both byte orders.
QList<QByteArray> encodings(const QString& text)
{
    QByteArray little;
    QByteArray big;
    for (const QChar c : text) {
        little.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        big.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    }
    return {text.toUtf8(), little, big};
}

bool holdsAny(const QByteArray& bytes, const QStringList& names)
{
    for (const QString& name : names) {
        for (const QByteArray& encoded : encodings(name)) {
            if (bytes.contains(encoded))
                return true;
        }
    }
    return false;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestPrivacy : public QObject
{
    Q_OBJECT

private slots:
    // The session this test stands for gives the common mask; the program's own start makes it private.
    void initTestCase()
    {
        ::umask(022);
        keepNewFilesPrivate();
    }

    // What the program writes is private, while a program it starts (the calculator, the
    // installer) gets the session's own mask back.
    void startedProgramsGetTheSessionsMask()
    {
        QTemporaryDir folder;
        const QString script = folder.filePath(QStringLiteral("tell-mask"));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\numask > \"$(dirname \"$0\")/mask.part\" && mv \"$(dirname \"$0\")/mask.part\" "
                   "\"$(dirname \"$0\")/mask\"\n");
        file.close();
        QCOMPARE(modeOf(script), 0600);
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QVERIFY(Shell::startFile(script, Shell::WindowState::NormalNoFocus));
        const QString told = folder.filePath(QStringLiteral("mask"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(told), 10000);
        QCOMPARE(readFile(told).trimmed(), QByteArray("0022"));
        // And this process's files stay private after the start.
        QFile after(folder.filePath(QStringLiteral("after")));
        QVERIFY(after.open(QIODevice::WriteOnly));
        after.close();
        QCOMPARE(modeOf(after.fileName()), 0600);
    }

    // What the program writes at its start is its user's alone, whatever the session's mask, and
    // a folder left readable by an earlier version is made private.
    void aStartLeavesOnlyPrivateFiles_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("earlierVersion");
        QTest::newRow("new folder, umask 022") << QStringLiteral("022") << false;
        QTest::newRow("new folder, umask 077") << QStringLiteral("077") << false;
        QTest::newRow("an earlier version's 0755 folder") << QStringLiteral("022") << true;
    }

    void aStartLeavesOnlyPrivateFiles()
    {
        QFETCH(QString, mask);
        QFETCH(bool, earlierVersion);
        QTemporaryDir parent;
        ::chmod(QFile::encodeName(parent.path()).constData(), 0755);
        const QString home = parent.filePath(QStringLiteral("home"));
        if (earlierVersion) {
            QVERIFY(runProgram(home, mask));
            QDir().mkpath(home + QStringLiteral("/Back"));
            QFile ini(home + QStringLiteral("/choosers.ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[backup]\nfolder=/tmp\n");
            ini.close();
            QFile old(home + QStringLiteral("/Back/old.mdbB"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.close();
            loosen(home);
            QCOMPARE(modeOf(home), 0755);
        }
        QVERIFY(runProgram(home, mask));
        const QStringList loose = notPrivate(home);
        QVERIFY2(loose.isEmpty(), qPrintable(loose.join(u'\n')));
        for (const char* file : {"DBZavo/DBZavo.mdb", "DABSH.skn", "sample.mdb"})
            QVERIFY2(QFileInfo::exists(home + u'/' + QLatin1String(file)), file);
    }

    // Another user of the computer cannot read the database: run as that user, not judged from
    // the modes. The same read succeeds once the file is made readable, so the check can fail.
    void aSecondUserCannotOpenTheDatabase()
    {
        if (::geteuid() != 0)
            QSKIP("running as a second user needs root (runuser -u nobody)");
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("sqlite3 is not installed");
        QTemporaryDir parent;
        ::chmod(QFile::encodeName(parent.path()).constData(), 0755);
        const QString home = parent.filePath(QStringLiteral("home"));
        QVERIFY(runProgram(home, QStringLiteral("022")));
        const QString database = home + QStringLiteral("/DBZavo/DBZavo.mdb");
        const QStringList read = {QStringLiteral("sqlite3"), QStringLiteral("-readonly"), database,
                                  QStringLiteral("SELECT count(*) FROM sqlite_master")};
        QVERIFY(!runAsNobody(read));
        QVERIFY(!runAsNobody({QStringLiteral("head"), QStringLiteral("-c"), QStringLiteral("16"), database}));
        // Even with the folders opened by hand, the file keeps its user's rights.
        ::chmod(QFile::encodeName(home).constData(), 0755);
        ::chmod(QFile::encodeName(home + QStringLiteral("/DBZavo")).constData(), 0755);
        QVERIFY(!runAsNobody({QStringLiteral("head"), QStringLiteral("-c"), QStringLiteral("16"), database}));
        ::chmod(QFile::encodeName(database).constData(), 0644);
        QVERIFY(runAsNobody(read));
    }

    // A folder that another user owns cannot be made private: it is named.
    void whatCannotBeTightenedIsNamed()
    {
        QTemporaryDir folder;
        const QString back = folder.filePath(QStringLiteral("Back"));
        QVERIFY(QDir().mkpath(back));
        const QString foreign = back + QStringLiteral("/given.mdbB");
        QFile file(foreign);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString skin = folder.filePath(QStringLiteral("Green.skn"));
        QFile program(skin);
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.close();
        loosen(folder.path());
        if (::geteuid() == 0)
            QCOMPARE(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        const QStringList open = tightenDataFolder(folder.path());
        QCOMPARE(modeOf(folder.path()), 0700);
        QCOMPARE(modeOf(back), 0700);
        // A program file beside the data keeps its rights.
        QCOMPARE(modeOf(skin), 0644);
        if (::geteuid() != 0) {
            QVERIFY(open.isEmpty());
            QSKIP("a file of another owner needs root to make");
        }
        QCOMPARE(open, QStringList{foreign});
        QCOMPARE(modeOf(foreign), 0644);
        const QString warning = openToOthersWarning(open);
        QVERIFY(warning.contains(foreign));
        QVERIFY(warning.contains(QStringLiteral("کاربران دیگر")));
    }

    // Each writer makes its file 0600 under any session mask, also over an older file that others
    // could read.
    void writersMakePrivateFiles_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("overOlder");
        QTest::newRow("umask 022, new files") << 022 << false;
        QTest::newRow("umask 077, new files") << 077 << false;
        QTest::newRow("umask 022, over 0644 files") << 022 << true;
    }

    void writersMakePrivateFiles()
    {
        QFETCH(int, mask);
        QFETCH(bool, overOlder);
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        QVERIFY(Subjects::add(QStringLiteral("5"), {{QStringLiteral("FName"), QStringLiteral("نگار")}}));
        RecoveryKey key;
        QString why;
        QVERIFY(SealedBackup::derive(QStringLiteral("رمز آزمایشی بلند"), &key, &why, 1, 8 * 1024));
        using Writer = std::function<bool(const QString&)>;
        const QList<std::pair<QString, Writer>> writers = {
            {QStringLiteral("backup.mdbB"),
             [](const QString& path) { return FileCopy::copyFile(DataFiles::path(DataFile::Main), path); }},
            {QStringLiteral("sealed.mdbS"),
             [&key](const QString& path) {
                 return SealedBackup::seal(DataFiles::path(DataFile::Main), path, key, {}, nullptr);
             }},
            {QStringLiteral("list.csv"),
             [](const QString& path) {
                 return Reports::writeCsv(path, ResultData::subjects(SubjectSelection::all()));
             }},
            {QStringLiteral("list.sav"),
             [](const QString& path) { return SpssExport::write(path, SubjectSelection::all()); }},
            {QStringLiteral("sheet.pdf"),
             [](const QString& path) { return Reports::subjectSheet(QStringLiteral("5"))->writePdf(path); }},
            {QStringLiteral("zavo.ini"),
             [](const QString&) {
                 return Settings::store(Settings::BackupKeep, QStringLiteral("20"), nullptr);
             }},
        };
        const QString out = folder.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        const mode_t before = ::umask(mode_t(mask));
        for (const auto& [name, write] : writers) {
            const QString path =
                name == QStringLiteral("zavo.ini") ? Settings::fileName() : out + u'/' + name;
            if (overOlder) {
                QFile older(path);
                QVERIFY(older.open(QIODevice::WriteOnly));
                older.close();
                QVERIFY(older.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadGroup | QFileDevice::ReadOther));
            }
            QVERIFY2(write(path), qPrintable(name));
            QVERIFY2(modeOf(path) == 0600,
                     qPrintable(QStringLiteral("%1 %2").arg(name).arg(modeOf(path), 0, 8)));
        }
        ::umask(before);
    }

    // A deleted subject's names are gone from the database's bytes, and from the journal of the
    // next change, which copies the pages the names were on.
    void aDeletionLeavesNoTraceInTheFileOrItsJournal()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        Dialogs::setScripted(true);
        Dialogs::resetScript();
        const QStringList names = {QStringLiteral("Zarathustra"), QStringLiteral("فرامرزخان"),
                                   QStringLiteral("کیخسروپور")};
        for (int code = 1; code <= 30; ++code)
            QVERIFY(
                Subjects::add(QString::number(code), {{QStringLiteral("FName"), QStringLiteral("هما")},
                                                      {QStringLiteral("LName"), QStringLiteral("رضایی")}}));
        QVERIFY(Subjects::add(QStringLiteral("31"),
                              {{QStringLiteral("FName"), QString(names.at(0) + u' ' + names.at(1))},
                               {QStringLiteral("LName"), names.at(2)}}));
        QVERIFY(SearchKey::prepare(DataFiles::database(DataFile::Main)));
        const QString database = DataFiles::path(DataFile::Main);
        QVERIFY(holdsAny(readFile(database), names));
        {
            FrmCode window;
            window.show();
            window.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(QStringLiteral("31"));
            Dialogs::queueAnswer(true);
            QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
        }
        QCOMPARE(Driver::firstColumn(QStringLiteral("SELECT count(*) FROM \"IDE\" WHERE \"Code\" = '31'")),
                 QStringList{QStringLiteral("0")});
        QVERIFY(!holdsAny(readFile(database), names));
        // The next change's journal holds the pages as they were before it: without the names.
        QSqlDatabase db = DataFiles::database(DataFile::Main);
        QVERIFY(db.transaction());
        QSqlQuery change(db);
        QVERIFY(change.exec(QStringLiteral("UPDATE \"IDE\" SET \"FName\" = 'x'")));
        const QByteArray journal = readFile(database + QStringLiteral("-journal"));
        QVERIFY(!journal.isEmpty());
        QVERIFY(!holdsAny(journal, names));
        QVERIFY(holdsAny(journal, {QStringLiteral("هما")}));
        QVERIFY(db.rollback());
        // The other files opened by the program erase too (each connection, and the ones
        // attached to the main one).
        for (const DataFile file : {DataFile::Main, DataFile::Flags, DataFile::Logo}) {
            QSqlQuery setting(DataFiles::database(file));
            QVERIFY(setting.exec(QStringLiteral("PRAGMA secure_delete")) && setting.next());
            QCOMPARE(setting.value(0).toInt(), 1);
        }
    }
};

QTEST_MAIN(TestPrivacy)
#include "tst_privacy.moc"
