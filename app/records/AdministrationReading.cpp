/*
 * Streams history rows joined with their subjects' group, sex and age to a callback. The
 * constructor opens a read-only transaction that lives as long as the object, so the count and the
 * rows are taken inside the same one. measure must run before read, because read limits its rows
 * to m_count, which is 0 until then. Both build on the same fromClause, which keeps the counted
 * set and the delivered set alike.
 */
#include "AdministrationReading.h"

#include "DataFiles.h"
#include "DataStore.h"
#include "DatabaseMessage.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace Zavo {

namespace {

const char* const scoreNames[] = {"Afsalamati", "AnxDep", "Eteghad", "Kol"};

QString fromClause(const SubjectSelection& selection)
{
    // The subject's row gives its group, sex and age.
    if (selection.isAll())
        return QStringLiteral(" FROM \"ScoreHistory\" h LEFT JOIN \"IDE\" i ON i.\"Code\" = h.\"Code\"");
    // A narrowed selection tests columns of the subject's row, so an inner join is enough. The
    // unrestricted case above joins left, which keeps history rows whose code has no subject row.
    return QStringLiteral(" FROM \"ScoreHistory\" h JOIN \"IDE\" i ON i.\"Code\" = h.\"Code\" WHERE ") +
           selection.condition(QStringLiteral("i"));
}

} // namespace

AdministrationReading::AdministrationReading(const SubjectSelection& selection)
    : m_selection(selection),
      m_snapshot(std::make_unique<Transaction>(DataFile::Main, Transaction::Mode::ReadOnly))
{
}

AdministrationReading::~AdministrationReading() = default;

bool AdministrationReading::measure(QString* error)
{
    // The transaction was begun in the constructor, which cannot report a failure; it is reported
    // here instead.
    if (!m_snapshot->begun()) {
        *error = DatabaseMessage::describe(m_snapshot->lastError());
        return false;
    }
    QSqlQuery query(DataFiles::database(DataFile::Main));
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT COUNT(*)") + fromClause(m_selection))) {
        *error = query.lastError().text();
        return false;
    }
    // The values fill the placeholders of the selection's condition by position, so their order
    // must be that of the condition.
    for (const QVariant& value : m_selection.values())
        query.addBindValue(value);
    if (!query.exec() || !query.next()) {
        *error = query.lastError().text();
        return false;
    }
    m_count = query.value(0).toLongLong();
    return true;
}

bool AdministrationReading::read(const std::function<bool(const AdministrationRow&)>& each, QString* error)
{
    // The cells come without a QVariant each: a history has many rows.
    using Cell = DataStore::Cell;
    // The order of columns is a contract with the callback below: texts 0 to 2, answers 3 to 15,
    // scores 16 to 19, then note 20, error mark 21, group 22, sex 23 and age 24. A new column
    // shifts the indexes after it, and cells must grow in step.
    QStringList columns{QStringLiteral("h.\"Code\""), QStringLiteral("h.\"Date\""),
                        QStringLiteral("h.\"Time\"")};
    QList<Cell> cells{Cell::Text, Cell::Text, Cell::Text};
    for (int item = 1; item <= 13; ++item) {
        columns.append(QStringLiteral("h.") + quoted(QString::number(item)));
        cells.append(Cell::FirstCharacter);
    }
    for (const char* score : scoreNames) {
        columns.append(QStringLiteral("h.") + quoted(QString::fromLatin1(score)));
        cells.append(Cell::Number);
    }
    columns += {QStringLiteral("h.\"Note\""), QStringLiteral("h.\"InError\""), QStringLiteral("i.\"Group\""),
                QStringLiteral("i.\"Jens\""), QStringLiteral("i.\"Sen\"")};
    cells += {Cell::Text, Cell::Number, Cell::Text, Cell::Text, Cell::Text};
    // No more than were counted: the file's row count was written from the count.
    QVariantList values = m_selection.values();
    // Goes last because the LIMIT placeholder stands after those of the condition.
    values.append(m_count);
    // One row is refilled for each call, so a callback that keeps a row must copy it.
    AdministrationRow row;
    row.answers = QString(13, u'-');
    QSqlError failure;
    const bool done = DataStore::current().readRows(
        DataFiles::database(DataFile::Main),
        QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + fromClause(m_selection) +
            QStringLiteral(" ORDER BY h.") + DataFiles::rowKey(DataFile::Main) + QStringLiteral(" LIMIT ?"),
        values, cells,
        [&row, &each](const qint64* numbers, const QString* texts) {
            row.code = texts[0];
            row.date = texts[1];
            row.time = texts[2];
            for (int item = 0; item < 13; ++item) {
                const qint64 answer = numbers[3 + item];
                // The number is the character's code, for example 65 for "A"; an empty cell
                // becomes the dash.
                row.answers[item] = answer == DataStore::NoValue ? QChar(u'-') : QChar(char16_t(answer));
            }
            row.scored = true;
            for (int scale = 0; scale < 4; ++scale) {
                const qint64 score = numbers[16 + scale];
                // One missing score makes the row unscored, and scores then holds no usable
                // numbers.
                row.scored = row.scored && score != DataStore::NoValue;
                row.scores[scale] = int(score);
            }
            row.note = texts[20];
            row.inError = numbers[21] != DataStore::NoValue && numbers[21] != 0;
            row.group = texts[22];
            row.sex = texts[23];
            row.age = texts[24];
            return each(row);
        },
        &failure);
    if (!done)
        *error = failure.text();
    return done;
}

} // namespace Zavo
