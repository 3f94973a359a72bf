/*
 * Writes administrations to a file, one row each, either as an SPSS .sav through ReadStat or as
 * UTF-8 CSV. Both writers run the same course: measure the selection with an
 * AdministrationReading, open a QSaveFile, let read call a writeRow lambda for the rows, and
 * commit at the end, so an earlier failure leaves the target as it was. The column order lives in
 * three places that have to agree: variableNames, the declarations in writeSav, and the sequence
 * of cells in the CSV writeRow. A value that cannot be read becomes a missing value in the one
 * format and an empty cell in the other.
 */
#include "HistoryExport.h"

#include "AdministrationReading.h"
#include "GroupStatistics.h"
#include "PersianDate.h"
#include "PrivateFiles.h"
#include "ResultData.h"
#include "ResultTexts.h"
#include "ScoreHistory.h"
#include "SpssExport.h"

#include <QHash>
#include <QSaveFile>

#include <readstat.h>

#include <memory>
#include <vector>

namespace Zavo {

namespace {

// writeSav indexes this by GroupStatistics::Scale and variableNames walks it in order, so the
// entries must follow that enumeration and there must be at least ScaleCount of them.
const char* const scoreNames[] = {"Afsalamati", "AnxDep", "Eteghad", "Kol"};

// Lets unique_ptr free the ReadStat writer, with the variables and label sets it owns, on each way
// out of writeSav, early returns included.
struct WriterDeleter
{
    void operator()(readstat_writer_t* writer) const { readstat_writer_free(writer); }
};

// ReadStat's output callback. The context is the pointer given to readstat_begin_writing_sav and
// must be a QSaveFile, since the cast cannot check it. A short write is reported as -1, so that
// ReadStat stops with an error instead of going on with a gap in the file.
ssize_t writeBytes(const void* data, size_t length, void* context)
{
    auto* file = static_cast<QSaveFile*>(context);
    return file->write(static_cast<const char*>(data), qint64(length)) == qint64(length) ? ssize_t(length)
                                                                                         : -1;
}

// Every file has the same layout, whatever its administrations: these widths in bytes (a longer
// text is cut at a whole character).
constexpr int CodeWidth = 64;
constexpr int TimeWidth = 32;
// Four bytes is the longest UTF-8 sequence, so a note of NoteLength characters fits whole in any
// script.
constexpr int NoteWidth = 4 * ScoreHistory::NoteLength;
constexpr int GroupWidth = 16;
constexpr int SexWidth = 32;

QByteArray limited(const QString& text, int bytes)
{
    return SpssExport::limited(text, bytes);
}

// The Persian year and month of a date text ("1403/01/05"); false when it is no date.
bool yearAndMonth(const QString& date, int* year, int* month)
{
    return SpssExport::yearAndMonth(date, year, month);
}

// The Gregorian day of a Persian date text; the few dates of a history are worked out once each.
QDate gregorianOf(const QString& persian, QHash<QString, QDate>* known)
{
    const auto found = known->constFind(persian);
    if (found != known->constEnd())
        return *found;
    // A text that is no date is stored too, as an invalid QDate, so it is not parsed again for the
    // next row that has it.
    const QDate date = PersianDate::fromText(persian);
    // Once 100000 different texts are held, new ones are parsed each time instead of stored, which
    // bounds the memory.
    if (known->size() < 100000)
        known->insert(persian, date);
    return date;
}

// Turns an answer character into its number: '3' is 51 - 48 = 3. Anything outside '0' to '4'
// returns false and leaves number untouched.
bool answerValue(QChar answer, double* number)
{
    if (answer < u'0' || answer > u'4')
        return false;
    *number = answer.unicode() - u'0';
    return true;
}

// The apostrophe goes in before the quoting, so it ends up inside the quotes: =A,B becomes '=A,B
// and then "'=A,B". A text such as -5 gets the apostrophe as well.
QString csvField(const QString& value)
{
    QString text = value;
    // A text that a spreadsheet would run as a formula is kept as text.
    if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front()))
        text.prepend(u'\'');
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r')) {
        // Inner quotes are doubled before the outer pair is added; the other way round the outer
        // pair would be doubled too.
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        text = QString(u'"' + text + u'"');
    }
    return text;
}

} // namespace

// Gives 1 + 4 + 1 + 13 + 4 + 7 = 30 names with notes and 26 without. writeCsv uses the list as its
// header line, so a change here needs the same change in the cells of its rows.
QStringList HistoryExport::variableNames(bool withNotes)
{
    QStringList names{QStringLiteral("Code")};
    if (withNotes)
        names +=
            {QStringLiteral("Date"), QStringLiteral("PDate"), QStringLiteral("Time"), QStringLiteral("Note")};
    names.append(QStringLiteral("InError"));
    for (int item = 1; item <= 13; ++item)
        names.append(QStringLiteral("Q") + QString::number(item));
    for (const char* score : scoreNames)
        names.append(QString::fromLatin1(score));
    names +=
        {QStringLiteral("PYear"), QStringLiteral("PMonth"), QStringLiteral("Group"), QStringLiteral("GroupN"),
         QStringLiteral("Jens"),  QStringLiteral("JensN"),  QStringLiteral("Sen")};
    return names;
}

bool HistoryExport::writeSav(const QString& path, const SubjectSelection& selection, qint64* rowsWritten,
                             QString* error, bool withNotes)
{
    // Stores the reason if the caller asked for one and gives back false, so a failing path is a
    // single return.
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (rowsWritten)
        *rowsWritten = 0;
    AdministrationReading reader(selection);
    QString why;
    if (!reader.measure(&why))
        return fail(why);
    // The count is handed to ReadStat as a long, which has only 32 bits on Windows. A larger count
    // is refused here, before any file is opened.
    if (reader.count() > std::numeric_limits<int>::max())
        return fail(QStringLiteral("too many rows"));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // Declared after file, so it is destroyed before the file its callback writes to.
    std::unique_ptr<readstat_writer_t, WriterDeleter> writer(readstat_writer_init());
    readstat_set_data_writer(writer.get(), &writeBytes);
    readstat_writer_set_file_label(writer.get(), "Zavo score history");
    // The fixed widths are mostly blanks: the rows are written compressed, as SPSS itself does.
    readstat_writer_set_compression(writer.get(), READSTAT_COMPRESS_ROWS);

    // Declares one variable; the call order is the column order. The width is in bytes and matters
    // only for strings, so numeric variables pass 0. The returned pointer belongs to the writer
    // and is kept only to fill the rows.
    auto add = [&](const char* name, readstat_type_t type, size_t width, const QString& label,
                   const char* format, readstat_measure_t measure) {
        readstat_variable_t* variable = readstat_add_variable(writer.get(), name, type, width);
        readstat_variable_set_label(variable, label.toUtf8().left(255).constData());
        if (format)
            readstat_variable_set_format(variable, format);
        readstat_variable_set_measure(variable, measure);
        return variable;
    };
    // The two labelled values are the 0 and 1 that writeRow stores in InError.
    readstat_label_set_t* flag = readstat_add_label_set(writer.get(), READSTAT_TYPE_DOUBLE, "inerror");
    readstat_label_double_value(flag, 0, "اجرای درست");
    readstat_label_double_value(flag, 1, "اجرای نادرست");

    // One set serves all 13 items. Its values 4 to 0 are the same ones answerValue accepts.
    readstat_label_set_t* answerScale = readstat_add_label_set(writer.get(), READSTAT_TYPE_DOUBLE, "answers");
    for (int value = 4; value >= 0; --value)
        readstat_label_double_value(answerScale, value,
                                    limited(ResultTexts::answerCaption(value), 120).constData());

    // Without notes the exact date and time stay out too: the year and month remain.
    readstat_variable_t* code =
        add("Code", READSTAT_TYPE_STRING, CodeWidth, QStringLiteral("کد"), nullptr, READSTAT_MEASURE_NOMINAL);
    // These four stay null without notes, and writeRow tests the pointers, not withNotes, to leave
    // out their cells.
    readstat_variable_t* date = nullptr;
    readstat_variable_t* persian = nullptr;
    readstat_variable_t* time = nullptr;
    readstat_variable_t* note = nullptr;
    if (withNotes) {
        date = add("Date", READSTAT_TYPE_DOUBLE, 0, QStringLiteral("تاریخ اجرا (میلادی)"), "DATE11",
                   READSTAT_MEASURE_SCALE);
        // Ten bytes hold a text such as 1403/01/05 exactly; writeRow cuts to the same length.
        persian = add("PDate", READSTAT_TYPE_STRING, 10, QStringLiteral("تاریخ اجرا (شمسی)"), nullptr,
                      READSTAT_MEASURE_NOMINAL);
        time = add("Time", READSTAT_TYPE_STRING, TimeWidth, QStringLiteral("ساعت اجرا"), nullptr,
                   READSTAT_MEASURE_NOMINAL);
        note = add("Note", READSTAT_TYPE_STRING, NoteWidth, QStringLiteral("یادداشت"), nullptr,
                   READSTAT_MEASURE_NOMINAL);
    }
    readstat_variable_t* inError = add("InError", READSTAT_TYPE_DOUBLE, 0, QStringLiteral("اجرای نادرست"),
                                       "F1.0", READSTAT_MEASURE_NOMINAL);
    readstat_variable_set_label_set(inError, flag);
    std::vector<readstat_variable_t*> answers, scores;
    QStringList texts;
    if (!ResultData::itemTexts(&texts, &why)) {
        file.cancelWriting();
        return fail(why);
    }
    for (int item = 1; item <= 13; ++item) {
        const QByteArray name = "Q" + QByteArray::number(item);
        readstat_variable_t* variable =
            add(name.constData(), READSTAT_TYPE_DOUBLE, 0, QString(), "F1.0", READSTAT_MEASURE_ORDINAL);
        // Replaces the empty label given to add. Items are named from 1 but the texts are indexed
        // from 0, hence item - 1.
        readstat_variable_set_label(variable, limited(texts.at(item - 1), 255).constData());
        readstat_variable_set_label_set(variable, answerScale);
        answers.push_back(variable);
    }
    for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale)
        scores.push_back(add(scoreNames[scale], READSTAT_TYPE_DOUBLE, 0,
                             GroupStatistics::scaleName(GroupStatistics::Scale(scale)), "F2.0",
                             READSTAT_MEASURE_SCALE));
    readstat_variable_t* year = add("PYear", READSTAT_TYPE_DOUBLE, 0, QStringLiteral("سال اجرا (شمسی)"),
                                    "F4.0", READSTAT_MEASURE_SCALE);
    readstat_variable_t* month = add("PMonth", READSTAT_TYPE_DOUBLE, 0, QStringLiteral("ماه اجرا (شمسی)"),
                                     "F2.0", READSTAT_MEASURE_ORDINAL);
    readstat_variable_t* group = add("Group", READSTAT_TYPE_STRING, GroupWidth, ResultTexts::group(), nullptr,
                                     READSTAT_MEASURE_NOMINAL);
    // The numeric twin of the Group text. writeRow fills it through factorNumber with the same
    // Factor, so both places must name the same one; the pair for Sex works likewise.
    readstat_variable_t* groupNumber = SpssExport::addFactor(writer.get(), SpssExport::Factor::Group);
    readstat_variable_t* sex =
        add("Jens", READSTAT_TYPE_STRING, SexWidth, ResultTexts::sex(), nullptr, READSTAT_MEASURE_NOMINAL);
    readstat_variable_t* sexNumber = SpssExport::addFactor(writer.get(), SpssExport::Factor::Sex);
    readstat_variable_t* age =
        add("Sen", READSTAT_TYPE_DOUBLE, 0, ResultTexts::age(), "F3.0", READSTAT_MEASURE_SCALE);

    // Variables and label sets must all be declared by now, because this call writes them out. It
    // also needs the row count in advance, which is why measure comes first. The file passed here
    // is the context writeBytes receives.
    readstat_error_t status = readstat_begin_writing_sav(writer.get(), &file, long(reader.count()));
    qint64 written = 0;
    QByteArray utf8;
    // The width must be the one the variable was declared with: ReadStat refuses a longer string.
    auto text = [&](readstat_variable_t* variable, const QString& value, int width) {
        utf8 = limited(value, width);
        return readstat_insert_string_value(writer.get(), variable, utf8.constData());
    };
    // Keeps unknown apart from zero: an unanswered item becomes a missing value, not 0, which is a
    // real answer.
    auto number = [&](readstat_variable_t* variable, bool present, double value) {
        return present ? readstat_insert_double_value(writer.get(), variable, value)
                       : readstat_insert_missing_value(writer.get(), variable);
    };
    QHash<QString, QDate> dates;
    const QDate spssEpoch(1582, 10, 14);
    auto writeRow = [&](const AdministrationRow& entry) {
        const QDate gregorian = gregorianOf(entry.date, &dates);
        const bool dated = gregorian.isValid();
        // SPSS counts dates in seconds from the epoch above. 1403/01/05 is 24 March 2024, 161234
        // days later, so 161234 * 86400 = 13930617600, too large for a 32-bit integer but exact in
        // a double.
        const double seconds = dated ? double(spssEpoch.daysTo(gregorian)) * 86400.0 : 0;
        status = readstat_begin_row(writer.get());
        // From here each step runs only while status is still READSTAT_OK, so the first error is
        // kept and the rest of the row is skipped.
        if (status == READSTAT_OK)
            status = text(code, entry.code, CodeWidth);
        if (status == READSTAT_OK && date)
            status = number(date, dated, seconds);
        if (status == READSTAT_OK && persian)
            status = text(persian, entry.date.left(10), 10);
        if (status == READSTAT_OK && time)
            status = text(time, entry.time, TimeWidth);
        if (status == READSTAT_OK && note)
            status = text(note, entry.note, NoteWidth);
        if (status == READSTAT_OK)
            status = number(inError, true, entry.inError ? 1 : 0);
        // entry.answers must hold at least 13 characters, as at does not allow an index past the
        // end.
        for (int item = 0; status == READSTAT_OK && item < 13; ++item) {
            double value = 0;
            const bool present = answerValue(entry.answers.at(item), &value);
            status = number(answers[size_t(item)], present, value);
        }
        for (int scale = 0; status == READSTAT_OK && scale < 4; ++scale)
            status = number(scores[size_t(scale)], entry.scored, entry.scores[scale]);
        int y = 0, m = 0;
        // A text that is not a valid date leaves both year and month missing, even if its first
        // parts look like numbers.
        const bool known = dated && yearAndMonth(entry.date, &y, &m);
        if (status == READSTAT_OK)
            status = number(year, known, y);
        if (status == READSTAT_OK)
            status = number(month, known, m);
        if (status == READSTAT_OK)
            status = text(group, entry.group, GroupWidth);
        // Only a number above 0 counts as a known group. Otherwise GroupN is missing while the
        // Group text is still written.
        const int groupCode = SpssExport::factorNumber(SpssExport::Factor::Group, entry.group);
        if (status == READSTAT_OK)
            status = number(groupNumber, groupCode > 0, groupCode);
        if (status == READSTAT_OK)
            status = text(sex, entry.sex, SexWidth);
        const int sexCode = SpssExport::factorNumber(SpssExport::Factor::Sex, entry.sex);
        if (status == READSTAT_OK)
            status = number(sexNumber, sexCode > 0, sexCode);
        bool whole = false;
        // The age is free text: " 35 " gives 35, while "35 years" and "-1" become missing. toInt
        // returns 0 on failure, so whole is what tells a failed reading from an age of 0.
        const int years = entry.age.trimmed().toInt(&whole);
        if (status == READSTAT_OK)
            status = number(age, whole && years >= 0, years);
        if (status == READSTAT_OK)
            status = readstat_end_row(writer.get());
        ++written;
        return status == READSTAT_OK;
    };
    // A ReadStat error stays in status and a reading error in why. If the header could not be
    // written, no rows are read and finishSav gets the status.
    if (status == READSTAT_OK && !reader.read(writeRow, &why)) {
        file.cancelWriting();
        return fail(why);
    }
    return SpssExport::finishSav(writer.get(), status, file, written, reader.count(), rowsWritten, error);
}

// Rows are gathered in chunk and passed to the file in blocks, so neither the number of rows nor
// the length of the file affects the memory used for output.
bool HistoryExport::writeCsv(const QString& path, const SubjectSelection& selection, qint64* rowsWritten,
                             QString* error, bool withNotes)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (rowsWritten)
        *rowsWritten = 0;
    AdministrationReading reader(selection);
    QString why;
    if (!reader.measure(&why))
        return fail(why);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding of the Persian
    // texts. The header names hold no commas or quotes, so they are joined without csvField.
    QByteArray chunk("\xEF\xBB\xBF");
    chunk += variableNames(withNotes).join(u',').toUtf8() + "\r\n";
    qint64 written = 0;
    // Each date's cells are worked out once: the Gregorian day and the quoted Persian text.
    QHash<QString, QByteArray> dates;
    bool ok = true;
    auto text = [&chunk](const QString& value) { chunk += csvField(value).toUtf8(); };
    auto writeRow = [&](const AdministrationRow& entry) {
        text(entry.code);
        if (withNotes) {
            chunk += ',';
            auto date = dates.constFind(entry.date);
            if (date == dates.constEnd()) {
                const QDate gregorian = PersianDate::fromText(entry.date);
                // Two cells in one piece: 1403/01/05 gives 2024-03-24,1403/01/05, and a text that
                // is no date gives an empty first cell followed by the text.
                QByteArray cells =
                    (gregorian.isValid() ? gregorian.toString(Qt::ISODate).toLatin1() : QByteArray()) + ',' +
                    csvField(entry.date).toUtf8();
                // Cleared before the insert, since clearing afterwards would leave the iterator
                // date pointing at nothing.
                if (dates.size() > 100000)
                    dates.clear();
                date = dates.insert(entry.date, cells);
            }
            chunk += *date;
            chunk += ',';
            text(entry.time);
            chunk += ',';
            text(entry.note);
        }
        // Brings its own leading comma, which ends the Code or the Note cell, whichever came last.
        chunk += entry.inError ? ",1" : ",0";
        for (int item = 0; item < 13; ++item) {
            const QChar answer = entry.answers.at(item);
            // The comma is written whether or not there is an answer, so an unanswered item leaves
            // an empty cell and the later columns stay in place.
            chunk += ',';
            if (answer >= u'0' && answer <= u'4')
                chunk += char(answer.unicode());
        }
        for (int scale = 0; scale < 4; ++scale) {
            chunk += ',';
            if (entry.scored)
                chunk += QByteArray::number(entry.scores[scale]);
        }
        int y = 0, m = 0;
        chunk += ',';
        // Both branches fill two cells: 1403/01/05 adds 1403,1 and a text that is no date adds
        // just the comma between two empty cells.
        if (PersianDate::fromText(entry.date).isValid() && yearAndMonth(entry.date, &y, &m))
            chunk += QByteArray::number(y) + ',' + QByteArray::number(m);
        else
            chunk += ',';
        chunk += ',';
        text(entry.group);
        chunk += ',';
        // A factor number of 0 leaves the cell empty.
        if (const int code = SpssExport::factorNumber(SpssExport::Factor::Group, entry.group))
            chunk += QByteArray::number(code);
        chunk += ',';
        text(entry.sex);
        chunk += ',';
        if (const int code = SpssExport::factorNumber(SpssExport::Factor::Sex, entry.sex))
            chunk += QByteArray::number(code);
        chunk += ',';
        bool whole = false;
        const int years = entry.age.trimmed().toInt(&whole);
        if (whole && years >= 0)
            chunk += QByteArray::number(years);
        chunk += "\r\n";
        ++written;
        // Tested after a whole row, so a block exceeds 65536 bytes by at most one row. The chunk
        // is emptied even when the write fails; ok remembers the failure.
        if (chunk.size() > (1 << 16)) {
            ok = file.write(chunk) == chunk.size();
            chunk.clear();
        }
        return ok;
    };
    if (!reader.read(writeRow, &why)) {
        file.cancelWriting();
        return fail(why);
    }
    // ok is tested first, as a block that failed inside writeRow is recorded only there; the
    // remaining rows are then not written.
    if (!ok || file.write(chunk) != chunk.size()) {
        file.cancelWriting();
        return fail(file.errorString());
    }
    if (!commitPrivately(file))
        return fail(file.errorString());
    // Set only after the commit, so on any failure the caller sees the 0 from the start.
    if (rowsWritten)
        *rowsWritten = written;
    return true;
}

} // namespace Zavo
