/*
 * Checks the printed reports end to end: subjects, the logo and its flag go into a temporary
 * database, Reports builds documents from them, and the tests read back what was laid out, painted
 * or exported. Most checks follow one path: insert rows, build a ReportDocument, paginate or
 * render it, then look items up by name and row in drawn(page). Positions are in twips, so checks
 * on rendered pixels first convert them with the dpi. The fixture's init() gives a test its own
 * data folder and switches dialogs to scripted answers, which the preview test queues before it
 * triggers an action. The helpers above the class share no state beyond the open databases.
 */
#include "DataFiles.h"
#include "DataR1.h"
#include "DataRPrint.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "ReportDocument.h"
#include "Reports.h"
#include "ResultData.h"
#include "ResultTexts.h"
#include "Subjects.h"
#include "TempProgramFolder.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QSqlQuery>
#include <QTest>
#include <QToolBar>
#include <QWidget>

#include <climits>
#include <memory>

using namespace Zavo;

namespace {

// Adds a subject with a fixed name, age 34, sex and marital status, which the expected values in
// the tests rely on. Scores are given in the order health, anxiety, belief, total, so {12, 7, 9,
// 28} has 28 as the sum of the first three. The helper returns void because QVERIFY expands to a
// plain return.
void insertSubject(const QString& code, const QString& group = QStringLiteral("A"),
                   const QString& tahsil = QStringLiteral("دیپلم"), const QVariantList& scores = {})
{
    QVariantMap fields{{QStringLiteral("FName"), QStringLiteral("علی")},
                       {QStringLiteral("LName"), QStringLiteral("رضایی")},
                       {QStringLiteral("Sen"), QStringLiteral("34")},
                       {QStringLiteral("Jens"), QStringLiteral("مرد")},
                       {QStringLiteral("Taahol"), QStringLiteral("مجرد")},
                       {QStringLiteral("Tahsil"), tahsil},
                       {QStringLiteral("Group"), group}};
    const char* const names[] = {"Afsalamati", "AnxDep", "Eteghad", "Kol"};
    // A score missing from the list becomes a null integer rather than 0. With the default empty
    // list all four are null, which is how the tests make an unscored subject.
    for (int i = 0; i < 4; ++i)
        fields.insert(QString::fromLatin1(names[i]), scores.value(i, QVariant(QMetaType(QMetaType::Int))));
    QVERIFY(Subjects::add(code, fields, std::nullopt));
}

// Documents take the flag over when they are built, so call this before the Reports function whose
// result should reflect it.
void setLogoFlag(bool on)
{
    QSqlQuery query(DataFiles::database(DataFile::Flags));
    QVERIFY(query.prepare(QStringLiteral("UPDATE \"Theme\" SET \"check1\" = ?")));
    query.addBindValue(on ? 1 : 0);
    QVERIFY(query.exec());
}

// Replaces the logo row; a null array removes it.
void setLogoBytes(const QByteArray& bytes, bool keepRow = true)
{
    // Deleting first leaves at most one logo row, however often a test calls this.
    QSqlQuery query(DataFiles::database(DataFile::Logo));
    QVERIFY(query.exec(QStringLiteral("DELETE FROM \"Test\"")));
    // keepRow alone decides whether a row remains: a null array with keepRow true still inserts a
    // row, just one without picture bytes. The logo test needs both cases apart.
    if (!keepRow)
        return;
    QVERIFY(query.prepare(QStringLiteral("INSERT INTO \"Test\" (\"Establishment_Logo\") VALUES (?)")));
    query.addBindValue(bytes);
    QVERIFY(query.exec());
}

// The default colour has red 32 and blue 160, which the logo test tells from white paper by asking
// for blue above 140 and red below 80. Another default would have to keep to those limits.
QByteArray pngBytes(const QColor& colour = QColor(0x20, 0x40, 0xA0))
{
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Returns the first match, or null. The default row -1 finds items outside the numbered rows, such
// as the list's headings; list cells and the sheet's labels are looked up with rows from 0. The
// pointer leads into the list passed in, so that list must outlive it.
const ReportDocument::Drawn* find(const QList<ReportDocument::Drawn>& drawn, const QString& name,
                                  int row = -1)
{
    for (const ReportDocument::Drawn& item : drawn) {
        if (item.name == name && item.row == row)
            return &item;
    }
    return nullptr;
}

// Collects one column down the whole document, page after page, so the order of the result is the
// printed order. The document must have been paginated or rendered before, and the Detail filter
// keeps out an item of the same name in another section.
QStringList columnTexts(const ReportDocument& document, const QString& name)
{
    QStringList texts;
    for (int page = 0; page < document.pageCount(); ++page) {
        for (const ReportDocument::Drawn& item : document.drawn(page)) {
            if (item.name == name && item.section == ReportLayout::Detail)
                texts.append(item.text);
        }
    }
    return texts;
}

QStringList codesOf(const QList<SubjectResult>& rows)
{
    QStringList codes;
    for (const SubjectResult& row : rows)
        codes.append(row.value(QStringLiteral("Code")));
    return codes;
}

// True when some pixel in the area (in twips of an A4 page rendered at dpi) is darker than light grey.
bool inked(const QImage& page, const QRect& twipsArea, int dpi)
{
    // There are 1440 twips to an inch, so at 96 dpi one pixel covers 15 twips and an area of 300
    // by 250 twips becomes 20 by 17 pixels.
    const qreal k = dpi / 1440.0;
    const QRect area(qRound(twipsArea.x() * k), qRound(twipsArea.y() * k), qRound(twipsArea.width() * k),
                     qRound(twipsArea.height() * k));
    // QRect's bottom() and right() are the last pixels inside the area, hence the inclusive loops.
    // The area has to lie within the page image, since pixel() needs valid coordinates.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(page.pixel(x, y)) < 160)
                return true;
        }
    }
    return false;
}

} // namespace

// Qt Test runs the private slots as tests, apart from initTestCase, init and cleanup, which it
// calls around them. A slot ending in _data fills the table for the slot of the same name, which
// then runs once per table row.
class TestReports : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;

private slots:
    void initTestCase()
    {
        registerFontSubstitutions();
        QApplication::setLayoutDirection(Qt::RightToLeft); // as the program runs
    }
    // Runs before each test and each data row, so subjects and logo settings from one never reach
    // the next. The folder must be opened before a helper asks DataFiles for a database.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(m_folder->openData());
        Dialogs::setScripted(true);
        Dialogs::resetScript();
    }
    // Clears leftover answers and records, so a test that stopped early cannot feed its queued
    // answers to the next one, and then removes the folder.
    void cleanup()
    {
        Dialogs::resetScript();
        Dialogs::setScripted(false);
        m_folder.reset();
    }

    void gathersAllOrOneGroupInTableOrder_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("codes");
        // The codes are expected in the order of insertion, 5, 2, 9, 7, which is neither numeric
        // nor alphabetic, so a sort added to the query would show up here.
        QTest::newRow("all subjects") << true << QString() << QStringList{u"5"_qs, u"2"_qs, u"9"_qs, u"7"_qs};
        QTest::newRow("group B") << false << u"B"_qs << QStringList{u"2"_qs, u"7"_qs};
        QTest::newRow("group without rows") << false << u"G"_qs << QStringList{};
        // The group text has to be compared as plain data. Spliced into the SQL, its quote would
        // end the literal and the OR would select all four subjects instead of code 9.
        QTest::newRow("quote in the group text") << false << u"B' OR '1'='1"_qs << QStringList{u"9"_qs};
        QTest::newRow("case matters") << false << u"b"_qs << QStringList{};
    }
    void gathersAllOrOneGroupInTableOrder()
    {
        QFETCH(bool, all);
        QFETCH(QString, group);
        QFETCH(QStringList, codes);
        insertSubject(u"5"_qs, u"A"_qs);
        insertSubject(u"2"_qs, u"B"_qs);
        insertSubject(u"9"_qs, u"B' OR '1'='1"_qs);
        insertSubject(u"7"_qs, u"B"_qs);
        bool ok = false;
        const QList<SubjectResult> rows = all ? ResultData::subjects(SubjectSelection::all(), &ok)
                                              : ResultData::subjects(SubjectSelection::group(group), &ok);
        // An empty group is a successful query with no rows, so ok has to be true for the empty
        // results as well.
        QVERIFY(ok);
        QCOMPARE(codesOf(rows), codes);

        // The printed list holds the same rows, numbered from 1.
        std::unique_ptr<ReportDocument> list = Reports::subjectList(rows);
        // drawn() describes the pages of the last layout, so pagination comes before reading the
        // columns.
        list->paginate(ReportDocument::a4Twips());
        QCOMPARE(columnTexts(*list, u"txtCode"_qs), codes);
        QStringList numbers;
        for (int i = 1; i <= codes.size(); ++i)
            numbers.append(QString::number(i));
        // Numbers are positions in the list, not codes: group B prints 1 and 2 beside the codes 2
        // and 7.
        QCOMPARE(columnTexts(*list, u"Text1"_qs), numbers);
        // An empty list still shows its banner, headings and address.
        const QList<ReportDocument::Drawn> first = list->drawn(0);
        QVERIFY(find(first, u"Label5"_qs));
        QCOMPARE(find(first, u"Label14"_qs)->text, ResultData::clinic().address);
    }

    void sheetPrintsEachValueBesideItsHeading()
    {
        insertSubject(u"41"_qs, u"C"_qs, u"کارشناسی"_qs, {12, 7, 9, 28});
        // The second subject differs in code, group, education and scores, so a sheet that picked
        // the wrong row would fail on those values.
        insertSubject(u"42"_qs, u"D"_qs, u"دکتری"_qs, {1, 1, 1, 3});
        std::unique_ptr<ReportDocument> sheet = Reports::subjectSheet(u"41"_qs);
        QVERIFY(sheet);
        sheet->paginate(ReportDocument::a4Twips());
        QCOMPARE(sheet->pageCount(), 1);
        const QList<ReportDocument::Drawn> drawn = sheet->drawn(0);

        // Ties each heading item to its caption and to the value item that belongs to it. The item
        // names follow no order, so this table is where the pairing is recorded.
        const struct
        {
            QString heading, caption, value, expected;
        } pairs[] = {
            {u"Label2"_qs, ResultTexts::code(), u"Label15"_qs, u"41"_qs},
            {u"Label7"_qs, ResultTexts::group(), u"Label16"_qs, u"C"_qs},
            {u"Label10"_qs, ResultTexts::age(), u"Label19"_qs, u"34"_qs},
            {u"Label6"_qs, ResultTexts::sex(), u"Label20"_qs, u"مرد"_qs},
            {u"Label4"_qs, ResultTexts::maritalStatus(), u"Label21"_qs, u"مجرد"_qs},
            {u"Label3"_qs, ResultTexts::education(), u"Label22"_qs, u"کارشناسی"_qs},
            {u"Label11"_qs, ResultTexts::health(), u"Label23"_qs, u"12"_qs},
            {u"Label13"_qs, ResultTexts::anxiety(), u"Label24"_qs, u"7"_qs},
            {u"Label12"_qs, ResultTexts::belief(), u"Label25"_qs, u"9"_qs},
            {u"Label8"_qs, ResultTexts::total(), u"Label26"_qs, u"28"_qs},
            {u"Label9"_qs, ResultTexts::address(), u"Label29"_qs, ResultData::clinic().address},
        };
        for (const auto& pair : pairs) {
            const ReportDocument::Drawn* heading = find(drawn, pair.heading, 0);
            const ReportDocument::Drawn* value = find(drawn, pair.value, 0);
            QVERIFY2(heading && value, qPrintable(pair.heading));
            QCOMPARE(heading->text, pair.caption);
            QCOMPARE(value->text, pair.expected);
            // Beside: on the same line, and its heading is the nearest heading to its right.
            QVERIFY2(value->rect.top() < heading->rect.bottom() && heading->rect.top() < value->rect.bottom(),
                     qPrintable(pair.value));
            // The page reads from right to left, so a heading stands to the right of its value and
            // has the larger x. For a value centred at 3000 and headings on its line at 1000, 4500
            // and 8000, the distances are -2000, 1500 and 5000; the first is skipped and 1500
            // wins.
            const int centre = value->rect.center().x();
            QString nearest;
            int nearestDistance = INT_MAX;
            for (const auto& other : pairs) {
                const ReportDocument::Drawn* candidate = find(drawn, other.heading, 0);
                // Two items share a line when their vertical spans overlap; without this test a
                // heading from another line could be the nearest one by x alone.
                const bool sameLine = candidate->rect.top() < value->rect.bottom() &&
                                      value->rect.top() < candidate->rect.bottom();
                const int distance = candidate->rect.center().x() - centre;
                if (sameLine && distance > 0 && distance < nearestDistance) {
                    nearestDistance = distance;
                    nearest = other.heading;
                }
            }
            QCOMPARE(nearest, pair.heading);
        }
        // An unknown code yields a null pointer instead of an empty sheet, so callers have to test
        // the result.
        QVERIFY(!Reports::subjectSheet(u"no such code"_qs));
    }

    void listCellsStandUnderTheirHeadingsAndUnscoredCellsStayEmpty()
    {
        insertSubject(u"1"_qs, u"A"_qs, u"کارشناسی"_qs, {12, 7, 9, 28});
        insertSubject(u"2"_qs, u"A"_qs, u"دیپلم"_qs);
        std::unique_ptr<ReportDocument> list =
            Reports::subjectList(ResultData::subjects(SubjectSelection::all()));
        list->paginate(ReportDocument::a4Twips());
        const QList<ReportDocument::Drawn> page = list->drawn(0);
        // Item names do not carry over from the sheet: Label12 heads the belief score there but
        // stands over the anxiety score 7 here, and Label13 the other way round. Check the pairing
        // per layout when renaming or moving items.
        const struct
        {
            QString heading, cell, scored, unscored;
        } columns[] = {
            {u"Label5"_qs, u"Text1"_qs, u"1"_qs, u"2"_qs},
            {u"Label2"_qs, u"txtCode"_qs, u"1"_qs, u"2"_qs},
            {u"Label7"_qs, u"txtGroup1"_qs, u"A"_qs, u"A"_qs},
            {u"Label10"_qs, u"txtScore"_qs, u"34"_qs, u"34"_qs},
            {u"Label6"_qs, u"Text6"_qs, u"مرد"_qs, u"مرد"_qs},
            {u"Label4"_qs, u"Text5"_qs, u"مجرد"_qs, u"مجرد"_qs},
            {u"Label1"_qs, u"Text4"_qs, u"کارشناسی"_qs, u"دیپلم"_qs},
            {u"Label8"_qs, u"Text2"_qs, u"28"_qs, QString()},
            {u"Label11"_qs, u"txtBPosetive"_qs, u"12"_qs, QString()},
            {u"Label12"_qs, u"txtConterlo"_qs, u"7"_qs, QString()},
            {u"Label13"_qs, u"txtEtminan"_qs, u"9"_qs, QString()},
        };
        for (const auto& column : columns) {
            const ReportDocument::Drawn* heading = find(page, column.heading);
            QVERIFY(heading);
            for (int row = 0; row < 2; ++row) {
                const ReportDocument::Drawn* cell = find(page, column.cell, row);
                QVERIFY(cell);
                // Rows count from 0 in the order of insertion, so row 0 is the scored subject.
                // QString() compares equal to an empty text, so an unscored cell must be blank,
                // and a printed 0 would fail.
                QCOMPARE(cell->text, row == 0 ? column.scored : column.unscored);
                // The centres may differ by less than 150 twips, about a tenth of an inch, which
                // allows for small differences in width but not for a cell under a neighbouring
                // heading.
                QVERIFY2(qAbs(cell->rect.center().x() - heading->rect.center().x()) < 150,
                         qPrintable(column.cell));
                QVERIFY(cell->rect.top() > heading->rect.bottom());
            }
        }
    }

    void rowNumbersStartAtOneForEveryPrint()
    {
        for (const QString& code : {u"10"_qs, u"20"_qs, u"30"_qs})
            insertSubject(code);
        const QStringList expected{u"1"_qs, u"2"_qs, u"3"_qs};
        std::unique_ptr<ReportDocument> list =
            Reports::subjectList(ResultData::subjects(SubjectSelection::all()));
        // The second pass must start over: a counter carried along would give 4, 5, 6, and drawn
        // items kept from the first pass would give six texts instead of three.
        for (int print = 0; print < 2; ++print) {
            list->paginate(ReportDocument::a4Twips());
            QCOMPARE(columnTexts(*list, u"Text1"_qs), expected);
        }
        // The preview prints through the same document; a second print of it numbers afresh too.
        QBuffer pdf;
        // The buffer has to be open for writing before the document prints into it.
        pdf.open(QIODevice::WriteOnly);
        QVERIFY(list->writePdf(&pdf));
        QCOMPARE(columnTexts(*list, u"Text1"_qs), expected);
        std::unique_ptr<ReportDocument> again =
            Reports::subjectList(ResultData::subjects(SubjectSelection::all()));
        again->paginate(ReportDocument::a4Twips());
        QCOMPARE(columnTexts(*again, u"Text1"_qs), expected);
    }

    void longListsContinueWithTheHeadingsRepeated()
    {
        const int count = 75;
        QList<SubjectResult> rows;
        // The rows are made in memory and handed straight to the list, so this test depends on the
        // layout alone and not on the database.
        for (int i = 1; i <= count; ++i)
            rows.append({{QString::number(i), u"A"_qs}});
        std::unique_ptr<ReportDocument> list = Reports::subjectList(rows);
        const QSize paper = ReportDocument::a4Twips();
        list->paginate(paper);
        QVERIFY(list->pageCount() >= 3);
        // Runs on across the pages, so a row lost, repeated or renumbered at a page break fails at
        // that row. After 75 rows it must stand at 76, which also catches rows missing at the end.
        int expectedNumber = 1;
        for (int page = 0; page < list->pageCount(); ++page) {
            const QList<ReportDocument::Drawn> drawn = list->drawn(page);
            QVERIFY2(find(drawn, u"Label5"_qs) && find(drawn, u"Label13"_qs), "headings on every page");
            // Label9 belongs to the first page and Label14, the address, to the last; the column
            // headings checked above repeat on each page.
            QCOMPARE(bool(find(drawn, u"Label9"_qs)), page == 0);
            QCOMPARE(bool(find(drawn, u"Label14"_qs)), page == list->pageCount() - 1);
            int rowsOnPage = 0;
            for (const ReportDocument::Drawn& item : drawn) {
                // Covers every drawn item, not just the rows, so the closing address has to clear
                // the bottom margin too.
                QVERIFY(item.rect.bottom() <= paper.height() - ReportDocument::BottomMargin);
                if (item.name == u"Text1"_qs) {
                    QCOMPARE(item.text, QString::number(expectedNumber++));
                    ++rowsOnPage;
                }
            }
            // Guards against pages that break too early. The last page is exempt, as it takes
            // whatever rows remain.
            if (page < list->pageCount() - 1)
                QVERIFY(rowsOnPage > 20);
        }
        QCOMPARE(expectedNumber, count + 1);
    }

    void logoOnlyWithTheFlagAndADecodablePicture_data()
    {
        QTest::addColumn<bool>("flag");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("row");
        QTest::addColumn<bool>("shown");
        QTest::newRow("flag set, picture") << true << pngBytes() << true << true;
        QTest::newRow("flag clear, picture") << false << pngBytes() << true << false;
        // The length is passed explicitly because the bytes contain a zero. Read as a C string the
        // array would stop after 3 bytes; sizeof minus the terminator keeps all 18.
        QTest::newRow("flag set, not a picture")
            << true << QByteArray("MZ\x90\x00 not a picture", sizeof("MZ\x90\x00 not a picture") - 1) << true
            << false;
        // A PNG's signature and header chunk take 33 bytes, so 40 bytes still look like a PNG with
        // a known size but end before there is any pixel data to decode.
        QTest::newRow("flag set, truncated picture") << true << pngBytes().left(40) << true << false;
        QTest::newRow("flag set, empty logo") << true << QByteArray() << true << false;
        QTest::newRow("flag set, no logo row") << true << QByteArray() << false << false;
    }
    void logoOnlyWithTheFlagAndADecodablePicture()
    {
        QFETCH(bool, flag);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, row);
        QFETCH(bool, shown);
        insertSubject(u"1"_qs, u"A"_qs, u"دیپلم"_qs, {12, 7, 9, 28});
        setLogoFlag(flag);
        setLogoBytes(bytes, row);

        const int dpi = 48;
        // Built after the flag and the bytes are stored, because the logo is settled when a
        // document is created.
        std::unique_ptr<ReportDocument> documents[] = {
            Reports::subjectSheet(u"1"_qs),
            Reports::subjectList(ResultData::subjects(SubjectSelection::all())),
            Reports::subjectList(ResultData::subjects(SubjectSelection::group(u"A"_qs)))};
        for (const auto& document : documents) {
            const QList<QImage> pages = document->renderImages(dpi);
            QCOMPARE(pages.size(), 1);
            const QList<ReportDocument::Drawn> drawn = document->drawn(0);
            // The logo frame sits outside the numbered rows in one layout and in row 0 in the
            // other, so both places are tried.
            const ReportDocument::Drawn* logo = find(drawn, u"Image4"_qs);
            if (!logo)
                logo = find(drawn, u"Image4"_qs, 0);
            QVERIFY(logo);
            // The frame is among the drawn items even without a logo; hasPicture tells whether
            // there is something to paint in it.
            QCOMPARE(logo->hasPicture, shown);
            // The picture really lands in its frame: the frame's middle is painted blue only with a logo.
            const QPoint middle(qRound(logo->rect.center().x() * dpi / 1440.0),
                                qRound(logo->rect.center().y() * dpi / 1440.0));
            // At 48 dpi a pixel covers 30 twips, so a frame centred at 3000 twips is sampled at
            // pixel 100. White paper has blue 255 but also red 255, so it fails the red limit and
            // does not count as a logo.
            const QColor colour = pages.first().pixelColor(middle);
            QCOMPARE(colour.blue() > 140 && colour.red() < 80, shown);
        }
        // An undecodable logo is left out quietly, without a notice that would interrupt printing.
        QVERIFY(Dialogs::shown().isEmpty());
    }

    void logoIsReadAfreshForEveryPrint()
    {
        insertSubject(u"1"_qs);
        setLogoBytes(pngBytes());
        setLogoFlag(true);
        // The first document is built with the flag on but laid out after the flag was cleared and
        // the picture replaced. It must still show its logo, so the picture is fixed at creation
        // and not looked up during pagination.
        std::unique_ptr<ReportDocument> first = Reports::subjectSheet(u"1"_qs);
        setLogoFlag(false);
        std::unique_ptr<ReportDocument> second = Reports::subjectSheet(u"1"_qs);
        setLogoFlag(true);
        setLogoBytes(QByteArray("garbage"));
        std::unique_ptr<ReportDocument> third = Reports::subjectSheet(u"1"_qs);
        QList<bool> shown;
        for (ReportDocument* document : {first.get(), second.get(), third.get()}) {
            document->paginate(ReportDocument::a4Twips());
            // The pointer from find() is used within the same expression, while the list from
            // drawn(0) still exists.
            shown.append(find(document->drawn(0), u"Image4"_qs, 0)->hasPicture);
        }
        QCOMPARE(shown, QList<bool>({true, false, false}));
    }

    void overlongTextsStayInTheirCells()
    {
        const QString longText = QString(u"کارشناسی ارشد روان‌شناسی بالینی "_qs)
                                     .repeated(20)
                                     .left(500);
        insertSubject(longText, u"A"_qs, longText);
        const int dpi = 96;
        std::unique_ptr<ReportDocument> list =
            Reports::subjectList(ResultData::subjects(SubjectSelection::all()));
        const QImage page = list->renderImages(dpi).first();
        const QList<ReportDocument::Drawn> drawn = list->drawn(0);
        const ReportDocument::Drawn* tahsil = find(drawn, u"Text4"_qs, 0);
        // The drawn item keeps the full 500 characters; the cut happens in painting, so it can be
        // seen in the pixels but not in the text.
        QCOMPARE(tahsil->text, longText);
        QVERIFY(inked(page, tahsil->rect.adjusted(40, 0, -40, 0), dpi));
        // The empty total beside the education stays empty.
        const ReportDocument::Drawn* total = find(drawn, u"Text2"_qs, 0);
        QVERIFY(total->text.isEmpty());
        // The inset keeps the sample away from the edges of the cell, so a line drawn there is not
        // taken for spilled text. The ink found in the education cell above shows that the
        // sampling does detect text.
        QVERIFY(!inked(page, total->rect.adjusted(60, 20, -60, -20), dpi));

        // The sheet cuts too: a long education stays left of its heading and right of the frame.
        std::unique_ptr<ReportDocument> sheet = Reports::subjectSheet(longText);
        QVERIFY(sheet);
        const QImage sheetPage = sheet->renderImages(dpi).first();
        const QList<ReportDocument::Drawn> sheetDrawn = sheet->drawn(0);
        const ReportDocument::Drawn* heading = find(sheetDrawn, u"Label3"_qs, 0);
        const ReportDocument::Drawn* value = find(sheetDrawn, u"Label22"_qs, 0);
        QCOMPARE(value->text, longText);
        // A strip from 400 to 100 twips left of the value. Text that runs from right to left would
        // spill out on this side if it were not cut.
        const QRect gap(value->rect.left() - 400, value->rect.top() + 60, 300, 250);
        QVERIFY(!inked(sheetPage, gap, dpi));
        QVERIFY(heading->rect.left() >= value->rect.right());
    }

    void bothLayoutsRenderToPdf()
    {
        insertSubject(u"1"_qs, u"B"_qs, u"دیپلم"_qs, {12, 7, 9, 28});
        setLogoFlag(true);
        setLogoBytes(pngBytes());
        // The elements of an initializer list are const, so a unique_ptr could not be moved out of
        // it. The documents are released to raw pointers here, and the loop body takes ownership
        // again at once.
        for (auto* document :
             {Reports::subjectSheet(u"1"_qs).release(),
              Reports::subjectList(ResultData::subjects(SubjectSelection::all())).release()}) {
            std::unique_ptr<ReportDocument> owned(document);
            // The layout's name becomes the file name, so the sheet and the list need different
            // names to avoid overwriting each other.
            const QString path = m_folder->filePath(owned->layout().name() + u".pdf"_qs);
            QString error;
            QVERIFY2(owned->writePdf(path, &error), qPrintable(error));
            const QByteArray pdf = m_folder->read(QFileInfo(path).fileName());
            QVERIFY(pdf.startsWith("%PDF-"));
            // PDF allows the type entry with or without a space, so both spellings are accepted.
            QVERIFY(pdf.contains("/Type /Page") || pdf.contains("/Type/Page"));
            // The Persian fonts are embedded, not left to the reader.
            QVERIFY(pdf.contains("FontFile"));
            // The pictures are written only when the variable names a folder, which must already
            // exist; an ordinary run skips this block.
            if (!qEnvironmentVariableIsEmpty("ZAVO_REPORT_SNAPSHOTS")) {
                // For a look by eye while working on the layouts.
                const QString folder = qEnvironmentVariable("ZAVO_REPORT_SNAPSHOTS") + u'/';
                owned->renderImages(110).first().save(folder + owned->layout().name() + u".png"_qs);
                std::unique_ptr<ReportDocument> longList =
                    Reports::subjectList(QList<SubjectResult>(40, {{u"1"_qs}}));
                // Reads the second page, so the 40 rows must be enough to overflow the first.
                longList->renderImages(70).at(1).save(folder + u"page2.png"_qs);
                // QFile::copy does not overwrite, so the PDF of an earlier run has to go first.
                QFile::remove(folder + owned->layout().name() + u".pdf"_qs);
                QFile::copy(path, folder + owned->layout().name() + u".pdf"_qs);
            }
        }
        // Comes after the loop because it changes the clinic's details and adds subjects, which
        // would alter the documents rendered above.
        if (!qEnvironmentVariableIsEmpty("ZAVO_REPORT_SNAPSHOTS")) {
            // Overlong clinic details and names, and a subject not yet scored.
            const QString folder = qEnvironmentVariable("ZAVO_REPORT_SNAPSHOTS") + u'/';
            const QString longText =
                QString(u"کارشناسی ارشد روان‌شناسی بالینی "_qs)
                    .repeated(20)
                    .left(500);
            QSqlQuery query(DataFiles::database(DataFile::Main));
            QVERIFY(query.prepare(u"UPDATE \"Theme\" SET \"Name\" = ?, \"Adress\" = ?"_qs));
            query.addBindValue(longText);
            query.addBindValue(longText);
            QVERIFY(query.exec());
            insertSubject(longText, longText, longText);
            insertSubject(u"3"_qs, u"C"_qs);
            Reports::subjectList(ResultData::subjects(SubjectSelection::all()))
                ->renderImages(110)
                .first()
                .save(folder + u"stress-list.png"_qs);
            Reports::subjectSheet(longText)->renderImages(110).first().save(folder + u"stress-sheet.png"_qs);
        }
        // A folder that cannot be written reports failure and leaves nothing behind.
        std::unique_ptr<ReportDocument> sheet = Reports::subjectSheet(u"1"_qs);
        QString error;
        // The parent folder does not exist, so the file cannot be opened. The caller must get both
        // a false result and a message to show.
        QVERIFY(!sheet->writePdf(m_folder->filePath(u"missing/folder/x.pdf"_qs), &error));
        QVERIFY(!error.isEmpty());
    }

    void csvHoldsTheListedRows()
    {
        // The code holds a comma, double quotes and an apostrophe, to exercise the quoting of
        // cells.
        insertSubject(u"O'Neil, \"Jr\""_qs, u"A"_qs, u"کارشناسی ارشد"_qs, {12, 7, 9, 28});
        insertSubject(u"2"_qs, u"A"_qs, u"=HYPERLINK(\"x\")"_qs);
        insertSubject(u"3"_qs, u"B"_qs, u"line\nbreak"_qs);
        // The false leaves the subjects' names out, which is why the expected lines below go from
        // the code straight to the group.
        const QByteArray bytes = Reports::csv(ResultData::subjects(SubjectSelection::group(u"A"_qs)), false);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // Skips the three bytes of the UTF-8 mark, which would otherwise stick to the first
        // heading.
        const QString text = QString::fromUtf8(bytes.mid(3));
        const QStringList lines = text.split(u"\r\n"_qs);
        QCOMPARE(lines.size(), 4); // heading, two rows, the empty text after the last line end
        QCOMPARE(lines.at(0), Reports::csvHeadings(false).join(u','));
        // The file starts with the headings of the printed list, in the same order; the comma
        // after them proves that further columns follow.
        QVERIFY(lines.at(0).startsWith(DataRPrint::headings().join(u',') + u','));
        QCOMPARE(lines.at(0).section(u',', 0, 0), ResultTexts::rowNumber());
        // Inner quotes are doubled and the cell is wrapped in quotes, so O'Neil, "Jr" becomes
        // "O'Neil, ""Jr""". The total 28 comes before the three scores 12, 7 and 9, unlike the
        // order insertSubject takes.
        QCOMPARE(lines.at(1), u"1,\"O'Neil, \"\"Jr\"\"\",A,34,مرد,مجرد,کارشناسی ارشد,28,12,7,9,1,1,1,,"_qs);
        // A text starting with an equals sign gets an apostrophe in front, so a spreadsheet shows
        // it as text instead of running it as a formula. The unscored subject leaves four empty
        // cells, which keeps the later columns in place.
        QCOMPARE(lines.at(2), u"2,2,A,34,مرد,مجرد,\"'=HYPERLINK(\"\"x\"\")\",,,,,1,1,1,,"_qs);
        QVERIFY(lines.at(3).isEmpty());
        // A line break inside a value stays inside its quoted cell.
        const QString other =
            QString::fromUtf8(Reports::csv(ResultData::subjects(SubjectSelection::group(u"B"_qs))).mid(3));
        QVERIFY(other.contains(u"\"line\nbreak\""_qs));
        // Without rows the export is still a valid file: the mark, the heading line and its line
        // end.
        QCOMPARE(Reports::csv({}, false),
                 QByteArray("\xEF\xBB\xBF") + Reports::csvHeadings(false).join(u',').toUtf8() + "\r\n");
    }

    void previewDoesNotBlockAndSavesPdfAndCsv()
    {
        insertSubject(u"1"_qs, u"A"_qs, u"دیپلم"_qs, {12, 7, 9, 28});
        insertSubject(u"2"_qs, u"B"_qs);
        QWidget window;
        window.show();
        Reports::previewGroup(&window, u"A"_qs);
        // The QPointer turns null when the dialog is destroyed, which is what the later checks
        // wait for.
        QPointer<QPrintPreviewDialog> dialog = window.findChild<QPrintPreviewDialog*>(u"ReportPreview"_qs);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(window.isEnabled());
        if (!qEnvironmentVariableIsEmpty("ZAVO_REPORT_SNAPSHOTS")) {
            dialog->resize(900, 700);
            QTest::qWait(50);
            dialog->grab().save(qEnvironmentVariable("ZAVO_REPORT_SNAPSHOTS") + u"/preview.png"_qs);
        }

        auto* savePdf = dialog->findChild<QAction*>(u"savePdf"_qs);
        auto* saveCsv = dialog->findChild<QAction*>(u"saveCsv"_qs);
        QVERIFY(savePdf && saveCsv);
        // Every saving action is a button in plain sight at the opening width, none behind an
        // overflow button, and its caption fits.
        QTest::qWait(20);
        for (const char* name : {"savePdf", "saveCsv", "saveSav"}) {
            auto* action = dialog->findChild<QAction*>(QLatin1StringView(name));
            QVERIFY2(action, name);
            QWidget* button = nullptr;
            // A tool bar makes its own button for an action, so the button is found through the
            // bar that holds the action. One pushed behind the overflow button would not be
            // visible.
            for (QToolBar* bar : dialog->findChildren<QToolBar*>()) {
                if (bar->actions().contains(action))
                    button = bar->widgetForAction(action);
            }
            QVERIFY2(button && button->isVisible(), name);
            // The button's position is relative to its tool bar, so it is mapped to the dialog
            // before the two are compared.
            const QRect inDialog(button->mapTo(dialog.data(), QPoint(0, 0)), button->size());
            QVERIFY2(dialog->rect().contains(inDialog), name);
            QVERIFY2(button->width() >= button->sizeHint().width(), name);
        }
        // Queued before the trigger, because the action asks for the file name while trigger() is
        // still running.
        Dialogs::queueAnswer(m_folder->filePath(u"group"_qs)); // the suffix is added
        savePdf->trigger();
        QVERIFY(m_folder->read(u"group.pdf"_qs).startsWith("%PDF-"));
        // Asked first, as for SPSS, whether the names go too.
        Dialogs::queueAnswer(false);
        // Answers are used up in the order of the questions: first the choice on names, then the
        // file name.
        Dialogs::queueAnswer(m_folder->filePath(u"group.csv"_qs));
        saveCsv->trigger();
        QCOMPARE(m_folder->read(u"group.csv"_qs),
                 Reports::csv(ResultData::subjects(SubjectSelection::group(u"A"_qs)), false));
        // The PDF gives a chooser and a notice, the CSV a question, a chooser and a notice. Taking
        // the records also empties them, so the next count starts from zero.
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 5); // two choosers, two notices, the question on the names
        QCOMPARE(shown.at(0).kind, Dialogs::Kind::SaveFile);
        QCOMPARE(shown.at(1).kind, Dialogs::Kind::Notice);
        QCOMPARE(shown.at(2).kind, Dialogs::Kind::Question);
        // Cancelling the chooser writes nothing.
        savePdf->trigger();
        QCOMPARE(Dialogs::takeShown().size(), 1);

        dialog->close();
        // The dialog is destroyed after closing, possibly not until events are processed, so the
        // check retries. Going on earlier could let the next findChild return the old preview.
        QTRY_VERIFY(dialog.isNull());

        // The sheet's preview has no CSV action; an unknown code shows a notice and no preview.
        Reports::previewSubjectSheet(&window, u"1"_qs);
        dialog = window.findChild<QPrintPreviewDialog*>(u"ReportPreview"_qs);
        QVERIFY(dialog);
        QVERIFY(!dialog->findChild<QAction*>(u"saveCsv"_qs));
        dialog->close();
        QTRY_VERIFY(dialog.isNull());
        Reports::previewSubjectSheet(&window, u"404"_qs);
        QVERIFY(!window.findChild<QPrintPreviewDialog*>());
        const QList<Dialogs::Shown> notices = Dialogs::takeShown();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().text, ResultTexts::noSuchSubject());

        // The all-subjects preview opens beside the window as well.
        Reports::previewAllSubjects(&window);
        // The preview is left open on purpose of nothing further being checked; as a child of the
        // window it is destroyed with it at the end of the test.
        QVERIFY(window.findChild<QPrintPreviewDialog*>());
    }

    void safeFileStems()
    {
        // Each dot and slash becomes one underscore, so the six characters before "etc" give six
        // underscores and no path separator is left.
        QCOMPARE(Reports::safeFileStem(u"../../etc/passwd"_qs), u"______etc_passwd"_qs);
        // Letters beyond ASCII, digits, hyphen and underscore are kept, so Persian codes stay
        // readable in file names.
        QCOMPARE(Reports::safeFileStem(u"کد-12_a"_qs), u"کد-12_a"_qs);
        QCOMPARE(Reports::safeFileStem(QString(200, u'x')).size(), 60);
    }
};

// Supplies main() with the application object that the widgets and fonts need. The moc file is
// included below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestReports)
#include "tst_reports.moc"
