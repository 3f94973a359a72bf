/*
 * Builds the printed result sheet of one subject, with an optional second part on the history of
 * the scores. The constructor lays out the fixed sheet through load(), leaving empty labels and an
 * empty picture that the setters later find by element name. The pairs table ties the two steps
 * together: load() creates labels from it and setSubject() fills the same labels from the
 * subject's fields. setRanks() and setHistory() add new elements to m_layout instead, and
 * document() hands the layout over, so the setters come before it. paintFrame() draws the
 * background, with coordinates that must agree with those of the labels.
 */
#include "DataR1.h"

#include "ResultTexts.h"
#include "ScoreCharts.h"
#include "ScoreMeaning.h"
#include "GroupStatistics.h"
#include "Settings.h"

#include <QChart>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace Zavo {

namespace {

// The sheet's size in twips, 1440 to the inch: about 112 by 134 mm. The element positions and the
// drawing in paintFrame() are all expressed in this system.
constexpr int Width = 6330;
constexpr int Height = 7620;

// A caption label and the value label belonging to it. The caption is a function pointer, so its
// text is fetched when load() runs and not when this static table is set up.
struct Pair
{
    const char* heading;
    QString (*caption)();
    int left, top, width, height;
    const char* value;
    int valueLeft, valueTop, valueWidth, valueHeight;
    const char* field;
    bool rightAligned;
};

// The value names are the keys for setCaption() and the field names the keys for
// SubjectResult::value(), so both must be spelled exactly as there. The score labels' positions
// are repeated in paintFrame() and, centred, in setRanks().
const Pair pairs[] = {
    {"Label2", &ResultTexts::code, 5472, 1472, 237, 465, "Label15", 4752, 1472, 669, 465, "Code", false},
    {"Label7", &ResultTexts::group, 4176, 1472, 510, 465, "Label16", 3600, 1472, 669, 465, "Group", false},
    {"Label10", &ResultTexts::age, 3168, 1472, 450, 465, "Label19", 2592, 1472, 669, 465, "Sen", false},
    {"Label6", &ResultTexts::sex, 2160, 1472, 465, 465, "Label20", 1584, 1472, 669, 465, "Jens", false},
    {"Label4", &ResultTexts::maritalStatus, 1152, 1472, 456, 465, "Label21", 432, 1472, 813, 465, "Taahol",
     false},
    {"Label3", &ResultTexts::education, 5040, 2048, 774, 465, "Label22", 3024, 2048, 1965, 465, "Tahsil",
     true},
    {"Label11", &ResultTexts::health, 4535, 3155, 1395, 600, "Label23", 3654, 3218, 825, 465, "Afsalamati",
     false},
    {"Label13", &ResultTexts::anxiety, 2331, 3155, 1110, 630, "Label24", 1449, 3218, 825, 465, "AnxDep",
     false},
    {"Label12", &ResultTexts::belief, 4535, 4289, 1365, 377, "Label25", 3672, 4208, 825, 465, "Eteghad",
     false},
    {"Label8", &ResultTexts::total, 2268, 4226, 600, 465, "Label26", 1431, 4208, 825, 465, "Kol", false},
};

QString latin(const char* text)
{
    return QString::fromLatin1(text);
}

// A web address as a sheet prints it: without the scheme and the closing slash.
QString printedAddress(QString address)
{
    // At most one scheme is removed, whatever its letter case; the rest of the address keeps its
    // case.
    for (const QString& scheme : {QStringLiteral("https://"), QStringLiteral("http://")}) {
        if (address.startsWith(scheme, Qt::CaseInsensitive)) {
            address.remove(0, scheme.size());
            break;
        }
    }
    // Removes several closing slashes if there are any; an empty address ends the loop at once.
    while (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

// The radius is half a diagonal. Fill and outline come from the painter's current brush and pen,
// which the caller sets beforehand.
void diamond(QPainter& painter, const QPointF& centre, qreal radius)
{
    const QPointF points[] = {centre + QPointF(0, -radius), centre + QPointF(radius, 0),
                              centre + QPointF(0, radius), centre + QPointF(-radius, 0)};
    painter.drawPolygon(points, 4);
}

} // namespace

DataR1::DataR1()
    : m_layout(load())
{
}

ReportLayout DataR1::load()
{
    ReportLayout layout(QStringLiteral("DataR1"), Width);
    const ReportFont nazanin{QStringLiteral("B Nazanin"), 9.75, true};

    // A token height that holds until setHistory() turns the footer into the second page.
    layout.band(ReportLayout::ReportFooter).height = 30;
    ReportBand& detail = layout.band(ReportLayout::Detail);
    detail.height = Height;

    // The frame is appended before the labels because its filled background covers the whole sheet
    // and the texts have to lie over it.
    ReportElement frame;
    frame.kind = ReportElement::Artwork;
    frame.name = QStringLiteral("Image1");
    frame.rect = QRect(0, 0, Width, Height);
    frame.artwork = &DataR1::paintFrame;
    detail.elements.append(frame);

    detail.elements.append(labelAt(QStringLiteral("Label1"), QRect(2331, 126, 1635, 630),
                                   ResultTexts::questionnaireName(),
                                   {QStringLiteral("Arabic Transparent"), 14.25, true}));
    // Holds no image yet; setLogo() finds the element by this name.
    ReportElement logo;
    logo.kind = ReportElement::Picture;
    logo.name = QStringLiteral("Image4");
    logo.rect = QRect(416, 291, 1253, 999);
    detail.elements.append(logo);

    const ReportFont small{QStringLiteral("Arial"), 8.25, false};
    // The address is read from the settings now and stored as text, so a setting changed later
    // shows up only in a newly built DataR1.
    ReportElement web = labelAt(QStringLiteral("Label5"), QRect(2160, 7012, 2010, 240),
                                printedAddress(Settings::value(Settings::WebSite)), small);
    web.alignment = Qt::AlignLeft;
    detail.elements.append(web);
    // The variable can be reused because append() has stored a copy of the first label.
    web = labelAt(QStringLiteral("Label14"), QRect(2160, 7300, 2010, 240),
                  printedAddress(Settings::value(Settings::ShopSite)), small);
    web.alignment = Qt::AlignLeft;
    detail.elements.append(web);

    for (const Pair& pair : pairs) {
        ReportElement heading =
            labelAt(latin(pair.heading), QRect(pair.left, pair.top, pair.width, pair.height), pair.caption(),
                    nazanin);
        heading.wordWrap = true;
        detail.elements.append(heading);
        // Created with an empty caption, so a sheet without a subject prints blank fields until
        // setSubject() fills them.
        ReportElement value =
            labelAt(latin(pair.value),
                    QRect(pair.valueLeft, pair.valueTop, pair.valueWidth, pair.valueHeight), {}, nazanin);
        if (pair.rightAligned)
            value.alignment = Qt::AlignRight;
        detail.elements.append(value);
    }
    ReportElement heading =
        labelAt(QStringLiteral("Label9"), QRect(5228, 6236, 639, 504), ResultTexts::address(), nazanin);
    detail.elements.append(heading);
    // Two lines of the sheet may be needed here, hence the word wrap; setAddress() fills it under
    // this name.
    ReportElement address = labelAt(QStringLiteral("Label29"), QRect(378, 6236, 4860, 810), {}, nazanin);
    address.alignment = Qt::AlignRight;
    address.wordWrap = true;
    detail.elements.append(address);
    return layout;
}

void DataR1::setSubject(const SubjectResult& subject)
{
    // Walks the same table as load(), so a new row in pairs is both laid out and filled. A second
    // call replaces the earlier captions.
    for (const Pair& pair : pairs)
        m_layout.setCaption(latin(pair.value), subject.value(latin(pair.field)));
}

// Appends labels without removing earlier ones, so it is meant to be called once per object.
void DataR1::setRanks(const std::array<QList<ClinicNorms::Rank>, GroupStatistics::ScaleCount>& ranks)
{
    // Under each score: its percentile ranks among the clinic's scored subjects, one line each.
    const QRect places[GroupStatistics::ScaleCount] = {
        {3366, 3700, 1400, 480}, {1161, 3700, 1400, 480}, {3384, 4690, 1400, 480}, {1143, 4690, 1400, 480}};
    ReportBand& detail = m_layout.band(ReportLayout::Detail);
    for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
        QStringList lines;
        for (const ClinicNorms::Rank& rank : ranks[size_t(scale)])
            lines.append(QStringLiteral("رتبه درصدی %1: %2 (%3)")
                             .arg(rank.among, QString::number(rank.rank, 'f', 0),
                                  ClinicNorms::leftToRight(QStringLiteral("n = %1").arg(rank.count))));
        // A scale without ranks gets no label at all, not an empty one.
        if (lines.isEmpty())
            continue;
        ReportElement label = labelAt(QStringLiteral("Rank%1").arg(scale + 1), places[scale],
                                      lines.join(u'\n'), {QStringLiteral("B Nazanin"), 6.75, false});
        label.wordWrap = true;
        label.alignment = Qt::AlignHCenter | Qt::AlignTop;
        detail.elements.append(label);
    }
}

void DataR1::setAddress(const QString& address)
{
    m_layout.setCaption(QStringLiteral("Label29"), address);
}

void DataR1::setLogo(const QImage& logo)
{
    m_layout.setPicture(QStringLiteral("Image4"), logo);
}

// Expects the entries from oldest to newest, and a meaning, if given, that covers the same
// entries. With fewer than two entries there is no course to show and the sheet stays a single
// page.
void DataR1::setHistory(const QList<ScoreHistory::Entry>& entries, const HistoryHeading& heading,
                        const ScoreMeaning* meaning)
{
    if (entries.size() < 2)
        return;
    // The report footer, taller than what is left of the first page, starts the second page.
    ReportBand& footer = m_layout.band(ReportLayout::ReportFooter);
    footer.height = 14000;
    // Drops the elements of an earlier call, so calling again replaces the history instead of
    // printing one over the other.
    footer.elements.clear();
    ReportElement title = labelAt(QStringLiteral("HistoryTitle"), QRect(0, 0, Width, 500),
                                  QStringLiteral("روند نمره‌ها در اجراهای آزمون"),
                                  {QStringLiteral("B Titr"), 12, true});
    footer.elements.append(title);

    const ReportFont ownerFont{QStringLiteral("B Nazanin"), 9.75, true};
    QString subject = ResultTexts::code() + QStringLiteral(": ") + heading.code;
    if (!heading.name.trimmed().isEmpty())
        subject += QStringLiteral("   ") + heading.name.trimmed();
    // The three boxes of this line adjoin without overlapping: 3930 to 6330 for the subject, 2030
    // to 3930 for the clinic and −1000 to 2030 for the print date, which reaches past the sheet's
    // left edge.
    ReportElement owner =
        labelAt(QStringLiteral("HistorySubject"), QRect(3930, 520, 2400, 330), subject, ownerFont);
    owner.alignment = Qt::AlignRight | Qt::AlignVCenter;
    footer.elements.append(owner);
    footer.elements.append(
        labelAt(QStringLiteral("HistoryClinic"), QRect(2030, 520, 1900, 330), heading.clinic, ownerFont));
    ReportElement printed = labelAt(QStringLiteral("HistoryPrinted"), QRect(-1000, 520, 3030, 330),
                                    QStringLiteral("تاریخ چاپ: ") + heading.printed, ownerFont);
    printed.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    footer.elements.append(printed);

    ReportElement chart;
    chart.kind = ReportElement::Artwork;
    chart.name = QStringLiteral("HistoryChart");
    // Wider than the sheet (the page has the room): the four scale names fit on the legend's one
    // line at a readable size.
    chart.rect = QRect(-1500, 900, Width + 3000, 5200);
    // The chart is painted later, when the caller's ScoreMeaning may be gone, so the closure owns
    // a copy. Sharing it keeps copies of the closure cheap; the entries are captured by value for
    // the same reason.
    std::shared_ptr<const ScoreMeaning> kept =
        meaning ? std::make_shared<const ScoreMeaning>(*meaning) : nullptr;
    chart.artwork = [entries, kept](QPainter& painter, const QRectF& rect) {
        std::unique_ptr<QChart> drawn(ScoreCharts::history(entries, kept.get()));
        // The page's own title stands above the chart; the chart does not repeat it.
        drawn->setTitle(QString());
        // The size passed here must stay equal to that of chart.rect, since the printed size of
        // the chart is worked out from it.
        ScoreCharts::paint(drawn.get(), painter, rect, ScoreCharts::printedSize(QSizeF(Width + 3000, 5200)));
    };
    footer.elements.append(chart);

    // The table's columns from right to left.
    const struct
    {
        // The name does double duty: it is part of the element names and selects below which part
        // of an entry the cell shows.
        const char* name;
        QString heading;
        int width;
    } columns[] = {
        {"Date", QStringLiteral("تاریخ"), 1230},
        {"Time", QStringLiteral("ساعت"), 1000},
        {"Afsalamati", GroupStatistics::scaleName(GroupStatistics::Health), 1100},
        {"AnxDep", GroupStatistics::scaleName(GroupStatistics::Anxiety), 1100},
        {"Eteghad", GroupStatistics::scaleName(GroupStatistics::Belief), 950},
        {"Kol", GroupStatistics::scaleName(GroupStatistics::Total), 950},
    };
    const ReportFont headingFont{QStringLiteral("B Nazanin"), 8.25, true};
    const ReportFont cellFont{QStringLiteral("B Nazanin"), 9, false};
    const int headingTop = 6200, headingHeight = 560, rowHeight = 300;
    // The table is capped, while the chart above it still receives all entries.
    const qsizetype shown = qMin<qsizetype>(entries.size(), HistoryTableRows);
    // The column widths add up to 6330, exactly Width, so the date column covers 5100 to 6330 and
    // the last one ends at x = 0. A new or wider column has to take its width from the others.
    int right = Width;
    for (const auto& column : columns) {
        const int left = right - column.width;
        ReportElement columnHeading =
            labelAt(QStringLiteral("HistoryHeading") + latin(column.name),
                    QRect(left, headingTop, column.width, headingHeight), column.heading, headingFont);
        columnHeading.wordWrap = true;
        columnHeading.background = QColor(0xE0, 0xE0, 0xE0);
        footer.elements.append(columnHeading);
        for (qsizetype row = 0; row < shown; ++row) {
            // Newest first: with 5 entries, row 0 shows entry 4 and row 4 shows entry 0. When the
            // table is capped, the oldest entries are the ones left out.
            const qsizetype at = entries.size() - 1 - row;
            const ScoreHistory::Entry& entry = entries.at(at);
            const QString name = latin(column.name);
            // Date and Time also fall through to 3, which does no harm: their text is not taken
            // from the scores and the index below skips them.
            const int scale = name == u"Afsalamati" ? 0 : name == u"AnxDep" ? 1 : name == u"Eteghad" ? 2 : 3;
            QString text = name == u"Date"   ? entry.date
                           : name == u"Time" ? entry.time
                                             : QString::number(entry.scores()[size_t(scale)]);
            // A score that changed reliably from the first carries its index and a star.
            if (meaning && meaning->count() == entries.size() && name != u"Date" && name != u"Time") {
                // The same position is used in entries and in meaning, hence the check that both
                // have equal length; if they differ, the scores are printed without an index.
                const ScoreMeaning::Figures& figures = meaning->at(at, GroupStatistics::Scale(scale));
                if (figures.reliableFirst)
                    text += QStringLiteral(" (") + ScoreMeaning::shownIndex(figures.rciFirst, true) + u')';
            }
            // A score with its index takes a smaller type to stay inside its cell.
            const bool withIndex = text.contains(QStringLiteral("✱"));
            footer.elements.append(labelAt(
                QStringLiteral("History%1%2").arg(row + 1).arg(name),
                QRect(left, headingTop + headingHeight + int(row) * rowHeight, column.width, rowHeight), text,
                withIndex ? ReportFont{cellFont.family, 7.5, false} : cellFont));
        }
        right = left;
    }
    ReportElement rule;
    rule.kind = ReportElement::Rule;
    rule.name = QStringLiteral("HistoryRule");
    // Lies on the border between the headings and the first row, at y = 6200 + 560 = 6760.
    rule.line = QLine(0, headingTop + headingHeight, Width, headingTop + headingHeight);
    footer.elements.append(rule);
    // The first free position under the table, which each following text moves on. Five rows give
    // 6760 + 5 × 300 + 60 = 8320.
    int below = headingTop + headingHeight + int(shown) * rowHeight + 60;
    if (entries.size() > shown) {
        ReportElement more = labelAt(
            QStringLiteral("HistoryMore"), QRect(0, below, Width, 300),
            QStringLiteral("%1 اجرای جدیدتر از %2 اجرا در جدول آمده است.").arg(shown).arg(entries.size()),
            cellFont);
        footer.elements.append(more);
        below += 300;
    }
    if (meaning) {
        ReportElement basis = labelAt(QStringLiteral("HistoryBasis"), QRect(0, below, Width, 1300),
                                      meaning->explanation(), {QStringLiteral("B Nazanin"), 7.5, false});
        basis.wordWrap = true;
        basis.alignment = Qt::AlignRight | Qt::AlignTop;
        footer.elements.append(basis);
        // The explanation takes 1300 and 100 stay free below it. The band grows only once below
        // passes 12600; a shorter table keeps the height of 14000 that forces the new page.
        footer.height = qMax(footer.height, below + 1400);
    }
}

// Elements not set by then print as load() left them, which means empty value labels.
std::unique_ptr<ReportDocument> DataR1::document() const
{
    return std::make_unique<ReportDocument>(m_layout, 1, ReportDocument::FieldValue());
}

void DataR1::paintFrame(QPainter& painter, const QRectF& rect)
{
    // Drawn in the sheet's own twips so that the panels sit behind the headings and values.
    painter.translate(rect.topLeft());
    // Maps the 6330 by 7620 sheet onto whatever rectangle the renderer gives, so the figures below
    // hold at every resolution. Later shapes cover earlier ones, which is why the background fill
    // comes first.
    painter.scale(rect.width() / Width, rect.height() / Height);
    painter.setRenderHint(QPainter::Antialiasing);

    const QColor teal(0x1E, 0x5A, 0x5A);
    const QColor gold(0xB0, 0x8D, 0x3C);
    const QColor panel(0xEC, 0xF4, 0xF1);
    const QColor warm(0xF7, 0xF3, 0xE8);

    painter.fillRect(QRectF(0, 0, Width, Height), QColor(0xFD, 0xFC, 0xF8));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its line: the teal border covers 10 to 50 from the edge, the gold one 84
    // to 96, which leaves a light gap between them.
    painter.setPen(QPen(teal, 40));
    painter.drawRect(QRectF(30, 30, Width - 60, Height - 60));
    painter.setPen(QPen(gold, 12));
    painter.drawRect(QRectF(90, 90, Width - 180, Height - 180));

    // Corner ornaments inside the inner border: a quarter ring and a small diamond in each corner.
    painter.save();
    // The clip cuts the full circles drawn around the corners down to quarter rings. restore()
    // lifts it again for the rest of the sheet.
    painter.setClipRect(QRectF(90, 90, Width - 180, Height - 180));
    const QPointF corners[] = {
        {90, 90}, {Width - 90.0, 90}, {90, Height - 90.0}, {Width - 90.0, Height - 90.0}};
    for (const QPointF& corner : corners) {
        // The signs point from the corner into the sheet: at the right edge x is 6240, dx is −1
        // and the diamond sits at 6130. Its farthest tips are about 198 from the corner, against
        // the ring's radius of 200.
        const qreal dx = corner.x() < Width / 2 ? 1 : -1;
        const qreal dy = corner.y() < Height / 2 ? 1 : -1;
        painter.setPen(QPen(teal, 10));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(corner, 200, 200);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gold);
        diamond(painter, corner + QPointF(dx * 110, dy * 110), 55);
    }
    painter.restore();

    // Divider under the title and logo.
    painter.setPen(QPen(gold, 12));
    painter.drawLine(QPointF(420, 1350), QPointF(Width - 420.0, 1350));
    painter.setPen(Qt::NoPen);
    painter.setBrush(teal);
    diamond(painter, QPointF(Width / 2.0, 1350), 60);

    // Panels behind the subject's data, the scores and the address.
    auto roundPanel = [&](const QRectF& area, const QColor& fill, const QColor& line) {
        painter.setBrush(fill);
        painter.setPen(QPen(line, 10));
        painter.drawRoundedRect(area, 90, 90);
    };
    // The panels have to enclose the labels from pairs: the data rows run from 1472 to 2513 within
    // 1420 to 2570, the scores from 3155 to 4691 within 3060 to 4760.
    roundPanel(QRectF(300, 1420, Width - 600.0, 1150), panel, teal);
    roundPanel(QRectF(300, 3060, Width - 600.0, 1700), panel, teal);
    roundPanel(QRectF(300, 6150, Width - 600.0, 840), warm, gold);

    // Score boxes behind the four values, centred on the line of figures (the values are set at the
    // top of their labels, so the boxes sit a little above the labels' middle).
    const QRectF scoreBoxes[] = {
        {3654, 3150, 825, 440}, {1449, 3150, 825, 440}, {3672, 4140, 825, 440}, {1431, 4140, 825, 440}};
    // Left edges and widths repeat those of Label23 to Label26 and the tops lie 68 higher, 3150
    // against 3218 and 4140 against 4208. Moving a score label means moving its box too.
    for (const QRectF& box : scoreBoxes) {
        painter.setBrush(Qt::white);
        painter.setPen(QPen(gold, 10));
        painter.drawRoundedRect(box, 60, 60);
    }

    // A quiet ornament between the scores and the address: an eight-pointed star in two squares.
    const QPointF centre(Width / 2.0, 5450);
    painter.setBrush(Qt::NoBrush);
    for (int turn = 0; turn < 2; ++turn) {
        QPainterPath square;
        for (int corner = 0; corner < 4; ++corner) {
            // The first turn puts the corners at 0, 90, 180 and 270 degrees, a square standing on
            // its tip; the second adds 45 degrees, an upright one. Together they form the eight
            // points.
            const qreal angle = qDegreesToRadians(45.0 * turn + 90.0 * corner);
            const QPointF point = centre + QPointF(420 * qCos(angle), 420 * qSin(angle));
            if (corner == 0)
                square.moveTo(point);
            else
                square.lineTo(point);
        }
        square.closeSubpath();
        painter.setPen(QPen(turn == 0 ? teal : gold, 10));
        painter.drawPath(square);
    }
    painter.setPen(QPen(teal, 8));
    painter.drawEllipse(centre, 190, 190);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gold);
    diamond(painter, centre, 70);
    // Draws the same line and diamond to the left (−1) and right (1) of the star. The line starts
    // 100 beyond the star's points, at 520 against 420, and stops 15 short of the diamond's tip at
    // 2315.
    for (int side = -1; side <= 1; side += 2) {
        painter.setPen(QPen(gold, 10));
        painter.drawLine(centre + QPointF(side * 520.0, 0), centre + QPointF(side * 2300.0, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(teal);
        diamond(painter, centre + QPointF(side * 2360.0, 0), 45);
    }
    // A row of small diamonds between the data and the scores.
    painter.setBrush(gold);
    // Seven diamonds 260 apart, from x = 2385 to 3945, with the larger one in the middle at 3165.
    // They have no outline because the pen is still off from the loop above.
    for (int i = -3; i <= 3; ++i)
        diamond(painter, QPointF(Width / 2.0 + i * 260, 2810), i == 0 ? 50 : 30);
}

} // namespace Zavo
