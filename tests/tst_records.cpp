/*
 * Runs each kind of change to the clinic's data through Records and RecordBatch and checks that
 * the rows and their audit entry are kept together or not at all. Before a test, init() puts
 * subject 5, with 13 answers and one administration, into a new folder, and QtTest repeats the
 * test for each store row. The two table-driven tests share one path: prepare() brings the data to
 * the state the operation needs, clinicData() and trail() record it, run() makes the change, and
 * the same helpers read the result again. The later tests do this for whole batches and for
 * unfinished runs. An empty outcome means done and a filled one carries the failure, so "!outcome"
 * is success throughout.
 */
#include "AuditTrail.h"
#include "CodeLookup.h"
#include "DataFiles.h"
#include "Records.h"
#include "ScoreHistory.h"
#include "SecondCopyProcess.h"
#include "Subjects.h"
#include "TempProgramFolder.h"
#include "View.h"
#include "WindowDriver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <memory>
#include <optional>

using namespace Zavo;
using namespace Qt::StringLiterals;

namespace {

// One value for each change that run() can make. A new value needs a case in run() and a row in
// operations(); if it also needs data that init() does not leave behind, prepare() has to make it.
enum class Operation
{
    Register,
    Correct,
    Answers,
    Score,
    Note,
    Mark,
    Delete,
    Discard,
    Clinic,
    LogoFlag,
    ItemText,
    Logo
};

// Every row of a table, one text.
QString rowsOf(DataFile file, const QString& table)
{
    // A failed query gives the engine's error as the text, so a table that became unreadable
    // differs from its earlier rows and does not pass for an empty table. The rows keep the order
    // the engine returns, which makes the text fit for comparing two states of one table.
    QSqlQuery query(DataFiles::database(file));
    if (!query.exec(QStringLiteral("SELECT * FROM ") + DataFiles::table(file, table)))
        return query.lastError().text();
    QStringList rows;
    while (query.next()) {
        QStringList cells;
        for (int i = 0; i < query.record().count(); ++i)
            cells.append(query.value(i).toString());
        rows.append(cells.join(u'|'));
    }
    return rows.join(u'\n');
}

// What the clinic's data holds, the trail aside.
QString clinicData()
{
    // AuditKeys is among the tables, so a sealing key left behind by a refused registration shows
    // as a change too. The flags and the logo live in data files of their own and are read
    // separately; the "--" line keeps rows of neighbouring tables apart.
    QStringList tables;
    for (const char* table : {"IDE", "Answer", "ScoreHistory", "QUS", "Theme", "AuditKeys"})
        tables.append(rowsOf(DataFile::Main, QString::fromLatin1(table)));
    tables.append(rowsOf(DataFile::Flags, QStringLiteral("Theme")));
    tables.append(rowsOf(DataFile::Logo, QStringLiteral("Test")));
    return tables.join(QStringLiteral("\n--\n"));
}

QList<AuditTrail::Entry> trail()
{
    // The page comes newest first and is turned round here, so that last() is the newest entry and
    // the tests can read actions in the order they happened. The limit of 1000 is far above what a
    // single test writes.
    QList<AuditTrail::Entry> newestFirst;
    AuditTrail::page({}, 0, 1000, &newestFirst);
    return QList<AuditTrail::Entry>(newestFirst.crbegin(), newestFirst.crend());
}

// Text that is not a JSON object gives an empty object, so a later lookup finds no value instead
// of failing here.
QJsonObject detailsOf(const AuditTrail::Entry& entry)
{
    return QJsonDocument::fromJson(entry.details.toUtf8()).object();
}

// A complete set of answers: 13 items of "2" add up to 26, the Kol that the batch test expects
// after scoring.
const QStringList twos(13, QStringLiteral("2"));

// A subject's row of a table as text, without what names the row itself (code, keys).
QString subjectRow(const QString& table, const QString& code)
{
    // Takes the row of one code as "name=value" cells so that two subjects with the same data give
    // the same text. The column name in each cell shows which value differs when a comparison
    // fails.
    QSqlQuery query(DataFiles::database(DataFile::Main));
    query.prepare(QStringLiteral("SELECT * FROM ") + DataFiles::table(DataFile::Main, table) +
                  QStringLiteral(" WHERE \"Code\" = ?"));
    query.addBindValue(code);
    if (!query.exec())
        return query.lastError().text();
    QStringList rows;
    while (query.next()) {
        QStringList cells;
        for (int i = 0; i < query.record().count(); ++i) {
            // Code and the columns ending in "Key" differ between two subjects by nature and are
            // left out. A null is written as NULL, since toString() would turn it into the same
            // empty text as a stored empty string.
            const QString name = query.record().fieldName(i);
            if (name.compare(u"Code"_s, Qt::CaseInsensitive) != 0 &&
                !name.endsWith(u"Key"_s, Qt::CaseInsensitive))
                cells.append(name + u'=' + (query.value(i).isNull() ? u"NULL"_s : query.value(i).toString()));
        }
        rows.append(cells.join(u'|'));
    }
    return rows.join(u'\n');
}

// A subject's entries in order: the action, the details without the sealed box, and the values
// sealed in it, with the code written as "CODE".
QStringList entriesOf(const QString& code)
{
    QStringList entries;
    for (const AuditTrail::Entry& entry : trail()) {
        if (entry.code != code)
            continue;
        // The sealed box cannot be compared between subjects, because each one is sealed with its
        // own key. It is removed from the details, and the values that personalOf() opens from it
        // are added to the text instead.
        QJsonObject details = detailsOf(entry);
        details.remove(u"sealed"_s);
        const QString text =
            entry.action + u' ' + QString::fromUtf8(QJsonDocument(details).toJson(QJsonDocument::Compact)) +
            u' ' +
            QString::fromUtf8(QJsonDocument(AuditTrail::personalOf(entry)).toJson(QJsonDocument::Compact));
        // The code is replaced wherever it stands in the text, so entries of "whole" and
        // "one-by-one" become equal when nothing but the code sets them apart.
        entries.append(QString(text).replace(code, u"CODE"_s));
    }
    return entries;
}

} // namespace

// Each test gets its own TempProgramFolder through m_folder, made in init() and destroyed in
// cleanup(), so no test sees the rows or entries of another. The private helpers above the slots
// are not run as tests.
class TestRecords : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;

    // Subject 5 registered, answered and with one administration; the operation is run on it
    // (or registers subject 6) through views as a window holds them.
    RecordOutcome run(Operation operation)
    {
        // The views live inside their case, so they are gone when the outcome is returned and the
        // tests then read the stored data, not what a view holds. The cases on subject 5 rely on
        // the rows that init() wrote.
        switch (operation) {
        case Operation::Register: {
            View subject(DataFile::Main, QStringLiteral("IDE"));
            View answers(DataFile::Main, QStringLiteral("Answer"));
            subject.open();
            subject.addNew();
            // Code 6 is free, as init() adds subject 5 alone; with 5 this would be refused as a
            // duplicate.
            subject.setField(QStringLiteral("Code"), QStringLiteral("6"));
            subject.setField(QStringLiteral("FName"), QStringLiteral("مینا"));
            return Records::registerSubject(subject, answers);
        }
        // Both cases start from the same two narrowed views. Answers changes item 1 from "2" to
        // "4" and saves the answers alone; Correct leaves the answers untouched and changes the
        // name, so a correction must count as a change even when no answer differs.
        case Operation::Correct:
        case Operation::Answers: {
            View answers(DataFile::Main, QStringLiteral("Answer"));
            View details(DataFile::Main, QStringLiteral("IDE"));
            narrowToCode(answers, QStringLiteral("5"));
            narrowToCode(details, QStringLiteral("5"));
            if (operation == Operation::Answers) {
                answers.setField(QStringLiteral("1"), QStringLiteral("4"));
                return Records::saveAnswers(answers);
            }
            details.setField(QStringLiteral("FName"), QStringLiteral("شهره"));
            return Records::saveAnswersAndDetails(answers, details);
        }
        case Operation::Score: {
            // The view is handed over unopened, with the code and the answers as arguments.
            View scores(DataFile::Main, QStringLiteral("IDE"));
            return Records::score(scores, QStringLiteral("5"), twos);
        }
        case Operation::Note:
            return Records::noteAdministration(QStringLiteral("5"), administration(),
                                               QStringLiteral("خسته بود"));
        case Operation::Mark:
            return Records::markInError(QStringLiteral("5"), administration(), true);
        case Operation::Delete: {
            View subject(DataFile::Main, QStringLiteral("IDE"));
            View answers(DataFile::Main, QStringLiteral("Answer"));
            narrowToCode(subject, QStringLiteral("5"));
            narrowToCode(answers, QStringLiteral("5"));
            return Records::deleteSubject(subject, answers);
        }
        case Operation::Discard:
            return Records::discardUnfinishedRun(QStringLiteral("5"));
        case Operation::Clinic: {
            View settings(DataFile::Main, QStringLiteral("Theme"));
            settings.open();
            settings.setField(QStringLiteral("Name"), QStringLiteral("کلینیک مهر"));
            return Records::setClinicDetails(settings);
        }
        case Operation::LogoFlag: {
            View flags(DataFile::Flags, QStringLiteral("Theme"));
            flags.open();
            flags.setField(QStringLiteral("check1"), 1);
            return Records::setLogoFlag(flags);
        }
        case Operation::ItemText: {
            View items(DataFile::Main, QStringLiteral("QUS"));
            // The view is narrowed to the item before the field is set, so the new text goes to
            // item 2, the same item that is named to setItemText().
            items.narrow(QStringLiteral("ID"), QStringLiteral("2"));
            items.setField(QStringLiteral("QU"), QStringLiteral("متن تازه"));
            return Records::setItemText(items, QStringLiteral("2"));
        }
        case Operation::Logo: {
            View logo(DataFile::Logo, QStringLiteral("Test"));
            logo.open();
            // The bytes begin like a PNG but hold no picture. The logo row of
            // doneKeepsRowsAndEntry() expects success, so setLogo() has to store them without
            // decoding them.
            return Records::setLogo(logo, QByteArrayLiteral("\x89PNG not really"));
        }
        }
        // Reached for a value that has no case above. It returns a filled outcome, so an operation
        // forgotten here fails the test of done changes instead of passing as one.
        return RecordFailure{};
    }

    // What an operation needs before it runs: a run left half way for a discard.
    static void prepare(Operation operation)
    {
        // Discarding is the one operation that the rows of init() do not allow: subject 5 has all
        // 13 answers, which is no unfinished run.
        if (operation != Operation::Discard)
            return;
        View answers(DataFile::Main, QStringLiteral("Answer"));
        QVERIFY(narrowToCode(answers, QStringLiteral("5")));
        // Items 2 to 13 are set to null and item 1 to "4", which leaves 1 of 13 answered after an
        // administration, hence an unfinished run. The checks below confirm that state, so a
        // refused discard cannot be blamed on the preparation.
        for (int item = 2; item <= 13; ++item)
            answers.setField(QString::number(item), QVariant(QMetaType(QMetaType::QString)));
        answers.setField(QStringLiteral("1"), QStringLiteral("4"));
        QVERIFY(!Records::saveAnswers(answers));
        UnfinishedRun run;
        QVERIFY(Records::unfinishedRun(QStringLiteral("5"), &run));
        QVERIFY(run.unfinished);
        QCOMPARE(run.answered, 1);
    }

    // The key of subject 5's first listed administration; init() records exactly one. value(0)
    // gives a default entry when the list is empty, where at(0) would be out of range.
    static qint64 administration() { return ScoreHistory::entries(QStringLiteral("5")).value(0).key; }

    // The rows shared by both table-driven tests, so that an operation added here is checked when
    // it succeeds and when the trail refuses it.
    static void operations()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("action");
        const std::pair<Operation, const char*> all[] = {
            {Operation::Register, "register"}, {Operation::Correct, "correct"},
            {Operation::Answers, "answers"},   {Operation::Score, "score"},
            {Operation::Note, "note"},         {Operation::Mark, "inerror"},
            {Operation::Delete, "delete"},     {Operation::Discard, "discard"},
            {Operation::Clinic, "clinic"},     {Operation::LogoFlag, "logo"},
            {Operation::ItemText, "itemtext"}, {Operation::Logo, "logo picture"},
        };
        // The action is the first word of the row name. Both the flag and the picture are logged
        // as "logo", but the rows need different names: "logo picture" gives the action "logo" and
        // still tells the two apart in the test's output.
        for (const auto& [operation, action] : all)
            QTest::newRow(action) << operation << QString::fromLatin1(action).section(u' ', 0, 0);
    }

private slots:
    // Global data: QtTest runs each test function, with init() and cleanup(), once for every store
    // row added here.
    void initTestCase_data() { TempProgramFolder::addStoreRows(); }
    void init()
    {
        QFETCH_GLOBAL(QString, store);
        m_folder = std::make_unique<TempProgramFolder>();
        // The store is chosen before openData(), which then opens the data in it.
        ZAVO_USE_STORE(*m_folder, store);
        QVERIFY(m_folder->openData());
        QVERIFY(
            Subjects::add(QStringLiteral("5"), {{QStringLiteral("FName"), QStringLiteral("شیرین")}}, twos));
        // The administration holds the same answers as the stored ones, so subject 5 starts with a
        // finished run, and Note and Mark have an administration to work on.
        QVERIFY(ScoreHistory::recordAnswers(QStringLiteral("5"), twos, QStringLiteral("1403/01/01"),
                                            QStringLiteral("10:00:00")));
    }
    void cleanup() { m_folder.reset(); }

    // Done: the rows changed and the entry is there, the newest of the trail.
    void doneKeepsRowsAndEntry_data() { operations(); }
    void doneKeepsRowsAndEntry()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, action);
        // Runs before the counts are taken, because a discard's preparation saves answers and so
        // changes rows itself. After it, exactly one more entry must come from run().
        prepare(operation);
        const QString before = clinicData();
        const qsizetype entries = trail().size();
        const RecordOutcome outcome = run(operation);
        // An empty outcome has no message, so the message is read only when there is a failure to
        // describe.
        QVERIFY2(!outcome, outcome ? qPrintable(outcome->message) : "");
        QVERIFY(clinicData() != before);
        QCOMPARE(trail().size(), entries + 1);
        QCOMPARE(trail().last().action, action);
        QVERIFY(AuditTrail::check().whole());
    }

    // A trail that takes no entry: the change is refused as such, and neither its rows nor an
    // entry are kept.
    void refusedByTheTrailKeepsNeither_data() { operations(); }
    void refusedByTheTrailKeepsNeither()
    {
        QFETCH(Operation, operation);
        prepare(operation);
        // Refusal starts after prepare(), whose own save needs a trail that takes entries. The
        // rows are read after that, so whatever the refusal sets up is not mistaken for a change
        // by the operation.
        QVERIFY(Driver::refuseAuditEntries());
        const QString before = clinicData();
        const qsizetype entries = trail().size();
        const RecordOutcome outcome = run(operation);
        QVERIFY(outcome);
        QCOMPARE(outcome->reason, RecordFailure::Reason::TrailNotWritable);
        QVERIFY2(outcome->message.contains(QStringLiteral("no entries")), qPrintable(outcome->message));
        QCOMPARE(clinicData(), before);
        QCOMPARE(trail().size(), entries);
    }

    // A code that is taken is a duplicate, said in Persian; the subject's views are as before.
    void aTakenCodeIsADuplicate()
    {
        const QString before = clinicData();
        const qsizetype entries = trail().size();
        View subject(DataFile::Main, QStringLiteral("IDE"));
        View answers(DataFile::Main, QStringLiteral("Answer"));
        subject.open();
        subject.addNew();
        subject.setField(QStringLiteral("Code"), QStringLiteral("5"));
        const RecordOutcome outcome = Records::registerSubject(subject, answers);
        QVERIFY(outcome);
        QCOMPARE(outcome->reason, RecordFailure::Reason::Duplicate);
        QCOMPARE(outcome->message, QStringLiteral("فردديگري با اين کد ثبت شده"));
        // After the refusal the view still holds the new row with the typed code, so a window can
        // let the user correct the code without entering the rest again.
        QVERIFY(subject.isNewRow());
        QCOMPARE(subject.text(QStringLiteral("Code")), QStringLiteral("5"));
        QCOMPARE(clinicData(), before);
        QCOMPARE(trail().size(), entries);
    }

    // Another program holds the files: busy, not a duplicate, and nothing kept.
    void aHeldDatabaseIsBusy()
    {
        if (Driver::onServer())
            QSKIP("another program holding the database file: the files only");
        // The data is closed and opened again around the new timeout, so the attempt on the held
        // file gives up after about 200 ms instead of waiting the 5000 ms that are set again
        // below.
        DataFiles::closeAll();
        DataFiles::setBusyTimeoutMs(200);
        QVERIFY(m_folder->openData());
        const QString before = clinicData();
        // Declared outside the block because the holder must have let go of the file before
        // clinicData() can read it for the last comparison.
        RecordOutcome outcome;
        {
            SecondCopyProcess holder({QStringLiteral("hold")});
            // Waiting for "locked" makes sure the other process holds the file before the
            // registration is tried; without it the registration could win the race and succeed.
            QVERIFY2(holder.waitFor("locked"), qPrintable(holder.errors()));
            outcome = run(Operation::Register);
            QVERIFY(holder.finish());
        }
        DataFiles::setBusyTimeoutMs(5000);
        QVERIFY(outcome);
        QCOMPARE(outcome->reason, RecordFailure::Reason::Busy);
        QVERIFY2(outcome->message.startsWith(QStringLiteral("اطلاعات آزمودني ذخیره نشد:\n")),
                 qPrintable(outcome->message));
        QCOMPARE(clinicData(), before);
    }

    // An import's subjects in one batch: registered, answered on their own dates and scored; the
    // entries say where they came from.
    void aBatchKeepsAllOfItWithItsSource()
    {
        const RecordSource source = RecordSource::import(QStringLiteral("old.mdb"));
        {
            RecordBatch batch;
            // begun() returns an outcome as well: empty when the batch could start.
            QVERIFY(!batch.begun());
            for (const QString& code : {QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12")}) {
                QVERIFY(!batch.registerSubject(
                    {{QStringLiteral("Code"), code}, {QStringLiteral("Group"), u"A"_s}}, source));
                QVERIFY(!batch.saveAnswers(code, twos, source, QStringLiteral("1401/05/06"),
                                           QStringLiteral("09:00:00")));
                const RecordOutcome scored = batch.score(code, source);
                QVERIFY2(!scored, scored ? qPrintable(scored->message) : "");
            }
            QVERIFY(!batch.commit());
        }
        // Each subject has 13 answers of "2", so each Kol is 26, read back as text.
        QCOMPARE(Driver::firstColumn(
                     QStringLiteral("SELECT \"Kol\" FROM \"IDE\" WHERE \"Group\" = 'A' ORDER BY \"Code\"")),
                 QStringList({"26", "26", "26"}));
        // Column "1" is the first item. Subject 5 from init() has the same answer and appears too,
        // last, since the codes sort as text: "12" comes before "5".
        QCOMPARE(Driver::firstColumn(
                     QStringLiteral("SELECT \"Code\" FROM \"Answer\" WHERE \"1\" = '2' ORDER BY \"Code\"")),
                 QStringList({"10", "11", "12", "5"}));
        const QList<ScoreHistory::Entry> given = ScoreHistory::entries(QStringLiteral("11"));
        QCOMPARE(given.size(), 1);
        // The administration carries the date given to saveAnswers(), not the day the import runs.
        QCOMPARE(given.first().date, QStringLiteral("1401/05/06"));
        QVERIFY(given.first().counts());
        QStringList actions;
        for (const AuditTrail::Entry& entry : trail()) {
            if (entry.code != QLatin1String("11"))
                continue;
            actions.append(entry.action);
            // The extra parentheses keep the commas inside the braces from being read by the macro
            // as further arguments.
            QCOMPARE(detailsOf(entry).value(QStringLiteral("source")).toObject(),
                     (QJsonObject{{QStringLiteral("kind"), QStringLiteral("import")},
                                  {QStringLiteral("detail"), QStringLiteral("old.mdb")}}));
        }
        QCOMPARE(actions, QStringList({"register", "answers", "score"}));
        QVERIFY(AuditTrail::check().whole());
        // Each subject's values are sealed with a key of its own, which opens them.
        QCOMPARE(
            Driver::firstColumn(QStringLiteral(
                "SELECT \"Code\" FROM \"AuditKeys\" WHERE \"Code\" IN ('10', '11', '12') ORDER BY \"Code\"")),
            QStringList({"10", "11", "12"}));
        for (const AuditTrail::Entry& entry : trail()) {
            if (!QStringList{u"10"_s, u"11"_s, u"12"_s}.contains(entry.code) ||
                !detailsOf(entry).contains(QStringLiteral("sealed")))
                continue;
            // Starts as true so that the check below proves that personalOf() set it to false.
            bool erased = true;
            QVERIFY2(!AuditTrail::personalOf(entry, &erased).isEmpty(),
                     qPrintable(entry.action + entry.code));
            QVERIFY(!erased);
        }
    }

    // A subject added whole to a batch, held back and written with others, gets the rows and
    // entries that registering, answering and scoring it one operation at a time give: with the
    // scores the old files stored (the entries keep them, the row takes those of the answers),
    // partly answered, without answers; and a code that has a key or an administration in the data
    // already (left by an older version) takes the operations one by one, in its place.
    void aWholeSubjectIsAsItsOperations_data()
    {
        QTest::addColumn<QVariantMap>("fields");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("leftOver");
        const QVariantMap details{
            {u"FName"_s, u"مینا"_s}, {u"Sen"_s, u"34"_s}, {u"Group"_s, u"A"_s}, {u"Date"_s, u"1399/02/03"_s}};
        // The stored scores cannot be mistaken for computed ones: the mixed answers add up to 23,
        // while the stored Kol is 99. If one way of importing kept the stored score in the row and
        // the other did not, the rows would differ.
        QVariantMap stored = details;
        stored.insert({{u"Afsalamati"_s, 1}, {u"AnxDep"_s, 2}, {u"Eteghad"_s, 3}, {u"Kol"_s, 99}});
        // Thirteen items, two of them answered. The "0" is an answer and not a gap, so a path that
        // treats it as missing gives a different row.
        QStringList partly(13);
        partly[0] = u"3"_s;
        partly[7] = u"0"_s;
        const QStringList mixed{u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"0"_s, u"1"_s,
                                u"2"_s, u"3"_s, u"4"_s, u"0"_s, u"1"_s, u"2"_s};
        QTest::newRow("answered, stored scores") << stored << mixed << QString();
        QTest::newRow("answered") << details << twos << QString();
        QTest::newRow("partly answered") << details << partly << QString();
        QTest::newRow("no answers") << details << QStringList(13) << QString();
        QTest::newRow("key left over") << details << mixed << u"key"_s;
        QTest::newRow("administration left over") << details << mixed << u"administration"_s;
    }
    void aWholeSubjectIsAsItsOperations()
    {
        QFETCH(QVariantMap, fields);
        QFETCH(QStringList, answers);
        QFETCH(QString, leftOver);
        const RecordSource source = RecordSource::import(QStringLiteral("old.mdb"));
        const QString date = u"1399/02/03"_s, time = u"08:30:00"_s, note = u"وارد شده"_s;
        // Joining shows whether anything was answered: "3" and "0" give two characters, thirteen
        // empty items give none. Without answers the operations stop after the registration, which
        // is what addSubject() has to work out from the list by itself.
        const bool answered = answers.join(QString()).size() > 0;
        // Both codes get the same leftover, key bytes included, so that the two ways of adding
        // start from equal data.
        for (const QString& code : {u"one-by-one"_s, u"whole"_s}) {
            if (leftOver == u"key"_s)
                QVERIFY(Driver::execSql(u"INSERT INTO \"AuditKeys\" (\"Code\", \"Key\") VALUES (?, ?)"_s,
                                        {code, QByteArray(32, 'k')}));
            if (leftOver == u"administration"_s)
                QVERIFY(ScoreHistory::recordAnswers(code, twos, date, u"07:00:00"_s));
        }
        auto withCode = [&fields](const QString& code) {
            QVariantMap given = fields;
            given.insert(u"Code"_s, code);
            return given;
        };
        {
            // The reference: the operations one at a time, scoring when all items are answered.
            // The block ends this batch before the next one begins.
            RecordBatch batch;
            const QString code = u"one-by-one"_s;
            QVERIFY(!batch.registerSubject(withCode(code), source));
            if (answered)
                QVERIFY(!batch.saveAnswers(code, answers, source, date, time, note));
            if (answered && ScoreHistory::isComplete(answers))
                QVERIFY(!batch.score(code, source));
            QVERIFY(!batch.commit());
        }
        {
            RecordBatch batch;
            // Others before and after it, so that its rows go in statements of many.
            for (int other = 0; other < 3; ++other)
                QVERIFY(
                    !batch.addSubject(withCode(u"before-%1"_s.arg(other)), twos, source, date, time, note));
            // In the leftover rows this subject cannot be written together with its neighbours,
            // yet it must keep its place between them; the order is checked further down.
            QVERIFY(!batch.addSubject(withCode(u"whole"_s), answers, source, date, time, note));
            for (int other = 0; other < 3; ++other)
                QVERIFY(
                    !batch.addSubject(withCode(u"after-%1"_s.arg(other)), twos, source, date, time, note));
            QVERIFY(!batch.commit());
        }
        for (const char* table : {"IDE", "Answer", "ScoreHistory"})
            QCOMPARE(subjectRow(QString::fromLatin1(table), u"whole"_s),
                     subjectRow(QString::fromLatin1(table), u"one-by-one"_s));
        QCOMPARE(entriesOf(u"whole"_s), entriesOf(u"one-by-one"_s));
        // Two empty lists would compare equal above, so the entries must also exist.
        QVERIFY(!entriesOf(u"whole"_s).isEmpty());
        // The subjects' entries follow each other in the order they were added, the chain whole.
        QStringList order;
        // Neighbouring entries of one subject are folded into one: before-0, before-0, before-1
        // gives before-0, before-1. If a subject's entries were split by another's, its code would
        // appear twice and the comparison would fail.
        for (const AuditTrail::Entry& entry : trail()) {
            if ((entry.code.startsWith(u"before-"_s) || entry.code.startsWith(u"after-"_s) ||
                 entry.code == u"whole"_s) &&
                (order.isEmpty() || order.last() != entry.code))
                order.append(entry.code);
        }
        QCOMPARE(order, QStringList({u"before-0"_s, u"before-1"_s, u"before-2"_s, u"whole"_s, u"after-0"_s,
                                     u"after-1"_s, u"after-2"_s}));
        QVERIFY(AuditTrail::check().whole());
    }

    // A subject held back whose rows the data refuses makes the batch refuse it, later, and keep
    // nothing: its code taken, or its entries refused by the trail.
    void aHeldSubjectRefusedKeepsNothing_data()
    {
        QTest::addColumn<bool>("trailRefuses");
        QTest::addColumn<int>("reason");
        QTest::newRow("code taken") << false << int(RecordFailure::Reason::Duplicate);
        QTest::newRow("trail refuses") << true << int(RecordFailure::Reason::TrailNotWritable);
    }
    void aHeldSubjectRefusedKeepsNothing()
    {
        QFETCH(bool, trailRefuses);
        QFETCH(int, reason);
        // Set before the snapshot, and before the batch, so that both subjects meet a trail that
        // refuses.
        if (trailRefuses)
            QVERIFY(Driver::refuseAuditEntries());
        const QString before = clinicData();
        const qsizetype entries = trail().size();
        const RecordSource source = RecordSource::import(QStringLiteral("old.mdb"));
        {
            RecordBatch batch;
            // Adding succeeds even when the trail refuses entries, because the subject is held
            // back and nothing has been written yet; the refusal comes out at commit().
            QVERIFY(!batch.addSubject({{u"Code"_s, u"30"_s}}, twos, source, {}, {}, {}));
            // With a refusing trail the second code is 31, which is free, so the trail is the sole
            // reason to refuse. Otherwise it is 5, already taken, and the free code 30 before it
            // must be dropped as well.
            QVERIFY(
                !batch.addSubject({{u"Code"_s, trailRefuses ? u"31"_s : u"5"_s}}, twos, source, {}, {}, {}));
            const RecordOutcome refused = batch.commit();
            QVERIFY(refused);
            QCOMPARE(int(refused->reason), reason);
            // A batch whose commit was refused stays refused: even the free code 32 is turned
            // down.
            QVERIFY(batch.addSubject({{u"Code"_s, u"32"_s}}, twos, source, {}, {}, {}));
        }
        QCOMPARE(clinicData(), before);
        QCOMPARE(trail().size(), entries);
    }

    // A batch with one refusal in it keeps nothing, not even what came before the refusal; one
    // left without commit keeps nothing either.
    void aBatchIsAllOrNothing()
    {
        const QString before = clinicData();
        const qsizetype entries = trail().size();
        const RecordSource source = RecordSource::tablet(QStringLiteral("s-1"), QStringLiteral("192.0.2.7"));
        {
            RecordBatch batch;
            // Code 20 is accepted here and still must be gone at the end, because code 5 is
            // refused after it in the same batch.
            QVERIFY(!batch.registerSubject({{QStringLiteral("Code"), u"20"_s}}, source));
            const RecordOutcome taken = batch.registerSubject({{QStringLiteral("Code"), u"5"_s}}, source);
            QVERIFY(taken);
            QCOMPARE(taken->reason, RecordFailure::Reason::Duplicate);
            // Once refused, the batch refuses the rest and its commit.
            QVERIFY(batch.registerSubject({{QStringLiteral("Code"), u"21"_s}}, source));
            QVERIFY(batch.commit());
        }
        QCOMPARE(clinicData(), before);
        QCOMPARE(trail().size(), entries);
        {
            // The batch is destroyed without commit(), which has to undo the accepted registration
            // of 22. The data is therefore compared after the block.
            RecordBatch batch;
            QVERIFY(!batch.registerSubject({{QStringLiteral("Code"), u"22"_s}}, source));
        }
        QCOMPARE(clinicData(), before);
        QCOMPARE(trail().size(), entries);
    }

    // A run is unfinished while the stored answers are an incomplete set that something began:
    // some items answered, or a new run emptied them after an administration.
    void whatCountsAsAnUnfinishedRun_data()
    {
        // The rows follow one rule: fewer than 13 items answered, and either at least one answered
        // or an administration on record. So 0 answers are unfinished after an administration but
        // not for a subject just registered, and 13 are finished in both cases.
        QTest::addColumn<int>("answered");
        QTest::addColumn<bool>("administered");
        QTest::addColumn<bool>("unfinished");
        QTest::newRow("just registered") << 0 << false << false;
        QTest::newRow("begun, no administration yet") << 4 << false << true;
        QTest::newRow("every item, no administration") << 13 << false << false;
        QTest::newRow("emptied after an administration") << 0 << true << true;
        QTest::newRow("begun again after an administration") << 12 << true << true;
        QTest::newRow("the administration's own answers") << 13 << true << false;
    }
    void whatCountsAsAnUnfinishedRun()
    {
        QFETCH(int, answered);
        QFETCH(bool, administered);
        QFETCH(bool, unfinished);
        QStringList answers(13, QString());
        for (int item = 0; item < answered; ++item)
            answers[item] = QStringLiteral("3");
        QVERIFY(Subjects::add(QStringLiteral("7"), {}, answers));
        // The recorded administration is complete whatever the stored answers are, which is how a
        // new run that emptied or partly refilled them looks.
        if (administered)
            QVERIFY(ScoreHistory::recordAnswers(QStringLiteral("7"), QStringList(13, QStringLiteral("3")),
                                                QStringLiteral("1403/01/01"), QStringLiteral("10:00:00")));
        UnfinishedRun run;
        QString why;
        QVERIFY2(Records::unfinishedRun(QStringLiteral("7"), &run, &why), qPrintable(why));
        QCOMPARE(run.unfinished, unfinished);
        QCOMPARE(run.answered, answered);
        // Only an unfinished run is discarded.
        const RecordOutcome discarded = Records::discardUnfinishedRun(QStringLiteral("7"));
        // The discard must succeed exactly when the run was reported unfinished; in the other rows
        // it fails with NotFound, since there is nothing to discard.
        QCOMPARE(!discarded, unfinished);
        if (discarded)
            QCOMPARE(discarded->reason, RecordFailure::Reason::NotFound);
    }

    // The logo's flag written through the main connection while a reading of it is still open
    // there: the file cannot be let go of at once. That is said, and the next change finds the
    // file still joined and goes through.
    void aFileThatStaysJoinedIsSaidAndUsedAgain()
    {
        if (Driver::onServer())
            QSKIP("the server reaches every file through the main connection's schema");
        QVERIFY(!run(Operation::LogoFlag));
        // Declared outside the block so that the reading is still open when the batch is destroyed
        // at the block's end. That is what keeps the file from being let go of.
        std::optional<QSqlQuery> reading;
        {
            View flags(DataFile::Flags, QStringLiteral("Theme"));
            QVERIFY(flags.open());
            flags.setField(QStringLiteral("check1"), 0);
            // Announced before the batch exists, as the message must be expected by the time it is
            // written. QtTest also fails the test if the warning does not come.
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("stays joined to the main database: .+")));
            RecordBatch batch({DataFile::Flags});
            QVERIFY(!batch.saveSetting(flags, QStringLiteral("logo"), {}, RecordSource::window()));
            QVERIFY(!batch.commit());
            reading.emplace(DataFiles::database(DataFile::Main));
            // The name "zavo_flags" can be used on the main connection while the flags file is
            // joined to it, so the reading starts before the batch ends. next() puts it on a row
            // and keeps it active.
            QVERIFY(reading->exec(QStringLiteral("SELECT \"check1\" FROM \"zavo_flags\".\"Theme\"")));
            QVERIFY(reading->next());
        }
        // Ends the reading, so the following change is no longer hindered by it.
        reading.reset();
        // The first cell of the first row is check1. It went from 1 to 0 although the file stayed
        // joined, and the run() below brings it back to 1 through the file that is still joined.
        QCOMPARE(rowsOf(DataFile::Flags, QStringLiteral("Theme")).section(u'|', 0, 0), QStringLiteral("0"));
        QVERIFY(!run(Operation::LogoFlag));
        QCOMPARE(rowsOf(DataFile::Flags, QStringLiteral("Theme")).section(u'|', 0, 0), QStringLiteral("1"));
        QCOMPARE(trail().last().action, QStringLiteral("logo"));
    }
};

QTEST_MAIN(TestRecords)
#include "tst_records.moc"
