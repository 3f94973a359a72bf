/*
 * Turns audit trail entries into a printable table and into a CSV file. For print, document() lays
 * out the bands, has rowsThatFit() split long details over several rows, and gives the
 * ReportDocument a function that looks up a cell by row and column number. For CSV, writeCsv()
 * writes each entry as AuditQuery hands it over and commits the file only at the end. Both take
 * their columns from AuditQuery, so the widths here must match its column order.
 */
#include "AuditReport.h"

#include "AuditQuery.h"
#include "PrivateFiles.h"
#include "Reports.h"

#include <QFontMetricsF>
#include <QImage>
#include <QSaveFile>

namespace Zavo {

namespace {

// In twips, 1440 to the inch. The ten widths below add up to exactly this, which puts the left
// edge of the last column at 0; what one column gains, another has to give.
constexpr int Width = 10200;
// From the right, as the grid shows them.
constexpr int widths[AuditQuery::ColumnCount] = {600, 950, 750, 1150, 650, 850, 950, 1100, 700, 2500};

// Wrapping and right, middle alignment suit most cells; document() overrides the alignment where
// it needs another.
ReportElement cellAt(ReportElement::Kind kind, const QString& name, const QRect& rect, const ReportFont& font)
{
    ReportElement element;
    element.kind = kind;
    element.name = name;
    element.rect = rect;
    element.font = font;
    element.wordWrap = true;
    element.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return element;
}

ReportElement rule(int x1, int y1, int x2, int y2)
{
    ReportElement element;
    element.kind = ReportElement::Rule;
    element.line = QLine(x1, y1, x2, y2);
    return element;
}

// Shared by the cells, their rules and the fitting test, which have to agree on it.
constexpr int detailHeight = 620;

// A detail band has one height: details longer than a row holds go on in rows of their own below
// it, so that the paper shows every line the grid and the CSV file show.
QList<QStringList> rowsThatFit(const QList<QStringList>& rows, const ReportFont& cellFont)
{
    // Measured in twips, as the cells are laid out.
    QImage twips(1, 1, QImage::Format_ARGB32);
    // 1440 dots per 0.0254 metres is about 56693 per metre. One pixel is then one twip, and a 7.5
    // point font measures 150.
    twips.setDotsPerMeterX(qRound(1440 / 0.0254));
    twips.setDotsPerMeterY(qRound(1440 / 0.0254));
    const QFontMetricsF metrics(cellFont.font(), &twips);
    // The same size as the cell document() draws, with 30 taken off on each side. If the two
    // differ, text judged to fit could be cut on paper.
    const QRectF cell(0, 0, widths[AuditQuery::Details] - 60, detailHeight);
    auto fits = [&](const QString& text) {
        // boundingRect() gives the room the wrapped text needs, which may be taller than the cell
        // passed in.
        return metrics.boundingRect(cell, Qt::TextWordWrap | Qt::AlignRight | Qt::AlignTop, text).height() <=
               cell.height();
    };
    QList<QStringList> fitted;
    fitted.reserve(rows.size());
    for (const QStringList& row : rows) {
        const QString details = row.value(AuditQuery::Details);
        if (fits(details)) {
            fitted.append(row);
            continue;
        }
        QStringList chunk;
        QStringList cells = row;
        auto flush = [&] {
            cells[AuditQuery::Details] = chunk.join(u'\n');
            fitted.append(cells);
            // A row that goes on shows only its details.
            cells = QStringList(AuditQuery::ColumnCount, QString());
            chunk.clear();
        };
        for (const QString& line : details.split(u'\n')) {
            if (!chunk.isEmpty() && !fits(QStringList(chunk + QStringList{line}).join(u'\n')))
                flush();
            chunk.append(line);
        }
        // The last line is appended after any flush in the loop, so there is always a chunk left
        // to write here.
        flush();
    }
    return fitted;
}

} // namespace

std::unique_ptr<ReportDocument> AuditReport::document(const QList<QStringList>& rows, const Heading& heading)
{
    ReportLayout layout(QStringLiteral("AuditTrail"), Width);
    const ReportFont titleFont{QStringLiteral("B Titr"), 14.25, true};
    const ReportFont headingFont{QStringLiteral("B Nazanin"), 9.75, true};
    const ReportFont cellFont{QStringLiteral("B Nazanin"), 7.5, false};

    // The four parts are stacked by hand at 0, 600, 1000 and 1360, the last ending at 1960 in a
    // band of 2000. A taller part means moving those below it.
    ReportBand& header = layout.band(ReportLayout::ReportHeader);
    header.elements.append(
        labelAt(QStringLiteral("Clinic"), QRect(0, 0, Width, 600), heading.clinic.name, titleFont));
    header.elements.append(labelAt(QStringLiteral("Title"), QRect(0, 600, Width, 400),
                                   QStringLiteral("گزارش تغییرات — چاپ ") + heading.printed, headingFont));
    ReportElement filter =
        labelAt(QStringLiteral("Filter"), QRect(0, 1000, Width, 360), heading.filter, headingFont);
    filter.alignment = Qt::AlignRight | Qt::AlignVCenter;
    header.elements.append(filter);
    ReportElement chain =
        labelAt(QStringLiteral("Chain"), QRect(0, 1360, Width, 600), heading.chain, headingFont);
    chain.alignment = Qt::AlignRight | Qt::AlignTop;
    chain.wordWrap = true;
    header.elements.append(chain);
    header.height = 2000;

    ReportBand& pageHeader = layout.band(ReportLayout::PageHeader);
    ReportBand& detail = layout.band(ReportLayout::Detail);
    pageHeader.height = 420;
    detail.height = detailHeight;
    const QStringList headings = AuditQuery::headings();
    // Columns are placed from the right edge: column 0 spans 9600 to 10200 with its text from 9630
    // to 10170, and column 1 then has its right edge at 9600.
    int right = Width;
    for (int column = 0; column < AuditQuery::ColumnCount; ++column) {
        const int left = right - widths[column];
        ReportElement title = cellAt(ReportElement::Label, QStringLiteral("Heading%1").arg(column),
                                     QRect(left + 30, 0, widths[column] - 60, 420), headingFont);
        title.text = headings.at(column);
        title.alignment = Qt::AlignCenter;
        pageHeader.elements.append(title);
        ReportElement cell = cellAt(ReportElement::Field, QStringLiteral("Cell%1").arg(column),
                                    QRect(left + 30, 0, widths[column] - 60, detailHeight), cellFont);
        // The field name is the column number as text; the lookup function below turns it back
        // with toInt().
        cell.field = QString::number(column);
        // Long details read from their first line down, as far as the row holds them.
        if (column == AuditQuery::Details)
            cell.alignment = Qt::AlignRight | Qt::AlignTop;
        detail.elements.append(cell);
        pageHeader.elements.append(rule(left, 0, left, 420));
        detail.elements.append(rule(left, 0, left, detailHeight));
        right = left;
    }
    pageHeader.elements.append(rule(Width, 0, Width, 420));
    pageHeader.elements.append(rule(0, 0, Width, 0));
    pageHeader.elements.append(rule(0, 420, Width, 420));
    detail.elements.append(rule(Width, 0, Width, detailHeight));
    // Only a bottom rule is drawn, as the top one comes from the row above or the page header.
    detail.elements.append(rule(0, detailHeight, Width, detailHeight));

    // The lookup function holds this shared pointer, which keeps the rows alive after the method
    // returns. The row count is that of the split list, which can be longer than rows.
    auto source = std::make_shared<const QList<QStringList>>(rowsThatFit(rows, cellFont));
    return std::make_unique<ReportDocument>(
        layout, int(source->size()),
        [source](int row, const QString& field) { return source->at(row).value(field.toInt()); });
}

// Removes the Unicode directional isolates, invisible marks that steer how mixed right-to-left and
// left-to-right text is shown. Left in a file, they would make cells that look equal compare as
// different.
QString AuditReport::plain(const QString& cell)
{
    QString text = cell;
    text.remove(QChar(0x2066)).remove(QChar(0x2067)).remove(QChar(0x2068)).remove(QChar(0x2069));
    return text;
}

namespace {

QByteArray csvLine(const QStringList& row, bool plainCells)
{
    QStringList cells;
    cells.reserve(row.size());
    for (const QString& cell : row)
        cells.append(Reports::csvCell(plainCells ? AuditReport::plain(cell) : cell));
    return (cells.join(u',') + QStringLiteral("\r\n")).toUtf8();
}

QByteArray csvStart()
{
    // The UTF-8 byte order mark has to be the very first bytes; spreadsheet programs use it to
    // recognise the encoding.
    return QByteArray("\xEF\xBB\xBF") + csvLine(AuditQuery::headings(), false);
}

} // namespace

bool AuditReport::writeCsv(const QString& path, const AuditTrail::Filter& filter, QString* error)
{
    // QSaveFile writes to a temporary file, so a file already at path stays as it was until the
    // commit.
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly) && file.write(csvStart()) >= 0;
    QString readError;
    const bool read = written && AuditQuery::eachEntry(
                                     filter,
                                     [&file, &written](const AuditTrail::Entry& entry) {
                                         // A failed write returns false to stop the reading, and
                                         // written remembers that the file was at fault.
                                         written = file.write(csvLine(AuditQuery::cells(entry), true)) >= 0;
                                         return written;
                                     },
                                     &readError);
    if (read && written && commitPrivately(file))
        return true;
    // A failed write, or a failed commit after everything was read, is the file's error; readError
    // is used only when the reading failed while the writes went well. The text is taken before
    // cancelWriting(), which sets an error message of its own.
    if (error)
        *error = !written || read ? file.errorString() : readError;
    file.cancelWriting();
    return false;
}

} // namespace Zavo
