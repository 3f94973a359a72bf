/*
 * Works out what each score of a subject's successive administrations means: its ranks within the
 * clinic's norms, its change from the previous and the first administration, and whether those
 * changes are reliable. The constructor computes everything once and stores it, per scale and per
 * administration; the other methods only put results into words. The first entry is the baseline,
 * so entries must come in order of time. A figure that does not exist is carried as NaN and shown
 * as a dash.
 */
#include "ScoreMeaning.h"

#include "ReliableChange.h"

#include <cmath>
#include <limits>

namespace Zavo {

namespace {
// Marks a change that has nothing to be measured from, as distinct from a change of 0. It compares
// unequal even to itself, so test it with std::isnan.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
}

ScoreMeaning::ScoreMeaning(const QList<ScoreHistory::Entry>& entries, const ClinicNorms& norms,
                           const QString& sex, const QString& age)
{
    // The values per scale come first because the loop over the administrations below reads them.
    for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
        const auto which = GroupStatistics::Scale(scale);
        m_reliability[size_t(scale)] = norms.reliability(which);
        m_deviation[size_t(scale)] = norms.deviation(which);
        m_direction[size_t(scale)] = ClinicNorms::direction(which);
        // ScoreCharts::history draws this as the distance above and below the first score, and
        // draws no band when it is NaN.
        m_band[size_t(scale)] =
            ReliableChange::band(m_deviation[size_t(scale)], m_reliability[size_t(scale)].value);
    }
    m_problems = ClinicNorms::settingProblems();
    for (qsizetype at = 0; at < entries.size(); ++at) {
        std::array<Figures, GroupStatistics::ScaleCount> row;
        for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
            Figures& figures = row[size_t(scale)];
            const auto which = GroupStatistics::Scale(scale);
            figures.score = entries.at(at).scores()[size_t(scale)];
            figures.ranks = norms.ranks(which, figures.score, sex, age);
            // The first administration has ranks but no changes, so it leaves only after the ranks
            // are set.
            if (at == 0) {
                figures.fromPrevious = figures.rciPrevious = figures.fromFirst = figures.rciFirst = nan;
                continue;
            }
            const double deviation = m_deviation[size_t(scale)];
            const double reliability = m_reliability[size_t(scale)].value;
            // For scores 12, 9 and 5 the third administration gets -4 from the previous and -7
            // from the first; for the second both are -3.
            figures.fromPrevious = figures.score - entries.at(at - 1).scores()[size_t(scale)];
            figures.fromFirst = figures.score - entries.first().scores()[size_t(scale)];
            figures.rciPrevious = ReliableChange::index(figures.fromPrevious, deviation, reliability);
            figures.rciFirst = ReliableChange::index(figures.fromFirst, deviation, reliability);
            figures.reliablePrevious = ReliableChange::reliable(figures.rciPrevious);
            figures.reliableFirst = ReliableChange::reliable(figures.rciFirst);
        }
        m_figures.append(row);
    }
}

QString ScoreMeaning::basis(GroupStatistics::Scale scale) const
{
    const ClinicNorms::ScaleReliability& reliability = m_reliability[size_t(scale)];
    const QString name = GroupStatistics::scaleName(scale);
    switch (reliability.source) {
    case ClinicNorms::Source::Setting:
        return QStringLiteral("%1: پایایی %2 (تعیین‌شده در تنظیمات)")
            .arg(name, QString::number(reliability.value, 'f', 2));
    case ClinicNorms::Source::Clinic:
        return QStringLiteral("%1: پایایی %2 (آلفای کرونباخ درمانگاه، %3)")
            .arg(name, QString::number(reliability.value, 'f', 2),
                 ClinicNorms::leftToRight(QStringLiteral("n = %1").arg(reliability.count)));
    // Any source other than a setting or the clinic's own data is reported as unknown, together
    // with the number of scored subjects needed.
    default:
        return QStringLiteral(
                   "%1: پایایی نامعلوم (کمتر از %2 آزمودنی نمره‌دار و بی مقدار در تنظیمات)")
            .arg(name)
            .arg(ClinicNorms::MinimumCount);
    }
}

QString ScoreMeaning::explanation() const
{
    QStringList lines{QStringLiteral(
        "✱ تغییر پایا: |RCI| ≥ 1.96 (جیکوبسن و تروآکس، با انحراف معیار نمره‌های "
        "درمانگاه و پایایی هر مقیاس).")};
    for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale)
        lines.append(basis(GroupStatistics::Scale(scale)));
    lines += m_problems;
    return lines.join(u'\n');
}

// A rise gets an explicit plus, while zero has no sign: 4 gives "+4", -3 gives "-3" and 0 gives
// "0".
QString ScoreMeaning::shownChange(double change)
{
    if (std::isnan(change))
        return QStringLiteral("—");
    return ClinicNorms::leftToRight((change > 0 ? QStringLiteral("+") : QString()) +
                                    QString::number(change, 'f', 0));
}

// The verdict is passed in because the printed index is rounded: 1.957 shows as 1.96 although it
// is below the limit that explanation states.
QString ScoreMeaning::shownIndex(double index, bool reliable)
{
    if (std::isnan(index))
        return QStringLiteral("—");
    return ClinicNorms::leftToRight(QString::number(index, 'f', 2)) +
           (reliable ? QStringLiteral(" ✱") : QString());
}

// The two comparisons are independent, so the result may hold both, one or neither, when it is
// empty. A slow drift can be reliable from the first score but not from the previous one. The
// wording depends on the scale's direction as well as the sign of the change.
QString ScoreMeaning::mark(qsizetype administration, GroupStatistics::Scale scale) const
{
    const Figures& figures = at(administration, scale);
    QStringList words;
    if (figures.reliableFirst)
        words.append(QStringLiteral("نخست: ") +
                     ClinicNorms::changeWord(m_direction[size_t(scale)], figures.fromFirst));
    if (figures.reliablePrevious)
        words.append(QStringLiteral("قبلی: ") +
                     ClinicNorms::changeWord(m_direction[size_t(scale)], figures.fromPrevious));
    return words.join(QStringLiteral("؛ "));
}

} // namespace Zavo
