#include "SpssExport.h"

#include "DataStore.h"
#include "DatabaseMessage.h"
#include "GroupStatistics.h"
#include "PrivateFiles.h"
#include "ResultTexts.h"

#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <readstat.h>

#include <memory>
#include <vector>

namespace Zavo {

namespace {

// The subject fields: name, Persian label.
struct TextField
{
    const char* name;
    QString (*label)();
};

const TextField textFields[] = {
    {"Code", &ResultTexts::code},
    {"FName", [] { return QStringLiteral("نام"); }},
    {"LName", [] { return QStringLiteral("نام خانوادگي"); }},
    {"Sen", &ResultTexts::age},
    {"Jens", &ResultTexts::sex},
    {"Taahol", &ResultTexts::maritalStatus},
    {"Tahsil", &ResultTexts::education},
    {"Date", [] { return QStringLiteral("تاریخ ثبت"); }},
    {"Time", [] { return QStringLiteral("ساعت ثبت"); }},
    {"Group", &ResultTexts::group},
};
constexpr int TextFieldCount = int(std::size(textFields));
constexpr int SenIndex = 3;
bool isName(int field)
{
    return field == 1 || field == 2; // FName, LName
}
const char* const scoreFields[] = {"Afsalamati", "AnxDep", "Eteghad", "Kol"};

// Labels in the file are limited in length; a long one is cut at a whole character.
QByteArray limited(const QString& text, int bytes)
{
    QString cut = text;
    QByteArray utf8 = cut.toUtf8();
    while (utf8.size() > bytes) {
        cut.chop(1);
        if (!cut.isEmpty() && cut.back().isHighSurrogate())
            cut.chop(1);
        utf8 = cut.toUtf8();
    }
    return utf8;
}

ssize_t writeBytes(const void* data, size_t length, void* context)
{
    auto* file = static_cast<QSaveFile*>(context);
    return file->write(static_cast<const char*>(data), qint64(length)) == qint64(length) ? ssize_t(length)
                                                                                         : -1;
}

struct WriterDeleter
{
    void operator()(readstat_writer_t* writer) const { readstat_writer_free(writer); }
};

QString whereClause(const SubjectSelection& selection)
{
    return selection.isAll() ? QString()
                             : QString(QStringLiteral(" WHERE ") + selection.condition(QStringLiteral("i")));
}

// An answer is a number only when it is one digit 0 to 4.
bool answerValue(const QVariant& value, double* number)
{
    const QString text = value.toString();
    if (value.isNull() || text.size() != 1 || text.at(0) < u'0' || text.at(0) > u'4')
        return false;
    *number = text.at(0).unicode() - u'0';
    return true;
}

} // namespace

QStringList SpssExport::variableNames(bool withNames)
{
    QStringList names;
    for (int i = 0; i < TextFieldCount; ++i) {
        if (withNames || !isName(i))
            names.append(QString::fromLatin1(textFields[i].name));
    }
    for (int item = 1; item <= 13; ++item)
        names.append(QStringLiteral("Q") + QString::number(item));
    for (const char* score : scoreFields)
        names.append(QString::fromLatin1(score));
    return names;
}

bool SpssExport::write(const QString& path, const SubjectSelection& selection, qint64* rowsWritten,
                       QString* error, bool withNames)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (rowsWritten)
        *rowsWritten = 0;
    QSqlDatabase db = DataFiles::database(DataFile::Main);
    // Made before the transaction, so that it is let go of after the transaction ends.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The count, the widths and the rows come from one consistent reading of the data, which
    // keeps no other window or workstation from saving meanwhile. Without it nothing is written.
    const Transaction snapshot(DataFile::Main, Transaction::Mode::ReadOnly);
    if (!snapshot.begun())
        return fail(DatabaseMessage::describe(snapshot.lastError()));
    const DataStore& store = DataStore::current();

    // First the sizes: how many rows, how wide each text, whether every age is a whole number.
    QStringList measures{QStringLiteral("COUNT(*)")};
    for (const TextField& field : textFields)
        measures.append(QStringLiteral("MAX(") +
                        store.byteLength(QStringLiteral("i.") + quoted(QString::fromLatin1(field.name))) +
                        u')');
    measures.append(QStringLiteral("SUM(CASE WHEN i.\"Sen\" IS NOT NULL AND i.\"Sen\" <> '' AND (") +
                    store.holdsNonDigit(QStringLiteral("i.\"Sen\"")) +
                    QStringLiteral(" OR LENGTH(i.\"Sen\") > 9) THEN 1 ELSE 0 END)"));
    if (!query.prepare(QStringLiteral("SELECT ") + measures.join(QStringLiteral(", ")) +
                       QStringLiteral(" FROM \"IDE\" i") + whereClause(selection)))
        return fail(query.lastError().text());
    for (const QVariant& value : selection.values())
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return fail(query.lastError().text());
    const qint64 rowCount = query.value(0).toLongLong();
    if (rowCount > std::numeric_limits<int>::max())
        return fail(QStringLiteral("too many rows"));
    std::vector<int> widths;
    for (int i = 0; i < TextFieldCount; ++i)
        widths.push_back(qMax(1, query.value(1 + i).toInt()));
    const bool senIsNumber = query.value(1 + TextFieldCount).toLongLong() == 0;
    query.finish();

    // The item texts label the answer variables: a file without them is not written.
    if (!query.exec(QStringLiteral("SELECT \"ID\", \"QU\" FROM \"QUS\"")))
        return fail(DatabaseMessage::describe(query.lastError()));
    QStringList itemTexts(13);
    while (query.next()) {
        const int item = query.value(0).toString().toInt();
        if (item >= 1 && item <= 13)
            itemTexts[item - 1] = query.value(1).toString();
    }
    query.finish();

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    std::unique_ptr<readstat_writer_t, WriterDeleter> writer(readstat_writer_init());
    readstat_set_data_writer(writer.get(), &writeBytes);
    readstat_writer_set_file_label(writer.get(), "Zavo");

    readstat_label_set_t* scale = readstat_add_label_set(writer.get(), READSTAT_TYPE_DOUBLE, "answers");
    for (int value = 4; value >= 0; --value)
        readstat_label_double_value(scale, value,
                                    limited(ResultTexts::answerCaption(value), 120).constData());

    std::vector<readstat_variable_t*> variables;
    for (int i = 0; i < TextFieldCount; ++i) {
        if (!withNames && isName(i)) {
            variables.push_back(nullptr); // read, never written
            continue;
        }
        const bool number = i == SenIndex && senIsNumber;
        readstat_variable_t* variable = readstat_add_variable(
            writer.get(), textFields[i].name, number ? READSTAT_TYPE_DOUBLE : READSTAT_TYPE_STRING,
            number ? 0 : size_t(widths[size_t(i)]));
        readstat_variable_set_label(variable, limited(textFields[i].label(), 255).constData());
        readstat_variable_set_measure(variable, number ? READSTAT_MEASURE_SCALE : READSTAT_MEASURE_NOMINAL);
        if (number)
            readstat_variable_set_format(variable, "F3.0");
        variables.push_back(variable);
    }
    for (int item = 1; item <= 13; ++item) {
        const QByteArray name = "Q" + QByteArray::number(item);
        readstat_variable_t* variable =
            readstat_add_variable(writer.get(), name.constData(), READSTAT_TYPE_DOUBLE, 0);
        const QString label = itemTexts.value(item - 1);
        readstat_variable_set_label(
            variable,
            limited(label.isEmpty() ? QString(QStringLiteral("سؤال ") + QString::number(item)) : label, 255)
                .constData());
        readstat_variable_set_label_set(variable, scale);
        readstat_variable_set_measure(variable, READSTAT_MEASURE_ORDINAL);
        readstat_variable_set_format(variable, "F1.0");
        variables.push_back(variable);
    }
    for (int i = 0; i < GroupStatistics::ScaleCount; ++i) {
        readstat_variable_t* variable =
            readstat_add_variable(writer.get(), scoreFields[i], READSTAT_TYPE_DOUBLE, 0);
        readstat_variable_set_label(
            variable, limited(GroupStatistics::scaleName(GroupStatistics::Scale(i)), 255).constData());
        readstat_variable_set_measure(variable, READSTAT_MEASURE_SCALE);
        readstat_variable_set_format(variable, "F2.0");
        variables.push_back(variable);
    }

    readstat_error_t status = readstat_begin_writing_sav(writer.get(), &file, long(rowCount));
    if (status != READSTAT_OK) {
        file.cancelWriting();
        return fail(QString::fromUtf8(readstat_error_message(status)));
    }

    // Then the rows, one at a time.
    QStringList columns;
    for (const TextField& field : textFields)
        columns.append(QStringLiteral("i.") + quoted(QString::fromLatin1(field.name)));
    for (int item = 1; item <= 13; ++item)
        columns.append(QStringLiteral("a.") + quoted(QString::number(item)));
    for (const char* score : scoreFields)
        columns.append(QStringLiteral("i.") + quoted(QString::fromLatin1(score)));
    if (!query.prepare(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                       QStringLiteral(" FROM \"IDE\" i LEFT JOIN \"Answer\" a ON a.\"Code\" = i.\"Code\"") +
                       whereClause(selection) + QStringLiteral(" ORDER BY i.") +
                       DataFiles::rowKey(DataFile::Main) + QStringLiteral(" LIMIT ?"))) {
        file.cancelWriting();
        return fail(query.lastError().text());
    }
    for (const QVariant& value : selection.values())
        query.addBindValue(value);
    query.addBindValue(rowCount);
    if (!query.exec()) {
        file.cancelWriting();
        return fail(query.lastError().text());
    }
    qint64 written = 0;
    QByteArray utf8;
    while (status == READSTAT_OK && query.next()) {
        status = readstat_begin_row(writer.get());
        for (int column = 0; status == READSTAT_OK && column < int(variables.size()); ++column) {
            readstat_variable_t* variable = variables[size_t(column)];
            if (!variable)
                continue;
            const QVariant value = query.value(column);
            if (column < TextFieldCount && !(column == SenIndex && senIsNumber)) {
                utf8 = value.toString().toUtf8();
                status = readstat_insert_string_value(writer.get(), variable, utf8.constData());
                continue;
            }
            double number = 0;
            bool present = false;
            if (column < TextFieldCount) { // the age as a number
                const QString text = value.toString();
                number = text.toDouble(&present);
                present = present && !text.isEmpty();
            } else if (column < TextFieldCount + 13) {
                present = answerValue(value, &number);
            } else {
                present = !value.isNull() && !value.toString().isEmpty();
                number = value.toDouble();
            }
            status = present ? readstat_insert_double_value(writer.get(), variable, number)
                             : readstat_insert_missing_value(writer.get(), variable);
        }
        if (status == READSTAT_OK)
            status = readstat_end_row(writer.get());
        ++written;
    }
    return finishSav(writer.get(), status, file, written, rowCount, rowsWritten, error);
}

bool SpssExport::finishSav(readstat_writer_s* writer, int status, QSaveFile& file, qint64 written,
                           qint64 promised, qint64* rowsWritten, QString* error)
{
    if (status == READSTAT_OK && written != promised)
        status = READSTAT_ERROR_ROW_COUNT_MISMATCH;
    if (status == READSTAT_OK)
        status = readstat_end_writing(writer);
    if (status != READSTAT_OK) {
        file.cancelWriting();
        if (error)
            *error = QString::fromUtf8(readstat_error_message(readstat_error_t(status)));
        return false;
    }
    if (!commitPrivately(file)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (rowsWritten)
        *rowsWritten = written;
    return true;
}

} // namespace Zavo
