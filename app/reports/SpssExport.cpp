#include "SpssExport.h"

#include "DataStore.h"
#include "DatabaseMessage.h"
#include "GroupReading.h"
#include "GroupStatistics.h"
#include "SubjectExportReading.h"
#include "PersianDate.h"
#include "PrivateFiles.h"
#include "ResultTexts.h"

#include <QSaveFile>
#include <QHash>
#include <QSqlError>

#include <readstat.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Zavo {

namespace {

// The subject fields: name, Persian label.
struct TextField
{
    // Serves both as the column name in IDE and as the variable name in the file.
    const char* name;
    // A function rather than a text, so the QString is made only when the label is written.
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
static_assert(TextFieldCount == SubjectExportReading::FirstAnswer &&
              GroupIndex == SubjectExportReading::Group && DateIndex == SubjectExportReading::Date &&
              SenIndex == SubjectExportReading::Sen);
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

// Frees the writer on each way out of write(), together with the variables and label set it owns.
struct WriterDeleter
{
    void operator()(readstat_writer_t* writer) const { readstat_writer_free(writer); }
};

// An answer is a number only when it is one digit 0 to 4.
bool answerValue(QByteArrayView text, double* number)
{
    if (text.size() != 1 || text.at(0) < '0' || text.at(0) > '4')
        return false;
    *number = text.at(0) - '0';
    return true;
}

bool isAscii(QByteArrayView text)
{
    for (const char byte : text) {
        if (uchar(byte) >= 0x80)
            return false;
    }
    return true;
}

// Writes the rows as the reading hands them over: the cells' bytes go to the file without a
// QString for any but the few that need one, and a date's reading is kept for the other subjects
// registered that day.
class RowWriter
{
public:
    RowWriter(readstat_writer_t* writer, const std::vector<readstat_variable_t*>& variables,
              readstat_variable_t* senText, const std::vector<readstat_variable_t*>& factorVariables,
              readstat_variable_t* dateS, readstat_variable_t* regYear, readstat_variable_t* regMonth,
              const QHash<QString, QStringList>& counted)
        : m_writer(writer),
          m_variables(variables),
          m_senText(senText),
          m_factorVariables(factorVariables),
          m_dateS(dateS),
          m_regYear(regYear),
          m_regMonth(regMonth),
          m_counted(counted)
    {
        for (const FactorList& factor : factors) {
            std::vector<QByteArray> values;
            for (const QString& value : factor.values())
                values.push_back(value.toUtf8());
            m_factorValues.push_back(std::move(values));
        }
    }

    int write(const QByteArrayView* cells)
    {
        int status = readstat_begin_row(m_writer);
        const QStringList* answers = nullptr;
        if (!m_counted.isEmpty()) {
            const auto found = m_counted.constFind(QString::fromUtf8(cells[SubjectExportReading::Code]));
            answers = found == m_counted.cend() ? nullptr : &found.value();
        }
        for (int column = 0; status == READSTAT_OK && column < int(m_variables.size()); ++column) {
            readstat_variable_t* variable = m_variables[size_t(column)];
            if (!variable)
                continue;
            const QByteArrayView cell = cells[column];
            if (column < TextFieldCount && column != SenIndex) {
                status = readstat_insert_string_value(m_writer, variable, cut(cell, textWidths[column]));
                continue;
            }
            double number = 0;
            bool present = false;
            if (column < TextFieldCount) {
                int years = 0;
                present = age(cell, &years);
                number = years;
            } else if (column < TextFieldCount + 13) {
                present = answers ? answerValue(answers->at(column - TextFieldCount).toUtf8(), &number)
                                  : answerValue(cell, &number);
            } else {
                present = !cell.isEmpty();
                number = present ? score(cell) : 0;
            }
            status = insertNumber(variable, present, number);
        }
        if (status == READSTAT_OK)
            status = readstat_insert_string_value(m_writer, m_senText, cut(cells[SenIndex], 16));
        for (int at = 0; status == READSTAT_OK && at < FactorCount; ++at) {
            const int code = factorCode(at, cells[factors[at].field]);
            status = insertNumber(m_factorVariables[size_t(at)], code > 0, code);
        }
        const DateParts& date = dateParts(cells[DateIndex]);
        if (status == READSTAT_OK && m_dateS)
            status = insertNumber(m_dateS, date.valid, date.seconds);
        if (status == READSTAT_OK)
            status = insertNumber(m_regYear, date.dated, date.year);
        if (status == READSTAT_OK)
            status = insertNumber(m_regMonth, date.dated, date.month);
        if (status == READSTAT_OK)
            status = readstat_end_row(m_writer);
        return status;
    }

private:
    struct DateParts
    {
        bool valid = false; // a date of the calendar
        double seconds = 0; // as SPSS counts them
        bool dated = false; // year and month as written
        int year = 0;
        int month = 0;
    };

    int insertNumber(readstat_variable_t* variable, bool present, double value)
    {
        return present ? readstat_insert_double_value(m_writer, variable, value)
                       : readstat_insert_missing_value(m_writer, variable);
    }

    // The text as UTF-8 of at most `bytes` (at most 255), cut at a whole character, ended by a zero.
    const char* cut(QByteArrayView text, int bytes)
    {
        qsizetype size = std::min(text.size(), qsizetype(bytes));
        if (size < text.size()) {
            while (size > 0 && (uchar(text.at(size)) & 0xC0) == 0x80)
                --size;
        }
        std::copy_n(text.data(), size, m_text.data());
        m_text[size_t(size)] = 0;
        return m_text.data();
    }

    // A score: a whole number as it mostly is, else as QByteArray reads it.
    static double score(QByteArrayView cell)
    {
        if (cell.size() <= 9) {
            qint64 whole = 0;
            bool digits = true;
            for (const char digit : cell) {
                digits = digits && digit >= '0' && digit <= '9';
                whole = whole * 10 + (digit - '0');
            }
            if (digits)
                return double(whole);
        }
        return QByteArray::fromRawData(cell.data(), cell.size()).toDouble();
    }

    // The age as a number, when it is a whole one.
    static bool age(QByteArrayView cell, int* years)
    {
        bool whole = false;
        if (isAscii(cell)) {
            const QByteArrayView text = cell.trimmed();
            *years = text.toInt(&whole);
            return whole && !text.isEmpty() && *years >= 0;
        }
        const QString text = QString::fromUtf8(cell).trimmed();
        *years = text.toInt(&whole);
        return whole && !text.isEmpty() && *years >= 0;
    }

    int factorCode(int at, QByteArrayView cell) const
    {
        const QByteArrayView text = cell.trimmed();
        const std::vector<QByteArray>& values = m_factorValues[size_t(at)];
        for (size_t value = 0; value < values.size(); ++value) {
            if (text == values[value])
                return int(value) + 1;
        }
        // The other forms of a value (letters of older data, blanks beyond ASCII's).
        return Zavo::factorNumber(factors[at], QString::fromUtf8(cell));
    }

    const DateParts& dateParts(QByteArrayView cell)
    {
        // A few thousand days' readings are kept, each in the place its text's hash gives it.
        const size_t place = qHash(cell) % m_dates.size();
        DateSlot& slot = m_dates[place];
        if (!slot.used || QByteArrayView(slot.text.data(), qsizetype(slot.text.size())) != cell) {
            slot.used = true;
            slot.text.assign(cell.data(), size_t(cell.size()));
            const QString text = QString::fromUtf8(cell).trimmed();
            const QDate gregorian = PersianDate::fromText(text);
            slot.parts.valid = gregorian.isValid();
            slot.parts.seconds = double(QDate(1582, 10, 14).daysTo(gregorian)) * 86400.0;
            slot.parts.dated = SpssExport::yearAndMonth(text, &slot.parts.year, &slot.parts.month);
        }
        return slot.parts;
    }

    readstat_writer_t* m_writer;
    const std::vector<readstat_variable_t*>& m_variables;
    readstat_variable_t* m_senText;
    const std::vector<readstat_variable_t*>& m_factorVariables;
    readstat_variable_t* m_dateS;
    readstat_variable_t* m_regYear;
    readstat_variable_t* m_regMonth;
    const QHash<QString, QStringList>& m_counted;
    std::vector<std::vector<QByteArray>> m_factorValues;
    std::array<char, 256> m_text{};
    struct DateSlot
    {
        bool used = false;
        std::string text;
        DateParts parts;
    };
    std::vector<DateSlot> m_dates = std::vector<DateSlot>(4093);
};

// Rows read and not yet written: each cell's bytes, one after the other.
struct RowBlock
{
    static constexpr int Rows = 2048;
    std::vector<char> bytes;
    // Each cell's start in bytes and its size; -1 for no value.
    std::vector<std::pair<qsizetype, qsizetype>> cells;
    int rows = 0;

    void add(const QByteArrayView* row)
    {
        for (int cell = 0; cell < SubjectExportReading::CellCount; ++cell) {
            const QByteArrayView value = row[cell];
            cells.emplace_back(qsizetype(bytes.size()), value.isNull() ? -1 : value.size());
            bytes.insert(bytes.end(), value.data(), value.data() + value.size());
        }
        ++rows;
    }
    void cellsOf(int row, QByteArrayView* out) const
    {
        for (int cell = 0; cell < SubjectExportReading::CellCount; ++cell) {
            const auto& [start, size] = cells[size_t(row) * SubjectExportReading::CellCount + size_t(cell)];
            out[cell] =
                size < 0 ? QByteArrayView() : QByteArrayView(size == 0 ? "" : bytes.data() + start, size);
        }
    }
    void clear()
    {
        bytes.clear();
        cells.clear();
        rows = 0;
    }
};

// The blocks between the reading and the writing thread: at most two wait, so that memory
// stays the same for any number of rows; the emptied ones go back to be filled again.
class RowBlocks
{
public:
    // Hands a full block over (and gives an emptied one back in its place); false once the
    // writing has stopped.
    bool put(RowBlock* block)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_full.size() < 2 || m_stopped; });
        if (m_stopped)
            return false;
        m_full.push_back(std::move(*block));
        if (m_empty.empty()) {
            *block = RowBlock();
        } else {
            *block = std::move(m_empty.back());
            m_empty.pop_back();
        }
        block->clear();
        m_changed.notify_all();
        return true;
    }
    // No more blocks come.
    void finish()
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
        m_changed.notify_all();
    }
    // The next block to write; false when there is none and none will come.
    bool take(RowBlock* block)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_full.empty() || m_finished; });
        if (m_full.empty())
            return false;
        *block = std::move(m_full.front());
        m_full.pop_front();
        m_changed.notify_all();
        return true;
    }
    void giveBack(RowBlock&& block)
    {
        const std::lock_guard lock(m_mutex);
        m_empty.push_back(std::move(block));
    }
    // The writing ended with this status (a readstat_error_t): nothing more is taken.
    void stop(int status)
    {
        const std::lock_guard lock(m_mutex);
        m_result = status;
        m_stopped = true;
        m_changed.notify_all();
    }
    int result() const
    {
        const std::lock_guard lock(m_mutex);
        return m_result;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<RowBlock> m_full;
    std::vector<RowBlock> m_empty;
    bool m_finished = false;
    bool m_stopped = false;
    int m_result = READSTAT_OK;
};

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
    // The count and the rows come from one consistent reading of the data, which
    // keeps no other window or workstation from saving meanwhile. Without it nothing is written.
    const Transaction snapshot(DataFile::Main, Transaction::Mode::ReadOnly);
    if (!snapshot.begun())
        return fail(DatabaseMessage::describe(snapshot.lastError()));

    // First how many rows: the layout is the same for any rows.
    qint64 rowCount = 0;
    QSqlError failure;
    if (!SubjectExportReading::count(selection, &rowCount, &failure))
        return fail(failure.text());
    if (rowCount > std::numeric_limits<int>::max())
        return fail(QStringLiteral("too many rows"));

    // The item texts label the answer variables: a file without them is not written.
    QStringList itemTexts;
    if (!SubjectExportReading::itemTexts(&itemTexts, &failure))
        return fail(DatabaseMessage::describe(failure));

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
    // Then the rows as the engine's bytes: read on this thread and written on another, a block
    // of rows at a time, so that the engine's scan and the file's coding take turns on no core.
    RowWriter rowWriter(writer.get(), variables, senText, factorVariables, dateS, regYear, regMonth, counted);
    RowBlocks blocks;
    qint64 written = 0;
    std::thread writing([&] {
        int result = READSTAT_OK;
        RowBlock block;
        std::vector<QByteArrayView> cells(SubjectExportReading::CellCount);
        while (result == READSTAT_OK && blocks.take(&block)) {
            for (int row = 0; result == READSTAT_OK && row < block.rows; ++row) {
                block.cellsOf(row, cells.data());
                result = rowWriter.write(cells.data());
                ++written;
            }
            blocks.giveBack(std::move(block));
        }
        blocks.stop(result);
    });
    RowBlock filling;
    const bool read = SubjectExportReading::read(
        selection, rowCount,
        [&](const QByteArrayView* cells) {
            filling.add(cells);
            return filling.rows < RowBlock::Rows || blocks.put(&filling);
        },
        &failure);
    if (read && filling.rows > 0)
        blocks.put(&filling);
    blocks.finish();
    writing.join();
    status = readstat_error_t(blocks.result());
    if (!read && status == READSTAT_OK) {
        file.cancelWriting();
        return fail(failure.text());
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
