/*
 * Gathers the clinic's own score distributions and derives reliabilities, deviations and
 * percentile ranks from them. current() holds one reading for the whole process and repeats it
 * when the database, its opening or the number of subjects differs; kept() hands out that reading
 * if it is still valid but never starts one. read() fills counts per score for everyone, by sex
 * and by age band, and ranks() looks them up with the same trimmed sex and the same band. NaN
 * stands for a figure that is not known. Settings are consulted at the time of asking, so they are
 * not part of the kept reading.
 */
#include "ClinicNorms.h"

#include "DataFiles.h"
#include "DataStore.h"
#include "PercentileRank.h"
#include "ReliabilityReading.h"
#include "Settings.h"

#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <limits>
#include <optional>

namespace Zavo {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Digits of any script (a setting or an age typed on a Persian keyboard) as ASCII digits.
QString asciiDigits(QString text)
{
    for (QChar& ch : text) {
        if (ch.isDigit())
            ch = QChar(u'0' + ch.digitValue());
    }
    return text;
}

// The single kept reading; empty until current() first runs and after forget().
std::optional<ClinicNorms>& cached()
{
    static std::optional<ClinicNorms> norms;
    return norms;
}

// How many subjects the main database holds: what tells a kept reading from a stale one.
qint64 subjectCount(QString* database)
{
    const QSqlDatabase db = DataFiles::database(DataFile::Main);
    // Which data, and which opening of it: another folder, schema or connection reads afresh.
    *database = DataFiles::shownLocation(DataFile::Main) + u'|' +
                QString::number(DataFiles::generation(DataFile::Main)) + u'|' + db.connectionName();
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT COUNT(*) FROM \"IDE\"")) && query.next())
        return query.value(0).toLongLong();
    // Marks a failed count. Callers test for a negative number, so it can never pass as an empty
    // database.
    return -1;
}

// The sample deviation, dividing by n - 1, with each score weighted by its count. For 10 twice and
// 13 once, n is 3, the mean 11 and the squares 6, which gives the root of 3, about 1.73. Fewer
// than two values have no spread to measure and give NaN.
double deviationOf(const std::map<int, qint64>& counts)
{
    double n = 0, sum = 0;
    for (const auto& [value, times] : counts) {
        n += double(times);
        sum += double(value) * double(times);
    }
    if (n < 2)
        return nan;
    const double mean = sum / n;
    double squares = 0;
    for (const auto& [value, times] : counts)
        squares += double(times) * (value - mean) * (value - mean);
    return std::sqrt(squares / (n - 1));
}

} // namespace

ClinicNorms::ClinicNorms()
{
    m_alpha.fill(nan);
    m_deviation.fill(nan);
}

const ClinicNorms* ClinicNorms::kept()
{
    // Taken by reference because the returned pointer leads into the cache; it is good until the
    // reading is replaced or forgotten.
    const std::optional<ClinicNorms>& norms = cached();
    if (!norms || norms->m_subjects < 0)
        return nullptr;
    QString database;
    const qint64 subjects = subjectCount(&database);
    if (subjects < 0 || norms->m_database != database || norms->m_subjects != subjects)
        return nullptr;
    return &*norms;
}

const ClinicNorms& ClinicNorms::current(bool* ok)
{
    QString database;
    // Counted before reading: if a subject is added in between, the stored number no longer fits
    // and the next call reads again. A change that leaves the count as it was, such as a corrected
    // score, is not noticed here and needs forget().
    const qint64 subjects = subjectCount(&database);
    std::optional<ClinicNorms>& norms = cached();
    bool read = true;
    if (!norms || norms->m_database != database || norms->m_subjects != subjects || subjects < 0) {
        // Starts from an empty object, since read() adds to its counts and would otherwise count
        // subjects twice. References given out earlier end here.
        norms.emplace();
        read = norms->read();
        norms->m_database = database;
        // A failed reading is stored with -1, so kept() refuses it and the next current() tries
        // again.
        norms->m_subjects = read ? subjects : -1;
    }
    // False also when the count alone failed. The returned reading may then be partly filled.
    if (ok)
        *ok = read && subjects >= 0;
    return *norms;
}

void ClinicNorms::forget()
{
    cached().reset();
}

bool ClinicNorms::read()
{
    // The scored subjects counted by sex, age and scores.
    const QString sql = QStringLiteral(
        "SELECT i.\"Jens\", i.\"Sen\", i.\"Afsalamati\", i.\"AnxDep\", i.\"Eteghad\", i.\"Kol\", COUNT(*) FROM \"IDE\" i "
        "GROUP BY i.\"Jens\", i.\"Sen\", i.\"Afsalamati\", i.\"AnxDep\", i.\"Eteghad\", i.\"Kol\"");
    const QList<DataStore::Cell> cells{
        DataStore::Cell::Text,   DataStore::Cell::Text,   DataStore::Cell::Number, DataStore::Cell::Number,
        DataStore::Cell::Number, DataStore::Cell::Number, DataStore::Cell::Number};
    const bool read = DataStore::current().readRows(
        DataFiles::database(DataFile::Main), sql, {}, cells,
        [&](const qint64* row, const QString* texts) {
            // A group with any score missing is left out entirely, so the scales are built from
            // the same subjects. Returning true goes on to the next row. The score columns of the
            // SQL must stand in the order of the Scale enum.
            for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
                if (row[2 + scale] == DataStore::NoValue)
                    return true;
            }
            // One row stands for this many subjects with equal sex, age and scores, so the counts
            // grow by it and not by one.
            const qint64 times = row[6];
            m_scored += times;
            const QString sex = texts[0].trimmed();
            // An age that fits no band, or a blank sex, still counts among everyone but joins no
            // subgroup.
            const QString band = ageBand(texts[1]);
            for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
                const int score = int(row[2 + scale]);
                m_all[size_t(scale)][score] += times;
                if (!sex.isEmpty())
                    m_bySex[sex][size_t(scale)][score] += times;
                if (!band.isEmpty())
                    m_byAge[band][size_t(scale)][score] += times;
            }
            return true;
        },
        nullptr);
    if (!read)
        return false;
    // Below the minimum the deviations and alphas keep the NaN from the constructor, and the
    // reading still succeeds.
    if (m_scored >= MinimumCount) {
        for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale)
            m_deviation[size_t(scale)] = deviationOf(m_all[size_t(scale)]);
        Reliability reliability;
        if (!ReliabilityReading::read(SubjectSelection::all(), &reliability))
            return false;
        m_alphaCount = reliability.count();
        // Reliability comes from a separate reading with its own count, which has to reach the
        // minimum by itself.
        if (m_alphaCount >= MinimumCount) {
            for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale)
                m_alpha[size_t(scale)] = reliability.scale(ReliabilityReading::items(scale)).alpha;
        }
    }
    return true;
}

QString ClinicNorms::scaleKey(GroupStatistics::Scale scale)
{
    switch (scale) {
    case GroupStatistics::Health:
        return QStringLiteral("health");
    case GroupStatistics::Anxiety:
        return QStringLiteral("anxiety");
    case GroupStatistics::Belief:
        return QStringLiteral("belief");
    default:
        return QStringLiteral("total");
    }
}

ClinicNorms::ScaleReliability ClinicNorms::reliability(GroupStatistics::Scale scale) const
{
    // The count is that of the clinic's alpha and stays in the result even when the value comes
    // from a setting.
    ScaleReliability result{nan, Source::None, m_alphaCount};
    // A value set for the scale in the settings goes before the clinic's own.
    const QString set = Settings::find(QStringLiteral("scores/reliability_") + scaleKey(scale)).value;
    bool number = false;
    const double value = asciiDigits(set).toDouble(&number);
    if (number && value > 0 && value < 1) {
        result.value = value;
        result.source = Source::Setting;
        return result;
    }
    if (!std::isnan(m_alpha[size_t(scale)])) {
        result.value = m_alpha[size_t(scale)];
        result.source = Source::Clinic;
    }
    return result;
}

double ClinicNorms::deviation(GroupStatistics::Scale scale) const
{
    return m_deviation[size_t(scale)];
}

QString ClinicNorms::leftToRight(const QString& run)
{
    return QChar(0x200E) + run + QChar(0x200E);
}

QString ClinicNorms::ageBand(const QString& age)
{
    bool number = false;
    // Whole years from 1 to 120 pass; "0", "121", "35.5" and blank text give an empty band.
    const int years = asciiDigits(age.trimmed()).toInt(&number);
    if (!number || years <= 0 || years > 120)
        return {};
    if (years < 20)
        return QStringLiteral("زیر 20");
    if (years >= 60)
        return QStringLiteral("60 و بالاتر");
    // Integer division drops the last digit: 37 gives 30 and the band "30–39". The cases above
    // leave 20 to 59 for this step.
    const int from = years / 10 * 10;
    return QStringLiteral("%1–%2").arg(from).arg(from + 9);
}

QList<ClinicNorms::Rank> ClinicNorms::ranks(GroupStatistics::Scale scale, int score, const QString& sex,
                                            const QString& age) const
{
    QList<Rank> result;
    // A group smaller than the minimum is left out of the list, so the result can be empty or lack
    // the sex or age entry. The order is everyone, then sex, then age.
    auto add = [&](const QString& among, const std::map<int, qint64>& counts) {
        const qint64 n = PercentileRank::count(counts);
        if (n >= MinimumCount)
            result.append({among, PercentileRank::of(score, counts, MinimumCount), n});
    };
    add(QStringLiteral("همه"), m_all[size_t(scale)]);
    const auto bySex = m_bySex.constFind(sex.trimmed());
    if (!sex.trimmed().isEmpty() && bySex != m_bySex.constEnd())
        add(sex.trimmed(), (*bySex)[size_t(scale)]);
    const QString band = ageBand(age);
    const auto byAge = m_byAge.constFind(band);
    if (!band.isEmpty() && byAge != m_byAge.constEnd())
        add(QStringLiteral("سن ") + band, (*byAge)[size_t(scale)]);
    return result;
}

QString ClinicNorms::shownRanks(const QList<Rank>& ranks)
{
    if (ranks.isEmpty())
        return QStringLiteral("—");
    QStringList parts;
    // The three texts go into one arg call, so a percent sign inside a group's name is not taken
    // for a placeholder. The rank is rounded to a whole number.
    for (const Rank& rank : ranks)
        parts.append(QStringLiteral("%1 %2 (%3)")
                         .arg(QString::number(rank.rank, 'f', 0), rank.among,
                              leftToRight(QStringLiteral("n=%1").arg(rank.count))));
    return parts.join(QStringLiteral("؛ "));
}

ClinicNorms::Direction ClinicNorms::direction(GroupStatistics::Scale scale)
{
    // Lowered first, so "Higher" counts as well; an absent or unknown word gives Unknown, and
    // changeWord then stays neutral.
    const QString set = Settings::find(QStringLiteral("scores/direction_") + scaleKey(scale)).value.toLower();
    if (set == QLatin1String("higher"))
        return Direction::Higher;
    if (set == QLatin1String("lower"))
        return Direction::Lower;
    return Direction::Unknown;
}

QStringList ClinicNorms::settingProblems()
{
    QStringList problems;
    auto refused = [&problems](const QString& key, const Settings::Found& found, const QString& allowed,
                               const QString& instead) {
        problems.append(QStringLiteral("مقدار «%1» برای کلید %2 در پرونده تنظیمات «%3» پذیرفته نیست (%4)؛ %5")
                            .arg(found.value, leftToRight(key), found.file, allowed, instead));
    };
    for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
        const QString name = scaleKey(GroupStatistics::Scale(scale));
        const QString reliabilityKey = QStringLiteral("scores/reliability_") + name;
        const Settings::Found reliability = Settings::find(reliabilityKey);
        bool number = false;
        const double value = asciiDigits(reliability.value).toDouble(&number);
        // Must accept the same values as reliability(), or a setting would be reported while in
        // use. An empty value means nothing was set and is no problem.
        if (!reliability.value.isEmpty() && !(number && value > 0 && value < 1))
            refused(reliabilityKey, reliability,
                    QStringLiteral("عددی بزرگ‌تر از 0 و کوچک‌تر از 1"),
                    QStringLiteral("پایایی درمانگاه به کار رفت."));
        const QString directionKey = QStringLiteral("scores/direction_") + name;
        const Settings::Found direction = Settings::find(directionKey);
        const QString word = direction.value.toLower();
        if (!word.isEmpty() && word != QLatin1String("higher") && word != QLatin1String("lower"))
            refused(
                directionKey, direction, leftToRight(QStringLiteral("higher, lower")),
                QStringLiteral("تغییر با «بالاتر» و «پایین‌تر» گفته شد."));
    }
    return problems;
}

QString ClinicNorms::changeWord(Direction direction, double change)
{
    // No change, or one that could not be computed, gets no word.
    if (std::isnan(change) || change == 0)
        return {};
    // The sign is judged by the scale's direction: a change of -4 is better where lower is good
    // and worse where higher is, and with no direction set it is just called lower.
    const bool up = change > 0;
    switch (direction) {
    case Direction::Higher:
        return up ? QStringLiteral("بهتر") : QStringLiteral("بدتر");
    case Direction::Lower:
        return up ? QStringLiteral("بدتر") : QStringLiteral("بهتر");
    default:
        return up ? QStringLiteral("بالاتر") : QStringLiteral("پایین‌تر");
    }
}

} // namespace Zavo
