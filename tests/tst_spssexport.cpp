/*
 * Exports a small set of subjects to SPSS and CSV files and has GNU PSPP read them back, so that
 * the files are judged by a separate reader and not by the code that wrote them. Before each test,
 * init opens a new data folder on the current store and adds the same three subjects; tests may
 * then change rows, record administrations or drive the preview's actions. The helpers run PSPP or
 * its converter and return text or lines, which are compared with literal expected rows. A failed
 * PSPP run shows up as empty or missing output in those comparisons.
 */
#include "DataFiles.h"
#include "Dialogs.h"
#include "HistoryExport.h"
#include "Records.h"
#include "Reports.h"
#include "ResultData.h"
#include "ScoreHistory.h"
#include "SpssExport.h"
#include "Subjects.h"
#include "TempProgramFolder.h"
#include "WindowDriver.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace Zavo;

namespace {

// The first field is the subject's code; the other nine fill FName to Group in the order of the
// names, and the four scores follow, which makes thirteen values for thirteen names. A QVERIFY
// that fails here returns from this helper alone, but the running test is still marked as failed.
void addSubject(const QStringList& fields, const QStringList& answers, const QVariantList& scores)
{
    const char* const names[] = {"FName", "LName", "Sen",        "Jens",   "Taahol",  "Tahsil", "Date",
                                 "Time",  "Group", "Afsalamati", "AnxDep", "Eteghad", "Kol"};
    const QVariantList values = QVariantList(fields.cbegin() + 1, fields.cend()) + scores;
    QVariantMap row;
    // value(i) gives an invalid QVariant past the end of the list, so a call with too few fields
    // leaves columns empty where an index would crash.
    for (int i = 0; i < int(std::size(names)); ++i)
        row.insert(QString::fromLatin1(names[i]), values.value(i));
    QVERIFY(Subjects::add(fields.first(), row, answers));
}

// Runs a PSPP program and gives its standard output as text.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Waits up to two minutes. A program that does not start, does not end in time or returns an
    // error code leads to a warning only; the caller notices it by the output it then lacks.
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        qWarning() << program << arguments << process.readAllStandardError();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Runs a PSPP program written into the folder and gives its output, CSV tables, as text.
QString psppOutput(const QString& folder, const QByteArray& program)
{
    // Each call writes over the same program.sps. That works because run waits for PSPP to finish
    // before the next program is written.
    const QString syntax = folder + QStringLiteral("/program.sps");
    QFile file(syntax);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(program);
    // Closed before PSPP starts, as buffered text might otherwise not have reached the disk yet.
    file.close();
    // Without an -o argument PSPP prints its tables to standard output, which is what run returns.
    return run(QStringLiteral("pspp"), {syntax, QStringLiteral("-O"), QStringLiteral("format=csv")});
}

// Empty lines are dropped, so the final line break adds no extra entry and sizes can be compared
// directly: a heading and two rows give 3. A file that cannot be opened gives an empty list, which
// then fails the caller's comparison.
QStringList csvLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestSpssExport : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;

private slots:
    void initTestCase()
    {
        // Looked for once, ahead of all cases: a failure in initTestCase keeps QtTest from running
        // the tests, so a missing program gives one clear message and not a row of puzzling
        // comparisons.
        if (QStandardPaths::findExecutable(QStringLiteral("pspp-convert")).isEmpty())
            QFAIL("GNU PSPP (pspp-convert) is needed to read the files back");
    }
    // Every case runs on both stores: the files and the PostgreSQL server.
    void initTestCase_data() { TempProgramFolder::addStoreRows(); }
    void init()
    {
        // The store comes from the global data rows, so QtTest runs each test once per row, and
        // this set-up runs anew for each of those runs.
        QFETCH_GLOBAL(QString, store);
        m_folder = std::make_unique<TempProgramFolder>();
        // The store is chosen between making the folder and opening the data, so that openData
        // already works on the store under test.
        ZAVO_USE_STORE(*m_folder, store);
        QVERIFY(m_folder->openData());
        // From here on dialogs take queued answers and nobody has to click. Clearing the script
        // keeps an answer left over by a failed case from reaching the next one.
        Dialogs::setScripted(true);
        Dialogs::resetScript();
        // Thirteen answers that fit the scores below: items 1 to 5 add up to 10, items 6 to 10 to
        // 20 and items 11 to 13 to 3, together 33. The first five run from 4 down to 0, so each
        // step of the answer scale occurs.
        QStringList answers{"4", "3", "2", "1", "0", "4", "4", "4", "4", "4", "1", "1", "1"};
        addSubject(
            {"1", "علی", "O'Neil", "25", "مرد", "متأهل", "کارشناسی ارشد", "1403/01/05", "10:00:00", "A"},
            answers, {10, 20, 3, 33});
        // Not scored, two answers so far.
        addSubject({"2", "مریم", "رضایی", "31", "زن", "مجرد", "دیپلم", "1403/02/01", "11:30:00", "A"},
                   {"2", "", "0"}, {QVariant(), QVariant(), QVariant(), QVariant()});
        // The one subject of group B, without an education. Its answers and scores are real zeros,
        // the counterpart to the subject above whose scores are missing: an export that mixed up
        // the two would be caught.
        addSubject({"3", "x", "y", "40", "زن", "مجرد", "", "1403/02/02", "12:00:00", "B"},
                   QStringList(13, "0"), {0, 0, 0, 0});
    }
    void cleanup()
    {
        // The unique_ptr is emptied here and not left to the next init, so the folder of the last
        // case goes too. Windows are cleared as well, because a failed check returns before the
        // test can close its own.
        m_folder.reset();
        Driver::deleteTopLevels();
    }

    // Values, missing values, value labels and Persian text as PSPP reads them.
    void valuesArriveAsWritten()
    {
        const QString sav = m_folder->filePath(QStringLiteral("group.sav"));
        qint64 rows = 0;
        QString error;
        QVERIFY2(SpssExport::write(sav, SubjectSelection::group(QStringLiteral("A")), &rows, &error),
                 qPrintable(error));
        // Subjects 1 and 2 are in group A; subject 3 is in B and must not be counted.
        QCOMPARE(rows, 2);

        const QString csv = m_folder->filePath(QStringLiteral("values.csv"));
        run(QStringLiteral("pspp-convert"), {sav, csv});
        const QStringList lines = csvLines(csv);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), SpssExport::variableNames().join(u','));
        // After the ten text fields come thirteen answers and four scores, then the derived
        // values: the age again, 1, 2, 1 as the codes of sex, marital status and group, the
        // registration date, and its Persian year and month. 1403/01/05 becomes 03/24/2024, since
        // the Persian year 1403 began on 20 March 2024.
        QCOMPARE(lines.at(1),
                 QStringLiteral("1,علی,O'Neil,25,مرد,متأهل,کارشناسی ارشد,1403/01/05,10:00:00,A,"
                                "4,3,2,1,0,4,4,4,4,4,1,1,1,10,20,3,33,25,1,2,1,03/24/2024,1403,1"));
        // Missing answers and scores are system-missing (blank), never 0.
        QCOMPARE(lines.at(2), QStringLiteral("2,مریم,رضایی,31,زن,مجرد,دیپلم,1403/02/01,11:30:00,A,"
                                             "2, ,0, , , , , , , , , , , , , , ,31,2,1,1,04/20/2024,1403,2"));

        const QString labelled = m_folder->filePath(QStringLiteral("labels.csv"));
        run(QStringLiteral("pspp-convert"), {QStringLiteral("--labels"), sav, labelled});
        const QStringList labels = csvLines(labelled).value(1).split(u',');
        // Columns 11 to 15 are the first five items. Subject 1 answered them 4, 3, 2, 1, 0, so
        // these cells show the label of each scale step in falling order. None of the cells up to
        // there holds a comma, so the plain split finds the right ones.
        QCOMPARE(labels.mid(10, 5), QStringList({"خيلي زياد", "زياد", "کم", "خيلي کم", "اصلا"}));
    }

    // The dictionary: variable labels (item texts, scale names), kinds and the value labels.
    void dictionaryAsWritten()
    {
        // The item's text is changed in the store before the export, which shows that the label is
        // read from there. The quotation marks have to survive the way into the file; PSPP's CSV
        // then prints them doubled, as the check on Q2 expects.
        QVERIFY(Driver::execSql(
            QStringLiteral("UPDATE \"QUS\" SET \"QU\" = ? WHERE \"ID\" = '2'"),
            {QStringLiteral(
                "به توانایی‌های خودم اعتماد دارم، \"همیشه\".")}));
        const QString sav = m_folder->filePath(QStringLiteral("all.sav"));
        // An empty selection stands for all subjects, and callers who need neither the row count
        // nor the error text may pass null for both.
        QVERIFY(SpssExport::write(sav, {}, nullptr, nullptr));
        const QString syntax = m_folder->filePath(QStringLiteral("read.sps"));
        QFile file(syntax);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // DESCRIPTIVES works on numeric variables, so a mean for Sen and Kol also proves that
        // neither was written as text.
        file.write("GET FILE='" + sav.toUtf8() +
                   "'.\nDISPLAY DICTIONARY.\nDESCRIPTIVES VARIABLES=Kol Sen.\n");
        file.close();
        const QString out = m_folder->filePath(QStringLiteral("dictionary.csv"));
        run(QStringLiteral("pspp"),
            {syntax, QStringLiteral("-o"), out, QStringLiteral("-O"), QStringLiteral("format=csv")});
        QFile result(out);
        QVERIFY(result.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(result.readAll());
        // QVERIFY would show just the failed expression, so the lambda prints PSPP's whole output
        // first when a piece is missing.
        auto has = [&](const QString& piece) {
            if (!text.contains(piece))
                qWarning().noquote() << text;
            return text.contains(piece);
        };
        // Variable labels.
        QVERIFY(has(QStringLiteral(
            "Q1,11,این روزها احساس می‌کنم سالم و سرحال هستم.")));
        QVERIFY(has(QStringLiteral(
            "Q2,12,\"به توانایی‌های خودم اعتماد دارم، \"\"همیشه\"\".\"")));
        // The number after the name is the variable's position. Ten text fields and thirteen items
        // come first, so the first scale stands at 24 and the total at 27.
        QVERIFY(has(QStringLiteral("Afsalamati,24,افزايش سلامتي و اعتماد به نفس")));
        QVERIFY(has(QStringLiteral("Kol,27,نمره کل")));
        QVERIFY(has(QStringLiteral("FName,2,نام")));
        // Value labels of the answers.
        QVERIFY(has(QStringLiteral("4,خيلي زياد")));
        QVERIFY(has(QStringLiteral("0,اصلا")));
        // The age is a number (it has a mean), the total counts only the two scored subjects.
        QVERIFY(has(QStringLiteral("سن,3,32.00")));
        // The ages give (25 + 31 + 40) / 3 = 32.00. The totals are 33 and a real 0, so the mean is
        // 33 / 2 = 16.50; had the unscored subject been written as 0, three values would give
        // 11.00.
        QVERIFY(has(QStringLiteral("نمره کل,2,16.50")));
    }

    // The age is always a number, so that every file has the same layout; one that is not a
    // whole number is missing there and kept as typed in the text beside it.
    void textAgeKeptAsTyped()
    {
        // Persian digits followed by a word, put straight into the store, so that the export
        // itself has to deal with an age that is not a whole number.
        QVERIFY(
            Driver::execSql(QStringLiteral("UPDATE \"IDE\" SET \"Sen\" = '۳۰ سال' WHERE \"Code\" = '3'")));
        const QString sav = m_folder->filePath(QStringLiteral("age.sav"));
        QVERIFY(SpssExport::write(sav, {}, nullptr, nullptr));
        const QString csv = m_folder->filePath(QStringLiteral("age.csv"));
        // After -k the wanted variables are one argument, separated by blanks; splitting them into
        // two would turn the second into a file name.
        run(QStringLiteral("pspp-convert"), {QStringLiteral("-k"), QStringLiteral("Sen SenText"), sav, csv});
        QCOMPARE(csvLines(csv), QStringList({"Sen,SenText", "25,25", "31,31", " ,۳۰ سال"}));
    }

    // Texts as older data and other programs left them: blanks around a value (also beyond
    // ASCII's), the other form of a letter, a name longer than its width cut at a whole character.
    void valuesReadAsTyped()
    {
        // One byte for the Latin letter and two for each of the 150 others make 301 bytes in
        // UTF-8. The odd first byte matters: it puts byte 200 in the middle of a letter, so a cut
        // by bytes alone would leave half a character.
        const QString longName = QStringLiteral("a") + QString(150, QChar(0x0639));
        // Each column gets its own flaw: a no-break space after the age, blanks around the sex,
        // the marital status spelt with a plain alef, a blank before the date. Those are still
        // recognised, so the row expected below has age 40, codes 2 and 2, and 1403,2. The small b
        // is not taken for group B: its GroupN stays blank.
        QVERIFY(Driver::execSql(
            QStringLiteral("UPDATE \"IDE\" SET \"FName\" = ?, \"Sen\" = ?, \"Jens\" = ?, \"Taahol\" = ?, "
                           "\"Group\" = ?, \"Date\" = ? WHERE \"Code\" = '3'"),
            {longName, QStringLiteral("40\u00a0"), QStringLiteral(" زن "), QStringLiteral("متاهل"),
             QStringLiteral("b"), QStringLiteral(" 1403/02/01")}));
        const QString sav = m_folder->filePath(QStringLiteral("typed.sav"));
        QString error;
        QVERIFY2(SpssExport::write(sav, {}, nullptr, &error), qPrintable(error));
        const QString csv = m_folder->filePath(QStringLiteral("typed.csv"));
        run(QStringLiteral("pspp-convert"),
            {QStringLiteral("-k"), QStringLiteral("FName Sen JensN TaaholN GroupN Kol RegYear RegMonth"), sav,
             csv});
        const QStringList lines = csvLines(csv);
        QCOMPARE(lines.size(), 4);
        // 200 bytes hold the Latin letter and 99 of the two-byte ones.
        QCOMPARE(lines.at(3),
                 QStringLiteral("a") + QString(99, QChar(0x0639)) + QStringLiteral(",40,2,2, ,0,1403,2"));
        // The other subjects' registration dates are read apart from this one's.
        QCOMPARE(lines.at(2), QStringLiteral("مریم,31,2,1,1, ,1403,2"));
        // Subject 1 is unchanged, and its codes show what the flawed row is measured against: the
        // usual spelling of the marital status also gives 2.
        QCOMPARE(lines.at(1), QStringLiteral("علی,25,1,2,1,33,1403,1"));
    }

    // Two groups' files have one layout (the same variables, widths and labels), so PSPP adds
    // them into one and matches one to the other; the factors are numbers with value labels.
    void exportsOfTwoGroupsAddUp()
    {
        // Longer texts in one group than the other.
        QVERIFY(Driver::execSql(
            QStringLiteral("UPDATE \"IDE\" SET \"FName\" = ?, \"Code\" = ? WHERE \"Code\" = '3'"),
            {QStringLiteral("عبدالرحمان محمدحسین"), QStringLiteral("B-1003")}));
        // Subject 3 alone makes up group B and now has a longer name and code than anyone in A. If
        // text widths followed the data, the two files would differ here, and PSPP does not add
        // files whose text variables have different widths.
        const QString a = m_folder->filePath(QStringLiteral("a.sav"));
        const QString b = m_folder->filePath(QStringLiteral("b.sav"));
        QString error;
        QVERIFY2(SpssExport::write(a, SubjectSelection::group(QStringLiteral("A")), nullptr, &error),
                 qPrintable(error));
        QVERIFY2(SpssExport::write(b, SubjectSelection::group(QStringLiteral("B")), nullptr, &error),
                 qPrintable(error));
        // MATCH FILES with BY needs both files in order of Code, which the exported rows must
        // therefore already have. The /IN variables are 1 for a case that came from that file and
        // 0 otherwise, so B-1003,0,1 means from b.sav alone.
        const QString text = psppOutput(
            m_folder->path(),
            "ADD FILES /FILE='" + a.toUtf8() + "' /FILE='" + b.toUtf8() +
                "'.\nEXECUTE.\nFREQUENCIES VARIABLES=GroupN JensN.\nLIST VARIABLES=Code FName GroupN JensN TaaholN.\n"
                "MATCH FILES /FILE='" +
                a.toUtf8() + "' /IN=fromA /FILE='" + b.toUtf8() +
                "' /IN=fromB /BY Code.\nLIST VARIABLES=Code fromA fromB.\n");
        QVERIFY(!text.isEmpty());
        // The first letter is left off so that both Error and error, Warning and warning are
        // found.
        QVERIFY2(!text.contains(QStringLiteral("rror")) && !text.contains(QStringLiteral("arning")),
                 qPrintable(text));
        // All three subjects, the longer name whole; the group and sex as numbers with labels.
        QVERIFY2(text.contains(QStringLiteral("1,علی,1,1,2")), qPrintable(text));
        // The codes are group 2, sex 2 and marital status 1. The name standing there in full shows
        // that group A's file, read first, did not set a narrower width.
        QVERIFY2(text.contains(QStringLiteral("B-1003,عبدالرحمان محمدحسین,2,2,1")), qPrintable(text));
        // These come from the frequency tables, where the label is followed by its count: two
        // subjects in group A and two women over both files.
        QVERIFY2(text.contains(QStringLiteral("A,2,")) && text.contains(QStringLiteral("زن,2,")),
                 qPrintable(text));
        // Matched by the code: each subject from its own file.
        QVERIFY2(text.contains(QStringLiteral("B-1003,0,1")) && text.contains(QStringLiteral("2,1,0")),
                 qPrintable(text));
        // The dictionaries are the same whatever the subjects.
        auto dictionary = [this](const QString& sav) {
            // section keeps what follows the first table heading, so text printed ahead of it
            // plays no part in the comparison. It gives an empty string if the heading is absent.
            return psppOutput(m_folder->path(), "GET FILE='" + sav.toUtf8() + "'.\nDISPLAY DICTIONARY.\n")
                .section(QStringLiteral("Table: Variables"), 1);
        };
        const QString first = dictionary(a);
        // Without this check two failed runs, both empty, would compare as equal.
        QVERIFY(!first.isEmpty());
        QCOMPARE(dictionary(b), first);
    }

    // Without names the file holds no name, no exact date or time of registration: only the
    // year and month; every name and date written is looked for in its bytes.
    void nameFreeFileHoldsNoNameOrDate()
    {
        const QString sav = m_folder->filePath(QStringLiteral("free.sav"));
        QString error;
        // The last argument asks for the file without names; the calls that omit it get the names.
        QVERIFY2(SpssExport::write(sav, {}, nullptr, &error, false), qPrintable(error));
        // Looked for in the file's bytes and in every value and label PSPP reads from it (the rows
        // are compressed, so a text may lie in pieces in the bytes).
        QFile file(sav);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        const QString whole = m_folder->filePath(QStringLiteral("free-all.csv"));
        run(QStringLiteral("pspp-convert"), {sav, whole});
        QFile values(whole);
        QVERIFY(values.open(QIODevice::ReadOnly));
        bytes += values.readAll();
        // Besides the names and the Persian dates and times, 2024 is looked for, since the SPSS
        // date would bring it in: 1403/01/05 reads as 03/24/2024. The registration year that may
        // stay is 1403, so it does not set off this search.
        for (const char* piece : {"علی", "O'Neil", "مریم", "رضایی", "1403/01/05", "1403/02/01", "1403/02/02",
                                  "10:00:00", "11:30:00", "12:00:00", "2024"})
            QVERIFY2(!bytes.contains(QByteArray(piece)), piece);
        const QString csv = m_folder->filePath(QStringLiteral("free.csv"));
        run(QStringLiteral("pspp-convert"),
            {QStringLiteral("-k"), QStringLiteral("Code RegYear RegMonth"), sav, csv});
        // What remains is still enough to tell the rows apart and to place them in time: the code,
        // the year and the month.
        QCOMPARE(csvLines(csv), QStringList({"Code,RegYear,RegMonth", "1,1403,1", "2,1403,2", "3,1403,2"}));
        QVERIFY(!SpssExport::variableNames(false).contains(QStringLiteral("DateS")));
        // The same search finds them in a file with the names.
        const QString named = m_folder->filePath(QStringLiteral("named.sav"));
        QVERIFY(SpssExport::write(named, {}, nullptr, &error));
        const QString namedCsv = m_folder->filePath(QStringLiteral("named.csv"));
        run(QStringLiteral("pspp-convert"), {named, namedCsv});
        QFile namedValues(namedCsv);
        QVERIFY(namedValues.open(QIODevice::ReadOnly));
        const QByteArray namedBytes = namedValues.readAll();
        for (const char* piece : {"علی", "رضایی", "1403/02/01", "11:30:00", "2024"})
            QVERIFY2(namedBytes.contains(QByteArray(piece)), piece);
    }

    // The subject list's CSV: the same columns for any group, with or without the names, and
    // the factors and the registration's year and month as the SPSS file has them.
    void listCsvLinesUpWithTheSpssFile()
    {
        // mid(3) takes off the three bytes of the UTF-8 mark at the start, which would otherwise
        // stick to the first heading. Rows end with a carriage return and line feed, and the last
        // one leaves no empty entry.
        auto listLines = [](const SubjectSelection& selection, bool withNames) {
            return QString::fromUtf8(Reports::csv(ResultData::subjects(selection), withNames).mid(3))
                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        };
        for (const bool withNames : {true, false}) {
            const QStringList a = listLines(SubjectSelection::group(QStringLiteral("A")), withNames);
            const QStringList b = listLines(SubjectSelection::group(QStringLiteral("B")), withNames);
            QCOMPARE(a.size(), 3);
            QCOMPARE(b.size(), 2);
            QCOMPARE(a.first(), b.first());
            // These headings also set the measure for the rows below: n headings need n - 1 commas
            // in a row. Counting commas works here because no value of the three subjects contains
            // one.
            const QStringList headings = Reports::csvHeadings(withNames);
            QCOMPARE(a.first(), headings.join(u','));
            // contains looks for a whole heading, not a part of one, so the result must be true
            // with the names and false without them.
            QCOMPARE(headings.contains(QStringLiteral("نام")), withNames);
            // Every row fills every column, so that two files concatenated line up.
            for (const QString& line : a.mid(1) + b.mid(1))
                QCOMPARE(line.count(u','), headings.size() - 1);
        }
        // The second half compares two exports of the same subjects, both without names: the
        // factor columns of the SPSS file and those of the list.
        const QString sav = m_folder->filePath(QStringLiteral("codes.sav"));
        QString error;
        QVERIFY2(SpssExport::write(sav, {}, nullptr, &error, false), qPrintable(error));
        const QString spssCodes = m_folder->filePath(QStringLiteral("codes.csv"));
        run(QStringLiteral("pspp-convert"),
            {QStringLiteral("-k"), QStringLiteral("Code JensN TaaholN GroupN RegYear RegMonth"), sav,
             spssCodes});
        QStringList fromCsv{QStringLiteral("Code,JensN,TaaholN,GroupN,RegYear,RegMonth")};
        const QStringList lines = listLines({}, false);
        for (const QString& line : lines.mid(1)) {
            const QStringList cells = line.split(u',');
            // The code is the second cell and the factors with the year and month are the last
            // five. Subject 1's row therefore shrinks to 1,1,2,1,1403,1, in the order the
            // converter was asked for.
            fromCsv.append((QStringList{cells.at(1)} + cells.mid(cells.size() - 5)).join(u','));
        }
        QCOMPARE(csvLines(spssCodes), fromCsv);
        // One row is also compared with fixed numbers, because two exports that agree could still
        // both be wrong.
        QCOMPARE(fromCsv.value(1), QStringLiteral("1,1,2,1,1403,1"));
    }

    // The name-free list searched for every name, date, time and note; the same search finds them
    // in the file with the names.
    void nameFreeListCsvHoldsNoNameDateOrNote()
    {
        // The note itself contains a family name, and the administration has a date and time of
        // its own, so a leak from the history would show as well as one from the subject's fields.
        const QString note = QStringLiteral("جلسه با خانم رضایی");
        QVERIFY(ScoreHistory::recordAnswers(QStringLiteral("1"), QStringList(13, QStringLiteral("1")),
                                            QStringLiteral("1403/03/09"), QStringLiteral("09:15:00"), nullptr,
                                            nullptr, false, note));
        // Both lists are written from these same rows, so the flag for the names is the one thing
        // that sets them apart.
        const QList<SubjectResult> rows = ResultData::subjects({});
        const QString free = m_folder->filePath(QStringLiteral("free-list.csv"));
        const QString named = m_folder->filePath(QStringLiteral("named-list.csv"));
        QString error;
        QVERIFY2(Reports::writeCsv(free, rows, &error, false), qPrintable(error));
        QVERIFY2(Reports::writeCsv(named, rows, &error, true), qPrintable(error));
        const QByteArray freeBytes = m_folder->read(QStringLiteral("free-list.csv"));
        const QByteArray namedBytes = m_folder->read(QStringLiteral("named-list.csv"));
        // The three bytes are the UTF-8 mark, written in front of the headings.
        QVERIFY(freeBytes.startsWith("\xEF\xBB\xBF"));
        for (const char* piece : {"علی", "O'Neil", "مریم", "رضایی", "1403/01/05", "1403/02/01", "1403/02/02",
                                  "1403/03/09", "10:00:00", "11:30:00", "12:00:00", "09:15", "جلسه"})
            QVERIFY2(!freeBytes.contains(QByteArray(piece)), piece);
        for (const char* piece : {"علی", "O'Neil", "رضایی", "1403/01/05", "1403/02/02", "11:30:00"})
            QVERIFY2(namedBytes.contains(QByteArray(piece)), piece);
        // A row ends with the registration year and month, so leaving out the exact date has not
        // taken these away.
        QVERIFY(freeBytes.contains(",1403,2\r\n"));
    }

    // An empty selection still makes a valid file; a file that cannot be written leaves nothing.
    void emptyAndFailedExports()
    {
        const QString sav = m_folder->filePath(QStringLiteral("none.sav"));
        // Starts at -1 so that the 0 expected below must have been set by the export.
        qint64 rows = -1;
        QVERIFY(SpssExport::write(sav, SubjectSelection::group(QStringLiteral("Z")), &rows, nullptr));
        QCOMPARE(rows, 0);
        const QString csv = m_folder->filePath(QStringLiteral("none.csv"));
        run(QStringLiteral("pspp-convert"), {sav, csv});
        // The heading alone: the variables are there although no subject is in group Z.
        QCOMPARE(csvLines(csv).size(), 1);

        QString error;
        // The parent folders do not exist, so the file cannot be created. The call has to return
        // false and give a reason rather than make the folders or leave a partial file.
        QVERIFY(!SpssExport::write(m_folder->filePath(QStringLiteral("missing/folder/x.sav")), {}, nullptr,
                                   &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(m_folder->filePath(QStringLiteral("missing/folder/x.sav"))));
    }

    // From the group list's preview, beside CSV.
    void savedFromTheListPreview()
    {
        QWidget owner;
        // The call has to come back while the preview is still open, because the test then looks
        // it up among the owner's children by object name.
        Reports::previewGroup(&owner, QStringLiteral("B"));
        auto* preview = owner.findChild<QPrintPreviewDialog*>(QStringLiteral("ReportPreview"));
        QVERIFY(preview);
        QVERIFY(preview->findChild<QAction*>(QStringLiteral("saveCsv")));
        auto* action = preview->findChild<QAction*>(QStringLiteral("saveSav"));
        QVERIFY(action);
        // Asked first whether the names go too: for research they stay behind, the codes go.
        const QString chosen = m_folder->filePath(QStringLiteral("from-preview"));
        // Answers are used up in the order they are queued: first the question about the names,
        // then the file dialog. Both have to be waiting before trigger, which runs through all the
        // dialogs before it returns.
        Dialogs::queueAnswer(false);
        Dialogs::queueAnswer(chosen);
        action->trigger();
        QList<Dialogs::Shown> shown = Dialogs::takeShown();
        // The question, the file dialog and the closing message; a failure would put a different
        // text last.
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(0).kind, Dialogs::Kind::Question);
        QCOMPARE(shown.at(1).kind, Dialogs::Kind::SaveFile);
        QCOMPARE(shown.last().text, QStringLiteral("فایل SPSS ذخیره شد."));
        const QString csv = m_folder->filePath(QStringLiteral("preview.csv"));
        // The chosen name had no ending, so the export has to add .sav itself.
        run(QStringLiteral("pspp-convert"), {chosen + QStringLiteral(".sav"), csv});
        QCOMPARE(csvLines(csv).value(0), SpssExport::variableNames(false).join(u','));
        QVERIFY(!csvLines(csv).value(0).contains(QStringLiteral("Name")));
        // With both name columns gone the age follows the code directly, and the sex comes after
        // it.
        QVERIFY(csvLines(csv).value(1).startsWith(QStringLiteral("3,40,زن,")));

        // With the names, as before.
        Dialogs::queueAnswer(true);
        Dialogs::queueAnswer(chosen);
        // The same path is chosen again, so this export replaces the name-free one, and the
        // converter then finds the name columns in it.
        action->trigger();
        QCOMPARE(Dialogs::takeShown().last().text, QStringLiteral("فایل SPSS ذخیره شد."));
        run(QStringLiteral("pspp-convert"),
            {QStringLiteral("-k"), QStringLiteral("Code FName LName"), chosen + QStringLiteral(".sav"), csv});
        QCOMPARE(csvLines(csv), QStringList({"Code,FName,LName", "3,x,y"}));

        // The list's subjects' administrations, from the same bar.
        QVERIFY(ScoreHistory::recordAnswers(QStringLiteral("3"), QStringList(13, QStringLiteral("0")),
                                            QStringLiteral("1403/02/02"), QStringLiteral("12:00:00")));
        // Subject 1 belongs to group A. Its administration is recorded to show that the preview of
        // group B exports the history of its own subjects and nothing more.
        QVERIFY(ScoreHistory::recordAnswers(QStringLiteral("1"), QStringList(13, QStringLiteral("1")),
                                            QStringLiteral("1403/02/02"), QStringLiteral("12:00:00")));
        // Both actions get the same name without an ending; each adds its own, so the two files do
        // not overwrite each other.
        for (const char* name : {"saveHistorySav", "saveHistoryCsv"}) {
            auto* history = preview->findChild<QAction*>(QLatin1StringView(name));
            QVERIFY2(history, name);
            Dialogs::queueAnswer(true); // with the notes
            Dialogs::queueAnswer(m_folder->filePath(QStringLiteral("history-of-B")));
            history->trigger();
            QCOMPARE(Dialogs::takeShown().last().text, QStringLiteral("سابقه اجراها ذخیره شد."));
        }
        run(QStringLiteral("pspp-convert"), {QStringLiteral("-k"), QStringLiteral("Code PDate"),
                                             m_folder->filePath(QStringLiteral("history-of-B.sav")), csv});
        QCOMPARE(csvLines(csv), QStringList({"Code,PDate", "3,1403/02/02"}));
        // A heading and the single administration of subject 3, as in the SPSS file.
        QCOMPARE(csvLines(m_folder->filePath(QStringLiteral("history-of-B.csv"))).size(), 2);
        preview->close();
    }

    // The history files of two groups add up in PSPP; the items carry their texts and the answers
    // the answer scale's labels; without notes, no note, exact date or time is in the file.
    void historyExportsAddUpAndLeaveNotesOut()
    {
        QString why;
        QVERIFY(ScoreHistory::recordAnswers(QStringLiteral("1"), QStringList(13, QStringLiteral("3")),
                                            QStringLiteral("1403/01/05"), QStringLiteral("10:00:00"), nullptr,
                                            &why));
        // The newest entry comes last, and its key is what ties a note to this one administration.
        const qint64 key = ScoreHistory::entries(QStringLiteral("1")).last().key;
        // Unlike the export calls, this one gives a result that tests false when it succeeds,
        // hence the negation.
        QVERIFY(
            !Records::noteAdministration(QStringLiteral("1"), key, QStringLiteral("آقای کریمی جلسه ۸ آمد")));
        QVERIFY(ScoreHistory::recordAnswers(QStringLiteral("3"), QStringList(13, QStringLiteral("0")),
                                            QStringLiteral("1403/02/02"), QStringLiteral("12:00:00"), nullptr,
                                            &why));
        // About 300 bytes in UTF-8, against a short note in the other group. If the width of the
        // note followed its length, the two history files would not fit together in ADD FILES.
        QVERIFY(!Records::noteAdministration(QStringLiteral("3"),
                                             ScoreHistory::entries(QStringLiteral("3")).last().key,
                                             QString(QStringLiteral("بلند ") + QString(150, u'ب'))));
        const QString a = m_folder->filePath(QStringLiteral("ha.sav"));
        const QString b = m_folder->filePath(QStringLiteral("hb.sav"));
        QVERIFY2(HistoryExport::writeSav(a, SubjectSelection::group(QStringLiteral("A")), nullptr, &why),
                 qPrintable(why));
        QVERIFY2(HistoryExport::writeSav(b, SubjectSelection::group(QStringLiteral("B")), nullptr, &why),
                 qPrintable(why));
        const QString text =
            psppOutput(m_folder->path(), "ADD FILES /FILE='" + a.toUtf8() + "' /FILE='" + b.toUtf8() +
                                             "'.\nLIST VARIABLES=Code GroupN JensN Sen Q1.\n"
                                             "DISPLAY DICTIONARY /VARIABLES=Q1.\n");
        QVERIFY(!text.isEmpty());
        QVERIFY2(!text.contains(QStringLiteral("rror")) && !text.contains(QStringLiteral("arning")),
                 qPrintable(text));
        // The columns are code, group, sex, age and first item: 1,1,1,25,3 is subject 1 of group A
        // with answer 3, and 3,2,2,40,0 is subject 3 of group B.
        QVERIFY2(text.contains(QStringLiteral("1,1,1,25,3")) && text.contains(QStringLiteral("3,2,2,40,0")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral(
                     "این روزها احساس می‌کنم سالم و سرحال هستم.")),
                 qPrintable(text));
        // The answer 3 keeps its label after the two files are added together.
        QVERIFY2(text.contains(QStringLiteral("3,زياد")), qPrintable(text));

        // The same search runs over both formats, as each has its own writer and either could let
        // a note through.
        for (const bool sav : {true, false}) {
            const QString path =
                m_folder->filePath(sav ? QStringLiteral("hfree.sav") : QStringLiteral("hfree.csv"));
            QVERIFY2(sav ? HistoryExport::writeSav(path, {}, nullptr, &why, false)
                         : HistoryExport::writeCsv(path, {}, nullptr, &why, false),
                     qPrintable(why));
            QFile written(path);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QByteArray bytes = written.readAll();
            // A .sav may hold its texts in compressed pieces, so the values PSPP reads from it are
            // searched too. In the CSV they stand as plain text.
            if (sav) {
                const QString whole = m_folder->filePath(QStringLiteral("hfree-all.csv"));
                run(QStringLiteral("pspp-convert"), {path, whole});
                QFile values(whole);
                QVERIFY(values.open(QIODevice::ReadOnly));
                bytes += values.readAll();
            }
            // Besides the dates as typed, the form with hyphens is looked for, because the CSV
            // writes the Gregorian date that way.
            for (const char* piece : {"کریمی", "جلسه", "بلند", "1403/01/05", "1403/02/02", "10:00:00",
                                      "12:00:00", "2024-03-24", "علی", "O'Neil"})
                QVERIFY2(!bytes.contains(QByteArray(piece)), piece);
            // The year and month stay (in the .sav as numbers).
            if (!sav)
                QVERIFY(bytes.contains(",1403,1,A,1,"));
        }
        QVERIFY(!HistoryExport::variableNames(false).contains(QStringLiteral("Note")));
    }

    // The history export: one row per administration of the selection's subjects, with the date
    // as an SPSS date and as the Persian text, read back by PSPP; and the same rows as CSV.
    void historyExportReadBack()
    {
        QString why;
        const QStringList first(13, QStringLiteral("2"));
        QStringList second = first;
        // The second administration differs from the first in item 1 alone, so a mix-up of the two
        // would be seen in that column.
        second[0] = QStringLiteral("4");
        QVERIFY(ScoreHistory::recordAnswers(QStringLiteral("1"), first, QStringLiteral("1403/01/05"),
                                            QStringLiteral("10:00:00"), nullptr, &why));
        // With thirteen answers of 2 the scales are 5 × 2 = 10, 5 × 2 = 10 and 3 × 2 = 6, together
        // 26. The call comes before the second administration is recorded, and that one stays
        // unscored.
        QVERIFY(ScoreHistory::fillScores(QStringLiteral("1"), first, {10, 10, 6, 26}, nullptr, &why));
        QVERIFY(ScoreHistory::recordAnswers(QStringLiteral("1"), second, QStringLiteral("1403/12/29"),
                                            QStringLiteral("09:30:00"), nullptr, &why));
        const qint64 key = ScoreHistory::entries(QStringLiteral("1")).last().key;
        // The quotation marks in the note make both PSPP's output and the CSV export quote the
        // cell and double the marks inside.
        QVERIFY(!Records::noteAdministration(QStringLiteral("1"), key,
                                             QStringLiteral("خواب‌آلود، \"نیمه\" کاره")));
        // An administration marked as in error is still exported; the mark shows as 1 in the
        // column after the note.
        QVERIFY(!Records::markInError(QStringLiteral("1"), key, true));
        QVERIFY(ScoreHistory::recordAnswers(QStringLiteral("3"), QStringList(13, QStringLiteral("0")),
                                            QStringLiteral("1403/02/02"), QStringLiteral("12:00:00"), nullptr,
                                            &why));

        const QString sav = m_folder->filePath(QStringLiteral("history.sav"));
        qint64 rows = 0;
        QVERIFY2(HistoryExport::writeSav(sav, SubjectSelection::group(QStringLiteral("A")), &rows, &why),
                 qPrintable(why));
        // Both belong to subject 1. Subject 2 has no administration, and subject 3 is in the other
        // group.
        QCOMPARE(rows, 2);
        const QString syntax = m_folder->filePath(QStringLiteral("history.sps"));
        QFile file(syntax);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // XDATE takes a date apart into numbers, which works only on a real SPSS date and not on
        // text. The formats print the parts without decimals, so that they can be compared as
        // 2024,3,24.
        file.write("GET FILE='" + sav.toUtf8() +
                   "'.\nCOMPUTE Year = XDATE.YEAR(Date).\nCOMPUTE Month = XDATE.MONTH(Date).\n"
                   "COMPUTE Day = XDATE.MDAY(Date).\nFORMATS Year (F4.0) Month Day (F2.0).\nLIST.\n");
        file.close();
        const QString out = m_folder->filePath(QStringLiteral("history-out.csv"));
        run(QStringLiteral("pspp"),
            {syntax, QStringLiteral("-o"), out, QStringLiteral("-O"), QStringLiteral("format=csv")});
        const QStringList lines = csvLines(out);
        // PSPP prints more than the table, so the rows are found from their heading, which is the
        // export's own variable list followed by the three computed columns.
        const qsizetype heading =
            lines.indexOf(HistoryExport::variableNames().join(u',') + QStringLiteral(",Year,Month,Day"));
        QVERIFY2(heading >= 0, qPrintable(lines.join(u'\n')));
        // 1403/01/05 is 24 March 2024; 1403/12/29 is 19 March 2025.
        QCOMPARE(lines.value(heading + 1),
                 QStringLiteral("1,24-MAR-2024,1403/01/05,10:00:00,,0,2,2,2,2,2,2,2,2,2,2,2,2,2,10,10,6,26,"
                                "1403,1,A,1,مرد,1,25,2024,3,24"));
        // The unscored administration has four dots, PSPP's sign for a missing number, where the
        // first has 10,10,6,26.
        QCOMPARE(
            lines.value(heading + 2),
            QStringLiteral(
                "1,19-MAR-2025,1403/12/29,09:30:00,\"خواب‌آلود، \"\"نیمه\"\" کاره\",1,"
                "4,2,2,2,2,2,2,2,2,2,2,2,2,.,.,.,.,1403,12,A,1,مرد,1,25,2025,3,19"));

        const QString csv = m_folder->filePath(QStringLiteral("history.csv"));
        QVERIFY(HistoryExport::writeCsv(csv, {}, &rows, &why));
        // An empty selection adds subject 3's administration to the two of subject 1. The same
        // counter held 2 before, so it must have been set again.
        QCOMPARE(rows, 3);
        QFile written(csv);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Drops the UTF-8 mark and splits at the row ends, so the first entry can be compared with
        // the headings exactly.
        const QStringList csvRows =
            QString::fromUtf8(written.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(csvRows.size(), 4);
        QCOMPARE(csvRows.at(0), HistoryExport::variableNames().join(u','));
        // 1403/02/02 is 21 April 2024, written year first in the CSV. The four scores were never
        // filled in and stay empty, unlike the answers, which are real zeros.
        QCOMPARE(csvRows.at(3),
                 QStringLiteral(
                     "3,2024-04-21,1403/02/02,12:00:00,,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,,,,1403,2,B,2,زن,2,40"));

        // PSPP reads the CSV too: the date as a date, the quoted note whole, empty scores missing.
        const QString csvSyntax = m_folder->filePath(QStringLiteral("history-csv.sps"));
        QFile csvProgram(csvSyntax);
        QVERIFY(csvProgram.open(QIODevice::WriteOnly));
        // The variables are read by position, so their order has to follow the CSV's columns; the
        // ones after Kol are not named. FIRSTCASE=2 skips the headings, and the qualifier keeps a
        // quoted note in one piece.
        csvProgram.write(
            "GET DATA /TYPE=TXT /FILE='" + csv.toUtf8() +
            "' /ENCODING='UTF-8' /ARRANGEMENT=DELIMITED /FIRSTCASE=2 /DELIMITERS=\",\" /QUALIFIER='\"'\n"
            " /VARIABLES=Code A10 Date SDATE10 PDate A10 Time A8 Note A60 InError F1.0" +
            [] {
                QByteArray items;
                // Builds Q1 F1.0 to Q13 F1.0, one single-digit number for each item.
                for (int item = 1; item <= 13; ++item)
                    items += " Q" + QByteArray::number(item) + " F1.0";
                return items;
            }() +
            " Afsalamati F2.0 AnxDep F2.0 Eteghad F2.0 Kol F2.0.\n"
            "COMPUTE Year = XDATE.YEAR(Date).\nFORMATS Year (F4.0).\nLIST Code Year PDate Note InError Q1 Kol.\n");
        csvProgram.close();
        const QString csvOut = m_folder->filePath(QStringLiteral("history-csv-out.csv"));
        run(QStringLiteral("pspp"),
            {csvSyntax, QStringLiteral("-o"), csvOut, QStringLiteral("-O"), QStringLiteral("format=csv")});
        const QStringList listed = csvLines(csvOut);
        const qsizetype top = listed.indexOf(QStringLiteral("Code,Year,PDate,Note,InError,Q1,Kol"));
        QVERIFY2(top >= 0, qPrintable(listed.join(u'\n')));
        // Both administrations of subject 1 fall in the Persian year 1403, yet the Gregorian years
        // are 2024 and 2025, because 1403/12/29 is in March of the next year. The totals are 26
        // for the scored one and a dot for the two others.
        QCOMPARE(
            listed.mid(top + 1, 3),
            QStringList({QStringLiteral("1,2024,1403/01/05,,0,2,26"),
                         QStringLiteral(
                             "1,2025,1403/12/29,\"خواب‌آلود، \"\"نیمه\"\" کاره\",1,4,."),
                         QStringLiteral("3,2024,1403/02/02,,0,0,.")}));
    }
};

// The preview test opens real dialogs, so a full QApplication is needed here.
QTEST_MAIN(TestSpssExport)
#include "tst_spssexport.moc"
