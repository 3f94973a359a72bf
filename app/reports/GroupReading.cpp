#include "GroupReading.h"

#include "DataFiles.h"
#include "DataStore.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

#include <array>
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
        columns << QStringLiteral("i.\"Afsalamati\"") << QStringLiteral("i.\"AnxDep\"") << QStringLiteral("i.\"Eteghad\"")
                << QStringLiteral("i.\"Kol\"");
        cells.append(QList<DataStore::Cell>(GroupStatistics::ScaleCount, DataStore::Cell::Number));
        if (single && !selections.first().isAll()) {
            where = QStringLiteral(" WHERE ") + selections.first().condition(QStringLiteral("i"));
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

} // namespace

GroupReading::GroupReading(const QList<SubjectSelection>& selections, Parts parts)
    : m_selections(selections), m_parts(parts), m_groups(selections.size()),
      m_matchHere(parts == ScoresAndAnswers && !DataStore::current().joinsRatherThanScans())
{
    Q_ASSERT(selections.size() <= 32);
}

bool GroupReading::readScores()
{
    m_answersRead = m_parts == Scores;
    if (m_selections.isEmpty())
        return true;
    const SubjectQuery query(m_selections);
    const QString sql = QStringLiteral("SELECT ") + query.columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM \"IDE\" i") +
                        query.where;

    // The scores are counted into small tables first (a score outside them, into the maps
    // directly): a map insertion for each subject would cost more than the reading.
    constexpr int counted = 256;
    using ScoreCounts = std::array<std::array<qint64, counted>, GroupStatistics::ScaleCount>;
    std::vector<ScoreCounts> scoreCounts(size_t(m_groups.size()));
    const int groupCount = int(m_groups.size());
    const bool done = DataStore::current().readRows(
        DataFiles::database(DataFile::Main), sql, query.values, query.cells,
        [&](const qint64* row, const QString*) {
            const quint32 in = query.selectionsOf(row);
            if (in == 0)
                return true;
            const qint64* scores = query.scoresOf(row);
            const bool scored = SubjectQuery::scored(scores);
            for (int index = 0; index < groupCount; ++index) {
                if (!(in & (quint32(1) << index)))
                    continue;
                GroupStatistics& group = m_groups[index];
                if (!scored) {
                    group.addUnscored();
                    continue;
                }
                ++group.m_scored;
                for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
                    // A score as a whole number, as the subject list reads it.
                    const int score = int(scores[scale]);
                    if (score >= 0 && score < counted)
                        ++scoreCounts[size_t(index)][size_t(scale)][size_t(score)];
                    else
                        ++group.m_values[scale][score];
                }
            }
            return true;
        },
        nullptr);
    for (int index = 0; index < groupCount; ++index) {
        for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
            for (int score = 0; score < counted; ++score) {
                if (const qint64 times = scoreCounts[size_t(index)][size_t(scale)][size_t(score)])
                    m_groups[index].m_values[scale][score] += times;
            }
        }
    }
    return done;
}

bool GroupReading::readAnswers()
{
    if (m_answersRead || m_selections.isEmpty())
        return m_answersRead = true;
    if (m_matchHere)
        return matchAnswers();
    // Each subject of the selections with its answer row, joined by the code (unique in both
    // tables): the engine matches them, and no code is read to be matched here.
    SubjectQuery query(m_selections);
    const int firstItem = int(query.columns.size());
    for (int item = 1; item <= GroupStatistics::ItemCount; ++item) {
        query.columns.append(QStringLiteral("a.") + quoted(QString::number(item)));
        query.cells.append(DataStore::Cell::FirstCharacter);
    }
    const QString sql = QStringLiteral("SELECT ") + query.columns.join(QStringLiteral(", ")) +
                        QStringLiteral(" FROM \"IDE\" i JOIN \"Answer\" a ON a.\"Code\" = i.\"Code\"") + query.where;
    const int groupCount = int(m_groups.size());
    using AnswerCounts = std::array<std::array<qint64, 5>, GroupStatistics::ItemCount>;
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
    if (!done)
        return false;
    for (int index = 0; index < groupCount; ++index) {
        for (int item = 0; item < GroupStatistics::ItemCount; ++item) {
            for (int value = 0; value < 5; ++value)
                m_groups[index].m_answers[item][value] = counts[size_t(index)][size_t(item)][size_t(value)];
        }
    }
    return m_answersRead = true;
}

bool GroupReading::matchAnswers()
{
    const DataStore& store = DataStore::current();
    const QSqlDatabase db = DataFiles::database(DataFile::Main);
    // The subjects again, with their codes: the scores were read without them, so that the
    // figures come sooner (a text made for each row costs more than its scores).
    SubjectQuery subjects(m_selections);
    const int codeColumn = int(subjects.columns.size());
    subjects.columns.append(QStringLiteral("i.\"Code\""));
    subjects.cells.append(DataStore::Cell::Text);
    // In table order, with the selections whose answers count theirs (none for a subject without
    // scores).
    struct Subject
    {
        QString code;
        quint32 counts;
    };
    std::vector<Subject> read;
    bool done = store.readRows(
        db, QStringLiteral("SELECT ") + subjects.columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM \"IDE\" i") + subjects.where,
        subjects.values, subjects.cells,
        [&](const qint64* row, const QString* texts) {
            const quint32 in = subjects.selectionsOf(row);
            if (in != 0)
                read.push_back({texts[codeColumn], SubjectQuery::scored(subjects.scoresOf(row)) ? in : 0});
            return true;
        },
        nullptr);
    if (!done || read.empty())
        return done && (m_answersRead = true);

    // For many subjects every answer row is read in table order and matched here to its subject
    // by the code, which costs far less than looking up each subject's row; for a few among many
    // answer rows, their rows are looked up through the selection.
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
    for (int item = 1; item <= GroupStatistics::ItemCount; ++item) {
        answerColumns.append(QStringLiteral("a.") + quoted(QString::number(item)));
        answerCells.append(DataStore::Cell::FirstCharacter);
    }
    QString answersSql = QStringLiteral("SELECT ") + answerColumns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ");
    QVariantList answerValues;
    if (subjects.where.isEmpty() || qint64(read.size()) * 4 >= answerRows) {
        answersSql += QStringLiteral("\"Answer\" a");
    } else {
        answersSql += QStringLiteral("\"IDE\" i JOIN \"Answer\" a ON a.\"Code\" = i.\"Code\"") + subjects.where;
        answerValues = subjects.values;
    }
    // Answers are mostly written in the order of their subjects: the subject after the one
    // matched last is tried first, and the codes are put in a hash only when that fails.
    size_t next = 0;
    QHash<QString, size_t> positions;
    const int groupCount = int(m_groups.size());
    done = store.readRows(
        db, answersSql, answerValues, answerCells,
        [&](const qint64* row, const QString* texts) {
            const QString& code = texts[0];
            size_t at = next;
            if (at >= read.size() || read[at].code != code) {
                if (positions.isEmpty()) {
                    positions.reserve(qsizetype(read.size()));
                    for (size_t position = 0; position < read.size(); ++position)
                        positions.insert(read[position].code, position);
                }
                const auto found = positions.constFind(code);
                if (found == positions.cend())
                    return true;
                at = found.value();
            }
            next = at + 1;
            const quint32 counts = read[at].counts;
            for (int index = 0; index < groupCount; ++index) {
                if (!(counts & (quint32(1) << index)))
                    continue;
                GroupStatistics& group = m_groups[index];
                for (int item = 0; item < GroupStatistics::ItemCount; ++item) {
                    // An item left unanswered holds no value (and no character to count).
                    const qint64 answer = row[1 + item];
                    if (answer >= '0' && answer <= '4')
                        ++group.m_answers[item][answer - '0'];
                }
            }
            return true;
        },
        nullptr);
    return done && (m_answersRead = true);
}

} // namespace Zavo
