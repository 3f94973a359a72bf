#include "ComparisonReport.h"

#include "ReportLayout.h"

#include <cmath>

namespace Zavo {

namespace {

constexpr int Width = 9513;

// A figure reads left to right, its minus sign in front, inside right-to-left text: a left-to-right
// mark before it makes the sign take the number's direction (the print's renderer and the window
// both follow it).
QString leftToRight(const QString& figure)
{
    return QChar(0x200E) + figure;
}

} // namespace

ComparisonReport::ComparisonReport(const QString& first, const QString& second,
                                   const GroupStatistics& firstFigures, const GroupStatistics& secondFigures)
    : m_first(first),
      m_second(second)
{
    QList<GroupComparison::Result> results;
    for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale)
        results.append(GroupComparison::compare(firstFigures, secondFigures, GroupStatistics::Scale(scale)));
    auto row = [&](const QString& name, auto value) {
        QStringList cells{name};
        // A figure reads left to right, its minus sign first, inside the right-to-left table.
        for (const GroupComparison::Result& result : std::as_const(results)) {
            const QString shown = value(result);
            cells.append(shown.contains(QChar(0x200E)) ? shown : leftToRight(shown));
        }
        m_rows.append(cells);
    };
    auto fixed = [](int decimals, double GroupComparison::Result::*figure) {
        return [decimals, figure](const GroupComparison::Result& r) {
            return GroupStatistics::shown(r.*figure, decimals);
        };
    };
    for (const auto& [group, member] : {std::pair{first, &GroupComparison::Result::first},
                                        std::pair{second, &GroupComparison::Result::second}}) {
        row(QStringLiteral("تعداد — گروه ") + group,
            [member](const GroupComparison::Result& r) { return QString::number((r.*member).count); });
        row(QStringLiteral("میانگین — گروه ") + group,
            [member](const GroupComparison::Result& r) { return GroupStatistics::shown((r.*member).mean); });
        row(QStringLiteral("انحراف معیار — گروه ") + group, [member](const GroupComparison::Result& r) {
            return GroupStatistics::shown((r.*member).deviation);
        });
    }
    row(QStringLiteral("تفاوت میانگین‌ها (%1 − %2)").arg(first, second),
        fixed(2, &GroupComparison::Result::difference));
    row(QStringLiteral("t ولش"), fixed(3, &GroupComparison::Result::t));
    row(QStringLiteral("درجه آزادی (ولش)"), fixed(2, &GroupComparison::Result::df));
    row(QStringLiteral("p دوسویه (t)"), [](const GroupComparison::Result& r) { return shownP(r.tP); });
    row(QStringLiteral("U من‌ویتنی"), fixed(1, &GroupComparison::Result::u));
    row(QStringLiteral("z (با اصلاح گره‌ها)"), fixed(3, &GroupComparison::Result::z));
    row(QStringLiteral("p دوسویه (U)"), [](const GroupComparison::Result& r) { return shownP(r.uP); });
    row(QStringLiteral("g هجز"), fixed(3, &GroupComparison::Result::g));
    // The interval's ends on rows of their own: one figure a cell reads the same on screen and paper.
    row(QStringLiteral("g — کران پایین فاصله اطمینان 95%"), fixed(3, &GroupComparison::Result::gLower));
    row(QStringLiteral("g — کران بالای فاصله اطمینان 95%"), fixed(3, &GroupComparison::Result::gUpper));
}

QString ComparisonReport::shownP(double p)
{
    if (std::isnan(p))
        return GroupStatistics::shown(p);
    return p < 0.0005 ? QStringLiteral("< 0.001") : QString::number(p, 'f', 3);
}

QStringList ComparisonReport::headings() const
{
    QStringList headings{QStringLiteral("شاخص")};
    for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale)
        headings.append(GroupStatistics::scaleName(GroupStatistics::Scale(scale)));
    return headings;
}

QString ComparisonReport::title() const
{
    return QStringLiteral("مقایسه گروه %1 با گروه %2").arg(m_first, m_second);
}

QString ComparisonReport::tabSeparated() const
{
    QStringList lines{title(), headings().join(u'\t')};
    for (const QStringList& row : m_rows)
        lines.append(row.join(u'\t').remove(QChar(0x200E)));
    return lines.join(u'\n') + u'\n';
}

std::unique_ptr<ReportDocument> ComparisonReport::document(const ClinicDetails& clinic) const
{
    ReportLayout layout(QStringLiteral("GroupComparison"), Width);
    ReportBand& band = layout.band(ReportLayout::Detail);
    const ReportFont titleFont{QStringLiteral("B Titr"), 14.25, true};
    const ReportFont headingFont{QStringLiteral("B Nazanin"), 9.75, true};
    const ReportFont cellFont{QStringLiteral("B Nazanin"), 9.75, false};
    band.elements.append(labelAt(QStringLiteral("Clinic"), QRect(0, 0, Width, 600), clinic.name, titleFont));
    band.elements.append(labelAt(QStringLiteral("Title"), QRect(0, 600, Width, 450), title(), headingFont));
    const int widths[] = {2913, 1650, 1650, 1650, 1650};
    int top = 1200;
    auto line = [&](const QString& prefix, const QStringList& cells, const ReportFont& font, int height) {
        int right = Width;
        for (qsizetype column = 0; column < cells.size(); ++column) {
            ReportElement cell =
                labelAt(prefix + QString::number(column),
                        QRect(right - widths[column], top, widths[column], height), cells.at(column), font);
            cell.wordWrap = true;
            if (column == 0)
                cell.alignment = Qt::AlignRight | Qt::AlignVCenter;
            band.elements.append(cell);
            right -= widths[column];
        }
        top += height;
    };
    line(QStringLiteral("ComparisonHeading"), headings(), headingFont, 640);
    for (qsizetype row = 0; row < m_rows.size(); ++row)
        line(QStringLiteral("Comparison%1_").arg(row + 1), m_rows.at(row), cellFont, 360);
    ReportElement method = labelAt(
        QStringLiteral("ComparisonMethod"), QRect(0, top + 100, Width, 700),
        QStringLiteral(
            "t ولش با درجه آزادی ولش–ساترث‌ویت؛ U من‌ویتنی با تقریب نرمال و اصلاح گره‌ها؛ "
            "g هجز با ضریب تصحیح نمونه کوچک و فاصله اطمینان 95% با تقریب نرمال."),
        {QStringLiteral("B Nazanin"), 8.25, false});
    method.wordWrap = true;
    method.alignment = Qt::AlignRight | Qt::AlignTop;
    band.elements.append(method);
    band.height = top + 900;
    return std::make_unique<ReportDocument>(layout, 1, ReportDocument::FieldValue());
}

} // namespace Zavo
