/*
 * Builds the printable subject sheet and subject list from stored results and shows them in a
 * print preview that can also save PDF, CSV and SPSS files. The preview functions read the data,
 * have a document built and hand it to openPreview; a failed read ends in a warning instead of a
 * preview. The dialog is not modal and outlives the call that opened it, so its handlers share the
 * document and hold their own copies of the rows and the selection. CSV output is assembled in
 * csv(), whose cells must keep the column order of csvHeadings().
 */
#include "Reports.h"

#include "Clock.h"
#include "DataR1.h"
#include "DataRPrint.h"
#include "Dialogs.h"
#include "ClinicNorms.h"
#include "HistoryExport.h"
#include "ScoreMeaning.h"
#include "PersianDate.h"
#include "PrivateFiles.h"
#include "ResultTexts.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QToolBar>

namespace Zavo {

namespace {

// Turns one value into a CSV cell. The formula check has to come before the quoting, because
// afterwards the first character would be a quote and the check would miss it. So =A,B becomes
// "'=A,B" with its quotes, while -3 parses as a number and is left as it is.
QString csvField(const QString& value)
{
    QString text = value;
    // A text that a spreadsheet would run as a formula is kept as text; numbers stay numbers.
    bool number = false;
    text.toDouble(&number);
    if (!number && !text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front()))
        text.prepend(u'\'');
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r')) {
        // Inner quotes are doubled before the outer pair is added, otherwise the outer pair would
        // be doubled too: a"b ends up as "a""b".
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        text = QString(u'"' + text + u'"');
    }
    return text;
}

// A list that cannot be read is said so, never printed empty as if there were no subjects.
void listNotRead(QWidget* parent)
{
    Dialogs::warning(parent,
                     QStringLiteral("فهرست آزمودنی‌ها خوانده نشد.") + u'\n' +
                         ResultData::lastFailure(),
                     QStringLiteral("خطا"));
}

// The text promises what a "no" leaves out, and the answer becomes withNames for the CSV and SPSS
// exports. Its wording and the columns that depend on withNames have to change together.
QString namesQuestion()
{
    return QStringLiteral(
        "نام و نام خانوادگی آزمودنی‌ها و تاریخ و ساعت دقیق ثبت هم در فایل بیاید؟\n"
        "برای کار پژوهشی «خیر» را بزنید: تنها کدها و سال و ماه ثبت در فایل می‌ماند.");
}

// The answer becomes withNotes for both history exports, so this wording has to stay in step with
// what they write.
QString notesQuestion()
{
    return QStringLiteral(
        "یادداشت‌ها و تاریخ و ساعت دقیق اجراها هم در فایل بیاید؟\n"
        "برای کار پژوهشی «خیر» را بزنید: یادداشت‌ها (که ممکن است نامی در آن‌ها باشد) نمی‌آید و از تاریخ "
        "تنها سال و ماه می‌ماند.");
}

// Adds the suffix only when the chosen name has none: "list" becomes "list.csv", but "list.txt" is
// kept. Whatever follows the last dot counts as a suffix, so "list.2" is kept as well.
QString withSuffix(const QString& path, const QString& suffix)
{
    return QFileInfo(path).suffix().isEmpty() ? QString(path + u'.' + suffix) : path;
}

} // namespace

namespace {
// Indexed by the numeric value of GroupStatistics::Scale: subjectSheet casts the same index to
// that enum, so reordering these names would rank one scale's score as another's.
const char* const scaleFields[GroupStatistics::ScaleCount] = {"Afsalamati", "AnxDep", "Eteghad", "Kol"};
}

// Has three outcomes, which previewSubjectSheet tells apart: a document, null with ok true when
// there is no such subject, and null with ok false when something could not be read.
std::unique_ptr<ReportDocument> Reports::subjectSheet(const QString& code, bool* ok)
{
    // ok is handed straight to the first read, so it may already be true when a later read fails.
    // That is why the later exits set it back to false themselves.
    const std::optional<SubjectResult> subject = ResultData::subject(code, ok);
    if (!subject)
        return nullptr;
    // A sheet whose clinic details cannot be read is not made.
    bool logoRead = false, clinicRead = false;
    const QImage logo = ResultData::logo(&logoRead);
    // After a failed logo read the clinic is not read at all; clinicRead then stays false and the
    // check below stops the sheet.
    const ClinicDetails clinic = logoRead ? ResultData::clinic(&clinicRead) : ClinicDetails();
    if (!logoRead || !clinicRead) {
        if (ok)
            *ok = false;
        return nullptr;
    }
    DataR1 sheet;
    sheet.setLogo(logo);
    sheet.setSubject(*subject);
    sheet.setAddress(clinic.address);
    DataR1::HistoryHeading heading;
    // The code stored with the subject is used from here on, for the heading as well as for
    // finding the administrations, rather than the argument as it was passed in.
    heading.code = subject->value(QStringLiteral("Code"));
    heading.clinic = clinic.name;
    heading.printed = PersianDate::text(Clock::now().date());
    // Trimming removes the joining space when either name is empty, and leaves an empty text when
    // both are.
    heading.name =
        QString(subject->value(QStringLiteral("FName")) + u' ' + subject->value(QStringLiteral("LName")))
            .trimmed();
    // A sheet without the subject's administrations is not made: its trend would look empty.
    bool historyRead = false;
    const QList<ScoreHistory::Entry> counted =
        ScoreHistory::counted(ResultData::administrations(heading.code, &historyRead));
    if (!historyRead) {
        if (ok)
            *ok = false;
        return nullptr;
    }
    // The scores read against the clinic's own: their percentile ranks, and over the
    // administrations their reliable change.
    const ClinicNorms& norms = ClinicNorms::current();
    const QString sex = subject->value(QStringLiteral("Jens"));
    const QString age = subject->value(QStringLiteral("Sen"));
    // The lists start out empty, and a scale whose stored score is not a whole number keeps its
    // empty list. An empty score is therefore never ranked as if it were 0.
    std::array<QList<ClinicNorms::Rank>, GroupStatistics::ScaleCount> ranks;
    for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
        bool number = false;
        const int score = subject->value(QString::fromLatin1(scaleFields[scale])).toInt(&number);
        if (number)
            ranks[size_t(scale)] = norms.ranks(GroupStatistics::Scale(scale), score, sex, age);
    }
    sheet.setRanks(ranks);
    // Takes the same norms, sex and age as the ranks above, so both readings of the scores rest on
    // the same comparison. setHistory receives the address of this local, which is why the
    // document is made before the function returns.
    const ScoreMeaning meaning(counted, norms, sex, age);
    sheet.setHistory(counted, heading, &meaning);
    return sheet.document();
}

// Reads only the logo and the clinic details; the rows come from the caller. ok is written on
// success and on failure alike, so a caller can reuse the flag from its previous read, as the
// preview functions do.
std::unique_ptr<ReportDocument> Reports::subjectList(const QList<SubjectResult>& rows, bool* ok)
{
    bool logoRead = false, clinicRead = false;
    const QImage logo = ResultData::logo(&logoRead);
    const ClinicDetails clinic = logoRead ? ResultData::clinic(&clinicRead) : ClinicDetails();
    if (ok)
        *ok = logoRead && clinicRead;
    if (!logoRead || !clinicRead)
        return nullptr;
    DataRPrint list;
    list.setLogo(logo);
    list.setClinic(clinic);
    return list.document(rows);
}

namespace {
// The columns after the list's: with the names also the names and the exact registration, then
// always the factors as numbers and the registration's year and month.
struct CsvExtra
{
    const char* field;
    // A function rather than a ready text, so the table holds only plain pointers and a QString is
    // made when a heading is asked for.
    QString (*heading)();
};
// csvHeadings and csv both walk this table, so a column added here gets its heading and its cells
// in the same place.
const CsvExtra namedColumns[] = {
    {"FName", [] { return QStringLiteral("نام"); }},
    {"LName", [] { return QStringLiteral("نام خانوادگي"); }},
    {"Date", [] { return QStringLiteral("تاریخ ثبت"); }},
    {"Time", [] { return QStringLiteral("ساعت ثبت"); }},
};
// Paired by index with csvFactorFields below: entry 0 numbers the sex from "Jens", entry 1 the
// marital status from "Taahol". csv() takes its loop limit from this array, so a factor added here
// needs its field at the same index there.
constexpr SpssExport::Factor csvFactors[] = {SpssExport::Factor::Sex, SpssExport::Factor::MaritalStatus,
                                             SpssExport::Factor::Group};
const char* const csvFactorFields[] = {"Jens", "Taahol", "Group"};
} // namespace

// The order is the list's own columns, then the four named ones if wanted, then three factors,
// then year and month. csv() adds its cells in this same order without checking, so a change to
// one has to be made in the other.
QStringList Reports::csvHeadings(bool withNames)
{
    QStringList headings = DataRPrint::headings();
    if (withNames) {
        for (const CsvExtra& column : namedColumns)
            headings.append(column.heading());
    }
    for (const SpssExport::Factor factor : csvFactors)
        headings.append(SpssExport::factorLabel(factor));
    headings.append(QStringLiteral("سال ثبت (شمسی)"));
    headings.append(QStringLiteral("ماه ثبت (شمسی)"));
    return headings;
}

// Gives the whole file as bytes: a heading line, then one line per row, each ended by CR LF, the
// last one included. With no rows only the heading line remains.
QByteArray Reports::csv(const QList<SubjectResult>& rows, bool withNames)
{
    const QStringList fields = DataRPrint::headingFields();
    QString text;
    QStringList cells;
    for (const QString& heading : csvHeadings(withNames))
        cells.append(csvField(heading));
    text += cells.join(u',') + QStringLiteral("\r\n");
    int number = 0;
    for (const SubjectResult& row : rows) {
        cells.clear();
        ++number;
        // A list column without a field name is the running number, counted from 1 in the order of
        // rows. It goes in directly because digits need no quoting.
        for (const QString& field : fields)
            cells.append(field.isEmpty() ? QString::number(number) : csvField(row.value(field)));
        if (withNames) {
            for (const CsvExtra& column : namedColumns)
                cells.append(csvField(row.value(QString::fromLatin1(column.field))));
        }
        // The same numbers as in the SPSS file; empty for a value outside the list.
        for (int at = 0; at < int(std::size(csvFactors)); ++at) {
            const int code =
                SpssExport::factorNumber(csvFactors[at], row.value(QString::fromLatin1(csvFactorFields[at])));
            cells.append(code > 0 ? QString::number(code) : QString());
        }
        int year = 0, month = 0;
        // A date that cannot be split gives two empty cells rather than zeros. The cells are still
        // added, so the line keeps as many columns as the heading.
        const bool dated = SpssExport::yearAndMonth(row.value(QStringLiteral("Date")), &year, &month);
        cells.append(dated ? QString::number(year) : QString());
        cells.append(dated ? QString::number(month) : QString());
        text += cells.join(u',') + QStringLiteral("\r\n");
    }
    // The UTF-8 byte order mark lets spreadsheet programs such as Excel recognise the encoding;
    // without it the Persian text may be shown garbled.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

bool Reports::writeCsv(const QString& path, const QList<SubjectResult>& rows, QString* error, bool withNames)
{
    QSaveFile file(path);
    // The steps run left to right and stop at the first failure. QSaveFile writes to a temporary
    // file and replaces the target only on commit, so a failed open or write leaves an existing
    // file at path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(csv(rows, withNames)) < 0 || !commitPrivately(file)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// Gives code outside this file the same quoting and formula rule that the cells of csv() follow.
QString Reports::csvCell(const QString& value)
{
    return csvField(value);
}

// Makes a text usable within a file name: letters and digits of any script, '-' and '_' stay, and
// every other character becomes '_', so "12/4 b" gives "12_4_b". The result stops at 60 characters
// and is empty for an empty text.
QString Reports::safeFileStem(const QString& text)
{
    QString stem;
    for (const QChar c : text) {
        if (stem.size() >= 60)
            break;
        stem.append(c.isLetterOrNumber() || c == u'-' || c == u'_' ? c : u'_');
    }
    return stem;
}

// Returns null without opening anything when there is no document. csvRows and spss are optional,
// and each adds its own saving actions only when given. Both are copied before returning, so they
// may point to the caller's locals.
QPrintPreviewDialog* Reports::openPreview(QWidget* parent, std::shared_ptr<ReportDocument> document,
                                          const QString& fileStem, const QList<SubjectResult>* csvRows,
                                          const SubjectSelection* spss)
{
    if (!document)
        return nullptr;
    auto* dialog = new QPrintPreviewDialog(parent);
    dialog->setObjectName(QStringLiteral("ReportPreview"));
    // The dialog deletes itself when closed, so the returned pointer is valid only until then. The
    // actions belong to it and go with it, as do the handlers and the data they hold.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setWindowTitle(QStringLiteral("پیش‌نمایش چاپ"));
    QPrinter* printer = dialog->printer();
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Portrait);
    // Puts the painter's origin at the corner of the paper instead of the printable area. The
    // layout measures from the paper's corner and brings its own margins, so printer margins would
    // shift it.
    printer->setFullPage(true);
    printer->setDocName(fileStem);
    // The captured pointer keeps the document alive for as long as the dialog can ask for it. Each
    // request runs print(), which lays the pages out anew for the target printer.
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog,
                     [document](QPrinter* target) { document->print(target); });

    // The saving actions get a row of their own under the preview's toolbar: on the toolbar itself
    // they fall behind its overflow button at the dialog's opening width.
    QToolBar* toolbar = dialog->findChild<QToolBar*>();
    // Relies on the preview keeping its toolbar in an inner QMainWindow. If it does not, the
    // actions go behind a separator on the existing toolbar; without a toolbar they are only added
    // to the dialog.
    if (auto* frame = toolbar ? qobject_cast<QMainWindow*>(toolbar->parentWidget()) : nullptr) {
        auto* saveBar = new QToolBar(frame);
        saveBar->setObjectName(QStringLiteral("SaveBar"));
        saveBar->setAccessibleName(QStringLiteral("ذخیره"));
        saveBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        saveBar->setMovable(false);
        // The break must be added before the bar, since it is what starts the new row that the bar
        // then lands in.
        frame->addToolBarBreak(frame->toolBarArea(toolbar));
        frame->addToolBar(frame->toolBarArea(toolbar), saveBar);
        // From here on toolbar means the new bar, so the code below adds its actions the same way
        // in either case.
        toolbar = saveBar;
    } else if (toolbar) {
        toolbar->addSeparator();
    }
    auto* savePdf = new QAction(QStringLiteral("ذخیره PDF"), dialog);
    savePdf->setObjectName(QStringLiteral("savePdf"));
    savePdf->setToolTip(QStringLiteral("ذخیره نتیجه به صورت فایل PDF"));
    QObject::connect(savePdf, &QAction::triggered, dialog, [dialog, document, fileStem] {
        const QString chosen = Dialogs::saveFileName(
            dialog, QStringLiteral("ذخیره به صورت PDF"), QStringLiteral("pdf"), Dialogs::documentsFolder(),
            fileStem + QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"));
        // An empty name means the file dialog was cancelled, which ends the action without a
        // message. The other saving handlers do the same.
        if (chosen.isEmpty())
            return;
        const QString path = withSuffix(chosen, QStringLiteral("pdf"));
        QString error;
        if (document->writePdf(path, &error))
            Dialogs::notice(dialog, QStringLiteral("فایل PDF ذخیره شد."));
        else
            Dialogs::warning(dialog, QString(QStringLiteral("فایل PDF ذخیره نشد.\n") + error),
                             QStringLiteral("خطا"));
    });
    dialog->addAction(savePdf);
    if (toolbar)
        toolbar->addAction(savePdf);

    if (csvRows) {
        // One shared, unchangeable copy of the rows. The CSV therefore holds the rows handed over
        // when the preview was opened, even if the stored data changes while it is open.
        auto rows = std::make_shared<const QList<SubjectResult>>(*csvRows);
        auto saveCsv = new QAction(QStringLiteral("ذخیره CSV"), dialog);
        saveCsv->setObjectName(QStringLiteral("saveCsv"));
        saveCsv->setToolTip(QStringLiteral(
            "ذخیره ردیف‌های فهرست برای برنامه‌های آماری"));
        QObject::connect(saveCsv, &QAction::triggered, dialog, [dialog, rows, fileStem] {
            // As for SPSS: for research the names and the exact registration stay behind.
            const bool withNames = Dialogs::ask(dialog, namesQuestion(), QStringLiteral("ذخیره CSV"));
            const QString chosen = Dialogs::saveFileName(
                dialog, QStringLiteral("ذخیره به صورت CSV"), QStringLiteral("csv"),
                Dialogs::documentsFolder(), fileStem + QStringLiteral(".csv"), QStringLiteral("CSV (*.csv)"));
            if (chosen.isEmpty())
                return;
            const QString path = withSuffix(chosen, QStringLiteral("csv"));
            QString error;
            if (writeCsv(path, *rows, &error, withNames))
                Dialogs::notice(dialog, QStringLiteral("فایل CSV ذخیره شد."));
            else
                Dialogs::warning(dialog, QString(QStringLiteral("فایل CSV ذخیره نشد.\n") + error),
                                 QStringLiteral("خطا"));
        });
        dialog->addAction(saveCsv);
        if (toolbar)
            toolbar->addAction(saveCsv);
    }
    if (spss) {
        auto saveSav = new QAction(QStringLiteral("ذخیره SPSS"), dialog);
        saveSav->setObjectName(QStringLiteral("saveSav"));
        saveSav->setToolTip(QStringLiteral(
            "ذخیره آزمودنی‌های فهرست به صورت فایل داده SPSS"));
        // Unlike the CSV handler, this one keeps the selection and not the rows, so the subjects
        // are determined by the exporter from that selection.
        QObject::connect(saveSav, &QAction::triggered, dialog, [dialog, selection = *spss, fileStem] {
            // For research the names stay behind; the codes go.
            const bool withNames = Dialogs::ask(dialog, namesQuestion(), QStringLiteral("ذخیره SPSS"));
            const QString chosen =
                Dialogs::saveFileName(dialog, QStringLiteral("ذخیره به صورت فایل SPSS"),
                                      QStringLiteral("spss"), Dialogs::documentsFolder(),
                                      fileStem + QStringLiteral(".sav"), QStringLiteral("SPSS (*.sav)"));
            if (chosen.isEmpty())
                return;
            QString error;
            if (SpssExport::write(withSuffix(chosen, QStringLiteral("sav")), selection, nullptr, &error,
                                  withNames))
                Dialogs::notice(dialog, QStringLiteral("فایل SPSS ذخیره شد."));
            else
                Dialogs::warning(dialog, QString(QStringLiteral("فایل SPSS ذخیره نشد.\n") + error),
                                 QStringLiteral("خطا"));
        });
        dialog->addAction(saveSav);
        if (toolbar)
            toolbar->addAction(saveSav);
        // The administrations of the same subjects, one row each.
        for (const bool sav : {true, false}) {
            auto saveHistory = new QAction(
                sav ? QStringLiteral("سابقه اجراها SPSS") : QStringLiteral("سابقه اجراها CSV"), dialog);
            saveHistory->setObjectName(sav ? QStringLiteral("saveHistorySav")
                                           : QStringLiteral("saveHistoryCsv"));
            saveHistory->setToolTip(QStringLiteral(
                "ذخیره همه اجراهای آزمون این آزمودنی‌ها، هر اجرا یک ردیف"));
            // sav is captured by value because the loop variable is gone by the time the action is
            // triggered. It settles the suffix, the filter and the writer together; a stem of
            // "Zavo-list" is offered as "Zavo-list-history.sav" or "Zavo-list-history.csv".
            QObject::connect(
                saveHistory, &QAction::triggered, dialog, [dialog, selection = *spss, fileStem, sav] {
                    const QString suffix = sav ? QStringLiteral("sav") : QStringLiteral("csv");
                    const bool withNotes =
                        Dialogs::ask(dialog, notesQuestion(), QStringLiteral("ذخیره سابقه اجراها"));
                    const QString chosen = Dialogs::saveFileName(
                        dialog, QStringLiteral("ذخیره سابقه اجراها"),
                        sav ? QStringLiteral("spss") : QStringLiteral("csv"), Dialogs::documentsFolder(),
                        fileStem + QStringLiteral("-history.") + suffix,
                        sav ? QStringLiteral("SPSS (*.sav)") : QStringLiteral("CSV (*.csv)"));
                    if (chosen.isEmpty())
                        return;
                    QString error;
                    const QString path = withSuffix(chosen, suffix);
                    if (sav ? HistoryExport::writeSav(path, selection, nullptr, &error, withNotes)
                            : HistoryExport::writeCsv(path, selection, nullptr, &error, withNotes))
                        Dialogs::notice(dialog, QStringLiteral("سابقه اجراها ذخیره شد."));
                    else
                        Dialogs::warning(dialog, QString(QStringLiteral("سابقه اجراها ذخیره نشد.\n") + error),
                                         QStringLiteral("خطا"));
                });
            dialog->addAction(saveHistory);
            if (toolbar)
                toolbar->addAction(saveHistory);
        }
    }
    dialog->show();
    return dialog;
}

void Reports::previewSubjectSheet(QWidget* parent, const QString& code)
{
    bool read = false;
    std::shared_ptr<ReportDocument> document = subjectSheet(code, &read);
    // This has to be tested before the document: a failed read also gives a null document and
    // would otherwise be reported as a subject that does not exist.
    if (!read) {
        Dialogs::warning(parent,
                         QStringLiteral("اطلاعات آزمودنی خوانده نشد.") + u'\n' + ResultData::lastFailure(),
                         QStringLiteral("خطا"));
        return;
    }
    if (!document) {
        Dialogs::notice(parent, ResultTexts::noSuchSubject());
        return;
    }
    openPreview(parent, document, QString(QStringLiteral("Zavo-") + safeFileStem(code)));
}

void Reports::previewAllSubjects(QWidget* parent)
{
    // The same selection reads the rows and goes to openPreview, so the list shown and the SPSS
    // and history exports are asked for the same subjects.
    const SubjectSelection everyone;
    bool ok = false;
    const QList<SubjectResult> rows = ResultData::subjects(everyone, &ok);
    if (!ok) {
        listNotRead(parent);
        return;
    }
    // ok is reused here: subjectList overwrites it, so the check below concerns the logo and
    // clinic details, no longer the rows.
    std::shared_ptr<ReportDocument> list = subjectList(rows, &ok);
    if (!ok) {
        Dialogs::warning(parent, ResultData::lastFailure(), QStringLiteral("خطا"));
        return;
    }
    openPreview(parent, list, QStringLiteral("Zavo-list"), &rows, &everyone);
}

void Reports::previewGroup(QWidget* parent, const QString& group)
{
    bool ok = false;
    // Follows the same path as previewAllSubjects, but with the selection narrowed to one group,
    // which also limits the exports offered in the preview.
    const SubjectSelection members = SubjectSelection::group(group);
    const QList<SubjectResult> rows = ResultData::subjects(members, &ok);
    if (!ok) {
        listNotRead(parent);
        return;
    }
    std::shared_ptr<ReportDocument> list = subjectList(rows, &ok);
    if (!ok) {
        Dialogs::warning(parent, ResultData::lastFailure(), QStringLiteral("خطا"));
        return;
    }
    // The group's name is free text, so it passes through safeFileStem before becoming part of the
    // proposed file name: "A/1" gives "Zavo-group-A_1".
    openPreview(parent, list, QString(QStringLiteral("Zavo-group-") + safeFileStem(group)), &rows, &members);
}

} // namespace Zavo
