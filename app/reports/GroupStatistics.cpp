#include "GroupStatistics.h"

#include "DataFiles.h"
#include "DataStore.h"
#include "Quartiles.h"
#include "ResultTexts.h"

#include <QVariant>

#include <cmath>
#include <limits>

namespace Zavo {

void GroupStatistics::addScored(const std::array<int, ScaleCount>& scores, const QStringList& answers)
{
    ++m_scored;
    for (int scale = 0; scale < ScaleCount; ++scale)
        ++m_values[scale][scores[scale]];
    for (int item = 0; item < ItemCount && item < answers.size(); ++item) {
        const QString& answer = answers.at(item);
        if (answer.size() == 1 && answer.at(0) >= u'0' && answer.at(0) <= u'4')
            ++m_answers[item][answer.at(0).unicode() - u'0'];
    }
}

double GroupStatistics::quantile(Scale scale, double fraction) const
{
    const std::map<int, qint64>& values = m_values[scale];
    qint64 count = 0;
    for (const auto& [value, times] : values)
        count += times;
    if (count == 0)
        return std::numeric_limits<double>::quiet_NaN();
    const double position = fraction * double(count - 1);
    const qint64 below = qint64(std::floor(position));
    const qint64 above = qint64(std::ceil(position));
    // The values at the two 0-based positions around the fraction.
    double lower = 0, upper = 0;
    qint64 seen = 0;
    bool haveLower = false;
    for (const auto& [value, times] : values) {
        seen += times;
        if (!haveLower && below < seen) {
            lower = value;
            haveLower = true;
        }
        if (above < seen) {
            upper = value;
            break;
        }
    }
    return lower + (position - double(below)) * (upper - lower);
}

GroupStatistics::Figures GroupStatistics::figures(Scale scale) const
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Figures result;
    const std::map<int, qint64>& values = m_values[scale];
    double sum = 0;
    for (const auto& [value, times] : values) {
        result.count += times;
        sum += double(value) * double(times);
    }
    if (result.count == 0) {
        result.mean = result.deviation = result.median = result.lowerQuartile = result.upperQuartile = nan;
        return result;
    }
    result.mean = sum / double(result.count);
    double squares = 0;
    for (const auto& [value, times] : values)
        squares += double(times) * (value - result.mean) * (value - result.mean);
    // The sample deviation (n − 1), as the statistics programs print it; one subject has none.
    result.deviation = result.count > 1 ? std::sqrt(squares / double(result.count - 1)) : nan;
    result.median = quantile(scale, 0.5);
    result.lowerQuartile = Quartiles::weightedAverage(values, 0.25);
    result.upperQuartile = Quartiles::weightedAverage(values, 0.75);
    result.minimum = values.begin()->first;
    result.maximum = values.rbegin()->first;
    return result;
}

qint64 GroupStatistics::answerCount(int item, int value) const
{
    if (item < 1 || item > ItemCount || value < 0 || value > 4)
        return 0;
    return m_answers[item - 1][value];
}

QString GroupStatistics::scaleName(Scale scale)
{
    switch (scale) {
    case Health: return ResultTexts::health();
    case Anxiety: return ResultTexts::anxiety();
    case Belief: return ResultTexts::belief();
    case Total: return QStringLiteral("نمره کل");
    }
    return {};
}

QString GroupStatistics::shown(double value, int decimals)
{
    return std::isnan(value) ? QStringLiteral("—") : QString::number(value, 'f', decimals);
}

GroupStatistics GroupStatistics::read(const SubjectSelection& selection, bool* ok)
{
    GroupStatistics statistics;
    // A row is seventeen small whole numbers: the four scores and the first character of each
    // answer. The store hands them over without a QVariant each, which would cost far more than
    // the query itself on a large group.
    QStringList columns{QStringLiteral("i.\"Afsalamati\""), QStringLiteral("i.\"AnxDep\""), QStringLiteral("i.\"Eteghad\""),
                        QStringLiteral("i.\"Kol\"")};
    QList<DataStore::Cell> cells(ScaleCount, DataStore::Cell::Number);
    for (int item = 1; item <= ItemCount; ++item) {
        columns.append(QStringLiteral("a.") + quoted(QString::number(item)));
        cells.append(DataStore::Cell::FirstCharacter);
    }
    QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                  QStringLiteral(" FROM \"IDE\" i LEFT JOIN \"Answer\" a ON a.\"Code\" = i.\"Code\"");
    if (!selection.isAll())
        sql += QStringLiteral(" WHERE ") + selection.condition(QStringLiteral("i"));
    // The scores are counted into small tables first (a score outside them, into the maps
    // directly): a map insertion for each subject would cost more than the reading.
    constexpr int counted = 256;
    std::array<std::array<qint64, counted>, ScaleCount> scoreCounts{};
    const bool done = DataStore::current().readRows(
        DataFiles::database(DataFile::Main), sql, selection.values(), cells,
        [&statistics, &scoreCounts](const qint64* row, const QString*) {
            // Scored means all four scores hold values.
            for (int scale = 0; scale < ScaleCount; ++scale) {
                if (row[scale] == DataStore::NoValue) {
                    statistics.addUnscored();
                    return true;
                }
            }
            ++statistics.m_scored;
            for (int scale = 0; scale < ScaleCount; ++scale) {
                // A score as a whole number, as the subject list reads it.
                const int score = int(row[scale]);
                if (score >= 0 && score < counted)
                    ++scoreCounts[size_t(scale)][size_t(score)];
                else
                    ++statistics.m_values[scale][score];
            }
            for (int item = 0; item < ItemCount; ++item) {
                // An item left unanswered holds no value (and no character to count).
                const qint64 answer = row[ScaleCount + item];
                if (answer >= '0' && answer <= '4')
                    ++statistics.m_answers[item][answer - '0'];
            }
            return true;
        },
        nullptr);
    for (int scale = 0; scale < ScaleCount; ++scale) {
        for (int score = 0; score < counted; ++score) {
            if (scoreCounts[size_t(scale)][size_t(score)] > 0)
                statistics.m_values[scale][score] += scoreCounts[size_t(scale)][size_t(score)];
        }
    }
    if (ok)
        *ok = done;
    return statistics;
}

} // namespace Zavo
