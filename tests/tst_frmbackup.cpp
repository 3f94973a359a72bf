/*
 * Drives the backup and restore window the way a user does, by clicking its buttons, while
 * scripted dialogs supply the answers and record what was shown. Each test gets its own temporary
 * program folder, open database, fixed clock and window, and a counter stands in for the end of
 * the program. A test fills a path box, queues an answer, clicks, then takes the dialogs in the
 * order they appeared. Backups are compared with the database byte for byte, but restores row by
 * row, because a restore adds its own entry to the audit trail.
 */
#include "Clock.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "Bidi.h"
#include "Frmbackup.h"
#include "ProgramEnd.h"
#include "SearchKey.h"
#include "SecondCopyProcess.h"
#include "TempProgramFolder.h"
#include "WindowDriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <memory>

#include <unistd.h>

using namespace Zavo;

namespace {

// Copy errors open with this sentence and the particular reason follows it, so tests check the
// start of the text and look for the reason separately.
const QString failureLead = QStringLiteral("اشکال در ايجاد نسخه پشتيباني\r\n");

// Grows the clinic database well beyond a fresh one with many subjects.
void addSubjects(int count)
{
    // One transaction covers all rows, so the file is synced once and not for every insert. The
    // codes run from "1" to count, and each name is 200 letters of two bytes: 3000 subjects add at
    // least 1,200,000 bytes. A failed check here returns only from this helper; the calling test
    // goes on.
    QSqlDatabase db = DataFiles::database(DataFile::Main);
    QVERIFY(db.transaction());
    QSqlQuery query(db);
    QVERIFY(query.prepare(QStringLiteral("INSERT INTO \"IDE\" (\"Code\", \"FName\") VALUES (?, ?)")));
    for (int i = 1; i <= count; ++i) {
        // Values bind by position, and after exec() the next addBindValue starts again at the
        // first placeholder, so one prepared query serves every row.
        query.addBindValue(QString::number(i));
        query.addBindValue(QString(200, u'ن'));
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    }
    QVERIFY(db.commit());
    // The rows carry their search keys as rows the program writes do (a start would fill them).
    QVERIFY(SearchKey::prepare(db));
}

// Every row of every table of a database file, as text, leaving out the entries of its audit
// trail after the first `entries` (all kept when negative), and the search keys' rule, which opening
// the data writes.
QString contentOf(const QString& path, qint64 entries = -1)
{
    // Two databases with the same rows give the same text even when their files differ in bytes. A
    // file that cannot be opened gives an empty text.
    QString content;
    {
        // The inner block destroys the connection handle and its queries before removeDatabase
        // runs. Otherwise Qt warns that the connection is still in use, and init() turns that
        // warning into a failure.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("content"));
        db.setDatabaseName(path);
        // Opened read-only, so that looking at a file can neither change it nor create a missing
        // one.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery tables(db);
            tables.exec(QStringLiteral(
                "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'SearchKeyRule' "
                "ORDER BY name"));
            while (tables.next()) {
                const QString table = tables.value(0).toString();
                QString sql = QStringLiteral("SELECT * FROM \"%1\"").arg(table);
                // With entries = 4, the trail's rows numbered 1 to 4 are kept and a fifth one,
                // added by a restore, is left out. Other tables are always read whole.
                if (table == QLatin1String("AuditTrail") && entries >= 0)
                    sql += QStringLiteral(" WHERE \"Seq\" <= %1").arg(entries);
                QSqlQuery rows(db);
                rows.exec(sql + QStringLiteral(" ORDER BY rowid"));
                content += table + u'\n';
                while (rows.next()) {
                    // Columns end with a bar and rows with a line break, so a value that moved to
                    // another column changes the text. NULL and empty text read the same here.
                    for (int column = 0; column < rows.record().count(); ++column)
                        content += rows.value(column).toString() + u'|';
                    content += u'\n';
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("content"));
    return content;
}

// The newest entry of a database file's trail: its number, action and details.
QStringList newestEntry(const QString& path)
{
    // The list stays empty when the file cannot be opened or its trail has no rows. Callers read
    // it with value(), which then gives empty text where at() would assert.
    QStringList entry;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newest"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (db.open() &&
            query.exec(QStringLiteral("SELECT \"Seq\", \"Action\", \"Details\" FROM \"AuditTrail\" "
                                      "ORDER BY \"Seq\" DESC LIMIT 1")) &&
            query.next())
            entry =
                QStringList{query.value(0).toString(), query.value(1).toString(), query.value(2).toString()};
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newest"));
    return entry;
}

// Gives an empty array for a file that cannot be opened, so a target that was never written
// compares unequal to real data.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a matching _data slot exists, with
// init() before and cleanup() after every run. No test depends on what another one left behind.
class TestFrmbackup : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;
    // Declared after the folder, so it is destroyed first even without cleanup(): the window uses
    // the database that lies in that folder.
    std::unique_ptr<Frmbackup> m_window;
    // How often the window asked for the program to end. The handler set in init() only counts, so
    // the test process lives on and can check that a refused action asked for no end at all.
    int m_ends = 0;

    // Looks a control up by its object name and type. A wrong name stops the whole run with that
    // name in the message, so callers use the result without a null check. The default type is
    // enough where only visibility matters.
    template <typename T = QWidget> T* child(const char* name)
    {
        T* widget = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    // The button's work runs inside the click, so answers must be queued before it, and the
    // dialogs can be taken as soon as it returns.
    void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    QString dbPath() const { return DataFiles::path(DataFile::Main); }
    // The files of the database's folder but the mark that a copy of the program has it open.
    QStringList filesBesideDatabase() const
    {
        // Hidden files are listed too, so that a temporary file with a leading dot, left by a
        // refused restore, would be noticed.
        QStringList files =
            QDir(m_folder->filePath(QStringLiteral("DBZavo"))).entryList(QDir::Files | QDir::Hidden);
        files.removeAll(QStringLiteral("DBZavo.mdb.inuse"));
        // The note of the state the program closed the database in (the start's check reads it).
        files.removeAll(QStringLiteral("DBZavo.mdb.closed"));
        return files;
    }

    // Also replaces a window already there: the new one is built first, and the assignment then
    // destroys the old one. Tests call it again after a backup or restore that ended the program.
    void openWindow()
    {
        m_window = std::make_unique<Frmbackup>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Asks for a restore from source and says yes: the restore is refused with one error after the
    // question (*error), and the database stays open, byte for byte as it was.
    void refuseRestore(const QString& source, QString* error)
    {
        // The bytes are read before anything is clicked, to be compared once the restore was
        // refused. The checks in here leave only this helper when they fail, and *error is then
        // not set, so a caller that goes on should look at currentTestFailed() first.
        const QByteArray before = readFile(dbPath());
        child<QLineEdit>("Text2")->setText(source);
        Dialogs::queueAnswer(true);
        click("Command4");
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        // Entry 0 is the question whether to restore, entry 1 the outcome. A third dialog would
        // mean the failure was reported twice.
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(1).kind, Dialogs::Kind::Error);
        QVERIFY(shown.at(1).text.startsWith(failureLead));
        *error = shown.at(1).text;
        QVERIFY(readFile(dbPath()) == before);
        QVERIFY(DataFiles::isOpen(DataFile::Main));
    }

private slots:
    // The order matters: the data must be open, the clock fixed, the dialogs scripted and the end
    // handler in place before the window is built, because the window shows the time at once and
    // reads the data on its buttons.
    void init()
    {
        // A view left on the connection when the window lets go of it would show up here.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("still in use")));
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(m_folder->openData());
        // This day is 1402.5.12 in the Persian calendar and the time shows as 9.05; the tests of
        // the labels and of the proposed file name count on both.
        Clock::setFixed(QDateTime(QDate(2023, 8, 3), QTime(9, 5, 10)));
        Dialogs::setScripted(true);
        Dialogs::resetScript();
        m_ends = 0;
        setProgramEndHandler([this] { ++m_ends; });
        openWindow();
    }

    void cleanup()
    {
        // The window goes before the folder whose database it uses. This also runs after a failed
        // test, so the handler, which holds a pointer to this object, is taken away every time.
        m_window.reset();
        m_folder.reset();
        setProgramEndHandler(nullptr);
        Clock::setFixed(QDateTime());
    }

    // The hour is written without a leading zero and the minutes with two digits: 9:05:10 gives
    // "9.05". The month and day are not padded either.
    void opensWithTheDateAndAFollowingClock()
    {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Back up ...  Reastor"));
        QCOMPARE(child<QLabel>("Label1")->text(), QStringLiteral("1402.5.12"));
        QCOMPARE(child<QLabel>("Label3")->text(), QStringLiteral("1402.5.12"));
        QCOMPARE(child<QLabel>("Label2")->text(), QStringLiteral("9.05"));
        QVERIFY(child<QLineEdit>("Text1")->text().isEmpty());
        QVERIFY(child<QLineEdit>("Text2")->text().isEmpty());
        QVERIFY(!child("Frame1")->isVisible());
        // Nothing tells the window that the clock was moved, so it has to notice by itself. The
        // check repeats for up to 2.5 seconds and lets events run meanwhile. The day is the same,
        // so the date label must stay as it was.
        Clock::setFixed(QDateTime(QDate(2023, 8, 3), QTime(10, 0)));
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>("Label2")->text(), QStringLiteral("10.00"), 2500);
        QCOMPARE(child<QLabel>("Label1")->text(), QStringLiteral("1402.5.12"));
    }

    void choosersStartInTheBackFolder()
    {
        const QString back = QDir(m_folder->path()).filePath(QStringLiteral("Back"));
        child<QLineEdit>("Text1")->setText(QStringLiteral("kept"));
        // A null text plays the part of a cancelled chooser. The path already in the box must
        // survive it.
        Dialogs::queueAnswer(QString()); // cancelled
        click("Command1");
        QCOMPARE(withoutIsolates(child<QLineEdit>("Text1")->text()), QStringLiteral("kept"));
        // The chosen path comes back with the direction marks U+2066 and U+2069 around a name, as
        // it can when the proposed name was shown with them. The box may hold marks of its own for
        // display, so its text is compared without them.
        Dialogs::queueAnswer(QStringLiteral("/x/\u2066chosen\u2069.mdbB"));
        click("Command1");
        QCOMPARE(withoutIsolates(child<QLineEdit>("Text1")->text()), QStringLiteral("/x/chosen.mdbB"));
        Dialogs::queueAnswer(QStringLiteral("/x/old.mdbB"));
        click("Command3");
        QCOMPARE(withoutIsolates(child<QLineEdit>("Text2")->text()), QStringLiteral("/x/old.mdbB"));

        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        // Three choosers in the order of the clicks: the cancelled save, the second save, then the
        // open one. The save chooser proposes a full file name, the open chooser only the folder.
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(0).kind, Dialogs::Kind::SaveFile);
        // Shown with its numbers and extension isolated; the marks never reach a chosen path.
        QCOMPARE(
            shown.at(0).text,
            back + QStringLiteral("/در تاريخ\u20661402.5.12\u2069 ساعت)\u20669.05\u2069)\u2066.mdbB\u2069"));
        QCOMPARE(withoutIsolates(shown.at(0).text),
                 back + QStringLiteral("/در تاريخ1402.5.12 ساعت)9.05).mdbB"));
        QCOMPARE(shown.at(2).kind, Dialogs::Kind::OpenFile);
        QCOMPARE(shown.at(2).text, back);
        QVERIFY(QFileInfo(back).isDir()); // made for the chooser to open in
    }

    void emptyPathIsAWarningOnly_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("backup") << QByteArray("Command2")
                                << QStringLiteral("لطفا مسير تهيه نسخه پشتيبان را وارد کنيد");
        QTest::newRow("restore") << QByteArray("Command4")
                                 << QStringLiteral("لطفا مسير فايل مربوطه را وارد کنيد");
    }

    void emptyPathIsAWarningOnly()
    {
        // The window is fresh, so both path boxes are empty and only the button differs between
        // the rows.
        QFETCH(QByteArray, button);
        QFETCH(QString, text);
        const QByteArray before = readFile(dbPath());
        click(button.constData());
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        // A single dialog shows that the empty path is found before the question about replacing
        // or restoring is asked; no answer was queued for one.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).kind, Dialogs::Kind::Warning);
        QCOMPARE(shown.at(0).title, QStringLiteral("خطا"));
        QCOMPARE(shown.at(0).text, text);
        QCOMPARE(m_ends, 0);
        QVERIFY(m_window->isVisible());
        QVERIFY(readFile(dbPath()) == before);
    }

    // A path in the backup and restore boxes reads from the left in its own order, however its
    // folder and file names are written and whether it is chosen or typed; the backup is made at
    // exactly that path.
    void pathBoxesShowNamesInTheirOrder_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("typed");
        QTest::newRow("Latin names, backup") << "Text1"
                                             << "usb/today.mdbB" << false;
        QTest::newRow("Persian names, backup")
            << "Text1"
            << "پشتیبان‌ها/کلینیک مهر/نسخه ۱۴۰۳.mdbB" << false;
        QTest::newRow("Persian names typed, backup")
            << "Text1"
            << "پشتیبان‌ها/کلینیک مهر/نسخه ۱۴۰۳.mdbB" << true;
        QTest::newRow("Persian names typed, restore")
            << "Text2"
            << "پشتیبان‌ها/کلینیک/قدیمی.mdbB" << true;
    }
    void pathBoxesShowNamesInTheirOrder()
    {
        QFETCH(QString, box);
        QFETCH(QString, relative);
        QFETCH(bool, typed);
        const QString path = m_folder->filePath(relative);
        // The folders must exist beforehand, because a backup does not make the missing folder of
        // a typed path.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        auto* edit = child<QLineEdit>(qPrintable(box));
        if (typed) {
            // Typing goes through the keyboard one letter at a time, so the box has to keep its
            // order right after every change, while setText hands it the whole path at once.
            edit->setFocus();
            Driver::typeText(edit, path);
        } else {
            edit->setText(path);
        }
        QCOMPARE(withoutIsolates(edit->text()), path);

        // Where each name of the path is drawn, the box's text laid out from the left and, as the
        // skins' boxes in the right-to-left window may, from the right.
        const QString shown = edit->text();
        QList<int> letterAt; // the index in the shown text of each letter of the path
        // A direction mark taken alone becomes empty once the marks are removed, so it is skipped.
        // For a shown text of mark, "a", mark, "b" the list is 1, 3: letter 0 of the path stands
        // at index 1 and letter 1 at index 3.
        for (int i = 0; i < shown.size(); ++i) {
            if (withoutIsolates(shown.mid(i, 1)).size() == 1)
                letterAt.append(i);
        }
        QCOMPARE(letterAt.size(), path.size());
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            QTextLayout layout(shown, edit->font());
            QTextOption option;
            option.setTextDirection(direction);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            // Wide enough that the path never wraps. Places on different lines could not be
            // compared from left to right.
            line.setLineWidth(100000);
            layout.endLayout();
            // A name's place: the mean of the cursor places between its own letters (a place
            // beside another name's letter can be drawn at either).
            QList<qreal> centres;
            int start = 0;
            // For "/ab/c" the names are "", "ab" and "c", starting at 0, 1 and 4. Only "ab" has a
            // place between two of its letters, index 2, so it alone gives a centre. Names of one
            // letter or none are left out, and the + 1 steps over the slash.
            for (const QString& name : path.split(u'/')) {
                qreal sum = 0;
                int places = 0;
                for (int i = start + 1; i < start + name.size(); ++i, ++places)
                    sum += line.cursorToX(letterAt.at(i));
                if (places > 0)
                    centres.append(sum / places);
                start += name.size() + 1;
            }
            // Each centre must lie to the right of the one before it, in both base directions. Two
            // Persian folders next to each other would otherwise be drawn as one right-to-left
            // run, with the second name left of the first.
            for (int i = 1; i < centres.size(); ++i)
                QVERIFY2(
                    centres.at(i) > centres.at(i - 1),
                    qPrintable(QStringLiteral("name %1 of %2 drawn before the one ahead of it (%3)")
                                   .arg(i)
                                   .arg(path)
                                   .arg(direction == Qt::LeftToRight ? QStringLiteral("from the left")
                                                                     : QStringLiteral("from the right"))));
        }

        // Only the first box belongs to the backup, so the restore rows end with the drawing
        // check. The target does not exist yet, which is why the first dialog is already the
        // success message and no question comes before it.
        if (box == QStringLiteral("Text1")) {
            click("Command2");
            QCOMPARE(Dialogs::takeShown().value(0).text, QStringLiteral("نسخه پشتيبان تهيه گرديد"));
            QVERIFY(QFileInfo(path).size() > 0);
        }
    }

    void backupOverAnExistingFile_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("answered No") << false;
        QTest::newRow("answered Yes") << true;
    }

    void backupOverAnExistingFile()
    {
        QFETCH(bool, replace);
        const QString target = m_folder->filePath(QStringLiteral("old.mdbB"));
        // If the new backup were written over the old bytes without shortening the file, the tail
        // of 'b' letters would remain and the byte comparison would fail.
        const QByteArray old(300000, 'b'); // longer than the database
        m_folder->write(QStringLiteral("old.mdbB"), old);
        // Taken before the click, because a finished backup adds an entry to the database's trail:
        // afterwards the database itself no longer equals its backup.
        const QByteArray data = readFile(dbPath());
        const QStringList newest = newestEntry(dbPath());
        child<QLineEdit>("Text1")->setText(target);
        Dialogs::queueAnswer(replace);
        click("Command2");

        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0).kind, Dialogs::Kind::Question);
        QCOMPARE(shown.at(0).title, QStringLiteral("Zavo"));
        QCOMPARE(
            shown.at(0).text,
            QStringLiteral("فايل پشتيباني با اين نام قبلا ايجاد شده آيا ميخواهيد اين فايل را جايگزين کنيد؟"));
        QCOMPARE(shown.at(1).title, QStringLiteral("Zavo"));
        if (replace) {
            QCOMPARE(shown.at(1).kind, Dialogs::Kind::Plain);
            QCOMPARE(shown.at(1).text, QStringLiteral("نسخه پشتيبان تهيه گرديد"));
            // The backup holds the data as it was; the data then gains the backup's entry.
            QVERIFY(readFile(target) == data);
            const QStringList entry = newestEntry(dbPath());
            // Exactly one entry is added: if the newest was number 3 before the backup, it is
            // number 4 now.
            QCOMPARE(entry.value(0).toLongLong(), newest.value(0).toLongLong() + 1);
            QCOMPARE(entry.value(1), QStringLiteral("backup"));
            QVERIFY2(entry.value(2).contains(QStringLiteral("old.mdbB")), qPrintable(entry.value(2)));
            QCOMPARE(m_ends, 1);
        } else {
            QCOMPARE(shown.at(1).kind, Dialogs::Kind::Information);
            QCOMPARE(shown.at(1).text, QStringLiteral("عدم موفقيت در تهيه نسخه پشتيبان"));
            QVERIFY(readFile(target) == old);
            QCOMPARE(m_ends, 0);
            QVERIFY(m_window->isVisible());
        }
    }

    void aBackupClearsWhatKilledBackupsLeftBesideIt()
    {
        // The leftover belongs to a backup of another name than today's, so clearing cannot rest
        // on the current target alone. The second file has the same kind of ending but follows a
        // .pdf name, and it must be kept.
        m_folder->write(QStringLiteral("usb/در تاريخ1402.5.1 ساعت)9.05).mdbB.part-k1LLed"),
                        QByteArray(5000, 'x'));
        m_folder->write(QStringLiteral("usb/report.pdf.part-abc123"), QByteArray("not ours"));
        child<QLineEdit>("Text1")->setText(m_folder->filePath(QStringLiteral("usb/today.mdbB")));
        click("Command2");
        QCOMPARE(Dialogs::takeShown().value(0).text, QStringLiteral("نسخه پشتيبان تهيه گرديد"));
        // Hidden files are included and the list is sorted by name, so it has to match these two
        // names exactly.
        QCOMPARE(QDir(m_folder->filePath(QStringLiteral("usb"))).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("report.pdf.part-abc123"), QStringLiteral("today.mdbB")}));
    }

    void backupIntoAMissingFolderReportsTheCopyError()
    {
        // The folder Back is not there in a fresh program folder. The choosers make it, but a path
        // put straight into the box does not.
        const QString target = m_folder->filePath(QStringLiteral("Back/new.mdbB"));
        child<QLineEdit>("Text1")->setText(target);
        click("Command2");
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).kind, Dialogs::Kind::Error);
        QCOMPARE(shown.at(0).title, QStringLiteral("Zavo"));
        QVERIFY(shown.at(0).text.startsWith(failureLead));
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(m_ends, 0);
        QVERIFY(m_window->isVisible());
        QVERIFY(child<QPushButton>("Command2")->isEnabled());
    }

    void noWriterChangesTheFileWhileItIsCopied()
    {
        // About 1.2 MB of names, so that the copy takes many steps and a writer can come in
        // between them. The size check below asks for more than 404,800 bytes.
        addSubjects(3000);
        const QByteArray before = readFile(dbPath());
        QVERIFY(before.size() > 100 * 4048);
        // Another program tries to write while the copy runs.
        QString writerError;
        bool writerTried = false;
        // The timer fires at the next turn of the event loop, which comes while the copy handles
        // events. The writer therefore works in the same thread, in the middle of the copy.
        QTimer::singleShot(0, this, [&] {
            QSqlDatabase writer =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
            writer.setDatabaseName(dbPath());
            // With no waiting time the update fails at once when the file is locked. Waiting would
            // be pointless here, since the copy cannot go on until this function returns.
            writer.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
            writer.open();
            QSqlQuery query(writer);
            writerTried = true;
            if (!query.exec(QStringLiteral("UPDATE \"IDE\" SET \"FName\" = 'x'")))
                writerError = query.lastError().text();
        });
        const QString target = m_folder->filePath(QStringLiteral("copy.mdbB"));
        child<QLineEdit>("Text1")->setText(target);
        click("Command2");
        // The writer's handle and query were local to the timer's function and are gone by now, so
        // the connection can be removed without a warning.
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
        // Checked right after the click: had the timer not fired by then, the file would never
        // have been put to the test and the comparison below would prove nothing.
        QVERIFY(writerTried);
        QVERIFY2(writerError.contains(QStringLiteral("locked")), qPrintable(writerError));
        QVERIFY(readFile(target) == before);
        QVERIFY(DataFiles::isOurs(DataFile::Main, target));
        QCOMPARE(m_ends, 1);
    }

    void restoreOfASmallerBackupLeavesExactlyItsBytes()
    {
        const QString backup = m_folder->filePath(QStringLiteral("Back/small.mdbB"));
        QDir().mkpath(QFileInfo(backup).absolutePath());
        // A fresh database without subjects serves as the backup, made before the current one
        // grows by 2000 subjects. The restored file therefore has to shrink, and any rest of the
        // larger one would show.
        QVERIFY(DataFiles::create(DataFile::Main, backup));
        addSubjects(2000);
        const QString wanted = contentOf(backup);
        const QStringList backupsNewest = newestEntry(backup);
        // The test's precondition: without a larger current file it would not show that the old
        // bytes are gone.
        QVERIFY(readFile(dbPath()).size() > readFile(backup).size());

        child<QLineEdit>("Text2")->setText(backup);
        Dialogs::queueAnswer(true);
        click("Command4");

        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0).kind, Dialogs::Kind::Question);
        // The sentence, then what is there now and what the backup brings; No is the default.
        QCOMPARE(shown.at(0).text,
                 QStringLiteral("آيا ميخواهيد اطلاعات را بازيابي کنيد؟\n"
                                "اکنون در اطلاعات: 2000 آزمودنی؛ در نسخه پشتیبان: 0 آزمودنی"));
        QCOMPARE(shown.at(0).defaultButton, QMessageBox::No);
        QCOMPARE(shown.at(1).kind, Dialogs::Kind::Plain);
        QCOMPARE(shown.at(1).title, QStringLiteral("Zavo"));
        QCOMPARE(shown.at(1).text, QStringLiteral("بازيابي اطلاعات انجام شد"));
        // The backup's data, and its trail followed by the restore's entry.
        const qint64 kept = backupsNewest.value(0).toLongLong();
        // If the backup's trail ends at number 4, entries 1 to 4 must match the backup, and the
        // restore's own entry must be number 5. Without this limit that extra entry would make the
        // two contents differ.
        QCOMPARE(contentOf(dbPath(), kept), wanted);
        const QStringList entry = newestEntry(dbPath());
        QCOMPARE(entry.value(0).toLongLong(), kept + 1);
        QCOMPARE(entry.value(1), QStringLiteral("restore"));
        // The entry names the backup file and keeps both counts, the 2000 subjects that were
        // replaced and the 0 that came in.
        QVERIFY2(entry.value(2).contains(QStringLiteral("small.mdbB")) &&
                     entry.value(2).contains(QStringLiteral("\"subjects\":2000")) &&
                     entry.value(2).contains(QStringLiteral("\"subjects\":0")),
                 qPrintable(entry.value(2)));
        // A finished restore leaves the database closed and the window hidden and asks for the end
        // of the program, so nothing goes on working with what was read before.
        QVERIFY(!DataFiles::isOpen(DataFile::Main));
        QCOMPARE(m_ends, 1);
        QVERIFY(!m_window->isVisible());
    }

    // With the data on the server the window keeps its texts and flow: the backup is a database
    // file like the files store's, and restoring it puts the server's data back as it was.
    void backupAndRestoreOnTheServer()
    {
        // What init() prepared uses the files store, so it is taken down, window first, and a new
        // folder is set to the server store before its data is opened.
        m_window.reset();
        m_folder.reset();
        m_folder = std::make_unique<TempProgramFolder>();
        ZAVO_USE_STORE(*m_folder, QStringLiteral("server"));
        QVERIFY(m_folder->openData());
        // Two subjects, each with a row in a second table, so that the restore can be checked in
        // more than one table.
        for (const QString& code : {QStringLiteral("1"), QStringLiteral("2")}) {
            QVERIFY(Driver::execSql(QStringLiteral("INSERT INTO \"IDE\" (\"Code\", \"FName\") VALUES (?, ?)"),
                                    {code, QStringLiteral("نام")}));
            QVERIFY(Driver::execSql(QStringLiteral("INSERT INTO \"Answer\" (\"Code\") VALUES (?)"), {code}));
        }
        const QString backup = m_folder->filePath(QStringLiteral("Back/server.mdbB"));
        QDir().mkpath(QFileInfo(backup).absolutePath());
        openWindow();
        child<QLineEdit>("Text1")->setText(backup);
        click("Command2");
        QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).text, QStringLiteral("نسخه پشتيبان تهيه گرديد"));
        QCOMPARE(m_ends, 1);
        QVERIFY(DataFiles::isOurs(DataFile::Main, backup, nullptr, DataFiles::Check::Full));

        // Later work is undone by the restore.
        QVERIFY(Driver::execSql(QStringLiteral("DELETE FROM \"IDE\" WHERE \"Code\" = '1'")));
        // With code 1 deleted and code 3 added the table holds 2 and 3, a state that differs from
        // the backup's 1 and 2 in both directions. The handler only counted the end, so the data
        // is still open for this work.
        QVERIFY(Driver::execSql(QStringLiteral("INSERT INTO \"IDE\" (\"Code\") VALUES ('3')")));
        openWindow();
        child<QLineEdit>("Text2")->setText(backup);
        // While another workstation has the data open the restore is refused, says so and changes
        // nothing; the window stays for another try.
        {
            // The other process has the data open only inside this block. It is finished before
            // the dialogs are checked, so that it cannot get in the way of the second try.
            SecondCopyProcess workstation({QStringLiteral("open")});
            QVERIFY2(workstation.waitFor("open"), qPrintable(workstation.errors()));
            Dialogs::queueAnswer(true);
            click("Command4");
            QVERIFY(workstation.finish());
        }
        // The process being gone does not mean the server has noticed it yet. Without this wait
        // the second restore could still be refused.
        QVERIFY(TempProgramFolder::waitForOtherWorkstations(0));
        shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(1).kind, Dialogs::Kind::Warning);
        QVERIFY2(shown.at(1).text.contains(QStringLiteral("1 رایانه دیگر در شبکه")),
                 qPrintable(shown.at(1).text));
        QCOMPARE(m_ends, 1);
        QVERIFY(m_window->isVisible());
        QCOMPARE(
            Driver::firstColumn(QStringLiteral("SELECT \"Code\" FROM \"IDE\"") + Driver::inStoredOrder()),
            (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
        Dialogs::queueAnswer(true);
        click("Command4");
        shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(1).text, QStringLiteral("بازيابي اطلاعات انجام شد"));
        QCOMPARE(m_ends, 2);
        // The deleted subject is back and the added one is gone: the restore replaces the data and
        // does not merge into it.
        QCOMPARE(
            Driver::firstColumn(QStringLiteral("SELECT \"Code\" FROM \"IDE\"") + Driver::inStoredOrder()),
            (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(
            Driver::firstColumn(QStringLiteral("SELECT \"Code\" FROM \"Answer\"") + Driver::inStoredOrder()),
            (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

        // A file that is not a backup of ours changes nothing on the server either.
        m_folder->write(QStringLiteral("not.mdbB"), QByteArray("not a database"));
        openWindow();
        child<QLineEdit>("Text2")->setText(m_folder->filePath(QStringLiteral("not.mdbB")));
        Dialogs::queueAnswer(true);
        click("Command4");
        shown = Dialogs::takeShown();
        // Only the last dialog is looked at. The end count stays at 2, from the backup and the
        // good restore, and the two subjects are still there.
        QCOMPARE(shown.last().kind, Dialogs::Kind::Error);
        QCOMPARE(m_ends, 2);
        QCOMPARE(Driver::firstColumn(QStringLiteral("SELECT count(*) FROM \"IDE\"")),
                 QStringList{QStringLiteral("2")});
    }

    void restoreAnsweredNoChangesNothing()
    {
        const QByteArray before = readFile(dbPath());
        // No such file is made. The question still appears, and answering No ends the matter with
        // a plain message, not with an error about the file.
        child<QLineEdit>("Text2")->setText(m_folder->filePath(QStringLiteral("any.mdbB")));
        Dialogs::queueAnswer(false);
        click("Command4");
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(1).kind, Dialogs::Kind::Plain);
        QCOMPARE(shown.at(1).text, QStringLiteral("عدم موفقيت در بازيابي اطلاعات "));
        QVERIFY(readFile(dbPath()) == before);
        QVERIFY(DataFiles::isOpen(DataFile::Main));
        QCOMPARE(m_ends, 0);
    }

    void restoreRefusesWhatIsNotOurDatabase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing file") << QStringLiteral("missing");
        QTest::newRow("plain text") << QStringLiteral("text");
        QTest::newRow("database of another program") << QStringLiteral("foreign");
        QTest::newRow("damaged backup of ours") << QStringLiteral("damaged");
        QTest::newRow("cut short backup of ours") << QStringLiteral("short");
    }

    void restoreRefusesWhatIsNotOurDatabase()
    {
        QFETCH(QString, kind);
        // Gives the file at least 80,000 bytes, so that the damage done at its middle lies far
        // from the header and fits before the end of the file.
        addSubjects(200);
        const QString source = m_folder->filePath(QStringLiteral("bad.mdbB"));
        if (kind == QStringLiteral("text")) {
            m_folder->write(QStringLiteral("bad.mdbB"),
                            QByteArray("not a database at all\r\n").repeated(500));
        } else if (kind == QStringLiteral("foreign")) {
            {
                QSqlDatabase db =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
                db.setDatabaseName(source);
                QVERIFY(db.open());
                QSqlQuery(db).exec(QStringLiteral("CREATE TABLE notes (a TEXT)"));
                db.close();
            }
            // The connection's handle went out of scope with the block above, as Qt requires
            // before a connection is removed.
            QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
        } else if (kind != QStringLiteral("missing")) {
            QVERIFY(QFile::copy(dbPath(), source));
            QFile file(source);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Both kinds begin with a true copy of the database. The first overwrites 8192 bytes
            // from the middle on and keeps the length. The start of the file stays intact, so
            // looking at the header alone would not reveal it.
            if (kind == QStringLiteral("damaged")) {
                file.seek(file.size() / 2);
                file.write(QByteArray(8192, '\x5a'));
            } else {
                // The first half is unchanged, so the file still begins like a database of this
                // program but lacks pages that its header counts.
                file.resize(file.size() / 2);
            }
        }
        QString error;
        refuseRestore(source, &error);
        // A failed check inside the helper left only the helper, so the test has to stop here by
        // itself.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m_ends, 0);
        QVERIFY(m_window->isVisible());
        QVERIFY(child<QPushButton>("Command4")->isEnabled());
        // Refusing must also leave no half-made copy or journal in the database's folder.
        QCOMPARE(filesBesideDatabase(), QStringList{QStringLiteral("DBZavo.mdb")});
    }

    // A backup file that some program opened and was killed in the middle of a save: the journal
    // beside it is said as what it is, not as a foreign or damaged file.
    void restoreOfABackupWithAnUnfinishedSaveSaysSo()
    {
        addSubjects(50);
        const QString source = m_folder->filePath(QStringLiteral("hot.mdbB"));
        QVERIFY(QFile::copy(dbPath(), source));
        {
            // The second process begins a save in the backup file and reports when it has written.
            // Killing it then gives it no chance to commit or roll back, so its journal stays
            // beside the file.
            SecondCopyProcess writer({QStringLiteral("unfinished"), source});
            QVERIFY2(writer.waitFor("written"), qPrintable(writer.errors()));
            writer.kill();
        }
        // An empty journal would mean that no save is pending, and the test would then check
        // nothing.
        QVERIFY(QFileInfo(source + QStringLiteral("-journal")).size() > 0);
        QString error;
        refuseRestore(source, &error);
        QVERIFY2(error.contains(QStringLiteral("hot.mdbB-journal")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("نیمه‌کاره")), qPrintable(error));
        QVERIFY(!error.contains(QStringLiteral("نسخه پشتیبان این برنامه نیست")));
    }

    // The database under another name (a hard link here; a bind mount, a network path or a case
    // variant reach it the same way): the backup is refused and the database stays whole.
    void backupOntoTheDatabaseUnderAnotherNameIsRefused()
    {
        addSubjects(50);
        const QByteArray before = readFile(dbPath());
        const QString link = m_folder->filePath(QStringLiteral("Back/link.mdbB"));
        QDir().mkpath(QFileInfo(link).absolutePath());
        // The symbolic link is a file of its own that points to the database, while the link made
        // next is a second name for the same file. Comparing path texts finds neither, and
        // resolving links finds only the first.
        QVERIFY(QFile::link(dbPath(), link + QStringLiteral(".sym")));
        QVERIFY(::link(QFile::encodeName(dbPath()).constData(), QFile::encodeName(link).constData()) == 0);
        for (const QString& target : QStringList{link, link + QStringLiteral(".sym")}) {
            child<QLineEdit>("Text1")->setText(target);
            Dialogs::queueAnswer(true); // replace the existing file
            click("Command2");
            const QList<Dialogs::Shown> shown = Dialogs::takeShown();
            QCOMPARE(shown.size(), 2);
            QCOMPARE(shown.at(1).kind, Dialogs::Kind::Error);
            QVERIFY(shown.at(1).text.startsWith(failureLead));
            QVERIFY(shown.at(1).text.contains(QStringLiteral("مبدا و مقصد يک فايل هستند")));
            QVERIFY(readFile(dbPath()) == before);
            QCOMPARE(m_ends, 0);
        }
        // Both names are still there and no further file was left next to them by the two refused
        // backups.
        QCOMPARE(QDir(QFileInfo(link).absolutePath()).entryList(QDir::Files | QDir::System).size(), 2);
    }

    // Another copy of the program has the database open, or another program holds it: the
    // restore says so, changes nothing and leaves the window for another try.
    void restoreWhileTheDatabaseIsInUseChangesNothing_data()
    {
        QTest::addColumn<bool>("anotherCopy");
        QTest::newRow("another copy of the program") << true;
        QTest::newRow("another program holds a lock") << false;
    }
    void restoreWhileTheDatabaseIsInUseChangesNothing()
    {
        QFETCH(bool, anotherCopy);
        const QString backup = m_folder->filePath(QStringLiteral("Back/good.mdbB"));
        QDir().mkpath(QFileInfo(backup).absolutePath());
        QVERIFY(DataFiles::create(DataFile::Main, backup));
        addSubjects(20);
        const QByteArray before = readFile(dbPath());
        // The restore has to wait for the lock before it gives up; 200 ms keeps the test short.
        DataFiles::setBusyTimeoutMs(200);
        std::unique_ptr<SecondCopyProcess> copy;
        QSqlDatabase other;
        if (anotherCopy) {
            copy = std::make_unique<SecondCopyProcess>(QStringList{QStringLiteral("open")});
            QVERIFY2(copy->waitFor("open"), qPrintable(copy->errors()));
        } else {
            other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(dbPath());
            QVERIFY(other.open());
            // Takes SQLite's write lock without changing a byte, so the comparison of the file
            // before and after stays valid. The lock is held until the ROLLBACK below.
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN IMMEDIATE")));
        }
        child<QLineEdit>("Text2")->setText(backup);
        Dialogs::queueAnswer(true);
        click("Command4");
        if (copy) {
            QVERIFY(copy->finish());
        } else {
            QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
            other.close();
            // An empty handle replaces the open one, because the connection may be removed only
            // when no handle refers to it any longer.
            other = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        }
        // The waiting time is shared by the whole program, so it is set back before the checks
        // below, any of which may leave the test early.
        DataFiles::setBusyTimeoutMs(5000);

        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(1).kind, Dialogs::Kind::Warning);
        QVERIFY2(shown.at(1).text.contains(anotherCopy ? QStringLiteral("نسخه دیگری از این برنامه")
                                                       : QStringLiteral("در دست برنامه دیگری است")),
                 qPrintable(shown.at(1).text));
        QVERIFY(readFile(dbPath()) == before);
        QCOMPARE(filesBesideDatabase(), QStringList{QStringLiteral("DBZavo.mdb")});
        QCOMPARE(m_ends, 0);
        QVERIFY(m_window->isVisible());
        QVERIFY(DataFiles::isOpen(DataFile::Main));

        // Once the other is gone the same restore goes through.
        Dialogs::queueAnswer(true);
        click("Command4");
        QCOMPARE(Dialogs::takeShown().last().text, QStringLiteral("بازيابي اطلاعات انجام شد"));
        // Compared only up to the last entry of the backup's trail, since the restore adds one of
        // its own, which the next line looks at.
        QCOMPARE(contentOf(dbPath(), newestEntry(backup).value(0).toLongLong()), contentOf(backup));
        QCOMPARE(newestEntry(dbPath()).value(1), QStringLiteral("restore"));
        QCOMPARE(m_ends, 1);
    }

    void helpFrameShowsAndHides()
    {
        QCOMPARE(Frmbackup::helpText().count(QStringLiteral("\r\n")), 40);
        QVERIFY(Frmbackup::helpText().endsWith(QStringLiteral("موفق و پيروز باشيد\r\n")));
        // The text box keeps its lines apart with a single line feed, so the carriage returns are
        // taken out of the expected text before comparing.
        QCOMPARE(child<QPlainTextEdit>("Text4")->toPlainText(),
                 Frmbackup::helpText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        click("Command5");
        QVERIFY(child("Frame1")->isVisible());
        // The Persian lines stand against the right edge, the short ones as well as the long.
        auto* help = child<QPlainTextEdit>("Text4");
        help->grab(); // lays out the lines in view
        // The document has no positive text width until one is set for it; the width of the
        // visible area takes its place then.
        const qreal right =
            help->document()->textWidth() > 0 ? help->document()->textWidth() : help->viewport()->width();
        int laidOut = 0;
        for (QTextBlock block = help->document()->begin(); block.isValid(); block = block.next()) {
            // The box lays out only the lines it shows.
            if (block.text().isEmpty() || !block.layout() || block.layout()->lineCount() == 0)
                continue;
            ++laidOut;
            // The last line of a paragraph is the one that shows the alignment: a wrapped line
            // before it nearly fills the width either way, while a short last line would end far
            // from the right edge if it stood on the left.
            const QTextLine last = block.layout()->lineAt(block.layout()->lineCount() - 1);
            // Allows 12 pixels for margins: in a box 500 wide, a line ending at 489 passes and one
            // ending at 488 does not.
            QVERIFY2(last.naturalTextRect().right() > right - 12,
                     qPrintable(QStringLiteral("%1 ends at %2 of %3")
                                    .arg(block.text())
                                    .arg(last.naturalTextRect().right())
                                    .arg(right)));
        }
        // Keeps the loop from passing without having looked at anything, as it would if every line
        // had been skipped.
        QVERIFY(laidOut >= 3);
        click("Command7");
        QVERIFY(!child("Frame1")->isVisible());
        click("Command5");
        // The key must reach a window that is active, so the test waits for that before pressing
        // Escape.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // With the help open, Escape closes only the help. The window stays and the program is not
        // ended.
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QVERIFY(!child("Frame1")->isVisible());
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_ends, 0);
    }

    void closingEndsTheProgram()
    {
        // The close button hides the window and asks for the end exactly once, without a dialog in
        // between.
        click("Command6");
        QVERIFY(!m_window->isVisible());
        QCOMPARE(m_ends, 1);
        // The window has let go of the database: closing it now leaves nothing behind.
        DataFiles::close(DataFile::Main);
    }
};

// Supplies main() with an application object, which the widgets need. The generated file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestFrmbackup)
#include "tst_frmbackup.moc"
