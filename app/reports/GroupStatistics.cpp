#include "GroupStatistics.h"

#include "DataFiles.h"
#include "DataStore.h"
#include "Quartiles.h"
#include "ResultTexts.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

#include <vector>

#include <cmath>
#include <limits>

namespace Zavo {

void GroupStatistics::addScored(const std::array<int, ScaleCount>& scores, const QStringList& answers)
{
    ++m_scored;
    for (int scale = 0; scale < ScaleCount; ++scale)
        ++m_values[scale][scores[scale]];
    // A list shorter than 13 leaves the remaining items uncounted, so the default empty list adds
    // scores only. Of the texts given, "3" raises the count at index 3, while "", "7" and "12"
    // count nowhere.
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
    // The fraction must lie in 0 to 1, or no value stands at the positions. For the scores 4, 4,
    // 7, 10 and 0.5 the position is 1.5, between places 1 and 2. The running count is 2 after the
    // fours, which covers place 1 (lower = 4), and 3 after the seven, which covers place 2 (upper
    // = 7), giving 5.5.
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
    // Returning here also guards begin() and rbegin() below, which need a non-empty map. Minimum
    // and maximum stay 0, so a caller tells an empty group by its count.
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
    // Quartiles places a quartile by another rule than quantile does, so quantile(scale, 0.25) can
    // give a different number.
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
    return read(QList<SubjectSelection>{selection}, ok).value(0);
}

QList<GroupStatistics> GroupStatistics::read(const QList<SubjectSelection>& selections, bool* ok)
{
    if (ok)
        *ok = true;
    QList<GroupStatistics> groups(selections.size());
    if (selections.isEmpty())
        return groups;
    Q_ASSERT(selections.size() <= 32);
    const DataStore& store = DataStore::current();
    const QSqlDatabase db = DataFiles::database(DataFile::Main);

    // Which of the selections a subject belongs to is told by SQL itself, so that the rule is the
    // one every other door uses; a subject may belong to several, and every subject belongs to
    // "all". One selection narrows the reading through its index; several are read in one pass
    // over every subject.
    const bool single = selections.size() == 1;
    QStringList columns;
    QList<DataStore::Cell> cells;
    QVariantList values;
    QList<int> byColumn; // the selection each membership column tells
    quint32 everySubject = 0;
    for (int index = 0; index < selections.size(); ++index) {
        const SubjectSelection& selection = selections.at(index);
        if (selection.isAll() || single) {
            everySubject |= quint32(1) << index;
            continue;
        }
        columns.append(u'(' + selection.condition(QStringLiteral("i")) + u')');
        cells.append(DataStore::Cell::Number);
        values.append(selection.values());
        byColumn.append(index);
    }
    const int memberships = int(columns.size());
    columns << QStringLiteral("i.\"Code\"") << QStringLiteral("i.\"Afsalamati\"") << QStringLiteral("i.\"AnxDep\"")
            << QStringLiteral("i.\"Eteghad\"") << QStringLiteral("i.\"Kol\"");
    cells << DataStore::Cell::Text;
    cells.append(QList<DataStore::Cell>(ScaleCount, DataStore::Cell::Number));
    // The narrowing of a single selection, kept for the look-up of its answers.
    QString where;
    QVariantList whereValues;
    if (single && !selections.first().isAll()) {
        where = QStringLiteral(" WHERE ") + selections.first().condition(QStringLiteral("i"));
        whereValues = selections.first().values();
        values = whereValues;
    }
    const QString subjectsSql =
        QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM \"IDE\" i") + where;

    // The scores are counted into small tables first (a score outside them, into the maps
    // directly): a map insertion for each subject would cost more than the reading.
    constexpr int counted = 256;
    using ScoreCounts = std::array<std::array<qint64, counted>, ScaleCount>;
    std::vector<ScoreCounts> scoreCounts(size_t(groups.size()));
    // The subjects read, in table order, with the selections whose answers count theirs (none for
    // a subject without scores): their answers are matched to them in a second reading.
    struct Subject
    {
        QString code;
        quint32 counts;
    };
    std::vector<Subject> subjects;
    bool done = store.readRows(
        db, subjectsSql, values, cells,
        [&](const qint64* row, const QString* texts) {
            quint32 in = everySubject;
            for (int column = 0; column < memberships; ++column) {
                if (row[column] != DataStore::NoValue && row[column] != 0)
                    in |= quint32(1) << byColumn.at(column);
            }
            if (in == 0)
                return true;
            const qint64* scores = row + memberships + 1;
            // Scored means all four scores hold values.
            bool scored = true;
            for (int scale = 0; scale < ScaleCount && scored; ++scale)
                scored = scores[scale] != DataStore::NoValue;
            for (int index = 0; index < groups.size(); ++index) {
                if (!(in & (quint32(1) << index)))
                    continue;
                GroupStatistics& group = groups[index];
                if (!scored) {
                    group.addUnscored();
                    continue;
                }
                ++group.m_scored;
                for (int scale = 0; scale < ScaleCount; ++scale) {
                    // A score as a whole number, as the subject list reads it.
                    const int score = int(scores[scale]);
                    if (score >= 0 && score < counted)
                        ++scoreCounts[size_t(index)][size_t(scale)][size_t(score)];
                    else
                        ++group.m_values[scale][score];
                }
            }
            subjects.push_back({texts[memberships], scored ? in : 0});
            return true;
        },
        nullptr);
    for (int index = 0; index < groups.size(); ++index) {
        for (int scale = 0; scale < ScaleCount; ++scale) {
            for (int score = 0; score < counted; ++score) {
                if (const qint64 times = scoreCounts[size_t(index)][size_t(scale)][size_t(score)])
                    groups[index].m_values[scale][score] += times;
            }
        }
    }
    if (!done || subjects.empty()) {
        if (ok)
            *ok = done;
        return groups;
    }

    // The answers. For many subjects every answer row is read in table order and matched here
    // to its subject by the code, which costs far less than looking up each subject's row; for a
    // few among many answer rows, their rows are looked up through the selection.
    qint64 answerRows = 0;
    {
        const QString rowKey = store.rowKey();
        QSqlQuery span(db);
        // The two asked apart: each is one step down the row key's index.
        if (span.exec(QStringLiteral("SELECT (SELECT max(") + rowKey + QStringLiteral(") FROM \"Answer\") - (SELECT min(") +
                      rowKey + QStringLiteral(") FROM \"Answer\") + 1")) &&
            span.next())
            answerRows = span.value(0).toLongLong();
    }
    QStringList answerColumns{QStringLiteral("a.\"Code\"")};
    QList<DataStore::Cell> answerCells{DataStore::Cell::Text};
    for (int item = 1; item <= ItemCount; ++item) {
        answerColumns.append(QStringLiteral("a.") + quoted(QString::number(item)));
        answerCells.append(DataStore::Cell::FirstCharacter);
    }
    QString answersSql = QStringLiteral("SELECT ") + answerColumns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ");
    QVariantList answerValues;
    if (where.isEmpty() || qint64(subjects.size()) * 4 >= answerRows) {
        answersSql += QStringLiteral("\"Answer\" a");
    } else {
        answersSql += QStringLiteral("\"IDE\" i JOIN \"Answer\" a ON a.\"Code\" = i.\"Code\"") + where;
        answerValues = whereValues;
    }
    // Answers are mostly written in the order of their subjects: the subject after the one
    // matched last is tried first, and the codes are put in a hash only when that fails.
    size_t next = 0;
    QHash<QString, size_t> positions;
    done = store.readRows(
        db, answersSql, answerValues, answerCells,
        [&](const qint64* row, const QString* texts) {
            const QString& code = texts[0];
            size_t at = next;
            if (at >= subjects.size() || subjects[at].code != code) {
                if (positions.isEmpty()) {
                    positions.reserve(qsizetype(subjects.size()));
                    for (size_t position = 0; position < subjects.size(); ++position)
                        positions.insert(subjects[position].code, position);
                }
                const auto found = positions.constFind(code);
                if (found == positions.cend())
                    return true;
                at = found.value();
            }
            next = at + 1;
            const quint32 counts = subjects[at].counts;
            for (int index = 0; index < groups.size(); ++index) {
                if (!(counts & (quint32(1) << index)))
                    continue;
                GroupStatistics& group = groups[index];
                for (int item = 0; item < ItemCount; ++item) {
                    // An item left unanswered holds no value (and no character to count).
                    const qint64 answer = row[1 + item];
                    if (answer >= '0' && answer <= '4')
                        ++group.m_answers[item][answer - '0'];
                }
            }
            return true;
        },
        nullptr);
    if (ok)
        *ok = done;
    return groups;
}

} // namespace Zavo
