#pragma once

#include "ClinicNorms.h"
#include "ScoreHistory.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace Zavo {

// What a subject's scores over the administrations that count mean against the clinic's norms:
// for each administration and scale the change from the previous one and from the first with
// their reliable change indices (Jacobson and Truax, from the clinic's SD and the scale's
// reliability), whether each is reliable (|RCI| >= 1.96), and the score's percentile ranks.
class ScoreMeaning
{
public:
    struct Figures
    {
        int score = 0;
        // NaN for the first administration, and the indices where the scale has no reliability.
        double fromPrevious = 0;
        double rciPrevious = 0;
        double fromFirst = 0;
        double rciFirst = 0;
        bool reliablePrevious = false;
        bool reliableFirst = false;
        QList<ClinicNorms::Rank> ranks;
    };

    // entries: the administrations that count, oldest first; sex and age: the subject's own.
    ScoreMeaning(const QList<ScoreHistory::Entry>& entries, const ClinicNorms& norms, const QString& sex = {},
                 const QString& age = {});

    qsizetype count() const { return m_figures.size(); }
    const Figures& at(qsizetype administration, GroupStatistics::Scale scale) const
    {
        return m_figures.at(administration)[size_t(scale)];
    }
    // Half the width of the band of no reliable change around the first score; NaN for none.
    double band(GroupStatistics::Scale scale) const { return m_band[size_t(scale)]; }
    // The scale's reliability and where it comes from, as one line of text.
    QString basis(GroupStatistics::Scale scale) const;
    // All four scales' bases and the rule, for the line under a table.
    QString explanation() const;
    // A change as shown: its sign always, "—" for none.
    static QString shownChange(double change);
    static QString shownIndex(double index, bool reliable);
    // The words for a reliable change from the first and from the previous administration.
    QString mark(qsizetype administration, GroupStatistics::Scale scale) const;

private:
    QList<std::array<Figures, GroupStatistics::ScaleCount>> m_figures;
    std::array<double, GroupStatistics::ScaleCount> m_band{};
    std::array<ClinicNorms::ScaleReliability, GroupStatistics::ScaleCount> m_reliability{};
    std::array<double, GroupStatistics::ScaleCount> m_deviation{};
    // Read once from the settings, not for every mark.
    std::array<ClinicNorms::Direction, GroupStatistics::ScaleCount> m_direction{};
    QStringList m_problems;
};

} // namespace Zavo
