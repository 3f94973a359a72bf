#include "ReliabilityReading.h"

#include "DataFiles.h"
#include "DataStore.h"
#include "GroupStatistics.h"
#include "ScoreHistory.h"

#include <array>

namespace Zavo {

namespace {

// The scale sums of 13 answers, in GroupStatistics' order.
std::array<qint64, 4> sums(const int* answers)
{
    std::array<qint64, 4> result{};
    for (int item = 0; item < 13; ++item)
        result[item < 5 ? 0 : item < 10 ? 1 : 2] += answers[item];
    result[3] = result[0] + result[1] + result[2];
    return result;
}

} // namespace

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

bool ReliabilityReading::read(const SubjectSelection& selection, Reliability* reliability, qint64* leftOut)
{
    qint64 missing = 0;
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
        QString code;
        std::array<qint64, 4> scores;
    };
    QList<Unmatched> unmatched;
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
                complete = complete && answer >= '0' && answer <= '4';
                answers[item] = complete ? int(answer - '0') : 0;
            }
            if (complete && sums(answers) == scores)
                reliability->add(answers);
            else
                unmatched.append({QString::fromUtf8(bytes[0]), scores});
            return true;
        },
        nullptr);
    if (!read)
        return false;
    // The few whose answer row is not that of their scores (a newer administration given in
    // error, answers changed since): the administration the scores came from.
    for (const Unmatched& subject : std::as_const(unmatched)) {
        bool ok = false;
        const QList<ScoreHistory::Entry> entries =
            ScoreHistory::counted(ScoreHistory::entries(subject.code, &ok));
        if (!ok)
            return false;
        bool found = false;
        for (qsizetype at = entries.size() - 1; at >= 0 && !found; --at) {
            const ScoreHistory::Entry& entry = entries.at(at);
            int answers[13];
            bool complete = entry.answers.size() == 13;
            for (int item = 0; complete && item < 13; ++item) {
                const QString& text = entry.answers.at(item);
                complete = text.size() >= 1 && text.at(0) >= u'0' && text.at(0) <= u'4';
                answers[item] = complete ? text.at(0).unicode() - u'0' : 0;
            }
            const auto scores = entry.scores();
            if (complete &&
                sums(answers) == std::array<qint64, 4>{scores[0], scores[1], scores[2], scores[3]} &&
                sums(answers) == subject.scores) {
                reliability->add(answers);
                found = true;
            }
        }
        if (!found)
            ++missing;
    }
    if (leftOut)
        *leftOut = missing;
    return true;
}

} // namespace Zavo
