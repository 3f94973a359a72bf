/*
 * Lays a banded report out on pages and paints them to a printer, a PDF or images. Positions are
 * kept in twips, 1440 to the inch and 20 to the point, and become device dots only when painting.
 * paginate fills m_pages with placed bands and the finished texts of the detail rows; visit then
 * walks one page and gives each element its position and text, for both drawn and paintPage. print
 * and renderImages paginate for themselves, while drawn and paintPage use the pages of the last
 * run, so paginate has to come before them.
 */
#include "ReportDocument.h"

#include "PrivateFiles.h"
#include "Version.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextOption>

#include <cmath>

namespace Zavo {

// Names and texts run in parallel, so the index of a name is the index of its text. If two
// elements share a name, only the first is reached. An unknown name gives an empty text.
QString DetailCells::text(const QString& element) const
{
    const qsizetype index = m_names.indexOf(element);
    return index >= 0 ? m_texts.at(index) : QString();
}

// Changes an existing cell only; false tells the caller that no element has this name.
bool DetailCells::setText(const QString& element, const QString& text)
{
    const qsizetype index = m_names.indexOf(element);
    if (index < 0)
        return false;
    m_texts[index] = text;
    return true;
}

ReportDocument::ReportDocument(const ReportLayout& layout, int rowCount, FieldValue value, Hooks hooks)
    : m_layout(layout),
      m_rowCount(qMax(0, rowCount)),
      m_value(std::move(value)),
      m_hooks(std::move(hooks))
{
    // Collected in band order, the same order in which paginate builds the texts of a row, so that
    // DetailCells can match them by index.
    for (const ReportElement& element : m_layout.band(ReportLayout::Detail).elements) {
        if (element.drawsText())
            m_detailNames.append(element.name);
    }
}

QSize ReportDocument::a4Twips()
{
    // A4 is 595 by 842 points, which makes 11900 by 16840 twips.
    const QSizeF points = QPageSize(QPageSize::A4).size(QPageSize::Point);
    return QSize(qRound(points.width() * 20), qRound(points.height() * 20));
}

void ReportDocument::paginate(const QSize& paperTwips)
{
    m_pages.clear();
    // Centres the layout: one 9900 wide on paper 11900 wide starts at 1000. A layout wider than
    // the paper starts at 0.
    m_left = qMax(0, (paperTwips.width() - m_layout.width()) / 2);
    const int footerHeight = m_layout.band(ReportLayout::PageFooter).height;
    // The lowest point a body band may reach; the room for the page footer is kept free on each
    // page.
    const int limit = paperTwips.height() - BottomMargin - footerHeight;
    int y = 0;
    // Stays false while a page holds only headers. place starts a new page only when it is true,
    // so no page ends up with headers and no body.
    bool pageHasBody = false;

    // Puts a band at y without asking whether it fits and moves y down by its height. Row -1 marks
    // a band that belongs to no data row.
    auto placeRaw = [&](ReportLayout::Section section, int row, QStringList texts) {
        m_pages.last().bands.append({section, y, row, std::move(texts)});
        y += m_layout.band(section).height;
    };
    auto startPage = [&](bool first) {
        m_pages.append(Page{});
        y = TopMargin;
        pageHasBody = false;
        if (first)
            placeRaw(ReportLayout::ReportHeader, -1, {});
        placeRaw(ReportLayout::PageHeader, -1, {});
    };
    auto finishPage = [&]() {
        const int keep = y;
        // The footer goes at limit instead of y, so it sits at the same height on a full page and
        // a short one.
        y = limit;
        placeRaw(ReportLayout::PageFooter, -1, {});
        y = keep;
    };
    auto place = [&](ReportLayout::Section section, int row, QStringList texts) {
        // A band taller than a whole page is placed anyway rather than pushed on for ever.
        if (pageHasBody && y + m_layout.band(section).height > limit) {
            finishPage();
            startPage(false);
        }
        placeRaw(section, row, std::move(texts));
        pageHasBody = true;
    };

    // Runs on each pagination before the first value is asked for, so hooks that carry something
    // from row to row can start afresh.
    if (m_hooks.begin)
        m_hooks.begin();
    startPage(true);
    const QList<ReportElement>& detail = m_layout.band(ReportLayout::Detail).elements;
    for (int row = 0; row < m_rowCount; ++row) {
        QStringList texts;
        texts.reserve(m_detailNames.size());
        // Must add one text for exactly those elements whose drawsText is true; visit and
        // DetailCells count by that, and a mismatch would shift texts into the wrong cells.
        for (const ReportElement& element : detail) {
            if (element.kind == ReportElement::Field)
                texts.append(m_value ? m_value(row, element.field) : QString());
            else if (element.kind == ReportElement::Label)
                texts.append(element.text);
        }
        if (m_hooks.formatDetail) {
            DetailCells cells(m_detailNames, texts);
            m_hooks.formatDetail(row, cells);
        }
        place(ReportLayout::Detail, row, std::move(texts));
    }
    // Goes through place, so it moves to a new page when it does not fit. A report without rows
    // still gets one page with its headers and footers.
    place(ReportLayout::ReportFooter, -1, {});
    finishPage();
}

// Only detail bands take the texts stored by paginate; other bands show the element's own text. A
// page number out of range visits nothing.
template <typename Visit> void ReportDocument::visit(int page, Visit&& visitor) const
{
    if (page < 0 || page >= m_pages.size())
        return;
    for (const Placed& placed : m_pages.at(page).bands) {
        const ReportBand& band = m_layout.band(placed.section);
        const QPoint offset(m_left, placed.top);
        qsizetype textIndex = 0;
        for (const ReportElement& element : band.elements) {
            QString text;
            if (element.drawsText()) {
                text = placed.section == ReportLayout::Detail ? placed.texts.value(textIndex) : element.text;
                ++textIndex;
            }
            visitor(placed, element, element.rect.translated(offset), element.line.translated(offset), text);
        }
    }
}

// Lists what a page holds, in twips. A rule has a line instead of a box, and normalized keeps its
// width and height from going negative when the line runs left or up.
QList<ReportDocument::Drawn> ReportDocument::drawn(int page) const
{
    QList<Drawn> result;
    visit(page, [&](const Placed& placed, const ReportElement& element, const QRect& rect, const QLine& line,
                    const QString& text) {
        Drawn item{placed.section,
                   element.name,
                   element.kind,
                   text,
                   element.kind == ReportElement::Rule ? QRect(line.p1(), line.p2()).normalized() : rect,
                   placed.row,
                   element.kind == ReportElement::Picture && !element.picture.isNull()};
        result.append(item);
    });
    return result;
}

// rect and line are already in device dots; scale is needed only for the thickness of rules.
void ReportDocument::paintElement(QPainter& painter, const ReportElement& element, const QRectF& rect,
                                  const QLineF& line, const QString& text, qreal scale) const
{
    switch (element.kind) {
    case ReportElement::Fill:
        painter.fillRect(rect, element.background);
        return;
    case ReportElement::Rule: {
        // 15 twips are 6.25 dots at 600 dpi and 1 dot at 96 dpi. The minimum of 1 keeps rules
        // visible at lower resolutions.
        QPen pen(Qt::black, qMax<qreal>(1.0, 15 * scale));
        pen.setCapStyle(Qt::SquareCap);
        painter.setPen(pen);
        painter.drawLine(line);
        return;
    }
    case ReportElement::Picture: {
        if (element.picture.isNull())
            return;
        // Fits the picture into its box and centres it: 400 by 200 in a box of 1000 by 1000
        // becomes 1000 by 500 with 250 free above and below.
        const QSizeF size = QSizeF(element.picture.size()).scaled(rect.size(), Qt::KeepAspectRatio);
        const QRectF target(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2,
                            size.width(), size.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, element.picture);
        return;
    }
    case ReportElement::Artwork:
        if (element.artwork) {
            // The callback may change the painter as it likes; the elements after it must not see
            // that.
            painter.save();
            element.artwork(painter, rect);
            painter.restore();
        }
        return;
    case ReportElement::Label:
    case ReportElement::Field:
        break;
    }

    if (element.background.isValid())
        painter.fillRect(rect, element.background);
    // Tested after the background is filled, so an empty cell still gets its colour.
    if (text.isEmpty())
        return;
    QFont font = element.font.font();
    painter.setFont(font);
    painter.setPen(Qt::black);

    // AlignAbsolute keeps left and right as the layout gives them; without it Qt swaps them for
    // right-to-left text.
    QTextOption option(element.alignment | Qt::AlignTop | Qt::AlignAbsolute);
    option.setTextDirection(element.direction);
    QString shown = text;
    if (element.wordWrap) {
        option.setWrapMode(QTextOption::WordWrap);
        auto overflows = [&] {
            const QRectF needed = painter.boundingRect(rect, shown, option);
            return needed.width() > rect.width() + 0.5 || needed.height() > rect.height() + 0.5;
        };
        // A wrapped caption that needs one line more than its box has is set a little smaller
        // rather than losing its last word.
        for (qreal size = element.font.pointSize; overflows() && size > element.font.pointSize * 0.8;) {
            // Steps down a quarter point at a time: a 10 point caption is tried down to 8. font is
            // a copy, so the element keeps its own size.
            size -= 0.25;
            font.setPointSizeF(size);
            painter.setFont(font);
        }
    } else {
        option.setWrapMode(QTextOption::NoWrap);
        // Measured for the painter's device, because widths at screen resolution would not match a
        // rect in 600 dpi dots.
        const QFontMetricsF metrics(painter.font(), painter.device());
        // A text longer than its cell is cut with an ellipsis and never runs over its neighbours.
        if (metrics.horizontalAdvance(shown) > rect.width())
            shown = metrics.elidedText(shown, Qt::ElideRight, rect.width());
    }
    // Drawn clipped to the cell, so nothing reaches a neighbour.
    painter.drawText(rect, shown, option);
}

void ReportDocument::paintPage(QPainter& painter, int page, const QPointF& originTwips) const
{
    // At 600 dpi the scale is 600 / 1440, so an inch of 1440 twips becomes 600 dots. The origin is
    // added before scaling and is therefore in twips too.
    const qreal scale = painter.device()->logicalDpiY() / 1440.0;
    auto toDevice = [&](qreal twips, qreal origin) { return (twips + origin) * scale; };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    visit(page, [&](const Placed&, const ReportElement& element, const QRect& rect, const QLine& line,
                    const QString& text) {
        const QRectF deviceRect(toDevice(rect.x(), originTwips.x()), toDevice(rect.y(), originTwips.y()),
                                rect.width() * scale, rect.height() * scale);
        const QLineF deviceLine(toDevice(line.x1(), originTwips.x()), toDevice(line.y1(), originTwips.y()),
                                toDevice(line.x2(), originTwips.x()), toDevice(line.y2(), originTwips.y()));
        paintElement(painter, element, deviceRect, deviceLine, text, scale);
    });
    painter.restore();
}

bool ReportDocument::print(QPagedPaintDevice* device)
{
    if (!device)
        return false;
    const QPageLayout pageLayout = device->pageLayout();
    const QRectF full = pageLayout.fullRect(QPageLayout::Point);
    // With a printable area starting 10 points in, the origin is -200 twips: an element at 1000 is
    // painted 800 from that corner, which is 1000 from the paper's edge.
    const QRectF paintable = pageLayout.paintRect(QPageLayout::Point);
    paginate(QSize(qRound(full.width() * 20), qRound(full.height() * 20)));
    QPainter painter;
    if (!painter.begin(device))
        return false;
    // The painter's origin is the corner of the printable area, not of the paper.
    const QPointF origin(-paintable.left() * 20, -paintable.top() * 20);
    for (int page = 0; page < pageCount(); ++page) {
        // The device is on its first page once painting begins, so newPage is called only between
        // pages; calling it for page 0 would leave a blank sheet.
        if (page > 0 && !device->newPage())
            return false;
        paintPage(painter, page, origin);
    }
    return painter.end();
}

bool ReportDocument::writePdf(QIODevice* device)
{
    QPdfWriter writer(device);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Without margins the printable area is the whole sheet, and the origin in print comes to 0.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // Has to be set before print, since paintPage takes its scale from the device's resolution.
    writer.setResolution(600);
    writer.setCreator(programTitle());
    writer.setTitle(m_layout.name());
    return print(&writer);
}

bool ReportDocument::writePdf(const QString& path, QString* error)
{
    // Written beside the target and put in its place only when complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // print gives no reason for a failure, so the error is just the word PDF. The target keeps its
    // old content.
    if (!writePdf(&file)) {
        file.cancelWriting();
        if (error)
            *error = QStringLiteral("PDF");
        return false;
    }
    if (!commitPrivately(file)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QList<QImage> ReportDocument::renderImages(int dpi)
{
    const QSize paper = a4Twips();
    paginate(paper);
    QList<QImage> images;
    // At 96 dpi an A4 page becomes 793 by 1123 pixels.
    const QSize pixels(qRound(paper.width() * dpi / 1440.0), qRound(paper.height() * dpi / 1440.0));
    for (int page = 0; page < pageCount(); ++page) {
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(Qt::white);
        // paintPage reads the resolution from the image, so it must be set before painting: 96 dpi
        // is 96 / 0.0254, rounded to 3780 dots per metre.
        const int dotsPerMeter = qRound(dpi / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        QPainter painter(&image);
        paintPage(painter, page);
        // Ended before the image is copied into the list, so that no painter is still at work on
        // it.
        painter.end();
        images.append(image);
    }
    return images;
}

} // namespace Zavo
