/*
 * Lays out a printed table of subjects from one static column table and turns a list of results
 * into a document. load() builds the bands: a banner, the column headings, one row per subject and
 * a closing address line. The setters then fill the named elements that load() leaves blank, so
 * the names used in both places must agree. document() joins the layout to a copy of the rows
 * through callbacks, while headings() and headingFields() expose the same column table to other
 * callers.
 */
#include "DataRPrint.h"

#include "ResultTexts.h"
#include "Settings.h"

namespace Zavo {

namespace {

// One printed column: its heading in the page header and its cell in the detail band. The caption
// is a function pointer, so the text is fetched when load() or headings() runs, not while static
// data is being initialised. There is no cell top, because load() places each cell at 0.
struct Column
{
    const char* heading;
    QString (*caption)();
    int left, top, width, height;
    const char* cell;
    const char* field; // empty: the running row number
    int cellLeft, cellWidth, cellHeight;
};

// From right to left, as printed.
const Column columns[] = {
    {"Label5", &ResultTexts::rowNumber, 8945, 496, 525, 465, "Text1", "", 9008, 495, 360},
    {"Label2", &ResultTexts::code, 8378, 496, 525, 465, "txtCode", "Code", 8441, 480, 360},
    {"Label7", &ResultTexts::group, 7721, 496, 660, 465, "txtGroup1", "Group", 7721, 690, 360},
    {"Label10", &ResultTexts::age, 7155, 496, 600, 465, "txtScore", "Sen", 7200, 474, 360},
    {"Label6", &ResultTexts::sex, 6376, 496, 752, 465, "Text6", "Jens", 6376, 722, 360},
    {"Label4", &ResultTexts::maritalStatus, 5476, 496, 860, 465, "Text5", "Taahol", 5380, 941, 360},
    {"Label1", &ResultTexts::education, 3522, 496, 1730, 465, "Text4", "Tahsil", 3446, 1826, 360},
    {"Label8", &ResultTexts::total, 2736, 496, 638, 465, "Text2", "Kol", 2698, 684, 360},
    {"Label11", &ResultTexts::health, 1732, 37, 918, 1173, "txtBPosetive", "Afsalamati", 1734, 932, 400},
    {"Label12", &ResultTexts::anxiety, 824, 228, 858, 945, "txtConterlo", "AnxDep", 756, 873, 405},
    {"Label13", &ResultTexts::belief, 38, 189, 675, 945, "txtEtminan", "Eteghad", 16, 645, 400},
};

// The table's vertical rules, shared by the headings and the rows.
const int ruleXs[] = {9513, 8946, 8379, 7725, 7167, 6360, 5342, 3430, 2682, 1724, 748, 0};
// Equals the first entry of ruleXs, so the horizontal rules reach exactly to the rightmost
// vertical one.
constexpr int Width = 9513;

QString latin(const char* text)
{
    return QString::fromLatin1(text);
}

// Serves both labels and fields. A field is given an empty caption here and its data field name
// afterwards, by the caller.
ReportElement text(ReportElement::Kind kind, const QString& name, const QRect& rect, const QString& caption,
                   const ReportFont& font)
{
    ReportElement element;
    element.kind = kind;
    element.name = name;
    element.rect = rect;
    element.text = caption;
    element.font = font;
    return element;
}

ReportElement fill(const QString& name, const QRect& rect, const QColor& colour)
{
    ReportElement element;
    element.kind = ReportElement::Fill;
    element.name = name;
    element.rect = rect;
    element.background = colour;
    return element;
}

ReportElement rule(int x1, int y1, int x2, int y2)
{
    ReportElement element;
    element.kind = ReportElement::Rule;
    element.line = QLine(x1, y1, x2, y2);
    return element;
}

// Draws each vertical rule from the band's top down to bottom, at the same positions for headings
// and rows, so that the columns line up between the two bands.
void addTableRules(ReportBand& band, int bottom, const QList<int>& horizontals)
{
    for (int x : ruleXs)
        band.elements.append(rule(x, 0, x, bottom));
    for (int y : horizontals)
        band.elements.append(rule(0, y, Width, y));
}

} // namespace

DataRPrint::DataRPrint()
    : m_layout(load())
{
}

ReportLayout DataRPrint::load()
{
    ReportLayout layout(QStringLiteral("DataRPrint"), Width);
    const ReportFont nazanin{QStringLiteral("B Nazanin"), 9.75, true};
    const ReportFont mitra{QStringLiteral("B Mitra"), 9.75, true};

    ReportBand& header = layout.band(ReportLayout::ReportHeader);
    header.height = 1605;
    header.elements.append(fill(QStringLiteral("Image2"), QRect(0, 0, 9510, 1605), QColor(0xC0, 0xC0, 0xC0)));
    // Stays blank until setClinic() finds it by this name.
    header.elements.append(text(ReportElement::Label, QStringLiteral("Label9"), QRect(56, 113, 9373, 776), {},
                                {QStringLiteral("B Titr"), 14.25, true}));
    header.elements.append(
        text(ReportElement::Label, QStringLiteral("Label3"), QRect(1436, 945, 6105, 510),
             QString(ResultTexts::reportTitle() + QStringLiteral("  ") + ResultTexts::questionnaireName()),
             {QStringLiteral("B Nazanin"), 12, true}));
    ReportElement logo;
    logo.kind = ReportElement::Picture;
    logo.name = QStringLiteral("Image4");
    logo.rect = QRect(128, 579, 1253, 999);
    header.elements.append(logo);

    ReportBand& pageHeader = layout.band(ReportLayout::PageHeader);
    pageHeader.height = 1260;
    pageHeader.elements.append(
        fill(QStringLiteral("Image1"), QRect(0, 0, 9510, 1252), QColor(0xE0, 0xE0, 0xE0)));
    ReportBand& detail = layout.band(ReportLayout::Detail);
    // Has to hold the tallest cell, which is txtConterlo at 405.
    detail.height = 405;
    // A heading and its cell come from the same table entry but have their own left and width, and
    // both must fit between two vertical rules. For Label8 the heading spans 2736 to 3374 and the
    // cell 2698 to 3382, inside the rules at 2682 and 3430.
    for (const Column& column : columns) {
        ReportElement heading =
            text(ReportElement::Label, latin(column.heading),
                 QRect(column.left, column.top, column.width, column.height), column.caption(), nazanin);
        heading.wordWrap = true;
        pageHeader.elements.append(heading);
        ReportElement cell =
            text(ReportElement::Field, latin(column.cell),
                 QRect(column.cellLeft, 0, column.cellWidth, column.cellHeight), {}, nazanin);
        // This name is what the document later passes to the value callback; for Text1 it is empty
        // and the row hook supplies the text.
        cell.field = latin(column.field);
        detail.elements.append(cell);
    }
    addTableRules(pageHeader, 1260, {0, 1249});
    // A row draws just its bottom line. Its top line is the one closing the row above, or the line
    // at 1249 under the headings.
    addTableRules(detail, 378, {378});

    ReportBand& footer = layout.band(ReportLayout::ReportFooter);
    footer.height = 378;
    ReportElement caption = text(ReportElement::Label, QStringLiteral("Label15"), QRect(8945, 0, 555, 375),
                                 ResultTexts::addressCaption(), mitra);
    caption.alignment = Qt::AlignRight;
    // The colon is written first so that it stands at the left end, after the word.
    caption.direction = Qt::LeftToRight;
    footer.elements.append(caption);
    // Ends at 3906 + 5040 = 8946, where the caption Label15 begins, so the address reads on
    // directly from its caption.
    ReportElement address =
        text(ReportElement::Label, QStringLiteral("Label14"), QRect(3906, 0, 5040, 378), {}, mitra);
    address.alignment = Qt::AlignRight;
    address.background = QColor(0xF8, 0xF8, 0xF8);
    footer.elements.append(address);
    // The credit text is read from the settings while the layout is being built, so an object that
    // already exists keeps the text it was loaded with.
    ReportElement credit =
        text(ReportElement::Label, QStringLiteral("Label16"), QRect(252, 0, 4164, 288),
             Settings::value(Settings::CreditLine), {QStringLiteral("B Mitra"), 9.75, false});
    credit.alignment = Qt::AlignLeft;
    footer.elements.append(credit);
    return layout;
}

void DataRPrint::setClinic(const ClinicDetails& clinic)
{
    m_layout.setCaption(QStringLiteral("Label9"), clinic.name);
    m_layout.setCaption(QStringLiteral("Label14"), clinic.address);
}

void DataRPrint::setLogo(const QImage& logo)
{
    m_layout.setPicture(QStringLiteral("Image4"), logo);
}

// The callbacks may run long after this call returns, so they own what they use through shared
// pointers and do not depend on the caller's list.
std::unique_ptr<ReportDocument> DataRPrint::document(const QList<SubjectResult>& rows) const
{
    auto source = std::make_shared<const QList<SubjectResult>>(rows);
    // Both hooks must see the same number, hence a shared integer and not one captured by value in
    // each.
    auto counter = std::make_shared<int>(0);
    ReportDocument::Hooks hooks;
    // Without this reset, a second print of three rows would be numbered 4, 5, 6.
    hooks.begin = [counter] { *counter = 0; };
    // The row index is ignored: the number is the count of calls since begin, so it relies on one
    // call per row, in order.
    hooks.formatDetail = [counter](int, DetailCells& cells) {
        ++*counter;
        cells.setText(QStringLiteral("Text1"), QString::number(*counter));
    };
    return std::make_unique<ReportDocument>(
        m_layout, int(source->size()),
        [source](int row, const QString& field) {
            // The empty name of the row number column is answered before the subject is looked up;
            // at() needs a row from 0 to size − 1.
            return field.isEmpty() ? QString() : source->at(row).value(field);
        },
        hooks);
}

// Runs parallel to headingFields(): the same index means the same column in both, for example 0
// for the row number and 7 for the total, whose field is Kol. Reordering the column table changes
// both lists and the result of load() together.
QStringList DataRPrint::headings()
{
    QStringList result;
    for (const Column& column : columns)
        result.append(column.caption());
    return result;
}

QStringList DataRPrint::headingFields()
{
    QStringList result;
    for (const Column& column : columns)
        result.append(latin(column.field));
    return result;
}

} // namespace Zavo
