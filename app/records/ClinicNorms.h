#pragma once

#include "GroupStatistics.h"

#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <map>

namespace Zavo {

// The clinic's own figures that a single score is read against: the scores of its scored subjects
// (all of them, by sex and by age band) for percentile ranks, each scale's SD, and each scale's
// reliability for the reliable change index, either the clinic's Cronbach's alpha over at least
// 30 scored subjects or a value set in the settings. Read once and kept while the subjects' count
// stays the same; forget() drops them when scores change.
class ClinicNorms
{
public:
    static constexpr qint64 MinimumCount = 30;

    enum class Source
    {
        None,    // too few scored subjects and no value set
        Setting, // "scores/reliability_<scale>" in zavo.ini
        Clinic,  // the clinic's own alpha
    };
    struct ScaleReliability
    {
        double value = 0; // NaN for none
        Source source = Source::None;
        qint64 count = 0; // the subjects the clinic's alpha rests on
    };
    // Which way of a scale the clinic takes as the better one ("scores/direction_<scale>": higher
    // or lower); Unknown until set.
    enum class Direction
    {
        Unknown,
        Higher,
        Lower
    };

    struct Rank
    {
        QString among; // "همه", the sex ("زن"), "سن 30–39"
        double rank = 0;
        qint64 count = 0;
    };

    // Norms of no subjects: no ranks, no SD and no clinic alpha (a reliability set in the settings
    // still holds).
    ClinicNorms();

    // The norms of the open data, read when first asked for or when the subjects changed.
    static const ClinicNorms& current(bool* ok = nullptr);
    // The norms current() would give without reading anything, or null while they must be read
    // (never read, forgotten, or the subjects or the data changed since).
    static const ClinicNorms* kept();
    static void forget();

    ScaleReliability reliability(GroupStatistics::Scale scale) const;
    // The SD of the clinic's scored subjects' scores; NaN below MinimumCount.
    double deviation(GroupStatistics::Scale scale) const;
    qint64 scored() const { return m_scored; }
    // The score's percentile ranks among all scored subjects, those of the same sex and those of
    // the same age band, each only where it rests on at least MinimumCount subjects.
    QList<Rank> ranks(GroupStatistics::Scale scale, int score, const QString& sex, const QString& age) const;
    // The ranks as one short text: "62 همه (n=120)؛ 58 زن (n=64)", or a dash.
    static QString shownRanks(const QList<Rank>& ranks);

    static Direction direction(GroupStatistics::Scale scale);
    // A sentence for each of these settings whose value is not accepted (it is then not used).
    static QStringList settingProblems();
    // How a change reads: "بالاتر" / "پایین‌تر", or "بهتر" / "بدتر" once the direction is set.
    static QString changeWord(Direction direction, double change);
    // The settings' key word of a scale.
    static QString scaleKey(GroupStatistics::Scale scale);
    // A run that reads left to right (a signed number, "n = 41") inside right-to-left text: held
    // between two left-to-right marks, which the table cells and the print both follow.
    static QString leftToRight(const QString& run);
    // The age band of an age ("20–29"), empty for none.
    static QString ageBand(const QString& age);

private:
    using Scores = std::array<std::map<int, qint64>, GroupStatistics::ScaleCount>;
    bool read();

    Scores m_all;
    QMap<QString, Scores> m_bySex;
    QMap<QString, Scores> m_byAge;
    qint64 m_scored = 0;
    std::array<double, GroupStatistics::ScaleCount> m_deviation{};
    std::array<double, GroupStatistics::ScaleCount> m_alpha{};
    qint64 m_alphaCount = 0;
    QString m_database;
    qint64 m_subjects = -1;
};

} // namespace Zavo
