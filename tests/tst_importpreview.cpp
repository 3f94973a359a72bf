/*
 * Checks what an import of a clinic's Access files would bring in, without writing to the
 * program's data. A path goes through JetFiles::locate, JetClinic::open and ImportPreview::build
 * in that order, and the counts and decisions are compared with figures fixed by the sample files.
 * Other tests read the clinic directly, to see a record before the preview judges it, or hand
 * typed dates and times to ImportRules.
 */
#include "ImportPreview.h"

#include "Bidi.h"

#include <QTest>

using namespace Zavo;
using Kind = ImportDecision::Kind;

namespace {

QString jet(const QString& relative)
{
    return QStringLiteral(ZAVO_JET_DATA "/") + relative;
}

// Takes fileCode, the code as the file has it, so a tidied code still shows its trailing blank: "3
// " and not "3".
QStringList codesOf(const QList<ImportDecision>& decisions)
{
    QStringList codes;
    for (const ImportDecision& decision : decisions)
        codes.append(decision.fileCode);
    return codes;
}

// The text of a failure comes from whichever step stopped: locate() writes it itself, the other
// two are asked for theirs. On success failure is left as it was. The clinic goes out of scope on
// return, so the preview has to hold its results by itself.
bool previewOf(const QString& chosen, const QStringList& existing, ImportPreview* preview, QString* failure)
{
    JetFiles files;
    JetClinic clinic;
    if (!JetFiles::locate(chosen, &files, failure))
        return false;
    if (!clinic.open(files)) {
        *failure = clinic.failure();
        return false;
    }
    if (!preview->build(clinic, existing)) {
        *failure = preview->failure();
        return false;
    }
    return true;
}

} // namespace

// Qt Test pairs administrationDateAndTime with its _data slot by name. The tests share no state,
// so there is no init or cleanup.
class TestImportPreview : public QObject
{
    Q_OBJECT

private slots:
    void folderFound();
    void clinicCountsAndDecisions();
    void subjectsAsKept();
    void codesAlreadyThereOrAlike();
    void badFilesRefused();
    void administrationDateAndTime_data();
    void administrationDateAndTime();
};

void TestImportPreview::folderFound()
{
    JetFiles files;
    QString why;
    QVERIFY(JetFiles::locate(jet("clinic"), &files, &why));
    QCOMPARE(files.main, jet("clinic/DBZavo/DBZavo.mdb"));
    QCOMPARE(files.flags, jet("clinic/DABSH.skn"));
    QCOMPARE(files.logo, jet("clinic/sample.mdb"));
    // The main database of a program folder brings the other two; a backup file comes alone.
    QVERIFY(JetFiles::locate(jet("clinic/DBZavo/DBZavo.mdb"), &files, &why));
    QCOMPARE(files.logo, jet("clinic/sample.mdb"));
    QVERIFY(JetFiles::locate(jet("clinic/Back/در تاريخ1389.11.3 ساعت)9.05).mdbB"), &files, &why));
    // The first call filled in three paths in this same object, so a size of 1 also shows that
    // locate() clears what it does not find.
    QCOMPARE(files.all().size(), 1);
    QVERIFY(!JetFiles::locate(jet("odd"), &files, &why));
    QVERIFY2(why.contains("DBZavo"), qPrintable(why));
}

void TestImportPreview::clinicCountsAndDecisions()
{
    ImportPreview preview;
    QString failure;
    QVERIFY2(previewOf(jet("clinic"), {}, &preview, &failure), qPrintable(failure));
    const ImportPreview::Counts counts = preview.counts();
    // The three answer groups split the subjects: 31 full, 4 partial and 5 empty make 40. A full
    // set becomes an administration, hence 31 again below.
    QCOMPARE(counts.subjects, 40);
    QCOMPARE(counts.fullyAnswered, 31);
    // 36 has its scores stored but no answers.
    QCOMPARE(counts.scored, 28);
    QCOMPARE(counts.partlyAnswered, 4);
    QCOMPARE(counts.withoutAnswers, 5);
    QCOMPARE(counts.imported, 40);
    QCOMPARE(counts.administrations, 31);

    QCOMPARE(codesOf(preview.decisionsOf(Kind::ScoresDisagree)), QStringList({"O'1", "14", "24", "34"}));
    QCOMPARE(codesOf(preview.decisionsOf(Kind::AnswersWithoutSubject)), QStringList({"99"}));
    // Five subjects have no answers, but 36 alone lacks the answer row as well; 007, for one, has
    // a row with nothing in it and is not listed here.
    QCOMPARE(codesOf(preview.decisionsOf(Kind::SubjectWithoutAnswers)), QStringList({"36"}));
    QCOMPARE(codesOf(preview.decisionsOf(Kind::ScoresWithoutAnswers)), QStringList({"36"}));
    QCOMPARE(codesOf(preview.decisionsOf(Kind::CodeTidied)), QStringList({"3 "}));
    QCOMPARE(codesOf(preview.decisionsOf(Kind::AgeNotWhole)), QStringList({"5"}));
    QVERIFY(preview.decisionsOf(Kind::CodeExists).isEmpty());
    // Both figures of a disagreement are named: stored 2 higher in health and total.
    const QString disagreement = preview.decisionsOf(Kind::ScoresDisagree).first().detail;
    QVERIFY2(disagreement.contains("11، 13، 5، 29") && disagreement.contains("9، 13، 5، 27"),
             qPrintable(disagreement));
    // The CSV table holds every decision and the counts.
    const QList<QStringList> table = preview.table();
    QCOMPARE(table.size(), 1 + preview.countLines().size() + preview.decisions().size());
    QVERIFY(table.at(1).at(3).contains("40"));
}

void TestImportPreview::subjectsAsKept()
{
    JetFiles files;
    QString why;
    QVERIFY(JetFiles::locate(jet("clinic"), &files, &why));
    JetClinic clinic;
    QVERIFY(clinic.open(files));
    QHash<QString, JetSubject> subjects;
    QVERIFY(clinic.readSubjects([&](const JetSubject& subject) {
        subjects.insert(subject.code, subject);
        return true;
    }));
    // Inserting a code twice would replace the earlier subject, so 40 entries also mean 40
    // different codes.
    QCOMPARE(subjects.size(), 40);
    // Codes trimmed; digits as ASCII digits; names, groups and dates as typed.
    QVERIFY(subjects.contains("3"));
    QCOMPARE(subjects.value("3").fileCode, QString("3 "));
    QCOMPARE(subjects.value("6").age, QString("45"));
    QCOMPARE(subjects.value("6").firstName, QString("محمد رضا"));
    // Subject 5 has a zero-width non-joiner where 6 has a space; the names look alike but have to
    // stay different.
    QCOMPARE(subjects.value("5").firstName, QString("محمد‌رضا"));
    QCOMPARE(subjects.value("7").group, QString("a"));
    QCOMPARE(subjects.value("8").group, QString());
    QCOMPARE(subjects.value("O'1").storedScores, QStringList({"11", "13", "5", "29"}));
    // These 13 answers add up to 27, two below the stored total of 29, which is why O'1 turns up
    // among the disagreements.
    QCOMPARE(subjects.value("O'1").answers,
             QStringList({"2", "2", "1", "3", "1", "3", "4", "2", "4", "0", "3", "0", "2"}));
    QCOMPARE(subjects.value("12a").answeredCount(), 6);
    // hasAnswerRow tells a missing answer row (36) from a row with nothing filled in (007), which
    // a count of 0 could not.
    QVERIFY(!subjects.value("36").hasAnswerRow);
    QVERIFY(subjects.value("007").hasAnswerRow);
    QCOMPARE(subjects.value("007").answeredCount(), 0);

    QStringList items;
    QVERIFY(clinic.readItemTexts(&items));
    QCOMPARE(items.size(), 13);
    QCOMPARE(items.at(0), QString("پرسش قديمي شماره 1"));
    QVERIFY(items.at(2).contains("\"نقل قول\""));
    JetClinic::Settings settings;
    QVERIFY(clinic.readSettings(&settings));
    QCOMPARE(settings.theme, QString("7"));
    QCOMPARE(settings.name, QString("کلينيک روانشناسي آرامش"));
    bool present = false;
    bool set = false;
    QVERIFY(clinic.readLogoFlag(&present, &set));
    QVERIFY(present && set);
    QByteArray logo;
    QVERIFY(clinic.readLogo(&present, &logo));
    QCOMPARE(logo.size(), 72);
    QVERIFY(logo.startsWith("BMF"));
}

void TestImportPreview::codesAlreadyThereOrAlike()
{
    // The older backup holds the clinic's first 20 subjects: into data holding the clinic, every one is listed.
    QStringList clinicCodes = {"007", "12a", "3", "O'1"};
    // The 4 codes above plus 5 to 40 make the clinic's 40 subjects, in the order the files hold
    // them rather than sorted.
    for (int code = 5; code <= 40; ++code)
        clinicCodes.append(QString::number(code));
    ImportPreview preview;
    QString failure;
    QVERIFY2(previewOf(jet("clinic/Back/در تاريخ1389.11.3 ساعت)9.05).mdbB"), clinicCodes, &preview, &failure),
             qPrintable(failure));
    QCOMPARE(preview.counts().subjects, 20);
    QCOMPARE(preview.counts().imported, 0);
    QCOMPARE(preview.counts().skipped, 20);
    QCOMPARE(preview.existingCodes().size(), 20);
    QCOMPARE(preview.existingCodes().mid(0, 5), QStringList({"007", "12a", "3", "O'1", "5"}));

    // Stored codes that differ from the files' only by blanks or invisible marks are not taken as the same.
    QVERIFY(previewOf(jet("clinic"), {"1\u200F2", " 1 3", "O'1"}, &preview, &failure));
    QCOMPARE(codesOf(preview.decisionsOf(Kind::CodeLooksAlike)), QStringList({"12", "13"}));
    QCOMPARE(codesOf(preview.decisionsOf(Kind::CodeExists)), QStringList({"O'1"}));
    // Look-alikes are held back along with codes already there: 40 - 2 - 1 = 37. The preview
    // object was built once before, so build() has to start from empty counts.
    QCOMPARE(preview.counts().imported, 37);
}

void TestImportPreview::badFilesRefused()
{
    // Each bad file chosen on its own is refused, naming it.
    for (const char* file :
         {"odd/truncated.mdb", "odd/page-damaged.mdb", "odd/unrelated.mdb", "odd/ide-without-code.mdb"}) {
        ImportPreview preview;
        QString failure;
        QVERIFY(!previewOf(jet(QString::fromUtf8(file)), {}, &preview, &failure));
        // Paths in messages can carry invisible direction marks, which are taken out before the
        // search.
        QVERIFY2(withoutIsolates(failure).contains(jet(QString::fromUtf8(file))), qPrintable(failure));
    }
}

void TestImportPreview::administrationDateAndTime_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("dated");
    QTest::addColumn<QString>("timed");
    QTest::newRow("24-hour") << "1390/02/15"
                             << "09:59:32"
                             << "1390/02/15"
                             << "09:59:32";
    QTest::newRow("before noon") << "1383/06/21"
                                 << "11:51:06 ق.ظ"
                                 << "1383/06/21"
                                 << "11:51:06";
    QTest::newRow("after noon") << "1389/03/07"
                                << "02:59:12 ب.ظ"
                                << "1389/03/07"
                                << "14:59:12";
    // Hour 12 of the afternoon half stays 12, while 2 in the row above became 2 + 12 = 14. Month
    // and day are padded to two digits.
    QTest::newRow("noon") << "1389/3/7"
                          << "12:41:06 ب.ظ"
                          << "1389/03/07"
                          << "12:41:06";
    // Hour 12 of the morning half becomes 00, missing seconds are filled in, and Persian digits
    // come out as ASCII.
    QTest::newRow("midnight") << "۱۳۸۹/۰۳/۰۷"
                              << "12:05 AM"
                              << "1389/03/07"
                              << "00:05:00";
    // Date and time are judged apart: a missing date does not cost the time.
    QTest::newRow("no date") << ""
                             << "10:00:00"
                             << ""
                             << "10:00:00";
    QTest::newRow("not a date") << "1389/13/01"
                                << "25:00:00"
                                << ""
                                << "";
    // 13 cannot belong to a half of twelve hours, and a date with hyphens is not read.
    QTest::newRow("not an hour of a half") << "1389-03-07"
                                           << "13:00 ب.ظ"
                                           << ""
                                           << "";
}

void TestImportPreview::administrationDateAndTime()
{
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, dated);
    QFETCH(QString, timed);
    QCOMPARE(ImportRules::administrationDate(date), dated);
    QCOMPARE(ImportRules::administrationTime(time), timed);
}

// No window is needed, so a QCoreApplication does. The moc include below is there because the
// Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestImportPreview)
#include "tst_importpreview.moc"
