/*
 * Drives the logo window from choosing a picture to storing it, and checks what reaches the logo
 * database, the audit trail and the reports. Dialogs run from a script: a test queues the path the
 * chooser will return, calls or clicks choose and store, then reads back the messages shown and
 * the rows stored. Each test makes its own program folder before the window, so the window is
 * destroyed first. The window keeps the path of the choice and reads the file again when storing,
 * which several tests use by changing the file in between.
 */
#include "AuditTrail.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "Frmpicture.h"
#include "Layout.h"
#include "ResultData.h"
#include "TempProgramFolder.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QCryptographicHash>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

#include <functional>

using namespace Zavo;

namespace {

// Encodes a small picture in memory, so the tests need no fixture files. A format that Qt cannot
// write ends the whole run, because an empty result would look like a fault of the window under
// test.
QByteArray pictureBytes(const char* format, QColor colour, QSize size = QSize(23, 17))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    image.setPixelColor(0, 0, Qt::black); // keep the bytes from being one repeated value
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        qFatal("cannot write the %s fixture", format);
    return bytes;
}

// Qt writes no GIF; this is a complete 1 x 1 GIF file.
QByteArray gifBytes()
{
    // The element type is unsigned because 0xff does not fit a signed char, and a braced list
    // refuses such a narrowing.
    static const unsigned char bytes[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0,   0, '!', 0xf9, 4,
        1,   0,   0,   0,   0,   ',', 0, 0, 0, 0, 1,    0, 1, 0,    0,    2,    2, 'D', 1, 0,   ';'};
    // The length is passed explicitly because the data holds zero bytes. Without it the copy would
    // end at the first one and keep only seven bytes.
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Returns the pictures in row key order, so the first element is the row that a store replaces. A
// query that fails gives an empty list, the same as an empty table.
QList<QByteArray> storedLogos()
{
    QList<QByteArray> rows;
    QSqlQuery query(DataFiles::database(DataFile::Logo));
    if (query.exec(QStringLiteral("SELECT \"Establishment_Logo\" FROM \"Test\" ORDER BY ") +
                   DataFiles::rowKey(DataFile::Logo))) {
        while (query.next())
            rows.append(query.value(0).toByteArray());
    }
    return rows;
}

// Takes the messages shown since the last call and keeps only the plain ones, in order. Taking
// them clears the record: a test that stores twice finds a single message each time.
QStringList shownTexts()
{
    QStringList texts;
    const auto shown = Dialogs::takeShown();
    for (const Dialogs::Shown& box : shown) {
        if (box.kind == Dialogs::Kind::Plain)
            texts.append(box.text);
    }
    return texts;
}

// The success message, shown once the picture is in the database.
const QString stored = QStringLiteral("آرم با موفقيت ذخيره شد");
// Shown by store when there is no accepted choice to store.
const QString chooseFirst = QStringLiteral("يک تصوير انتخاب کنيد");
// Shown when the file cannot be used, either at choosing or when store reads it again. This text
// contains the whole of chooseFirst, so tests must compare complete strings; a search for the
// shorter one would match both.
const QString unusable = QStringLiteral("لطفا يک تصوير انتخاب کنيد");

} // namespace

class TestPicstore : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each test and each data row, so no queued answer or recorded
    // message carries over from the one before.
    void init()
    {
        Dialogs::setScripted(true);
        Dialogs::resetScript();
    }
    void cleanup() { Dialogs::setScripted(false); }

    void loadCreatesMissingLogoDatabase()
    {
        TempProgramFolder folder;
        Frmpicture window;
        // A missing sample.mdb is no error: load() creates it with an empty logo table.
        QVERIFY(window.load());
        QVERIFY(DataFiles::isOurs(DataFile::Logo, folder.filePath(QStringLiteral("sample.mdb"))));
        QVERIFY(storedLogos().isEmpty());
        QVERIFY(!window.hasPreview());
        QVERIFY(window.chosenPath().isEmpty());
    }

    // The window wears the clinic's theme and says in a line what to do, whole and uncovered.
    void wearsTheThemeAndSaysWhatToDo()
    {
        TempProgramFolder folder;
        // The theme number is kept in the main database, which must be open before the update
        // below.
        QVERIFY(folder.openData());
        QFile skin(folder.filePath(QStringLiteral("galaxy.skn")));
        // The size check matters: if the sheet were empty, a window with no theme at all would
        // pass the style comparison.
        QVERIFY(skin.open(QIODevice::WriteOnly) && skin.write(Layout::skinSheet(3).toUtf8()) > 0);
        // Closing flushes the sheet to disk before load() reads it.
        skin.close();
        QSqlQuery query(DataFiles::database(DataFile::Main));
        QVERIFY(query.exec(QStringLiteral("UPDATE \"Theme\" SET \"TH\" = '3'")));
        Frmpicture window;
        QVERIFY(window.load());
        QCOMPARE(window.styleSheet(), Layout::skinSheet(3));
        window.show();
        // The checks on visibility, clipping and overlap need a window that is really on screen
        // with its layout done.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* hint = window.findChild<QLabel*>(QStringLiteral("Hint"));
        QVERIFY(hint && hint->isVisible());
        QVERIFY(hint->text().contains(QStringLiteral("«انتخاب آرم»")));
        QVERIFY(Layout::textFits(hint));
        QVERIFY(!Layout::widgetOverText(hint));
        QVERIFY(Layout::clippedTexts(&window).isEmpty());
        // Only direct children are compared, because geometry() is relative to the parent and
        // rectangles from different parents cannot be set against each other.
        for (QWidget* other : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != hint)
                QVERIFY2(!other->geometry().intersects(hint->geometry()), qPrintable(other->objectName()));
        }
    }

    void foreignLogoDatabaseIsRefusedAndKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text") << QByteArray("not a database at all\n");
        // An existing file of zero bytes is refused like any other foreign file; only a missing
        // one is created.
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("picture") << pictureBytes("BMP", Qt::red);
    }
    void foreignLogoDatabaseIsRefusedAndKept()
    {
        QFETCH(QByteArray, content);
        TempProgramFolder folder;
        folder.write(QStringLiteral("sample.mdb"), content);
        Frmpicture window;
        QVERIFY(!window.load());
        const QStringList texts = shownTexts();
        QCOMPARE(texts.size(), 1);
        QVERIFY(texts.first().contains(QStringLiteral("sample.mdb")));
        // Refusing must not touch the file, since it may be someone's data under the same name.
        QCOMPARE(folder.read(QStringLiteral("sample.mdb")), content);
        QVERIFY(!DataFiles::isOpen(DataFile::Logo));
    }

    // The stored bytes are the file's bytes at the moment store is pressed: an empty table gets
    // one row, a second store replaces that row's picture.
    // The logo goes into the store zavo.ini names: the logo file, or the server.
    void storeWritesFileBytesUnchanged_data()
    {
        QTest::addColumn<QString>("store");
        QTest::newRow("files") << QStringLiteral("files");
        QTest::newRow("server") << QStringLiteral("server");
    }
    void storeWritesFileBytesUnchanged()
    {
        QFETCH(QString, store);
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, store);
        Frmpicture window;
        QVERIFY(window.load());
        const QString path = folder.filePath(QStringLiteral("logo.gif"));
        const QByteArray first = gifBytes();
        folder.write(QStringLiteral("logo.gif"), first);

        // The answer must be queued before the click, because click() runs the whole handler,
        // chooser included, before it returns.
        Dialogs::queueAnswer(path);
        window.findChild<QPushButton*>(QStringLiteral("cmdselectlogo"))->click();
        QVERIFY(window.hasPreview());
        // The preview holds the picture at its own size, not scaled to the label.
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().size(), QSize(1, 1));
        window.findChild<QPushButton*>(QStringLiteral("cmdstore"))->click();
        QCOMPARE(shownTexts(), QStringList{stored});
        QCOMPARE(storedLogos(), QList<QByteArray>{first});
        // The clinic's trail names the new logo by its digest, not its bytes.
        QList<AuditTrail::Entry> newest;
        QVERIFY(AuditTrail::page({}, 0, 1, &newest));
        // value(0) gives a default entry when the list is empty, so a missing trail entry fails
        // the comparison instead of reading out of range.
        QCOMPARE(newest.value(0).action, QStringLiteral("logo"));
        QVERIFY(newest.value(0).details.contains(
            QString::fromLatin1(QCryptographicHash::hash(first, QCryptographicHash::Sha256).toHex())));

        // The file is replaced on disk after choosing; the preview keeps the old picture.
        const QByteArray second = pictureBytes("JPEG", QColor(200, 20, 30), QSize(40, 30));
        folder.write(QStringLiteral("logo.gif"), second);
        window.findChild<QPushButton*>(QStringLiteral("cmdstore"))->click();
        QCOMPARE(shownTexts(), QStringList{stored});
        // Still one row: the second store replaced the picture and did not add another.
        QCOMPARE(storedLogos(), QList<QByteArray>{second});
        QCOMPARE(storedLogos().first().size(), second.size());
    }

    // The logo goes into the store zavo.ini names: the logo file, or the server.
    void storeReplacesOnlyTheFirstRow_data()
    {
        QTest::addColumn<QString>("store");
        QTest::newRow("files") << QStringLiteral("files");
        QTest::newRow("server") << QStringLiteral("server");
    }
    void storeReplacesOnlyTheFirstRow()
    {
        QFETCH(QString, store);
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, store);
        Frmpicture window;
        QVERIFY(window.load());
        // The rows go in after load(), which is what opens the database and makes the table.
        QSqlQuery insert(DataFiles::database(DataFile::Logo));
        for (const char* old : {"old logo", "second row"}) {
            QVERIFY(
                insert.prepare(QStringLiteral("INSERT INTO \"Test\" (\"Establishment_Logo\") VALUES (?)")));
            insert.addBindValue(QByteArray(old));
            QVERIFY(insert.exec());
        }
        const QByteArray bitmap = pictureBytes("BMP", QColor(0, 0, 255));
        // Makes sure the picture holds a zero byte, so that a store treating it as text and
        // cutting it there would fail the comparison below.
        QVERIFY(bitmap.contains('\0'));
        folder.write(QStringLiteral("logo.bmp"), bitmap);
        Dialogs::queueAnswer(folder.filePath(QStringLiteral("logo.bmp")));
        window.choose();
        window.store();
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(storedLogos(), (QList<QByteArray>{bitmap, QByteArray("second row")}));
    }

    // Each case ends with a store that must write nothing and say why.
    void storeRefusals_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("chosenBytes");
        QTest::addColumn<int>("afterChoosing"); // 0 keep, 1 empty the file, 2 delete it, 3 garbage
        QTest::addColumn<QStringList>("expected");
        const QByteArray gif = gifBytes();
        // With no file name no answer is queued, so choosing counts as cancelled and store has
        // nothing to work with.
        QTest::newRow("nothing chosen") << QString() << QByteArray() << 0 << QStringList{chooseFirst};
        // Two messages are expected when the file is bad from the start: choosing refuses it and
        // keeps nothing, so the store that follows asks for a choice. The .gif name does not help
        // a file of plain text.
        QTest::newRow("not a picture") << QStringLiteral("notes.gif") << QByteArray("GIF? no, plain text")
                                       << 0 << QStringList{unusable, chooseFirst};
        QTest::newRow("empty file") << QStringLiteral("empty.jpg") << QByteArray() << 0
                                    << QStringList{unusable, chooseFirst};
        // PNG is a sound picture that Qt can read, yet it is not among the accepted formats.
        QTest::newRow("other format") << QStringLiteral("logo.png") << pictureBytes("PNG", Qt::red) << 0
                                      << QStringList{unusable, chooseFirst};
        // In this row and the next two the choice itself succeeds, so the single message comes
        // from store.
        QTest::newRow("emptied before store") << QStringLiteral("a.gif") << gif << 1 << QStringList{unusable};
        QTest::newRow("deleted before store") << QStringLiteral("a.gif") << gif << 2 << QStringList{unusable};
        QTest::newRow("spoiled before store") << QStringLiteral("a.gif") << gif << 3 << QStringList{unusable};
    }
    void storeRefusals()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, chosenBytes);
        QFETCH(int, afterChoosing);
        QFETCH(QStringList, expected);
        TempProgramFolder folder;
        Frmpicture window;
        QVERIFY(window.load());
        if (!fileName.isEmpty()) {
            folder.write(fileName, chosenBytes);
            Dialogs::queueAnswer(folder.filePath(fileName));
        }
        window.choose();
        // The change has to fall between choose() and store(), to show that store does not rely on
        // the check made earlier.
        if (afterChoosing == 1)
            folder.write(fileName, QByteArray());
        else if (afterChoosing == 2)
            QVERIFY(QFile::remove(folder.filePath(fileName)));
        else if (afterChoosing == 3)
            folder.write(fileName, QByteArray("GIF89a then nothing useful"));
        window.store();
        QCOMPARE(shownTexts(), expected);
        QVERIFY(storedLogos().isEmpty());
    }

    void cancellingTheChooserKeepsTheEarlierChoice()
    {
        TempProgramFolder folder;
        Frmpicture window;
        QVERIFY(window.load());
        window.choose(); // cancelled before anything was chosen
        QVERIFY(!window.hasPreview());
        // ICO is an accepted format too, and its bytes are stored unchanged.
        const QByteArray ico = pictureBytes("ICO", Qt::yellow, QSize(16, 16));
        folder.write(QStringLiteral("logo.ico"), ico);
        Dialogs::queueAnswer(folder.filePath(QStringLiteral("logo.ico")));
        window.choose();
        // The one queued answer was used by the call before, so this one finds none and must leave
        // path and preview alone.
        window.choose(); // cancelled
        QCOMPARE(window.chosenPath(), folder.filePath(QStringLiteral("logo.ico")));
        QVERIFY(window.hasPreview());
        window.store();
        QCOMPARE(storedLogos(), QList<QByteArray>{ico});
    }

    // The result reports show what the tool stored, from the first row, in each accepted format.
    void reportsShowTheStoredLogo_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("store");
        QTest::newRow("gif") << QStringLiteral("logo.gif") << gifBytes() << QSize(1, 1)
                             << QStringLiteral("files");
        QTest::newRow("jpeg") << QStringLiteral("logo.jpg") << pictureBytes("JPEG", Qt::green, QSize(40, 30))
                              << QSize(40, 30) << QStringLiteral("files");
        QTest::newRow("bmp") << QStringLiteral("logo.bmp") << pictureBytes("BMP", Qt::blue, QSize(31, 7))
                             << QSize(31, 7) << QStringLiteral("files");
        QTest::newRow("jpeg on the server")
            << QStringLiteral("logo.jpg") << pictureBytes("JPEG", Qt::green, QSize(40, 30)) << QSize(40, 30)
            << QStringLiteral("server");
    }
    void reportsShowTheStoredLogo()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(QString, store);
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, store);
        Frmpicture window;
        QVERIFY(window.load());
        // Two older rows: the tool replaces the first, and the reports read that one, not the other.
        QSqlQuery insert(DataFiles::database(DataFile::Logo));
        // The old pictures are 5 x 5 and 9 x 9, sizes that no data row uses, so the size alone
        // tells which picture the report read: 5 x 5 would mean the first row was not replaced, 9
        // x 9 that the wrong row was read.
        for (const int side : {5, 9}) {
            QVERIFY(
                insert.prepare(QStringLiteral("INSERT INTO \"Test\" (\"Establishment_Logo\") VALUES (?)")));
            insert.addBindValue(pictureBytes("BMP", Qt::red, QSize(side, side)));
            QVERIFY(insert.exec());
        }
        folder.write(fileName, bytes);
        Dialogs::queueAnswer(folder.filePath(fileName));
        window.choose();
        window.store();
        QCOMPARE(shownTexts(), QStringList{stored});
        // Only the size is compared, as JPEG does not keep exact pixel values.
        QCOMPARE(ResultData::storedLogo().size(), size);
    }

    // A logo database that cannot take the row says so and never claims success.
    void storeFailureIsReported()
    {
        TempProgramFolder folder;
        Frmpicture window;
        QVERIFY(window.load());
        QSqlQuery drop(DataFiles::database(DataFile::Logo));
        // The table is dropped after load(), so the window opens normally and the failure first
        // appears when store writes.
        QVERIFY(drop.exec(QStringLiteral("DROP TABLE \"Test\"")));
        folder.write(QStringLiteral("logo.gif"), gifBytes());
        Dialogs::queueAnswer(folder.filePath(QStringLiteral("logo.gif")));
        window.choose();
        window.store();
        const QStringList texts = shownTexts();
        QCOMPARE(texts.size(), 1);
        QVERIFY(texts.first() != stored);
        // The message names the file, so the user knows which one needs attention.
        QVERIFY(texts.first().contains(QStringLiteral("sample.mdb")));
        // The window keeps the choice, so the user can store again once the file is mended.
        QVERIFY(window.hasPreview());
    }

    void exitClosesTheWindow()
    {
        TempProgramFolder folder;
        Frmpicture window;
        QVERIFY(window.load());
        window.show();
        // A window never shown is not visible either, so without this wait the last check could
        // pass with a button that does nothing.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.findChild<QPushButton*>(QStringLiteral("cmdexit"))->click();
        QVERIFY(!window.isVisible());
    }
};

// Widgets and pixmaps need a full QApplication, which this macro creates; the guiless form would
// not do here.
QTEST_MAIN(TestPicstore)
#include "tst_picstore.moc"
