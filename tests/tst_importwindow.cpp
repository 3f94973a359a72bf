/*
 * Drives the import window as a user would, finding its controls by object name and reading back
 * what they show. Message boxes and choosers are scripted: answers are queued before the click
 * that needs them, and takeShown() hands over what was shown. Tests work in a temporary program
 * folder, so real writes can be checked in the database afterwards. The window is opened by
 * itself, from the settings panel and from the restore window, and opening a data folder that
 * holds an Access file is tried too.
 */
#include "Bidi.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "Frm1.h"
#include "Frmbackup.h"
#include "ImportWindow.h"
#include "ProgramEnd.h"
#include "TempProgramFolder.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Zavo;
using Driver::child;

namespace {

QString jet(const QString& relative)
{
    return QStringLiteral(ZAVO_JET_DATA "/") + relative;
}

// Runs action, which opens a modal window, and hands that window to inspect() once it shows.
void whileModal(const std::function<void()>& action, const std::function<void(QWidget*)>& inspect)
{
    bool seen = false;
    // The timer is set before action() because action() blocks in the modal window's event loop,
    // and that loop is what fires the timer. QTRY_VERIFY goes on handling events until the window
    // is there.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        QWidget* modal = QApplication::activeModalWidget();
        seen = true;
        inspect(modal);
        // Closing ends the modal loop so that action() returns. It is reached even when a check in
        // inspect() fails, as QVERIFY then leaves just that function.
        modal->close();
    });
    action();
    // A failed wait leaves the lambda early with seen still false, so a window that did not open
    // fails the test here.
    QVERIFY(seen);
}

} // namespace

class TestImportWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row. The script is reset so that answers or messages
    // left from an earlier test do not reach this one.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(m_folder->openData());
        Dialogs::setScripted(true);
        Dialogs::resetScript();
    }

    // The windows are deleted while their data folder still exists; the folder is dropped after
    // them.
    void cleanup()
    {
        Dialogs::setScripted(false);
        Driver::deleteTopLevels();
        m_folder.reset();
    }

    void previewOfTheClinicFolder()
    {
        ImportWindow window;
        window.show();
        QVERIFY(!child<QPushButton>(&window, "importRun")->isEnabled());
        QVERIFY(!child<QPushButton>(&window, "importSaveCsv")->isEnabled());
        // The folder is chosen with the folder chooser, and read at once.
        Dialogs::queueAnswer(jet("clinic"));
        // The answer has to be queued before the click, since the chooser asks for it during the
        // click.
        Driver::click(&window, "importChooseFolder");
        QVERIFY(window.shownPreview());
        QCOMPARE(withoutIsolates(child<QLineEdit>(&window, "importSource")->text()), jet("clinic"));
        const QString counts = child<QLabel>(&window, "importCounts")->text();
        QVERIFY2(counts.contains("آزمودنی‌ها: 40") && counts.contains("نمره‌دار: 28") &&
                     counts.contains("بی پاسخ: 5"),
                 qPrintable(counts));
        // Every decision is a row of the list, by code.
        auto* list = child<QTableWidget>(&window, "importDecisions");
        QCOMPARE(list->rowCount(), window.shownPreview()->decisions().size());
        QStringList codes;
        for (int row = 0; row < list->rowCount(); ++row)
            codes.append(list->item(row, 1)->text());
        // Codes appear as the file has them, so "3 " keeps its blank.
        for (const char* code : {"3 ", "O'1", "14", "24", "34", "36", "99", "5"})
            QVERIFY2(codes.contains(QString::fromUtf8(code)), code);
        QVERIFY(child<QPushButton>(&window, "importRun")->isEnabled());

        // Saved as CSV: UTF-8 with its mark, a heading row, the counts and every decision.
        const QString csv = m_folder->filePath("preview.csv");
        Dialogs::queueAnswer(csv);
        Driver::click(&window, "importSaveCsv");
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // The three bytes of the mark are skipped, and an empty part after a closing line break is
        // dropped so that it does not count as a line.
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1 + window.shownPreview()->countLines().size() + list->rowCount());
        // The detail needs no quotes in the CSV, as its punctuation is Persian and holds no ASCII
        // comma.
        QVERIFY(lines.contains(QString::fromUtf8(
            "ردیف پاسخ بی آزمودنی,99,99,ردیف پاسخی با کد «99» هست (13 سوال "
            "پاسخ داده) اما آزمودنی‌ای با این کد نیست؛ وارد نمی‌شود.")));
        // Editing the path drops the preview: it was of another source.
        QTest::keyClick(child<QLineEdit>(&window, "importSource"), Qt::Key_Backspace);
        QVERIFY(!window.shownPreview());
        QVERIFY(!child<QPushButton>(&window, "importRun")->isEnabled());
    }

    void badFilesRefusedWithTheirMessage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("said");
        QTest::newRow("truncated") << jet("odd/truncated.mdb") << "ناقص است";
        QTest::newRow("page damaged") << jet("odd/page-damaged.mdb") << "خراب است";
        QTest::newRow("unrelated") << jet("odd/unrelated.mdb")
                                   << "جدول‌های IDE، Answer، QUS، Theme را ندارد";
        QTest::newRow("without code") << jet("odd/ide-without-code.mdb") << "جدول IDE ستون Code، ";
        // This row gives a folder instead of a file; the message names the path expected below it,
        // with a backslash.
        QTest::newRow("folder without database") << jet("odd") << "DBZavo\\DBZavo.mdb";
    }

    void badFilesRefusedWithTheirMessage()
    {
        QFETCH(QString, path);
        QFETCH(QString, said);
        ImportWindow window(nullptr);
        window.show();
        child<QLineEdit>(&window, "importSource")->setText(path);
        Driver::click(&window, "importPreview");
        QVERIFY(!window.shownPreview());
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        // One warning and no more: a refused file must not lead to further questions.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).kind, Dialogs::Kind::Warning);
        QVERIFY2(withoutIsolates(shown.at(0).text).contains(said), qPrintable(shown.at(0).text));
        QVERIFY(!child<QPushButton>(&window, "importRun")->isEnabled());
    }

    void openedFromTheSettingsPanel()
    {
        Frm1 main;
        main.show();
        Driver::click(&main, "Command9");
        auto* door = child<QPushButton>(&main, "importAccess");
        QCOMPARE(door->accessibleName(), QString("ورود اطلاعات از فایل‌های Access"));
        // click() works on a hidden button as well, so visibility is checked by itself.
        QVERIFY(door->isVisible());
        whileModal([&] { door->click(); },
                   [](QWidget* modal) { QCOMPARE(modal->objectName(), QString("frmImport")); });
    }

    void importedFromTheSettingsPanel()
    {
        Frm1 main;
        main.show();
        Driver::click(&main, "Command9");
        whileModal([&] { Driver::click(&main, "importAccess"); },
                   [&](QWidget* modal) {
                       child<QLineEdit>(modal, "importSource")->setText(jet("clinic"));
                       Driver::click(modal, "importPreview");
                       // The run asks before it writes, so the answer has to be waiting. That
                       // question is the first of the two messages checked below, and the report
                       // is the second.
                       Dialogs::queueAnswer(true); // go on?
                       Driver::click(modal, "importRun");
                       // The button goes off after a run, so the same preview cannot be imported
                       // twice.
                       QVERIFY(!child<QPushButton>(modal, "importRun")->isEnabled());
                   });
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 2);
        QVERIFY2(
            shown.at(0).text.contains("40 آزمودنی با 31 اجرای کامل وارد می‌شود"),
            qPrintable(shown.at(0).text));
        QVERIFY2(shown.at(1).text.contains("40 آزمودنی با 31 اجرای کامل وارد شد") &&
                     shown.at(1).text.contains("نام و نشانی کلینیک"),
                 qPrintable(shown.at(1).text));
        QCOMPARE(Driver::firstColumn("SELECT count(*) FROM \"IDE\""), QStringList({"40"}));
        // The main window shows the clinic it now holds.
        QCOMPARE(child<QLabel>(&main, "SkinLabel1")->text(), QString("کلينيک روانشناسي آرامش"));

        // The same folder again: every code is listed, and nothing is written.
        ImportWindow again;
        again.show();
        child<QLineEdit>(&again, "importSource")->setText(jet("clinic"));
        QVERIFY(again.preview());
        QCOMPARE(again.shownPreview()->existingCodes().size(), 40);
        // The button can still be clicked with nothing new to bring in; the single message shows
        // that no question was asked first.
        Driver::click(&again, "importRun");
        const QList<Dialogs::Shown> nothing = Dialogs::takeShown();
        QCOMPARE(nothing.size(), 1);
        QVERIFY2(nothing.at(0).text.contains("آزمودنی تازه‌ای نیست"),
                 qPrintable(nothing.at(0).text));
        // Asked to import nothing when a code is there, it says so.
        child<QRadioButton>(&again, "importCancelOnExisting")->setChecked(true);
        Driver::click(&again, "importRun");
        QVERIFY(Dialogs::takeShown().at(0).text.contains(
            "40 کد فایل‌ها در اطلاعات کنونی هست"));
        QCOMPARE(Driver::firstColumn("SELECT count(*) FROM \"IDE\""), QStringList({"40"}));
    }

    // Follows an Access file given to the restore window: two questions, then the import window in
    // place of a restore.
    void restoreOfAnAccessFileOffersTheImport()
    {
        const QByteArray before = m_folder->read("DBZavo/DBZavo.mdb");
        int ends = 0;
        // Counts requests to end the program. The handler refers to the local counter, so it has
        // to be taken off before this function returns.
        setProgramEndHandler([&] { ++ends; });
        {
            Frmbackup backup;
            backup.show();
            const QString older = jet("clinic/Back/در تاريخ1389.11.3 ساعت)9.05).mdbB");
            child<QLineEdit>(&backup, "Text2")->setText(older);
            Dialogs::queueAnswer(true); // restore?
            Dialogs::queueAnswer(true); // bring its records in instead?
            whileModal([&] { Driver::click(&backup, "Command4"); },
                       [&](QWidget* modal) {
                           auto* window = qobject_cast<ImportWindow*>(modal);
                           // qobject_cast gives null for a window of another class, so this also
                           // checks which window opened.
                           QVERIFY(window);
                           // The file handed over is read as soon as the window shows.
                           QTRY_VERIFY(window->shownPreview());
                           QCOMPARE(window->shownPreview()->counts().subjects, 20);
                       });
            const QList<Dialogs::Shown> shown = Dialogs::takeShown();
            QCOMPARE(shown.size(), 2);
            QVERIFY2(shown.at(1).text.contains("پایگاه داده‌ی Access"),
                     qPrintable(shown.at(1).text));
            // Nothing was restored, and the program goes on.
            QCOMPARE(ends, 0);
            QVERIFY(backup.isVisible());
        }
        setProgramEndHandler(nullptr);
        // The files are closed before the comparison, so that a write made while closing would
        // show up too.
        DataFiles::closeAll();
        QCOMPARE(m_folder->read("DBZavo/DBZavo.mdb"), before);
    }

    // Puts an Access file where the program keeps its own main database, under the same name, so
    // it has to be told apart by its content.
    void accessDatabaseInTheDataFolderPointsToTheImport()
    {
        // The data opened by init() is closed first, because openAll() is to start afresh on the
        // second folder.
        DataFiles::closeAll();
        QFile access(jet("clinic/DBZavo/DBZavo.mdb"));
        QVERIFY(access.open(QIODevice::ReadOnly));
        const QByteArray bytes = access.readAll();
        TempProgramFolder folder;
        folder.write("DBZavo/DBZavo.mdb", bytes);
        QString message;
        QVERIFY(!DataFiles::openAll(&message));
        QVERIFY2(message.contains("پایگاه داده‌ی Access") && message.contains("ورود از Access"),
                 qPrintable(message));
        DataFiles::closeAll();
        QCOMPARE(folder.read("DBZavo/DBZavo.mdb"), bytes);
    }

private:
    // Made anew by init() for each test and dropped by cleanup().
    std::unique_ptr<TempProgramFolder> m_folder;
};

QTEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"
