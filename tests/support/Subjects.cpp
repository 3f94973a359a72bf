/*
 * Writes test subjects with INSERT statements built from the columns at hand: names are quoted
 * into the text, values are bound. add() tries the Answer row only once the IDE row is in.
 */
#include "Subjects.h"

#include "DataFiles.h"
#include "WindowDriver.h"

namespace Zavo::Subjects {

namespace {

QString placeholders(qsizetype count)
{
    // A count of 3 gives "?,?,?".
    return QStringList(count, QStringLiteral("?")).join(u',');
}

bool insertAnswers(const QString& code, const QStringList& answers)
{
    QStringList columns{quoted(QStringLiteral("Code"))};
    QVariantList values{code};
    for (int i = 1; i <= 13; ++i) {
        columns.append(quoted(QString::number(i)));
        // value() gives an empty text past the end of a short list, so two answers fill columns 1
        // and 2 and leave 3 to 13 null.
        const QString answer = answers.value(i - 1);
        values.append(answer.isEmpty() ? QVariant() : QVariant(answer));
    }
    return Driver::execSql(QStringLiteral("INSERT INTO \"Answer\" (") + columns.join(u',') +
                               QStringLiteral(") VALUES (") + placeholders(values.size()) + u')',
                           values);
}

} // namespace

bool add(const QString& code, const QVariantMap& fields, const std::optional<QStringList>& answers)
{
    QStringList columns{quoted(QStringLiteral("Code"))};
    QVariantList values{code};
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        columns.append(quoted(it.key()));
        values.append(it.value());
    }
    if (!Driver::execSql(QStringLiteral("INSERT INTO \"IDE\" (") + columns.join(u',') +
                             QStringLiteral(") VALUES (") + placeholders(values.size()) + u')',
                         values))
        return false;
    // The default argument is an empty list and not nullopt, so a plain add(code) still writes an
    // Answer row, with 13 nulls.
    return !answers || insertAnswers(code.trimmed(), *answers);
}

bool setAnswers(const QString& code, const QStringList& answers)
{
    // Deleting no row also succeeds, so this works for a subject that had no Answer row.
    return Driver::execSql(QStringLiteral("DELETE FROM \"Answer\" WHERE \"Code\" = ?"), {code}) &&
           insertAnswers(code, answers);
}

QVariantMap scores(int health, int anxiety, int belief, int total)
{
    return {{QStringLiteral("Afsalamati"), health},
            {QStringLiteral("AnxDep"), anxiety},
            {QStringLiteral("Eteghad"), belief},
            {QStringLiteral("Kol"), total}};
}

} // namespace Zavo::Subjects
