/*
 * Computes a two-group comparison once, in the constructor, and keeps it in two parallel forms:
 * m_rows holds the rounded, direction-marked texts for screen and paper, m_figures the raw numbers
 * for the copy. The constructor's row lambda fills both, so a figure added there reaches the
 * table, the print and the clipboard together. m_smallest, the smaller group's scored count,
 * decides through testsShown() whether test figures give way to NaN, and through warning() which
 * caution appears. The remaining methods work from this stored state: document() lays out m_rows,
 * tabSeparated() writes m_figures, and both add the caution.
 */
#include "ComparisonReport.h"

#include "ReportLayout.h"

#include <cmath>
#include <limits>
#include <functional>

namespace Zavo {

namespace {

// The sum of the column widths in document(): 2913 + 4 × 1650 = 9513. When a column width changes,
// this must change with it, or the last column no longer ends at x = 0.
constexpr int Width = 9513;

// A figure reads left to right, its minus sign in front, inside right-to-left text: a left-to-right
// mark before it makes the sign take the number's direction (the print's renderer and the window
// both follow it).
QString leftToRight(const QString& figure)
{
    return QChar(0x200E) + figure;
}

} // namespace

// Three passes in a fixed order: the tests of every scale, then Holm's adjustment, which needs the
// p values of all three sub-scales at once, then the rows, which read the adjusted values.
ComparisonReport::ComparisonReport(const QString& first, const QString& second,
                                   const GroupStatistics& firstFigures, const GroupStatistics& secondFigures)
    : m_first(first),
      m_second(second),
      m_smallest(qMin(firstFigures.scored(), secondFigures.scored()))
{
    // Every scale's figures; the p values of the three sub-scales, tested together, also by Holm.
    QList<Scale> scales;
    QList<double> welchP, studentP, uP;
    // Scales are appended in enum order, so a scale's number is also its position in the list;
    // scales[GroupStatistics::Total] and scales.at(scale) below rely on that.
    for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
        Scale figures;
        figures.result = GroupComparison::compare(firstFigures, secondFigures, GroupStatistics::Scale(scale));
        // Turns a group's score frequencies into the value-to-count form the tests take. The hint
        // at the end makes insertion cheap when the values arrive in ascending order.
        auto counts = [scale](const GroupStatistics& group) {
            TwoGroupTests::Counts result;
            for (const auto& [value, times] : group.values(GroupStatistics::Scale(scale)))
                result.emplace_hint(result.end(), double(value), times);
            return result;
        };
        const TwoGroupTests::Counts a = counts(firstFigures);
        const TwoGroupTests::Counts b = counts(secondFigures);
        figures.levene = TwoGroupTests::levene(a, b);
        figures.student = TwoGroupTests::student(a, b);
        const qint64 m = figures.result.first.count;
        const qint64 n = figures.result.second.count;
        // The exact p needs both conditions: no ties, and neither group above ExactLimit. One
        // large group is enough to keep the p value that compare() gave.
        figures.exact =
            !TwoGroupTests::tied(a, b) && m <= TwoGroupTests::ExactLimit && n <= TwoGroupTests::ExactLimit;
        // This replacement has to come before uP is collected below, so that Holm adjusts the same
        // p value the table shows.
        if (figures.exact)
            figures.result.uP = TwoGroupTests::exactMannWhitney(figures.result.u, m, n);
        // Total is left out of the Holm family. Since it is the last scale, the three lists keep
        // positions equal to the sub-scale numbers, which the loop after the adjustment depends
        // on.
        if (scale != GroupStatistics::Total) {
            welchP.append(figures.result.tP);
            studentP.append(figures.student.p);
            uP.append(figures.result.uP);
        }
        scales.append(figures);
    }
    // Holm multiplies the smallest p by 3, the next by 2 and the last by 1, and never lets a later
    // result fall below an earlier one: 0.01, 0.04 and 0.03 become 0.03, 0.06 and 0.06.
    const QList<double> welchHolm = TwoGroupTests::holm(welchP);
    const QList<double> studentHolm = TwoGroupTests::holm(studentP);
    const QList<double> uHolm = TwoGroupTests::holm(uP);
    const double none = std::numeric_limits<double>::quiet_NaN();
    for (int scale = 0; scale < GroupStatistics::Total; ++scale) {
        scales[scale].welchHolm = welchHolm.at(scale);
        scales[scale].studentHolm = studentHolm.at(scale);
        scales[scale].uHolm = uHolm.at(scale);
    }
    // NaN stands for "no figure": the copy gets an empty value for Total in the Holm rows instead
    // of the struct's default 0, which would read as a significant result.
    scales[GroupStatistics::Total].welchHolm = scales[GroupStatistics::Total].studentHolm =
        scales[GroupStatistics::Total].uHolm = none;
    const bool tested = testsShown();

    // One figure of every scale: its name on screen and paper, its value, and for the copy its
    // value as a plain number with the rule it was found by.
    using RuleOf = std::function<QString(const Scale&)>;
    // A negative decimals marks a p value: shownP() formats it for the table and the copy gets six
    // decimals. Other figures are copied with at least three, so a mean shown as 12.35 may be
    // copied as 12.346. With test set and a group too small, NaN replaces the figure in both
    // forms.
    auto row = [&](const QString& name, auto value, int decimals, bool test, const QString& rule = {},
                   const RuleOf& ruleOf = {}) {
        QStringList cells{name};
        for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
            const double figure = test && !tested ? none : value(scales.at(scale));
            QString shown = decimals < 0 ? shownP(figure) : GroupStatistics::shown(figure, decimals);
            // The mark is added once; a text that already carries it is taken as it is.
            cells.append(shown.contains(QChar(0x200E)) ? shown : leftToRight(shown));
            const QString ruleText = ruleOf ? ruleOf(scales.at(scale)) : rule;
            m_figures.append({name, GroupStatistics::scaleName(GroupStatistics::Scale(scale)), figure,
                              decimals < 0 ? 6 : qMax(3, decimals), ruleText});
        }
        m_rows.append(cells);
    };
    // The member pointer picks which group's half of the result is read, so both groups share the
    // same three rows. They pass false for test and therefore stay visible when the tests are
    // withheld.
    for (const auto& [group, member] : {std::pair{first, &GroupComparison::Result::first},
                                        std::pair{second, &GroupComparison::Result::second}}) {
        row(
            QStringLiteral("تعداد — گروه ") + group,
            [member](const Scale& s) { return double((s.result.*member).count); }, 0, false);
        row(
            QStringLiteral("میانگین — گروه ") + group,
            [member](const Scale& s) { return (s.result.*member).mean; }, 2, false);
        row(
            QStringLiteral("انحراف معیار — گروه ") + group,
            [member](const Scale& s) { return (s.result.*member).deviation; }, 2, false);
    }
    const QString holmRule = QStringLiteral("هولم، سه خرده‌مقیاس");
    // Both names go in with one arg() call, which substitutes in a single pass; a group name that
    // itself contains %1 or %2 is left intact.
    row(
        QStringLiteral("تفاوت میانگین‌ها (%1 − %2)").arg(first, second),
        [](const Scale& s) { return s.result.difference; }, 2, false);
    row(
        QStringLiteral("F لوین (برابری واریانس‌ها)"),
        [](const Scale& s) { return s.levene.f; }, 3, true, QStringLiteral("لوین، انحراف از میانگین"));
    row(
        QStringLiteral("p لوین"), [](const Scale& s) { return s.levene.p; }, -1, true,
        QStringLiteral("لوین، انحراف از میانگین"));
    row(
        QStringLiteral("t استیودنت (واریانس‌های برابر)"),
        [](const Scale& s) { return s.student.t; }, 3, true);
    row(
        QStringLiteral("درجه آزادی (استیودنت)"), [](const Scale& s) { return s.student.df; }, 0, true);
    row(
        QStringLiteral("p دوسویه (t استیودنت)"), [](const Scale& s) { return s.student.p; }, -1, true,
        QStringLiteral("استیودنت، دوسویه"));
    row(
        QStringLiteral("p هولم (t استیودنت)"), [](const Scale& s) { return s.studentHolm; }, -1, true,
        holmRule);
    row(
        QStringLiteral("t ولش"), [](const Scale& s) { return s.result.t; }, 3, true);
    // Welch's degrees of freedom are usually fractional, hence two decimals; Student's, the two
    // counts less 2, are whole and shown with none.
    row(
        QStringLiteral("درجه آزادی (ولش)"), [](const Scale& s) { return s.result.df; }, 2, true);
    row(
        QStringLiteral("p دوسویه (t ولش)"), [](const Scale& s) { return s.result.tP; }, -1, true,
        QStringLiteral("ولش، دوسویه"));
    row(
        QStringLiteral("p هولم (t ولش)"), [](const Scale& s) { return s.welchHolm; }, -1, true, holmRule);
    // A tie between the groups counts one half in U, so one decimal shows it in full.
    row(
        QStringLiteral("U من‌ویتنی"), [](const Scale& s) { return s.result.u; }, 1, true);
    // z stays as compare() gave it even where the p value below was replaced by the exact one; the
    // two then need not correspond.
    row(
        QStringLiteral("z (با اصلاح گره‌ها)"), [](const Scale& s) { return s.result.z; }, 3,
        true);
    // The rule is chosen per scale, because within this one row a scale without ties can be exact
    // while another uses the approximation.
    row(
        QStringLiteral("p دوسویه (U)"), [](const Scale& s) { return s.result.uP; }, -1, true, QString(),
        [](const Scale& s) {
            return s.exact ? exactRule()
                           : QStringLiteral("تقریب نرمال با اصلاح گره‌ها");
        });
    row(
        QStringLiteral("p هولم (U)"), [](const Scale& s) { return s.uHolm; }, -1, true, holmRule);
    row(
        QStringLiteral("g هجز"), [](const Scale& s) { return s.result.g; }, 3, true);
    // The interval's ends on rows of their own: one figure a cell reads the same on screen and paper.
    row(
        QStringLiteral("g — کران پایین فاصله اطمینان 95%"), [](const Scale& s) { return s.result.gLower; }, 3,
        true);
    row(
        QStringLiteral("g — کران بالای فاصله اطمینان 95%"), [](const Scale& s) { return s.result.gUpper; }, 3,
        true);
}

QString ComparisonReport::exactRule()
{
    return QStringLiteral("دقیق، دوسویه");
}

// The stricter limit is tested first, as a count of 2 is also below WarnBelow. 2 gives the first
// text, 7 the second, 10 an empty string. The texts spell out 3 and 10, so they must change
// together with TestFrom and WarnBelow.
QString ComparisonReport::warning() const
{
    if (!testsShown())
        return QStringLiteral(
            "گروهی کمتر از 3 آزمودنی نمره‌دار دارد؛ آزمونی انجام نشد.");
    if (m_smallest < WarnBelow)
        return QStringLiteral(
            "گروهی کمتر از 10 آزمودنی نمره‌دار دارد؛ نتیجه آزمون‌ها را با احتیاط بخوانید.");
    return {};
}

QString ComparisonReport::methodText() const
{
    // Short lines, the window shows them whole without wrapping; each opens with a right-to-left
    // mark, so that a line that starts with a Latin letter still reads right to left.
    return QStringLiteral(
        "\u200Ft ولش با درجه آزادی ولش–ساترث‌ویت؛ t استیودنت با واریانس ادغام‌شده؛ آزمون لوین بر قدر مطلق "
        "انحراف از میانگین هر گروه.\n"
        "\u200FU من‌ویتنی: p دقیق برای گروه‌های کوچک بی‌گره، وگرنه تقریب نرمال با اصلاح گره‌ها.\n"
        "\u200Fp هولم: تعدیل برای سه آزمون سه خرده‌مقیاس (نمره کل جمع آن‌هاست و جدا آزموده نمی‌شود).\n"
        "\u200Fg هجز با ضریب تصحیح نمونه کوچک و فاصله اطمینان 95% با تقریب نرمال.");
}

QString ComparisonReport::shownP(double p)
{
    // NaN must be caught first: it compares false with the limit below and would be formatted as a
    // number.
    if (std::isnan(p))
        return GroupStatistics::shown(p);
    // Below 0.0005 three decimals would round to 0.000. So 0.0004 becomes "< 0.001", while 0.0007
    // is shown as 0.001.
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

// Reads m_figures, not m_rows, so a p value the table shows as "< 0.001" is copied with its
// digits, such as 0.000412.
QString ComparisonReport::tabSeparated() const
{
    // One line per figure and scale, each value a plain number with a dot and at least three
    // decimals (none for a figure that cannot be computed), the rule in a column of its own.
    QStringList lines{title(), QStringLiteral("شاخص\tمقیاس\tمقدار\tقاعده")};
    for (const Figure& figure : m_figures) {
        const QString value =
            std::isnan(figure.value) ? QString() : QString::number(figure.value, 'f', figure.decimals);
        lines.append(QStringList{figure.name, figure.scale, value, figure.rule}.join(u'\t'));
    }
    if (const QString caution = warning(); !caution.isEmpty())
        lines.append(caution);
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
    // Places one table row from right to left and moves top down by its height. Column 0 starts at
    // 9513 − 2913 = 6600, the next at 4950, the last at 0. A row may have no more cells than
    // widths has entries.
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
    // On paper the caution stands before the method lines, inside the same box.
    QString note = methodText();
    if (const QString caution = warning(); !caution.isEmpty())
        note = caution + u'\n' + note;
    ReportElement method = labelAt(QStringLiteral("ComparisonMethod"), QRect(0, top + 100, Width, 1000), note,
                                   {QStringLiteral("B Nazanin"), 8.25, false});
    method.wordWrap = true;
    method.alignment = Qt::AlignRight | Qt::AlignTop;
    band.elements.append(method);
    // The note begins 100 below the table and is 1000 high, which leaves 100 free under it. The 24
    // rows bring top to 1200 + 640 + 24 × 360 = 10480, so the band is 11680 high.
    band.height = top + 1200;
    return std::make_unique<ReportDocument>(layout, 1, ReportDocument::FieldValue());
}

} // namespace Zavo
