#include "SpssExport.h"

#include "DataStore.h"
#include "DatabaseMessage.h"
#include "GroupReading.h"
#include "GroupStatistics.h"
#include "PersianDate.h"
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
constexpr int JensIndex = 4;
constexpr int TaaholIndex = 5;
constexpr int DateIndex = 7;
constexpr int TimeIndex = 8;
constexpr int GroupIndex = 9;
// Every file has the same layout, whatever its subjects: these widths in bytes (a longer text is
// cut at a whole character), so that the files of two groups add or match in PSPP.
const int textWidths[TextFieldCount] = {64, 200, 200, 16, 32, 32, 255, 32, 32, 16};
// Left out of a file without names: the names and the exact registration date and time.
bool leftOutWithoutNames(int field)
{
    return field == 1 || field == 2 || field == DateIndex || field == TimeIndex;
}

// The factors also as numbers, each value always the same number: sex, marital status, group.
struct FactorList
{
    const char* name;
    int field;
    QString (*label)();
    QStringList (*values)();
};
const FactorList factors[] = {
    {"JensN", JensIndex, []() -> QString { return ResultTexts::sex() + QStringLiteral(" (عدد)"); },
     [] {
         return QStringList{QStringLiteral("مرد"), QStringLiteral("زن")};
     }},
    {"TaaholN", TaaholIndex,
     []() -> QString { return ResultTexts::maritalStatus() + QStringLiteral(" (عدد)"); },
     [] {
         return QStringList{QStringLiteral("مجرد"), QStringLiteral("متأهل"), QStringLiteral("مطلقه"),
                            QStringLiteral("بيوه")};
     }},
    {"GroupN", GroupIndex, []() -> QString { return ResultTexts::group() + QStringLiteral(" (عدد)"); },
     [] {
         return QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                            QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F"),
                            QStringLiteral("G")};
     }},
};
constexpr int FactorCount = int(std::size(factors));

// The number of a factor's value (1 for the first), 0 for a value outside the list. The
// marital status is matched with either form of its letters as typed in older data.
int factorNumber(const FactorList& factor, const QString& value)
{
    const QString text = value.trimmed();
    const QStringList values = factor.values();
    for (int at = 0; at < int(values.size()); ++at) {
        if (text == values.at(at) ||
            (factor.field == TaaholIndex && text == QStringLiteral("متاهل") && at == 1))
            return at + 1;
    }
    return 0;
}
// The variables after the scores: the age as typed, the factors as numbers, the registration date
// as an SPSS date and its Persian year and month.
const char* const extraNames[] = {"SenText", "JensN", "TaaholN", "GroupN", "DateS", "RegYear", "RegMonth"};
const char* const scoreFields[] = {"Afsalamati", "AnxDep", "Eteghad", "Kol"};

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

QByteArray SpssExport::limited(const QString& text, int bytes)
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

int SpssExport::factorNumber(Factor factor, const QString& value)
{
    return Zavo::factorNumber(factors[int(factor)], value);
}

QString SpssExport::factorLabel(Factor factor)
{
    return factors[int(factor)].label();
}

bool SpssExport::yearAndMonth(const QString& date, int* year, int* month)
{
    const QString text = date.trimmed();
    const QStringList parts = text.split(u'/');
    bool yearOk = false, monthOk = false;
    *year = parts.value(0).toInt(&yearOk);
    *month = parts.value(1).toInt(&monthOk);
    return PersianDate::fromText(text).isValid() && parts.size() == 3 && yearOk && monthOk;
}

readstat_variable_s* SpssExport::addFactor(readstat_writer_s* writer, Factor which)
{
    const auto& factor = factors[int(which)];
    readstat_label_set_t* labels = readstat_add_label_set(
        writer, READSTAT_TYPE_DOUBLE, QByteArray(QByteArray(factor.name) + "L").constData());
    const QStringList values = factor.values();
    for (int at = 0; at < int(values.size()); ++at)
        readstat_label_double_value(labels, at + 1, limited(values.at(at), 120).constData());
    readstat_variable_t* variable = readstat_add_variable(writer, factor.name, READSTAT_TYPE_DOUBLE, 0);
    readstat_variable_set_label(variable, limited(factor.label(), 255).constData());
    readstat_variable_set_label_set(variable, labels);
    readstat_variable_set_measure(variable, READSTAT_MEASURE_NOMINAL);
    readstat_variable_set_format(variable, "F1.0");
    return variable;
}

QStringList SpssExport::variableNames(bool withNames)
{
    QStringList names;
    for (int i = 0; i < TextFieldCount; ++i) {
        if (withNames || !leftOutWithoutNames(i))
            names.append(QString::fromLatin1(textFields[i].name));
    }
    for (int item = 1; item <= 13; ++item)
        names.append(QStringLiteral("Q") + QString::number(item));
    for (const char* score : scoreFields)
        names.append(QString::fromLatin1(score));
    for (const char* extra : extraNames) {
        if (withNames || QByteArrayView(extra) != "DateS")
            names.append(QString::fromLatin1(extra));
    }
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
    // The count and the rows come from one consistent reading of the data, which
    // keeps no other window or workstation from saving meanwhile. Without it nothing is written.
    const Transaction snapshot(DataFile::Main, Transaction::Mode::ReadOnly);
    if (!snapshot.begun())
        return fail(DatabaseMessage::describe(snapshot.lastError()));

    // First how many rows: the layout is the same for any rows.
    if (!query.prepare(QStringLiteral("SELECT COUNT(*) FROM \"IDE\" i") + whereClause(selection)))
        return fail(query.lastError().text());
    for (const QVariant& value : selection.values())
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return fail(query.lastError().text());
    const qint64 rowCount = query.value(0).toLongLong();
    if (rowCount > std::numeric_limits<int>::max())
        return fail(QStringLiteral("too many rows"));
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
    // The fixed widths are mostly blanks: the rows are written compressed, as SPSS itself does.
    readstat_writer_set_compression(writer.get(), READSTAT_COMPRESS_ROWS);

    readstat_label_set_t* scale = readstat_add_label_set(writer.get(), READSTAT_TYPE_DOUBLE, "answers");
    for (int value = 4; value >= 0; --value)
        readstat_label_double_value(scale, value,
                                    limited(ResultTexts::answerCaption(value), 120).constData());

    std::vector<readstat_variable_t*> variables;
    for (int i = 0; i < TextFieldCount; ++i) {
        if (!withNames && leftOutWithoutNames(i)) {
            variables.push_back(nullptr); // read, never written
            continue;
        }
        const bool number = i == SenIndex;
        readstat_variable_t* variable = readstat_add_variable(
            writer.get(), textFields[i].name, number ? READSTAT_TYPE_DOUBLE : READSTAT_TYPE_STRING,
            number ? 0 : size_t(textWidths[i]));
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

    // The age as typed, the factors as numbers, the registration date.
    readstat_variable_t* senText = readstat_add_variable(writer.get(), "SenText", READSTAT_TYPE_STRING, 16);
    readstat_variable_set_label(senText,
                                limited(ResultTexts::age() + QStringLiteral(" (متن)"), 255).constData());
    readstat_variable_set_measure(senText, READSTAT_MEASURE_NOMINAL);
    std::vector<readstat_variable_t*> factorVariables;
    for (int at = 0; at < FactorCount; ++at)
        factorVariables.push_back(addFactor(writer.get(), Factor(at)));
    readstat_variable_t* dateS = nullptr;
    if (withNames) {
        dateS = readstat_add_variable(writer.get(), "DateS", READSTAT_TYPE_DOUBLE, 0);
        readstat_variable_set_label(dateS, limited(QStringLiteral("تاریخ ثبت (میلادی)"), 255).constData());
        readstat_variable_set_format(dateS, "DATE11");
        readstat_variable_set_measure(dateS, READSTAT_MEASURE_SCALE);
    }
    readstat_variable_t* regYear = readstat_add_variable(writer.get(), "RegYear", READSTAT_TYPE_DOUBLE, 0);
    readstat_variable_set_label(regYear, limited(QStringLiteral("سال ثبت (شمسی)"), 255).constData());
    readstat_variable_set_format(regYear, "F4.0");
    readstat_variable_set_measure(regYear, READSTAT_MEASURE_SCALE);
    readstat_variable_t* regMonth = readstat_add_variable(writer.get(), "RegMonth", READSTAT_TYPE_DOUBLE, 0);
    readstat_variable_set_label(regMonth, limited(QStringLiteral("ماه ثبت (شمسی)"), 255).constData());
    readstat_variable_set_format(regMonth, "F2.0");
    readstat_variable_set_measure(regMonth, READSTAT_MEASURE_ORDINAL);

    readstat_error_t status = readstat_begin_writing_sav(writer.get(), &file, long(rowCount));
    if (status != READSTAT_OK) {
        file.cancelWriting();
        return fail(QString::fromUtf8(readstat_error_message(status)));
    }

    // A subject's answers are those of the administration whose scores it holds; where they are
    // not its answer row's (a newest run given in error, a run left unfinished), they come from
    // the history (read before the rows, which the connection then sends).
    QHash<QString, QStringList> counted;
    if (!GroupReading::countedAnswersWhereTheyDiffer(&counted)) {
        file.cancelWriting();
        return fail(QStringLiteral("سابقه نمره‌ها خوانده نشد."));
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
    const QStringList* answers = nullptr;
    auto insertNumber = [&](readstat_variable_t* variable, bool present, double value) {
        return present ? readstat_insert_double_value(writer.get(), variable, value)
                       : readstat_insert_missing_value(writer.get(), variable);
    };
    while (status == READSTAT_OK && query.next()) {
        status = readstat_begin_row(writer.get());
        const auto found = counted.isEmpty() ? counted.cend() : counted.constFind(query.value(0).toString());
        answers = found == counted.cend() ? nullptr : &found.value();
        for (int column = 0; status == READSTAT_OK && column < int(variables.size()); ++column) {
            readstat_variable_t* variable = variables[size_t(column)];
            if (!variable)
                continue;
            const QVariant value = query.value(column);
            if (column < TextFieldCount && column != SenIndex) {
                utf8 = limited(value.toString(), textWidths[column]);
                status = readstat_insert_string_value(writer.get(), variable, utf8.constData());
                continue;
            }
            double number = 0;
            bool present = false;
            if (column < TextFieldCount) { // the age as a number, when it is a whole one
                const QString text = value.toString().trimmed();
                const int years = text.toInt(&present);
                number = years;
                present = present && !text.isEmpty() && years >= 0;
            } else if (column < TextFieldCount + 13) {
                present =
                    answerValue(answers ? QVariant(answers->at(column - TextFieldCount)) : value, &number);
            } else {
                present = !value.isNull() && !value.toString().isEmpty();
                number = value.toDouble();
            }
            status = insertNumber(variable, present, number);
        }
        if (status == READSTAT_OK) {
            utf8 = limited(query.value(SenIndex).toString(), 16);
            status = readstat_insert_string_value(writer.get(), senText, utf8.constData());
        }
        for (int at = 0; status == READSTAT_OK && at < FactorCount; ++at) {
            const int code = Zavo::factorNumber(factors[at], query.value(factors[at].field).toString());
            status = insertNumber(factorVariables[size_t(at)], code > 0, code);
        }
        const QString date = query.value(DateIndex).toString().trimmed();
        const QDate gregorian = PersianDate::fromText(date);
        if (status == READSTAT_OK && dateS)
            status = insertNumber(dateS, gregorian.isValid(),
                                  double(QDate(1582, 10, 14).daysTo(gregorian)) * 86400.0);
        // The Persian year and month, from the date as written ("1403/01/05").
        int year = 0, month = 0;
        const bool dated = yearAndMonth(date, &year, &month);
        if (status == READSTAT_OK)
            status = insertNumber(regYear, dated, year);
        if (status == READSTAT_OK)
            status = insertNumber(regMonth, dated, month);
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
