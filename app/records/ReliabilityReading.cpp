/*
 * Collects the 13 answers that belong to each scored subject's scores and feeds them to a
 * Reliability. A first reading joins IDE with Answer and accepts a row when its answers, added up
 * per scale, equal the four stored scores. Subjects that fail this test wait in a list, which one
 * pass over ScoreHistory then tries to settle by the same comparison. Both callbacks pick cells by
 * position, so the SQL columns, the list of cell kinds and the indexes have to change together.
 */
#include "ReliabilityReading.h"

#include "DataFiles.h"
#include "DataStore.h"
#include "GroupStatistics.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <array>
#include <vector>

namespace Zavo {

namespace {

// The scale sums of 13 answers, in GroupStatistics' order.
std::array<qint64, 4> sums(const int* answers)
{
    // Items 0-4 go to slot 0, 5-9 to slot 1, 10-12 to slot 2, and slot 3 is their total. Five
    // answers of 2, five of 1 and three of 3 give {10, 5, 9, 24}. The score columns are read in
    // this order too, which lets read() compare whole arrays.
    std::array<qint64, 4> result{};
    for (int item = 0; item < 13; ++item)
        result[item < 5 ? 0 : item < 10 ? 1 : 2] += answers[item];
    result[3] = result[0] + result[1] + result[2];
    return result;
}

} // namespace

// The split has to agree with sums(), which has the same borders at 5 and 10. A scale other than
// the three named ones gets all 13 items.
QList<int> ReliabilityReading::items(int scale)
{
    switch (scale) {
    case GroupStatistics::Health:
        return {0, 1, 2, 3, 4};
    case GroupStatistics::Anxiety:
        return {5, 6, 7, 8, 9};
    case GroupStatistics::Belief:
        return {10, 11, 12};
    default:
        return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    }
}

// On false the caller has to drop what reliability and answerRows hold: subjects that matched in
// the first reading are added before the history is read, and a failure there does not take them
// back. leftOut is written only on success.
bool ReliabilityReading::read(const SubjectSelection& selection, Reliability* reliability, qint64* leftOut,
                              GroupStatistics* answerRows)
{
    qint64 missing = 0;
    // Cell 0 is the code, 1-4 are the scores, 5-17 the answers.
    QStringList columns{QStringLiteral("i.\"Code\""), QStringLiteral("i.\"Afsalamati\""),
                        QStringLiteral("i.\"AnxDep\""), QStringLiteral("i.\"Eteghad\""),
                        QStringLiteral("i.\"Kol\"")};
    QList<DataStore::Cell> cells{DataStore::Cell::Bytes, DataStore::Cell::Number, DataStore::Cell::Number,
                                 DataStore::Cell::Number, DataStore::Cell::Number};
    for (int item = 1; item <= 13; ++item) {
        columns.append(QStringLiteral("a.") + quoted(QString::number(item)));
        cells.append(DataStore::Cell::FirstCharacter);
    }
    const QString condition = selection.condition(QStringLiteral("i"));
    // A subject without an answer row still has scores: it is looked for in its history.
    const QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                        QStringLiteral(" FROM \"IDE\" i LEFT JOIN \"Answer\" a ON a.\"Code\" = i.\"Code\"") +
                        (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition);
    struct Unmatched
    {
        QByteArray code;
        std::array<qint64, 4> scores;
    };
    QList<Unmatched> unmatched;
    // Without a single administration in the history, a subject whose answer row does not fit
    // its scores has nowhere else to be found: it is only counted.
    bool anyHistory = true;
    {
        // If this probe itself fails, anyHistory stays true and the full history reading below
        // decides.
        QSqlQuery history(DataFiles::database(DataFile::Main));
        if (history.exec(QStringLiteral("SELECT 1 FROM \"ScoreHistory\" LIMIT 1")))
            anyHistory = history.next();
    }
    const bool read = DataStore::current().readCells(
        DataFiles::database(DataFile::Main), sql, selection.values(), cells,
        [&](const qint64* row, const QString*, const QByteArrayView* bytes) {
            std::array<qint64, 4> scores{row[1], row[2], row[3], row[4]};
            for (qint64 score : scores) {
                if (score == DataStore::NoValue)
                    return true; // unscored
            }
            int answers[13];
            bool complete = true;
            for (int item = 0; item < 13; ++item) {
                const qint64 answer = row[5 + item];
                // An item left unanswered holds no value (and no character to count).
                if (answerRows && answer >= '0' && answer <= '4')
                    answerRows->countAnswer(item + 1, int(answer - '0'));
                // After the first answer outside '0' to '4', complete stays false and the
                // remaining places are filled with 0. Such a row is never added, but its valid
                // answers still count into answerRows.
                complete = complete && answer >= '0' && answer <= '4';
                answers[item] = complete ? int(answer - '0') : 0;
            }
            if (complete && sums(answers) == scores)
                reliability->add(answers);
            else if (anyHistory)
                unmatched.append({bytes[0].toByteArray(), scores});
            else
                ++missing;
            return true;
        },
        nullptr);
    if (!read)
        return false;
    // Those whose answer row is not that of their scores (a newer administration given in
    // error, answers changed since): the newest administration that counts and carries their
    // scores, found in one reading of the history, however many they are.
    if (!unmatched.isEmpty()) {
        // Maps a code to its index in unmatched, so a history row costs one hash lookup and not a
        // search through the list.
        QHash<QByteArray, qsizetype> positions;
        positions.reserve(unmatched.size());
        for (qsizetype at = 0; at < unmatched.size(); ++at)
            positions.insert(unmatched.at(at).code, at);
        // found and has run parallel to unmatched; has tells real answers from the 13 zeros each
        // entry starts with.
        std::vector<std::array<int, 13>> found(size_t(unmatched.size()));
        std::vector<bool> has(size_t(unmatched.size()), false);
        QStringList historyColumns{QStringLiteral("h.\"Code\"")};
        QList<DataStore::Cell> historyCells{DataStore::Cell::Bytes};
        for (int item = 1; item <= 13; ++item) {
            historyColumns.append(QStringLiteral("h.") + quoted(QString::number(item)));
            historyCells.append(DataStore::Cell::FirstCharacter);
        }
        // These land in cells 14-17 and 18, after the code at 0 and the answers at 1-13.
        for (const char* column : {"Afsalamati", "AnxDep", "Eteghad", "Kol", "InError"}) {
            historyColumns.append(QStringLiteral("h.") + quoted(QString::fromLatin1(column)));
            historyCells.append(DataStore::Cell::Number);
        }
        const bool history = DataStore::current().readCells(
            DataFiles::database(DataFile::Main),
            QStringLiteral("SELECT ") + historyColumns.join(QStringLiteral(", ")) +
                QStringLiteral(" FROM \"ScoreHistory\" h ORDER BY h.") + DataFiles::rowKey(DataFile::Main),
            {}, historyCells,
            [&](const qint64* row, const QString*, const QByteArrayView* bytes) {
                const auto position = positions.constFind(bytes[0].toByteArray());
                if (position == positions.constEnd())
                    return true;
                // An empty flag counts as not in error, just like 0.
                if (row[18] != DataStore::NoValue && row[18] != 0)
                    return true; // given in error
                int answers[13];
                for (int item = 0; item < 13; ++item) {
                    const qint64 answer = row[1 + item];
                    if (answer < '0' || answer > '4')
                        return true;
                    answers[item] = int(answer - '0');
                }
                const std::array<qint64, 4> stored{row[14], row[15], row[16], row[17]};
                const Unmatched& subject = unmatched.at(*position);
                // Later rows are newer: the last that fits wins.
                if (stored == subject.scores && sums(answers) == subject.scores) {
                    std::copy(std::begin(answers), std::end(answers), found[size_t(*position)].begin());
                    has[size_t(*position)] = true;
                }
                return true;
            },
            nullptr);
        if (!history)
            return false;
        // Added only after the whole history is read, because a later row may still replace
        // answers found earlier.
        for (size_t at = 0; at < found.size(); ++at) {
            if (has[at])
                reliability->add(found[at].data());
            else
                ++missing;
        }
    }
    if (leftOut)
        *leftOut = missing;
    return true;
}

} // namespace Zavo
