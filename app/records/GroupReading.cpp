#include "GroupReading.h"

#include "DataFiles.h"
#include "DataStore.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Zavo {

namespace {

// The subjects of the selections, as one SELECT over the subject table (alias i): which of the
// selections each row belongs to, then its four scores, then whatever columns follow.
struct SubjectQuery
{
    QStringList columns;
    QList<DataStore::Cell> cells;
    QVariantList values;
    QList<int> byColumn; // the selection each membership column tells
    quint32 everySubject = 0;
    QString where;
    QString condition; // the condition of where, without the word

    explicit SubjectQuery(const QList<SubjectSelection>& selections)
    {
        // Which of the selections a subject belongs to is told by SQL itself, so that the rule is
        // the one every other door uses; a subject may belong to several, and every subject
        // belongs to "all". One selection narrows the reading through its index; several are
        // read in one pass over every subject.
        const bool single = selections.size() == 1;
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
        columns << QStringLiteral("i.\"Afsalamati\"") << QStringLiteral("i.\"AnxDep\"")
                << QStringLiteral("i.\"Eteghad\"") << QStringLiteral("i.\"Kol\"");
        cells.append(QList<DataStore::Cell>(GroupStatistics::ScaleCount, DataStore::Cell::Number));
        if (single && !selections.first().isAll()) {
            condition = selections.first().condition(QStringLiteral("i"));
            where = QStringLiteral(" WHERE ") + condition;
            values = selections.first().values();
        }
    }

    int memberships() const { return int(byColumn.size()); }

    // The selections a row belongs to.
    quint32 selectionsOf(const qint64* row) const
    {
        quint32 in = everySubject;
        for (int column = 0; column < int(byColumn.size()); ++column) {
            if (row[column] != DataStore::NoValue && row[column] != 0)
                in |= quint32(1) << byColumn.at(column);
        }
        return in;
    }

    // The positions of every column read so far, for a GROUP BY.
    QString groupedBy() const
    {
        QStringList positions;
        for (int column = 1; column <= int(columns.size()); ++column)
            positions.append(QString::number(column));
        return positions.isEmpty() ? QString()
                                   : QStringLiteral(" GROUP BY ") + positions.join(QStringLiteral(", "));
    }

    // The row's four scores, in Scale order.
    const qint64* scoresOf(const qint64* row) const { return row + byColumn.size(); }

    // Scored means all four scores hold values.
    static bool scored(const qint64* scores)
    {
        for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
            if (scores[scale] == DataStore::NoValue)
                return false;
        }
        return true;
    }
};

// The administrations (alias h) that count for their subject, the newest ones not given in error,
// whose answers are not those of the subject's answer row (alias a).
QString countedAndDiffering()
{
    const QString key = DataFiles::rowKey(DataFile::Main);
    QStringList differ;
    for (int item = 1; item <= GroupStatistics::ItemCount; ++item)
        differ.append(QStringLiteral("COALESCE(CAST(h.%1 AS TEXT), '') <> COALESCE(CAST(a.%1 AS TEXT), '')")
                          .arg(quoted(QString::number(item))));
    return QStringLiteral("COALESCE(h.\"InError\", 0) = 0 AND NOT EXISTS (SELECT 1 FROM \"ScoreHistory\" n "
                          "WHERE n.\"Code\" = h.\"Code\" AND COALESCE(n.\"InError\", 0) = 0 AND n.") +
           key + QStringLiteral(" > h.") + key + QStringLiteral(") AND (") +
           differ.join(QStringLiteral(" OR ")) + u')';
}

} // namespace

GroupReading::GroupReading(const QList<SubjectSelection>& selections, Parts parts, Counting counting)
    : m_selections(selections),
      m_parts(parts),
      m_groups(selections.size()),
      m_grouped(counting == Counting::ByTheEngine ||
                (counting == Counting::AsTheStoreDoesBest && DataStore::current().groupsRatherThanScans())),
      m_matchHere(parts == ScoresAndAnswers && counting != Counting::ByParts &&
                  !DataStore::current().joinsRatherThanScans())
{
    // A file is scanned where its subjects' codes are to be matched to their answers in the same
    // reading; else its scores are counted from the index.
    m_byParts = counting == Counting::ByParts ||
                (counting == Counting::AsTheStoreDoesBest && !m_grouped && !m_matchHere);
    if (m_byParts)
        m_grouped = false;
    Q_ASSERT(selections.size() <= 32);
}

bool GroupReading::readScores()
{
    m_answersRead = m_parts == Scores;
    if (m_selections.isEmpty())
        return true;
    if (m_grouped)
        return countScores();
    if (m_byParts)
        return countScoresByParts();
    SubjectQuery query(m_selections);
    // The codes come along when the answers are to be matched to them here: as the bytes the
    // engine keeps, which cost little more than the scores (a text made for each would not).
    const int codeColumn = m_matchHere ? int(query.columns.size()) : -1;
    if (m_matchHere) {
        query.columns.append(QStringLiteral("i.\"Code\""));
        query.cells.append(DataStore::Cell::Bytes);
    }
    const QString sql = QStringLiteral("SELECT ") + query.columns.join(QStringLiteral(", ")) +
                        QStringLiteral(" FROM \"IDE\" i") + query.where;

    // The scores are counted into small tables first (a score outside them, into the maps
    // directly): a map insertion for each subject would cost more than the reading.
    constexpr int counted = 256;
    using ScoreCounts = std::array<std::array<qint64, counted>, GroupStatistics::ScaleCount>;
    std::vector<ScoreCounts> scoreCounts(size_t(m_groups.size()));
    const int groupCount = int(m_groups.size());
    const bool done = DataStore::current().readCells(
        DataFiles::database(DataFile::Main), sql, query.values, query.cells,
        [&](const qint64* row, const QString*, const QByteArrayView* bytes) {
            const quint32 in = query.selectionsOf(row);
            if (in == 0)
                return true;
            const qint64* scores = query.scoresOf(row);
            const bool scored = SubjectQuery::scored(scores);
            if (codeColumn >= 0) {
                m_codes.append(bytes[codeColumn]);
                m_subjects.push_back({m_codes.size(), scored ? in : 0});
            }
            for (int index = 0; index < groupCount; ++index) {
                if (!(in & (quint32(1) << index)))
                    continue;
                GroupStatistics& group = m_groups[index];
                if (!scored) {
                    group.addUnscored();
                    continue;
                }
                group.countScored(1);
                for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
                    // A score as a whole number, as the subject list reads it.
                    const int score = int(scores[scale]);
                    if (score >= 0 && score < counted)
                        ++scoreCounts[size_t(index)][size_t(scale)][size_t(score)];
                    else
                        group.countScore(GroupStatistics::Scale(scale), score, 1);
                }
            }
            return true;
        },
        nullptr);
    for (int index = 0; index < groupCount; ++index) {
        for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
            for (int score = 0; score < counted; ++score) {
                if (const qint64 times = scoreCounts[size_t(index)][size_t(scale)][size_t(score)])
                    m_groups[index].countScore(GroupStatistics::Scale(scale), score, times);
            }
        }
    }
    return done;
}

bool GroupReading::countScores()
{
    // How many subjects hold each set of scores, per set of selections they are in: the engine
    // sends a row for each, which is counted here as often as it tells.
    SubjectQuery query(m_selections);
    const QString groupedBy = query.groupedBy();
    const int timesColumn = int(query.columns.size());
    query.columns.append(QStringLiteral("COUNT(*)"));
    query.cells.append(DataStore::Cell::Number);
    const QString sql = QStringLiteral("SELECT ") + query.columns.join(QStringLiteral(", ")) +
                        QStringLiteral(" FROM \"IDE\" i") + query.where + groupedBy;
    const int groupCount = int(m_groups.size());
    return DataStore::current().readRows(
        DataFiles::database(DataFile::Main), sql, query.values, query.cells,
        [&](const qint64* row, const QString*) {
            const quint32 in = query.selectionsOf(row);
            const qint64 times = row[timesColumn];
            if (in == 0 || times <= 0)
                return true;
            const qint64* scores = query.scoresOf(row);
            const bool scored = SubjectQuery::scored(scores);
            for (int index = 0; index < groupCount; ++index) {
                if (!(in & (quint32(1) << index)))
                    continue;
                GroupStatistics& group = m_groups[index];
                if (!scored) {
                    group.addUnscored(times);
                    continue;
                }
                group.countScored(times);
                for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale)
                    group.countScore(GroupStatistics::Scale(scale), int(scores[scale]), times);
            }
            return true;
        },
        nullptr);
}

bool GroupReading::countScoresByParts()
{
    const QString scores = QStringLiteral("i.\"Afsalamati\", i.\"AnxDep\", i.\"Eteghad\", i.\"Kol\"");
    const QList<DataStore::Cell> cells(GroupStatistics::ScaleCount + 1, DataStore::Cell::Number);
    // Each row read: the four scores and how many subjects hold them.
    std::vector<std::array<qint64, GroupStatistics::ScaleCount + 1>> rows;
    auto read = [&](const QString& sql, const QVariantList& values) {
        rows.clear();
        return DataStore::current().readRows(
            DataFiles::database(DataFile::Main), sql, values, cells,
            [&](const qint64* row, const QString*) {
                std::array<qint64, GroupStatistics::ScaleCount + 1> kept;
                std::copy(row, row + kept.size(), kept.begin());
                rows.push_back(kept);
                return true;
            },
            nullptr);
    };
    for (int index = 0; index < int(m_groups.size()); ++index) {
        GroupStatistics& group = m_groups[index];
        for (const SubjectSelection::Part& part : m_selections.at(index).parts(QStringLiteral("i"))) {
            const QString select =
                QStringLiteral("SELECT ") + scores + QStringLiteral(", COUNT(*) FROM \"IDE\" i");
            bool done = false;
            if (part.condition.isEmpty()) {
                // Every subject: the index is walked whole in its order (the group's key, then the
                // scores), which the engine groups without sorting; a file without the key
                // columns (one that could not be written) is grouped by the scores alone.
                done = read(select + QStringLiteral(" GROUP BY i.\"GroupKey\", ") + scores, {}) ||
                       read(select + QStringLiteral(" GROUP BY ") + scores, {});
            } else {
                done = read(select + QStringLiteral(" WHERE ") + part.condition +
                                QStringLiteral(" GROUP BY ") + scores,
                            part.values);
            }
            if (!done)
                return false;
            for (const auto& row : rows) {
                const qint64 times = row[GroupStatistics::ScaleCount];
                if (times <= 0)
                    continue;
                if (!SubjectQuery::scored(row.data())) {
                    group.addUnscored(times);
                    continue;
                }
                group.countScored(times);
                for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale)
                    group.countScore(GroupStatistics::Scale(scale), int(row[size_t(scale)]), times);
            }
        }
    }
    return true;
}

bool GroupReading::readAnswers(const GroupStatistics& answerRows)
{
    Q_ASSERT(m_parts == ScoresAndAnswerRowsGiven && m_selections.size() == 1);
    if (m_selections.isEmpty())
        return m_answersRead = true;
    for (int item = 1; item <= GroupStatistics::ItemCount; ++item) {
        for (int value = 0; value < 5; ++value)
            m_groups[0].setAnswerCount(item, value, answerRows.answerCount(item, value));
    }
    return countTheCountedAdministrations();
}

bool GroupReading::readAnswers()
{
    if (m_answersRead || m_selections.isEmpty())
        return m_answersRead = true;
    // The answer rows are counted first, the way the store does best; the few subjects whose
    // answer row is not their counted administration's are then moved over to its answers.
    if (m_grouped)
        return countAnswers() && countTheCountedAdministrations();
    if (m_matchHere)
        return matchAnswers() && countTheCountedAdministrations();
    // Each subject of the selections with its answer row, joined by the code (unique in both
    // tables): the engine matches them, and no code is read to be matched here.
    SubjectQuery query(m_selections);
    const int firstItem = int(query.columns.size());
    for (int item = 1; item <= GroupStatistics::ItemCount; ++item) {
        query.columns.append(QStringLiteral("a.") + quoted(QString::number(item)));
        query.cells.append(DataStore::Cell::FirstCharacter);
    }
    const QString sql = QStringLiteral("SELECT ") + query.columns.join(QStringLiteral(", ")) +
                        QStringLiteral(" FROM \"IDE\" i JOIN \"Answer\" a ON a.\"Code\" = i.\"Code\"") +
                        query.where;
    const int groupCount = int(m_groups.size());
    std::vector<AnswerCounts> counts(static_cast<size_t>(groupCount));
    const bool done = DataStore::current().readRows(
        DataFiles::database(DataFile::Main), sql, query.values, query.cells,
        [&](const qint64* row, const QString*) {
            const quint32 in = query.selectionsOf(row);
            // Only the answers of scored subjects count.
            if (in == 0 || !SubjectQuery::scored(query.scoresOf(row)))
                return true;
            for (int index = 0; index < groupCount; ++index) {
                if (!(in & (quint32(1) << index)))
                    continue;
                for (int item = 0; item < GroupStatistics::ItemCount; ++item) {
                    // An item left unanswered holds no value (and no character to count).
                    const qint64 answer = row[firstItem + item];
                    if (answer >= '0' && answer <= '4')
                        ++counts[size_t(index)][size_t(item)][size_t(answer - '0')];
                }
            }
            return true;
        },
        nullptr);
    return done && keepAnswers(counts) && countTheCountedAdministrations();
}

bool GroupReading::countAnswers()
{
    // How many scored subjects of each set of selections gave each answer to each item, counted
    // by the engine over each subject joined to its answer row (the code is unique in both).
    SubjectQuery query(m_selections);
    const int memberships = query.memberships();
    query.columns.resize(memberships);
    query.cells.resize(memberships);
    const QString groupedBy = query.groupedBy();
    for (int item = 1; item <= GroupStatistics::ItemCount; ++item) {
        // An item left unanswered holds no value (and no character to count).
        const QString answer =
            QStringLiteral("substr(a.") + quoted(QString::number(item)) + QStringLiteral(", 1, 1)");
        for (int value = 0; value < 5; ++value) {
            query.columns.append(QStringLiteral("SUM(CASE WHEN ") + answer + QStringLiteral(" = '") +
                                 QString::number(value) + QStringLiteral("' THEN 1 ELSE 0 END)"));
            query.cells.append(DataStore::Cell::Number);
        }
    }
    // Only the answers of scored subjects count: all four scores hold a value (neither no value
    // nor an empty text).
    QStringList conditions;
    for (const char* scale : {"Afsalamati", "AnxDep", "Eteghad", "Kol"})
        conditions.append(QStringLiteral("CAST(i.") + quoted(QString::fromLatin1(scale)) +
                          QStringLiteral(" AS TEXT) <> ''"));
    if (!query.condition.isEmpty())
        conditions.append(u'(' + query.condition + u')');
    const QString sql =
        QStringLiteral("SELECT ") + query.columns.join(QStringLiteral(", ")) +
        QStringLiteral(" FROM \"IDE\" i JOIN \"Answer\" a ON a.\"Code\" = i.\"Code\" WHERE ") +
        conditions.join(QStringLiteral(" AND ")) + groupedBy;
    const int groupCount = int(m_groups.size());
    std::vector<AnswerCounts> counts(static_cast<size_t>(groupCount));
    const bool done = DataStore::current().readRows(
        DataFiles::database(DataFile::Main), sql, query.values, query.cells,
        [&](const qint64* row, const QString*) {
            const quint32 in = query.selectionsOf(row);
            for (int index = 0; index < groupCount; ++index) {
                if (!(in & (quint32(1) << index)))
                    continue;
                for (int item = 0; item < GroupStatistics::ItemCount; ++item) {
                    for (int value = 0; value < 5; ++value) {
                        // No value when nobody was counted (no GROUP BY: one row, even for no subject).
                        const qint64 times = row[memberships + item * 5 + value];
                        if (times != DataStore::NoValue)
                            counts[size_t(index)][size_t(item)][size_t(value)] += times;
                    }
                }
            }
            return true;
        },
        nullptr);
    return done && keepAnswers(counts);
}

bool GroupReading::keepAnswers(const std::vector<AnswerCounts>& counts)
{
    for (int index = 0; index < int(m_groups.size()); ++index) {
        for (int item = 0; item < GroupStatistics::ItemCount; ++item) {
            for (int value = 0; value < 5; ++value)
                m_groups[index].setAnswerCount(item + 1, value,
                                               counts[size_t(index)][size_t(item)][size_t(value)]);
        }
    }
    return m_answersRead = true;
}

bool GroupReading::matchAnswers()
{
    const DataStore& store = DataStore::current();
    const QSqlDatabase db = DataFiles::database(DataFile::Main);
    if (m_subjects.empty())
        return m_answersRead = true;
    const SubjectQuery subjects(m_selections);
    auto codeOf = [this](size_t position) {
        const qsizetype begin = position == 0 ? 0 : m_subjects[position - 1].end;
        return QByteArrayView(m_codes.constData() + begin, m_subjects[position].end - begin);
    };

    // For many subjects every answer row is read in table order and matched here to its subject
    // by the code, which costs far less than looking up each subject's row; for a few among many
    // answer rows, their rows are looked up through the selection.
    qint64 answerRows = 0;
    {
        const QString rowKey = store.rowKey();
        QSqlQuery span(db);
        // The two asked apart: each is one step down the row key's index.
        if (span.exec(QStringLiteral("SELECT (SELECT max(") + rowKey +
                      QStringLiteral(") FROM \"Answer\") - (SELECT min(") + rowKey +
                      QStringLiteral(") FROM \"Answer\") + 1")) &&
            span.next())
            answerRows = span.value(0).toLongLong();
    }
    QStringList answerColumns{QStringLiteral("a.\"Code\"")};
    QList<DataStore::Cell> answerCells{DataStore::Cell::Bytes};
    for (int item = 1; item <= GroupStatistics::ItemCount; ++item) {
        answerColumns.append(QStringLiteral("a.") + quoted(QString::number(item)));
        answerCells.append(DataStore::Cell::FirstCharacter);
    }
    QString answersSql =
        QStringLiteral("SELECT ") + answerColumns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ");
    QVariantList answerValues;
    if (subjects.where.isEmpty() || qint64(m_subjects.size()) * 4 >= answerRows) {
        answersSql += QStringLiteral("\"Answer\" a");
    } else {
        answersSql +=
            QStringLiteral("\"IDE\" i JOIN \"Answer\" a ON a.\"Code\" = i.\"Code\"") + subjects.where;
        answerValues = subjects.values;
    }
    // Answers are mostly written in the order of their subjects: the subject after the one
    // matched last is tried first, and the codes are put in a hash only when that fails.
    size_t next = 0;
    std::unordered_map<std::string_view, size_t> positions;
    const int groupCount = int(m_groups.size());
    const bool done = store.readCells(
        db, answersSql, answerValues, answerCells,
        [&](const qint64* row, const QString*, const QByteArrayView* bytes) {
            const QByteArrayView code = bytes[0];
            size_t at = next;
            if (at >= m_subjects.size() || codeOf(at) != code) {
                if (positions.empty()) {
                    positions.reserve(m_subjects.size());
                    for (size_t position = 0; position < m_subjects.size(); ++position) {
                        const QByteArrayView known = codeOf(position);
                        positions.insert_or_assign(std::string_view(known.data(), size_t(known.size())),
                                                   position);
                    }
                }
                const auto found = positions.find(std::string_view(code.data(), size_t(code.size())));
                if (found == positions.end())
                    return true;
                at = found->second;
            }
            next = at + 1;
            const quint32 counts = m_subjects[at].counts;
            for (int index = 0; index < groupCount; ++index) {
                if (!(counts & (quint32(1) << index)))
                    continue;
                GroupStatistics& group = m_groups[index];
                for (int item = 0; item < GroupStatistics::ItemCount; ++item) {
                    // An item left unanswered holds no value (and no character to count).
                    const qint64 answer = row[1 + item];
                    if (answer >= '0' && answer <= '4')
                        group.countAnswer(item + 1, int(answer - '0'));
                }
            }
            return true;
        },
        nullptr);
    if (!done)
        return false;
    m_codes = QByteArray();
    m_subjects = {};
    return m_answersRead = true;
}

bool GroupReading::countTheCountedAdministrations()
{
    SubjectQuery query(m_selections);
    const int rowAnswers = int(query.columns.size());
    const int countedAnswers = rowAnswers + GroupStatistics::ItemCount;
    for (const char* table : {"a.", "h."}) {
        for (int item = 1; item <= GroupStatistics::ItemCount; ++item) {
            query.columns.append(QString::fromLatin1(table) + quoted(QString::number(item)));
            query.cells.append(DataStore::Cell::FirstCharacter);
        }
    }
    QString sql = QStringLiteral("SELECT ") + query.columns.join(QStringLiteral(", ")) +
                  QStringLiteral(" FROM \"IDE\" i JOIN \"Answer\" a ON a.\"Code\" = i.\"Code\" JOIN "
                                 "\"ScoreHistory\" h ON h.\"Code\" = i.\"Code\" WHERE ") +
                  countedAndDiffering();
    if (!query.condition.isEmpty())
        sql += QStringLiteral(" AND (") + query.condition + u')';
    const int groupCount = int(m_groups.size());
    const bool done = DataStore::current().readRows(
        DataFiles::database(DataFile::Main), sql, query.values, query.cells,
        [&](const qint64* row, const QString*) {
            const quint32 in = query.selectionsOf(row);
            // As above, only the answers of scored subjects were counted.
            if (in == 0 || !SubjectQuery::scored(query.scoresOf(row)))
                return true;
            for (int index = 0; index < groupCount; ++index) {
                if (!(in & (quint32(1) << index)))
                    continue;
                GroupStatistics& group = m_groups[index];
                for (int item = 0; item < GroupStatistics::ItemCount; ++item) {
                    const qint64 counted = row[rowAnswers + item];
                    if (counted >= '0' && counted <= '4')
                        group.countAnswer(item + 1, int(counted - '0'), -1);
                    const qint64 instead = row[countedAnswers + item];
                    if (instead >= '0' && instead <= '4')
                        group.countAnswer(item + 1, int(instead - '0'));
                }
            }
            return true;
        },
        nullptr);
    return done && (m_answersRead = true);
}

bool GroupReading::countedAnswersWhereTheyDiffer(QHash<QString, QStringList>* answers)
{
    answers->clear();
    QSqlQuery query(DataFiles::database(DataFile::Main));
    query.setForwardOnly(true);
    QStringList columns{QStringLiteral("h.\"Code\"")};
    for (int item = 1; item <= GroupStatistics::ItemCount; ++item)
        columns.append(QStringLiteral("h.") + quoted(QString::number(item)));
    if (!query.exec(
            QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
            QStringLiteral(" FROM \"ScoreHistory\" h JOIN \"Answer\" a ON a.\"Code\" = h.\"Code\" WHERE ") +
            countedAndDiffering()))
        return false;
    while (query.next()) {
        QStringList given;
        for (int item = 1; item <= GroupStatistics::ItemCount; ++item)
            given.append(query.value(item).toString());
        answers->insert(query.value(0).toString(), given);
    }
    if (!query.exec(QStringLiteral("SELECT \"Code\" FROM \"ScoreHistory\" GROUP BY \"Code\" "
                                   "HAVING MIN(COALESCE(\"InError\", 0)) <> 0")))
        return false;
    while (query.next())
        answers->insert(query.value(0).toString(), QStringList(GroupStatistics::ItemCount, QString()));
    return true;
}

GroupStatistics GroupReading::statistics(const SubjectSelection& selection, bool* ok)
{
    return statistics(QList<SubjectSelection>{selection}, ok).value(0);
}

QList<GroupStatistics> GroupReading::statistics(const QList<SubjectSelection>& selections, bool* ok)
{
    GroupReading reading(selections);
    const bool done = reading.readScores() && reading.readAnswers();
    if (ok)
        *ok = done;
    return reading.groups();
}

QList<GroupStatistics> GroupReading::scoreStatistics(const QList<SubjectSelection>& selections, bool* ok)
{
    GroupReading reading(selections, GroupReading::Scores);
    const bool done = reading.readScores();
    if (ok)
        *ok = done;
    return reading.groups();
}

} // namespace Zavo
