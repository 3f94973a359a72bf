/*
 * Builds the printable page of a group's scores as one tall band of labels plus a painted chart.
 * The row and heading methods turn figures into lists of texts and do no layout; document() places
 * those lists cell by cell. A running top offset carries the position down the page, so the blocks
 * must be added in reading order and each must move top past itself. Columns are filled from the
 * right edge leftwards, so the first text of each list is the rightmost cell. The reliability
 * tables follow the item table only when a Reliability is passed in.
 */
#include "StatisticsReport.h"

#include "Quartiles.h"
#include "ReliabilityReading.h"
#include "ResultTexts.h"
#include "ScoreCharts.h"

#include <QChart>
#include <QPainter>

namespace Zavo {

namespace {

// Full width of the band. The column widths of each table in document() add up to exactly this,
// for example 1513 + 5 * 1600 = 9513 for the answers per item. Widening one column means narrowing
// another, or the last column starts left of zero.
constexpr int Width = 9513;

} // namespace

// The order here must match figureRow() cell for cell, and both need as many entries as the widths
// array in document(), which is indexed by column without a check.
QStringList StatisticsReport::figureHeadings()
{
    return {QStringLiteral("مقیاس"),        QStringLiteral("تعداد"),    QStringLiteral("میانگین"),
            QStringLiteral("انحراف معیار"), QStringLiteral("چارک اول"), QStringLiteral("میانه"),
            QStringLiteral("چارک سوم"),     QStringLiteral("کمینه"),    QStringLiteral("بیشینه")};
}

QStringList StatisticsReport::figureRow(const GroupStatistics& statistics, GroupStatistics::Scale scale)
{
    const GroupStatistics::Figures figures = statistics.figures(scale);
    // With nobody counted there is no smallest or largest score, so those two cells go through
    // shown() with NaN, the way a missing figure is displayed, instead of printing a number that
    // looks like a real score.
    const bool any = figures.count > 0;
    return {GroupStatistics::scaleName(scale),
            QString::number(figures.count),
            GroupStatistics::shown(figures.mean),
            GroupStatistics::shown(figures.deviation),
            GroupStatistics::shown(figures.lowerQuartile),
            GroupStatistics::shown(figures.median, 1),
            GroupStatistics::shown(figures.upperQuartile),
            any ? QString::number(figures.minimum) : GroupStatistics::shown(qQNaN()),
            any ? QString::number(figures.maximum) : GroupStatistics::shown(qQNaN())};
}

// The typed text is joined on rather than put in with arg(), so a percent sign in a group or name
// stays plain text. A selection kind without its own case would get the caption for all subjects.
QString StatisticsReport::subjectsCaption(const SubjectSelection& selection)
{
    switch (selection.by()) {
    case SubjectSelection::By::All:
        break;
    case SubjectSelection::By::Group:
        return QStringLiteral("گروه ") + selection.text();
    case SubjectSelection::By::FirstName:
        return QStringLiteral("آزمودنی‌های با نام ") + selection.text();
    case SubjectSelection::By::LastName:
        return QStringLiteral("آزمودنی‌های با نام خانوادگی ") + selection.text();
    }
    return QStringLiteral("همه آزمودنی‌ها");
}

QString StatisticsReport::countsCaption(const GroupStatistics& statistics)
{
    return QStringLiteral(
               "%1 آزمودنی نمره‌گذاری‌شده؛ %2 آزمودنی بدون نمره در محاسبه نیامده‌اند.")
        .arg(statistics.scored())
        .arg(statistics.unscored());
}

std::unique_ptr<ReportDocument> StatisticsReport::document(const GroupStatistics& statistics,
                                                           const SubjectSelection& selection,
                                                           const ClinicDetails& clinic,
                                                           const Reliability* reliability, qint64 leftOut)
{
    ReportLayout layout(QStringLiteral("GroupStatistics"), Width);
    // A reference into layout: all elements go in through it, and its height is set last, before
    // layout is handed to the document.
    ReportBand& band = layout.band(ReportLayout::Detail);
    const ReportFont titleFont{QStringLiteral("B Titr"), 14.25, true};
    const ReportFont headingFont{QStringLiteral("B Nazanin"), 9.75, true};
    const ReportFont cellFont{QStringLiteral("B Nazanin"), 9.75, false};

    band.elements.append(labelAt(QStringLiteral("Clinic"), QRect(0, 0, Width, 600), clinic.name, titleFont));
    band.elements.append(labelAt(QStringLiteral("Title"), QRect(0, 600, Width, 450),
                                 QStringLiteral("آمار نمره‌ها — ") + subjectsCaption(selection),
                                 headingFont));
    band.elements.append(
        labelAt(QStringLiteral("Counts"), QRect(0, 1050, Width, 400), countsCaption(statistics), cellFont));

    // The figures: one row per scale, columns from right to left.
    const int widths[] = {2113, 800, 950, 1100, 950, 900, 950, 850, 900};
    int top = 1550;
    const QStringList headings = figureHeadings();
    // Places one table row and moves top down by its height. The right edge starts at Width and
    // shrinks by each column: the first cell spans 7400 to 9513, the second 6600 to 7400. The
    // column number is added to the prefix, so the cells of one row get different names.
    auto row = [&](const QString& prefix, const QStringList& cells, const ReportFont& font, int height) {
        int right = Width;
        for (qsizetype column = 0; column < cells.size(); ++column) {
            const int width = widths[column];
            ReportElement cell = labelAt(prefix + QString::number(column),
                                         QRect(right - width, top, width, height), cells.at(column), font);
            cell.wordWrap = true;
            band.elements.append(cell);
            right -= width;
        }
        top += height;
    };
    row(QStringLiteral("FiguresHeading"), headings, headingFont, 400);
    // Scales count from 0 but element names from 1, so the first scale's cells are Figures1_0,
    // Figures1_1 and so on. The underscore keeps the row and column numbers apart.
    for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale)
        row(QStringLiteral("Figures%1_").arg(scale + 1), figureRow(statistics, GroupStatistics::Scale(scale)),
            cellFont, 380);
    ReportElement method = labelAt(QStringLiteral("QuartileMethod"), QRect(0, top + 40, Width, 600),
                                   Quartiles::methodName(), {QStringLiteral("B Nazanin"), 8.25, false});
    method.alignment = Qt::AlignRight | Qt::AlignVCenter;
    method.wordWrap = true;
    band.elements.append(method);
    // The 40 units of gap and the 600 of the note's own height.
    top += 640;

    ReportElement chart;
    chart.kind = ReportElement::Artwork;
    chart.name = QStringLiteral("DistributionChart");
    chart.rect = QRect(500, top + 150, Width - 1000, 5200);
    // The painter callback runs after document() has returned, so it holds its own copy of the
    // statistics; a reference could dangle. The chart is built anew for each painting and freed
    // right after it.
    chart.artwork = [statistics](QPainter& painter, const QRectF& rect) {
        std::unique_ptr<QChart> drawn(ScoreCharts::distribution(statistics));
        ScoreCharts::paint(drawn.get(), painter, rect, ScoreCharts::distributionSize());
    };
    band.elements.append(chart);
    // The chart starts 150 below top and is 5200 high, which leaves another 150 before the item
    // table.
    top += 5500;

    // Answers per item: the item number, then how many answered 4, 3, 2, 1, 0.
    const int itemWidths[] = {1513, 1600, 1600, 1600, 1600, 1600};
    int right = Width;
    QStringList itemHeadings{QStringLiteral("سؤال")};
    // Captions run from 4 down to 0, so column 1 holds answer 4 and column 5 holds answer 0. The
    // cells below rely on this order through 5 - column.
    for (int value = 4; value >= 0; --value)
        itemHeadings.append(ResultTexts::answerCaption(value) + QStringLiteral(" (") +
                            QString::number(value) + u')');
    // This table is filled column by column, so top stays put until the whole table is done and
    // each row's offset is worked out from the item number: item 1 starts at top + 380, item 2 at
    // top + 680.
    for (qsizetype column = 0; column < itemHeadings.size(); ++column) {
        band.elements.append(labelAt(QStringLiteral("ItemsHeading%1").arg(column),
                                     QRect(right - itemWidths[column], top, itemWidths[column], 380),
                                     itemHeadings.at(column), headingFont));
        for (int item = 1; item <= GroupStatistics::ItemCount; ++item) {
            const QString value = column == 0
                                      ? QString::number(item)
                                      : QString::number(statistics.answerCount(item, int(5 - column)));
            band.elements.append(labelAt(
                QStringLiteral("Item%1_%2").arg(item).arg(column),
                QRect(right - itemWidths[column], top + 380 + (item - 1) * 300, itemWidths[column], 300),
                value, cellFont));
        }
        right -= itemWidths[column];
    }
    top += 380 + GroupStatistics::ItemCount * 300;

    if (reliability) {
        // The reliability of each scale, then of each item within its scale.
        const int reliabilityWidths[] = {2913, 1100, 1100, 1500, 1500, 1400};
        top += 200;
        // Like row above, but with a fixed height of 340 and the widths passed in, since the two
        // reliability tables have different columns. The widths array needs at least as many
        // entries as there are cells.
        auto line = [&](const QString& prefix, const QStringList& cells, const ReportFont& font,
                        const int* columnWidths) {
            int cellRight = Width;
            for (qsizetype column = 0; column < cells.size(); ++column) {
                ReportElement cell =
                    labelAt(prefix + QString::number(column),
                            QRect(cellRight - columnWidths[column], top, columnWidths[column], 340),
                            cells.at(column), font);
                cell.wordWrap = true;
                band.elements.append(cell);
                cellRight -= columnWidths[column];
            }
            top += 340;
        };
        line(QStringLiteral("ReliabilityHeading"), reliabilityHeadings(), headingFont, reliabilityWidths);
        for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale)
            line(QStringLiteral("Reliability%1_").arg(scale + 1),
                 reliabilityRow(*reliability, GroupStatistics::Scale(scale)), cellFont, reliabilityWidths);
        ReportElement caption =
            labelAt(QStringLiteral("ReliabilityCaption"), QRect(0, top + 20, Width, 320),
                    reliabilityCaption(*reliability, leftOut), {QStringLiteral("B Nazanin"), 8.25, false});
        caption.alignment = Qt::AlignRight | Qt::AlignVCenter;
        band.elements.append(caption);
        top += 400;
        // Four columns for the item table, again adding up to 9513.
        const int itemWidths2[] = {1113, 3400, 2500, 2500};
        line(QStringLiteral("ItemReliabilityHeading"), itemReliabilityHeadings(), headingFont, itemWidths2);
        for (int item = 1; item <= GroupStatistics::ItemCount; ++item)
            line(QStringLiteral("ItemReliability%1_").arg(item), itemReliabilityRow(*reliability, item),
                 cellFont, itemWidths2);
    }
    // Only now is the final top known; the height covers everything placed above plus a margin of
    // 100.
    band.height = top + 100;
    // The labels already hold their final texts, so the field source passed along is just a
    // default-constructed one.
    return std::make_unique<ReportDocument>(layout, 1, ReportDocument::FieldValue());
}

QStringList StatisticsReport::reliabilityHeadings()
{
    return {QStringLiteral("مقیاس"),
            QStringLiteral("تعداد"),
            QStringLiteral("آلفای کرونباخ"),
            QStringLiteral("کران پایین 95% (فلت)"),
            QStringLiteral("کران بالای 95% (فلت)"),
            QStringLiteral("خطای معیار اندازه‌گیری")};
}

// The figures are worked out from the items that belong to the scale. The cells follow the order
// of reliabilityHeadings().
QStringList StatisticsReport::reliabilityRow(const Reliability& reliability, GroupStatistics::Scale scale)
{
    const Reliability::Scale figures = reliability.scale(ReliabilityReading::items(scale));
    return {GroupStatistics::scaleName(scale),        QString::number(figures.count),
            GroupStatistics::shown(figures.alpha, 3), GroupStatistics::shown(figures.lower, 3),
            GroupStatistics::shown(figures.upper, 3), GroupStatistics::shown(figures.sem, 3)};
}

QStringList StatisticsReport::itemReliabilityHeadings()
{
    return {QStringLiteral("سؤال"), QStringLiteral("مقیاس"),
            QStringLiteral("همبستگی اصلاح‌شده سؤال با مقیاس"),
            QStringLiteral("آلفا بدون این سؤال")};
}

// Takes the item number as printed, counting from 1. Items 1 to 5 belong to Health, 6 to 10 to
// Anxiety, and higher ones to Belief.
QStringList StatisticsReport::itemReliabilityRow(const Reliability& reliability, int item)
{
    const GroupStatistics::Scale scale = item <= 5    ? GroupStatistics::Health
                                         : item <= 10 ? GroupStatistics::Anxiety
                                                      : GroupStatistics::Belief;
    const QList<int> items = ReliabilityReading::items(scale);
    const Reliability::Scale figures = reliability.scale(items);
    // The item list counts from 0 and perItem follows the order of that list, so item 7 is looked
    // up as 6 and its position there picks the figure. The list must contain the item: indexOf()
    // would otherwise give -1, which is no valid index.
    const Reliability::Item& figure = figures.perItem.at(items.indexOf(item - 1));
    return {QString::number(item), GroupStatistics::scaleName(scale),
            GroupStatistics::shown(figure.correctedItemTotal, 3),
            GroupStatistics::shown(figure.alphaIfDeleted, 3)};
}

QString StatisticsReport::reliabilityCaption(const Reliability& reliability, qint64 leftOut)
{
    QString text =
        QStringLiteral(
            "پایایی بر پاسخ‌های %1 آزمودنی نمره‌دار، هر یک در اجرایی که نمره‌اش از آن است "
            "(اجرای نادرست و نمره‌گذاری‌نشده شمرده نمی‌شود)")
            .arg(reliability.count());
    // The clause about subjects left out appears only when there are some; the full stop is added
    // last so that it ends either form of the sentence.
    if (leftOut > 0)
        text +=
            QStringLiteral(
                "؛ %1 آزمودنی بی‌پاسخ‌نامه‌ای هم‌خوان با نمره کنار ماند")
                .arg(leftOut);
    return text + u'.';
}

} // namespace Zavo
