/*
 * Drives the program's windows as a user would and compares the audit trail that the changes leave
 * behind with what was expected. The tests register, question, score and delete a subject, or
 * change clinic settings, then read the entries back through AuditTrail and the stored rows
 * through direct SQL. init gives each test a new data folder on the store under test, scripted
 * dialogs and a stopped clock, and cleanup undoes them in a fixed order. Where a window would ask
 * something, the answer is queued before the click that raises the question. The later tests make
 * the writing of entries fail or limit the rights of the database role, and check that data and
 * trail stay in step.
 */
#include "AuditQuery.h"
#include "AuditTrail.h"
#include "Clock.h"
#include "DataFiles.h"
#include "DataStore.h"
#include "Dialogs.h"
#include "Frm1.h"
#include "Records.h"
#include "ScoreHistory.h"
#include "FrmCode.h"
#include "FrmkLID.h"
#include "FrmTest.h"
#include "Subjects.h"
#include "TempProgramFolder.h"
#include "WindowDriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using namespace Zavo;

namespace {

// The trail's entries after the first one (the start), oldest first.
QList<AuditTrail::Entry> entries()
{
    QList<AuditTrail::Entry> newestFirst;
    // A position of 0 asks for the newest entries, here up to 1000 of them, in an order that has
    // to be turned round for the tests, which compare from the first change to the last.
    AuditTrail::page({}, 0, 1000, &newestFirst);
    QList<AuditTrail::Entry> oldestFirst(newestFirst.crbegin(), newestFirst.crend());
    // The entry written when new data is opened has the action "start". With it left out, index 0
    // is the first change a test made. AuditTrail::check() still counts it, so its totals are one
    // higher than the size of this list.
    if (!oldestFirst.isEmpty() && oldestFirst.first().action == QLatin1String("start"))
        oldestFirst.removeFirst();
    return oldestFirst;
}

QStringList actions()
{
    QStringList names;
    for (const AuditTrail::Entry& entry : entries())
        names.append(entry.action);
    return names;
}

QJsonObject detailsOf(const AuditTrail::Entry& entry)
{
    // Details that are not a JSON object come out as an empty object, so a comparison on one of
    // its keys fails instead of the parse.
    return QJsonDocument::fromJson(entry.details.toUtf8()).object();
}

// The result points into the caller's list, so that list has to be a named one that outlives the
// pointer; a temporary from entries() would leave it dangling once the full expression ends. It is
// null when no entry has the action.
const AuditTrail::Entry* lastOf(const QList<AuditTrail::Entry>& list, const char* action)
{
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        if (it->action == QLatin1String(action))
            return &*it;
    }
    return nullptr;
}

// Every line of every entry's details, as the audit window, its print and its CSV show them, reads
// in Persian: no stored key or code word ("old:", "added") left for the reader to decode.
bool detailsReadInPersian(QString* unread)
{
    // Two patterns mark text as untranslated: a line that begins with a Latin word and a colon,
    // such as "old:", or one of the listed code words standing alone. The line start is spelled
    // (^|\n) because ^ without the multiline option matches just the start of the whole text.
    // Latin letters elsewhere, in a value for instance, do not count.
    static const QRegularExpression storedWord(
        QStringLiteral("(^|\\n)[A-Za-z_]+:|\\b(added|replaced|none|true|false)\\b"));
    for (const AuditTrail::Entry& entry : entries()) {
        const QString text = AuditQuery::detailsText(entry);
        if (storedWord.match(text).hasMatch()) {
            *unread = entry.action + QStringLiteral(": ") + text;
            // Stops at the first entry that fails and hands its action and text back, so that
            // QVERIFY2 can print them.
            return false;
        }
    }
    return true;
}

int subjects()
{
    // Counts the stored rows themselves, so the tests see what reached the database and not what a
    // window shows.
    return Driver::firstRow(QStringLiteral("SELECT COUNT(*) FROM \"IDE\"")).value(0).toInt();
}

} // namespace

// m_folder holds the data of the running test and is replaced before each one. QtTest calls init
// and cleanup around each test for each store row, so no test may count on what another one wrote.
class TestAuditedChanges : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;
    // Empty unless the role test has got as far as choosing a name; cleanup takes a non-empty
    // value as the sign that there is a role to drop.
    QString m_role; // a workstation role made by a test, dropped after it

    // Fills in a new subject and saves it, without checking the outcome: some callers expect the
    // save to be refused and look at the dialogs and the row count themselves. The fixed values
    // come back in the "register" entry, for example 34 as "Sen" and the text of Text4 as "LName".
    void registerThroughTheWindow(Frm1& window, const QString& code, const QString& firstName)
    {
        Driver::click(&window, "Command1");
        Driver::child<QLineEdit>(&window, "Text11")->setText(code);
        Driver::child<QLineEdit>(&window, "Text6")->setText(firstName);
        Driver::child<QLineEdit>(&window, "Text4")->setText(QStringLiteral("رضایی"));
        Driver::child<QLineEdit>(&window, "Text5")->setText(QStringLiteral("34"));
        Driver::child<QLineEdit>(&window, "Text7")->setText(QStringLiteral("کارشناسی"));
        Driver::child<QComboBox>(&window, "Combo1")->setCurrentIndex(1);
        Driver::child<QComboBox>(&window, "Combo2")->setCurrentIndex(0);
        Driver::child<QComboBox>(&window, "Combo3")->setCurrentIndex(2);
        Driver::click(&window, "Command8");
    }

    // Every item answered 2 through the questionnaire, the first name corrected, then Save and exit.
    void administer(const QString& code, const QString& correctedName)
    {
        FrmTest questionnaire;
        questionnaire.show();
        QVERIFY(questionnaire.narrowTo(code));
        Driver::click(&questionnaire, "Command1");
        // Thirteen items need twelve steps forward. The last answer is still on the screen when
        // the loop ends, so it is saved by Command5, together with the corrected name.
        for (int item = 0; item < 13; ++item) {
            Driver::child<QRadioButton>(&questionnaire, "Option3")->click();
            if (item < 12)
                Driver::click(&questionnaire, "CmdNext");
        }
        auto* name = Driver::child<QLineEdit>(&questionnaire, "FName");
        // The old name is selected first so that the typed text replaces it; otherwise the new
        // name would be added to the old one.
        name->selectAll();
        Driver::typeText(name, correctedName);
        Driver::click(&questionnaire, "Command5");
    }

private slots:
    // These are global rows: QtTest runs every test function once for each of them, and init reads
    // the row's store name with QFETCH_GLOBAL.
    void initTestCase_data() { TempProgramFolder::addStoreRows(); }
    void init()
    {
        // The store has to be chosen before openData, which creates the data in it.
        QFETCH_GLOBAL(QString, store);
        m_folder = std::make_unique<TempProgramFolder>();
        ZAVO_USE_STORE(*m_folder, store);
        QVERIFY(m_folder->openData());
        Dialogs::setScripted(true);
        Dialogs::resetScript();
        // Turns up in the entries as 1403/01/01 14:35:07, which lets a test compare them word for
        // word. The clock is stopped after the data is opened, so the "start" entry is not covered
        // by it.
        Clock::setFixed(QDateTime(QDate(2024, 3, 20), QTime(14, 35, 7)));
    }
    void cleanup()
    {
        // Windows left over from a test go first, while the folder and its data still exist. The
        // role is dropped last, after the folder that was using it has been released.
        Driver::deleteTopLevels();
        Clock::setFixed({});
        m_folder.reset();
        if (!m_role.isEmpty()) {
            {
                // The inner block ends the life of the connection and its query before
                // removeDatabase below; Qt warns that a connection is still in use when copies of
                // it remain.
                QSqlDatabase db = TempProgramFolder::serverConnection(QStringLiteral("drop-role"));
                QSqlQuery query(db);
                if (db.open()) {
                    // Rights granted to the role count as dependencies, and PostgreSQL refuses to
                    // drop a role that has them. DROP OWNED takes them away, so it has to come
                    // first.
                    query.exec(QStringLiteral("DROP OWNED BY ") + m_role);
                    query.exec(QStringLiteral("DROP ROLE ") + m_role);
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("drop-role"));
            // Cleared so that the cleanup after the next test does not try to drop the same role
            // again.
            m_role.clear();
        }
    }

    // A subject's life through the windows: each change leaves its entry, in order; the personal
    // values are sealed and readable until the subject is deleted; the chain stays whole.
    void aSubjectsChangesAreTraced()
    {
        const QString name = QStringLiteral("شیرین");
        {
            Frm1 window;
            window.show();
            registerThroughTheWindow(window, QStringLiteral("21"), name);
        }
        QCOMPARE(subjects(), 1);
        administer(QStringLiteral("21"), QStringLiteral("شهره"));
        {
            FrmkLID scoring;
            scoring.show();
            // Queued before the click because the scoring window asks for the code while the click
            // is still being handled.
            Dialogs::queueAnswer(QStringLiteral("21"));
            Driver::click(&scoring, "Command1");
        }
        // Read before the deletion further down, while the subject's values can still be unsealed.
        // The sixteen entries are: register at 0, the answers at 1 to 13, correct at 14 and score
        // at 15.
        const QList<AuditTrail::Entry> traced = entries();
        QStringList expected{QStringLiteral("register")};
        // One entry for each answer saved as the questionnaire moves on, and for the last with the correction.
        for (int item = 0; item < 13; ++item)
            expected.append(QStringLiteral("answers"));
        expected << QStringLiteral("correct") << QStringLiteral("score");
        QCOMPARE(actions(), expected);
        for (const AuditTrail::Entry& entry : traced)
            QCOMPARE(entry.code, QStringLiteral("21"));
        // Index 13 is the entry of the thirteenth answer, the one that completes the
        // questionnaire.
        QCOMPARE(detailsOf(traced.at(13)).value(QStringLiteral("administration")).toString(),
                 QStringLiteral("added"));

        const AuditTrail::Entry* correction = lastOf(traced, "correct");
        // The clear part of the entry names the changed field, FName, and nothing else. The old
        // and new names are found in the sealed part, which personalOf opens.
        QCOMPARE(detailsOf(*correction).value(QStringLiteral("fields")).toArray(),
                 QJsonArray{QStringLiteral("FName")});
        const QJsonObject corrected =
            AuditTrail::personalOf(*correction).value(QStringLiteral("FName")).toObject();
        QCOMPARE(corrected.value(QStringLiteral("old")).toString(), name);
        QCOMPARE(corrected.value(QStringLiteral("new")).toString(), QStringLiteral("شهره"));
        QCOMPARE(AuditTrail::personalOf(*lastOf(traced, "register"))
                     .value(QStringLiteral("FName"))
                     .toObject()
                     .value(QStringLiteral("new"))
                     .toString(),
                 name);
        QCOMPARE(
            AuditTrail::personalOf(*lastOf(traced, "score")).value(QStringLiteral("scores")).toArray().size(),
            4);
        QString unread;
        QVERIFY2(detailsReadInPersian(&unread), qPrintable(unread));

        {
            FrmCode deletion;
            deletion.show();
            Dialogs::queueAnswer(true);
            Driver::child<QLineEdit>(&deletion, "Text2")->setText(QStringLiteral("21"));
            Driver::click(&deletion, "Command1");
        }
        QCOMPARE(subjects(), 0);
        QCOMPARE(actions().last(), QStringLiteral("delete"));
        // No name of the deleted subject is left readable, in the clear or sealed.
        const QString all =
            Driver::firstColumn(QStringLiteral("SELECT \"Details\" FROM \"AuditTrail\"")).join(u'\n');
        // Looks for the first name as registered, the corrected one and the family name, since
        // each of them was written to the trail at some point.
        QVERIFY(!all.contains(name) && !all.contains(QStringLiteral("شهره")) &&
                !all.contains(QStringLiteral("رضایی")));
        for (const AuditTrail::Entry& entry : entries()) {
            bool erased = false;
            QVERIFY(AuditTrail::personalOf(entry, &erased).isEmpty());
            // The flag tells values that can no longer be unsealed from values that were never
            // there. The earlier entries sealed something and report true; the "delete" entry
            // sealed nothing and reports false, though its personal part is empty as well.
            QCOMPARE(erased, entry.action != QLatin1String("delete"));
        }
        // The sealed text stays in the entries and is merely unreadable, so their hashes still fit
        // after the deletion.
        QVERIFY(AuditTrail::check().whole());
    }

    // A day's changes through the windows leave these entries, word for word: the action, the
    // code, when, the details and the subject's own values that they seal.
    void aScriptedDayLeavesTheseEntries()
    {
        {
            Frm1 window;
            window.show();
            registerThroughTheWindow(window, QStringLiteral("21"), QStringLiteral("شیرین"));
        }
        administer(QStringLiteral("21"), QStringLiteral("شهره"));
        {
            FrmkLID scoring;
            scoring.show();
            Dialogs::queueAnswer(QStringLiteral("21"));
            Driver::click(&scoring, "Command1");
        }
        // Gives the key of the administration that the questionnaire has just completed; the note
        // and the mark below need it to say which one they mean.
        const qint64 key = ScoreHistory::entries(QStringLiteral("21")).value(0).key;
        // Both Records calls return something that converts to true on failure, hence the
        // negation: false means the change was made.
        QVERIFY(!Records::noteAdministration(QStringLiteral("21"), key, QStringLiteral("خسته بود")));
        QVERIFY(!Records::markInError(QStringLiteral("21"), key, true));
        {
            Frm1 window;
            window.show();
            Driver::click(&window, "Command9");
            Driver::click(&window, "Command67");
            Driver::child<QLineEdit>(&window, "Text2")->setText(QStringLiteral("کلینیک مهر"));
            Driver::click(&window, "Command64");
            Driver::child<QCheckBox>(&window, "Check1")->click();
            Driver::click(&window, "Command66");
            // The number goes in before the text, because setting it loads the item's stored
            // wording into Text19 and would overwrite a text already typed there.
            Driver::child<QLineEdit>(&window, "Text20")->setText(QStringLiteral("2"));
            Driver::child<QPlainTextEdit>(&window, "Text19")->setPlainText(QStringLiteral("متن تازه دوم"));
            // The item has been answered: the change is confirmed.
            Dialogs::queueAnswer(true);
            Driver::click(&window, "Command16");
        }
        // Writes an entry as action|code|date time|details|personal values. The "sealed" member is
        // taken out of the details and the unsealed values are put at the end in its place.
        // QJsonObject keeps its keys sorted, so the compact text is the same each time, with "new"
        // before "old" whatever order they were set in.
        const auto line = [](const AuditTrail::Entry& entry) -> QString {
            QJsonObject details = detailsOf(entry);
            details.remove(QStringLiteral("sealed"));
            return entry.action + u'|' + entry.code + u'|' + entry.pDate + u' ' + entry.pTime + u'|' +
                   QString::fromUtf8(QJsonDocument(details).toJson(QJsonDocument::Compact)) + u'|' +
                   QString::fromUtf8(
                       QJsonDocument(AuditTrail::personalOf(entry)).toJson(QJsonDocument::Compact));
        };
        // Collected before the subject is deleted: afterwards personalOf would return nothing for
        // these entries, and the last part of the lines about the subject would be {}.
        QStringList trail;
        for (const AuditTrail::Entry& entry : entries())
            trail.append(line(entry));
        {
            FrmCode deletion;
            deletion.show();
            Dialogs::queueAnswer(true);
            Driver::child<QLineEdit>(&deletion, "Text2")->setText(QStringLiteral("21"));
            Driver::click(&deletion, "Command1");
        }
        // The deletion adds one entry, so the last one is appended and the lines already collected
        // are kept as they were.
        trail.append(line(entries().last()));
        // Nine entries are listed here and thirteen "answers" entries are inserted after the
        // first, 22 in all. Inserting at 1, 2 and so on up to 13 keeps them in order and moves
        // "correct" to index 14. For item 5 the text has "administration":"none" and the field
        // "5"; for item 13 it has "added" and "13". In the scores, thirteen answers of 2 make 26,
        // which is also 10 + 10 + 6.
        QStringList expected{
            QStringLiteral(
                R"(register|21|1403/01/01 14:35:07|{"fields":["Code","FName","LName","Sen","Jens","Taahol","Tahsil","Date","Time","Group"]}|{"Code":{"new":"21"},"Date":{"new":"1403/01/01"},"FName":{"new":"شیرین"},"Group":{"new":"C"},"Jens":{"new":"مرد"},"LName":{"new":"رضایی"},"Sen":{"new":"34"},"Taahol":{"new":"متأهل"},"Tahsil":{"new":"کارشناسی"},"Time":{"new":"14:35:07"}})"),
            QStringLiteral(
                R"(correct|21|1403/01/01 14:35:07|{"fields":["FName"]}|{"FName":{"new":"شهره","old":"شیرین"}})"),
            QStringLiteral(R"(score|21|1403/01/01 14:35:07|{}|{"scores":[10,10,6,26]})"),
            QStringLiteral(
                R"(note|21|1403/01/01 14:35:07|{"administration":1}|{"date":"1403/01/01","note":{"new":"خسته بود","old":""}})"),
            QStringLiteral(
                R"(inerror|21|1403/01/01 14:35:07|{"administration":1,"new":true,"old":false}|{"date":"1403/01/01"})"),
            QStringLiteral(
                R"(clinic||1403/01/01 14:35:07|{"fields":["Name"],"values":{"Name":{"new":"کلینیک مهر","old":"کلینیک روان‌شناسی نمونه"}}}|{})"),
            QStringLiteral(
                R"(logo||1403/01/01 14:35:07|{"fields":["check1"],"values":{"check1":{"new":1,"old":0}}}|{})"),
            QStringLiteral(
                R"(itemtext||1403/01/01 14:35:07|{"fields":["QU"],"item":"2","values":{"QU":{"new":"متن تازه دوم","old":"به توانایی‌های خودم اعتماد دارم."}}}|{})"),
            QStringLiteral(R"(delete|21|1403/01/01 14:35:07|{}|{})")};
        // One entry for each answer saved as the questionnaire moves on; the thirteenth makes the
        // administration.
        for (int item = 1; item <= 13; ++item)
            expected.insert(
                item,
                QStringLiteral(
                    R"(answers|21|1403/01/01 14:35:07|{"administration":"%1","fields":["%2"]}|{"%2":{"new":"2","old":""}})")
                    .arg(item < 13 ? QStringLiteral("none") : QStringLiteral("added"))
                    .arg(item));
        // The sizes are compared first, so the loop cannot run past the shorter list. Comparing
        // line by line makes a failure show the two entries that differ.
        QCOMPARE(trail.size(), expected.size());
        for (int i = 0; i < trail.size(); ++i)
            QCOMPARE(trail.at(i), expected.at(i));
    }

    // Settings of the clinic: the name and address, the logo flag and item texts keep their old
    // and new values in the clear. An item that has answers warns first.
    void clinicSettingsAreTraced()
    {
        Frm1 window;
        window.show();
        Driver::click(&window, "Command9");
        Driver::click(&window, "Command67");
        Driver::child<QLineEdit>(&window, "Text2")->setText(QStringLiteral("کلینیک مهر"));
        Driver::click(&window, "Command64");
        Driver::child<QCheckBox>(&window, "Check1")->click();
        // Neither change belongs to a subject. Their values are therefore looked up in the clear
        // details below, without personalOf.
        QCOMPARE(actions(), (QStringList{QStringLiteral("clinic"), QStringLiteral("logo")}));
        const QJsonObject clinic = detailsOf(entries().at(0)).value(QStringLiteral("values")).toObject();
        QCOMPARE(clinic.value(QStringLiteral("Name")).toObject().value(QStringLiteral("old")).toString(),
                 QStringLiteral("کلینیک روان‌شناسی نمونه"));
        QCOMPARE(clinic.value(QStringLiteral("Name")).toObject().value(QStringLiteral("new")).toString(),
                 QStringLiteral("کلینیک مهر"));
        QCOMPARE(detailsOf(entries().at(1))
                     .value(QStringLiteral("values"))
                     .toObject()
                     .value(QStringLiteral("check1"))
                     .toObject()
                     .value(QStringLiteral("new"))
                     .toInt(),
                 1);

        // Item 2 has no answers: saved without a question. Item 3 has one: the warning comes first.
        QVERIFY(
            Subjects::add(QStringLiteral("8"), {}, QStringList{QString(), QString(), QStringLiteral("4")}));
        // The subject just added has an empty answer to items 1 and 2 and a 4 for item 3.
        // Subjects::add leaves no entry of its own, so the trail still holds two here.
        Driver::click(&window, "Command66");
        auto* number = Driver::child<QLineEdit>(&window, "Text20");
        auto* text = Driver::child<QPlainTextEdit>(&window, "Text19");
        number->setText(QStringLiteral("2"));
        // Taken from the window right after the number is set, so the "old" value in the entry is
        // compared with the wording the user had in view.
        const QString oldSecond = text->toPlainText();
        text->setPlainText(QStringLiteral("متن تازه دوم"));
        // Throws away the dialogs shown so far, so that the empty list after the click speaks for
        // this save alone.
        Dialogs::takeShown();
        Driver::click(&window, "Command16");
        QVERIFY(Dialogs::takeShown().isEmpty());
        const QJsonObject second = detailsOf(entries().last());
        QCOMPARE(second.value(QStringLiteral("item")).toString(), QStringLiteral("2"));
        QCOMPARE(second.value(QStringLiteral("values"))
                     .toObject()
                     .value(QStringLiteral("QU"))
                     .toObject()
                     .value(QStringLiteral("old"))
                     .toString(),
                 oldSecond);
        QCOMPARE(second.value(QStringLiteral("values"))
                     .toObject()
                     .value(QStringLiteral("QU"))
                     .toObject()
                     .value(QStringLiteral("new"))
                     .toString(),
                 QStringLiteral("متن تازه دوم"));

        number->setText(QStringLiteral("3"));
        const QString oldThird = text->toPlainText();
        // The refusal has to come first, while the old wording is still stored: it leaves the text
        // and the three entries (clinic, logo, item 2) as they were. Agreeing then stores the new
        // text and makes it four. The text is typed again each time round.
        for (const bool agree : {false, true}) {
            text->setPlainText(QStringLiteral("متن تازه سوم"));
            Dialogs::queueAnswer(agree);
            Driver::click(&window, "Command16");
            const QList<Dialogs::Shown> shown = Dialogs::takeShown();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.first().kind, Dialogs::Kind::Question);
            QVERIFY2(shown.first().text.contains(QStringLiteral(
                         "آن پاسخ‌ها به متن قبلی سوال داده شده‌اند")),
                     qPrintable(shown.first().text));
            // Read from the table, since the edit box holds the new wording whether or not it was
            // saved.
            const QString stored =
                Driver::firstRow(QStringLiteral("SELECT \"QU\" FROM \"QUS\" WHERE \"ID\" = '3'")).value(0);
            QCOMPARE(stored, agree ? QStringLiteral("متن تازه سوم") : oldThird);
            QCOMPARE(entries().size(), agree ? 4 : 3);
        }
        // The "old" value is still the first wording, which shows that the refused attempt did not
        // slip in between.
        QCOMPARE(detailsOf(entries().last())
                     .value(QStringLiteral("values"))
                     .toObject()
                     .value(QStringLiteral("QU"))
                     .toObject()
                     .value(QStringLiteral("old"))
                     .toString(),
                 oldThird);
        QString unread;
        QVERIFY2(detailsReadInPersian(&unread), qPrintable(unread));
        QVERIFY(AuditTrail::check().whole());
    }

    // A note and the in-error mark of an administration: the note sealed as the subject's words,
    // the mark in the clear.
    void administrationNotesAndMarksAreTraced()
    {
        // Subject and administration are set up directly in the store, which leaves no entries, so
        // the trail begins with the note.
        QVERIFY(Subjects::add(QStringLiteral("9"), {}, QStringList(13, QStringLiteral("1"))));
        QVERIFY(ScoreHistory::recordAnswers(QStringLiteral("9"), QStringList(13, QStringLiteral("1")),
                                            QStringLiteral("1403/01/01"), QStringLiteral("10:00:00")));
        const qint64 key = ScoreHistory::entries(QStringLiteral("9")).value(0).key;
        QVERIFY(!Records::noteAdministration(QStringLiteral("9"), key, QStringLiteral("خسته بود")));
        QVERIFY(!Records::markInError(QStringLiteral("9"), key, true));
        const QList<AuditTrail::Entry> traced = entries();
        QCOMPARE(actions(), (QStringList{QStringLiteral("note"), QStringLiteral("inerror")}));
        // The note must not appear in the clear details; its text is reached through personalOf,
        // like a name.
        QVERIFY(!traced.at(0).details.contains(QStringLiteral("خسته")));
        QCOMPARE(AuditTrail::personalOf(traced.at(0))
                     .value(QStringLiteral("note"))
                     .toObject()
                     .value(QStringLiteral("new"))
                     .toString(),
                 QStringLiteral("خسته بود"));
        QCOMPARE(detailsOf(traced.at(1)).value(QStringLiteral("new")).toBool(), true);
        QCOMPARE(detailsOf(traced.at(1)).value(QStringLiteral("old")).toBool(), false);
        // The mark itself is in the clear, but the date of the administration is sealed with the
        // subject's values.
        QCOMPARE(AuditTrail::personalOf(traced.at(1)).value(QStringLiteral("date")).toString(),
                 QStringLiteral("1403/01/01"));
        QString unread;
        QVERIFY2(detailsReadInPersian(&unread), qPrintable(unread));
    }

    // A change whose entry cannot be written is not kept either: in the main database's own
    // transaction, and for the flag kept in a file of its own.
    void aChangeWithoutItsEntryIsNotKept()
    {
        // From here on the database turns down new entries, while the other tables can still be
        // written. A change that went through without its entry would therefore show up in the
        // counts below.
        QVERIFY(Driver::refuseAuditEntries());
        Frm1 window;
        window.show();
        registerThroughTheWindow(window, QStringLiteral("30"), QStringLiteral("x"));
        QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.last().kind, Dialogs::Kind::Error);
        QVERIFY2(shown.last().text.contains(QStringLiteral("دفتر ثبت تغییرات")),
                 qPrintable(shown.last().text));
        // The subject's row was part of the same transaction as the refused entry and went back
        // with it.
        QCOMPARE(subjects(), 0);

        Driver::click(&window, "Command9");
        Driver::child<QCheckBox>(&window, "Check1")->click();
        shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.last().kind, Dialogs::Kind::Error);
        // The flag is kept outside the main database, so that database's rollback alone would not
        // restore it. It is read from its own store here, not from the check box, and has to be 0
        // still.
        QSqlQuery flag(DataFiles::database(DataFile::Flags));
        QVERIFY(flag.exec(QStringLiteral("SELECT \"check1\" FROM ") +
                          DataFiles::table(DataFile::Flags, QStringLiteral("Theme"))) &&
                flag.next());
        QCOMPARE(flag.value(0).toInt(), 0);
        // The one entry is the "start" entry, which check() counts.
        QCOMPARE(AuditTrail::check().entries, 1);
    }

    // On the server the workstations sign in with a role of their own: without the right to add
    // entries nothing is changed and the user reads why in Persian; with it, entries can be added
    // but neither changed nor deleted, whatever else the role may do.
    void aWorkstationRoleOnlyAddsEntries()
    {
        // Skipping before m_role is set leaves cleanup with nothing to drop.
        if (!Driver::onServer())
            QSKIP("roles are the server's");
        // PostgreSQL roles belong to the whole server and not to a schema, so the process id keeps
        // test runs going on at the same time from using the same name.
        m_role = QStringLiteral("zavo_ws_%1").arg(QCoreApplication::applicationPid());
        const QString schema = m_folder->schema();
        // Added while the owner is still signed in. It is the one subject that the refused
        // registration below has to leave alone.
        QVERIFY(Subjects::add(QStringLiteral("1")));
        QSqlQuery setUp(DataFiles::database(DataFile::Main));
        // The order matters: the grant covers all tables, the trail among them, so INSERT on the
        // trail has to be revoked after it. replace() is used because the first step has no %2,
        // which arg() with two values would complain about.
        for (const QString& step :
             {QStringLiteral("CREATE ROLE %1 LOGIN"), QStringLiteral("GRANT USAGE ON SCHEMA %2 TO %1"),
              QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %2 TO %1"),
              QStringLiteral("REVOKE INSERT ON %2.\"AuditTrail\" FROM %1")})
            QVERIFY2(setUp.exec(QString(step)
                                    .replace(QStringLiteral("%1"), m_role)
                                    .replace(QStringLiteral("%2"), schema)),
                     qPrintable(setUp.lastError().text()));
        // Lets go of the connection before closeAll closes it; a query still attached would keep
        // it in use.
        setUp = QSqlQuery();
        DataFiles::closeAll();
        {
            // The block makes QSettings write the file when it is destroyed, before openAll reads
            // the user name from it.
            QSettings ini(m_folder->filePath(QStringLiteral("zavo.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("database/user"), m_role);
        }
        QString message;
        QVERIFY2(DataFiles::openAll(&message), qPrintable(message));
        // Asks the server who is signed in. Had the connection stayed with the owner, the refusals
        // below would prove nothing about the role.
        QCOMPARE(Driver::firstRow(QStringLiteral("SELECT current_user")).value(0), m_role);

        {
            Frm1 window;
            window.show();
            registerThroughTheWindow(window, QStringLiteral("2"), QStringLiteral("x"));
            const QList<Dialogs::Shown> shown = Dialogs::takeShown();
            QCOMPARE(shown.last().kind, Dialogs::Kind::Error);
            QVERIFY2(shown.last().text.contains(QStringLiteral("اجازه نوشتن در دفتر ثبت تغییرات را ندارد")) &&
                         shown.last().text.contains(m_role),
                     qPrintable(shown.last().text));
            QCOMPARE(subjects(), 1);
        }

        // Given the right to add: the change goes through, and the entries stay as they are.
        {
            // The right has to be given over a connection of the owner, because the program's own
            // connection now belongs to the role, which may not grant it.
            QSqlDatabase owner = TempProgramFolder::serverConnection(QStringLiteral("owner"));
            QVERIFY(owner.open());
            QVERIFY(QSqlQuery(owner).exec(
                QStringLiteral("GRANT INSERT ON %2.\"AuditTrail\" TO %1").arg(m_role, schema)));
            owner.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("owner"));
        Frm1 window;
        window.show();
        registerThroughTheWindow(window, QStringLiteral("2"), QStringLiteral("x"));
        QCOMPARE(subjects(), 2);
        // The server's name for the writer is kept in the entry, so an entry made from a
        // workstation shows the workstation's role.
        QCOMPARE(entries().last().dbRole, m_role);
        // The role was granted UPDATE and DELETE on all tables above, yet the first two statements
        // must fail on the trail. The other three try to empty the table or to get its trigger out
        // of the way.
        const struct
        {
            const char* sql;
        } tampering[] = {{"UPDATE \"AuditTrail\" SET \"Details\" = '{}'"},
                         {"DELETE FROM \"AuditTrail\" WHERE \"Seq\" = 1"},
                         {"TRUNCATE \"AuditTrail\""},
                         {"DROP TRIGGER \"AuditTrail_only_grows\" ON \"AuditTrail\""},
                         {"ALTER TABLE \"AuditTrail\" DISABLE TRIGGER ALL"}};
        for (const auto& step : tampering) {
            QSqlQuery query(DataFiles::database(DataFile::Main));
            QVERIFY2(!query.exec(QString::fromLatin1(step.sql)), step.sql);
            // The same error code is required of all five, so a statement that fails for some
            // other reason, such as a misspelt table name, does not pass as a refusal.
            QCOMPARE(query.lastError().nativeErrorCode(), QStringLiteral("42501"));
        }
        QVERIFY(AuditTrail::check().whole());
        // The "start" entry and the registration of subject 2; subject 1 was added without an
        // entry.
        QCOMPARE(AuditTrail::check().entries, 2);

        // A restore would replace the trail: the owner's alone; for this role it changes nothing.
        const QString backup = m_folder->filePath(QStringLiteral("before.mdbB"));
        StoreFailure failure;
        QVERIFY2(DataStore::current().backup(backup, {}, &failure), qPrintable(failure.message));
        // The server refuses this role a change without its entry, so the third comes with one.
        QVERIFY(!Subjects::add(QStringLiteral("3")));
        // Makes the data differ from the backup, which holds two subjects and two entries. The
        // counts of three at the end therefore show that the refused restore put nothing back.
        registerThroughTheWindow(window, QStringLiteral("3"), QStringLiteral("y"));
        QVERIFY(!DataStore::current().restore(backup, {}, &failure));
        // The reason is checked apart from the message, so a restore that failed on an unreadable
        // file, say, would not count as the refusal meant here.
        QCOMPARE(failure.reason, DatabaseMessage::Reason::NotAllowed);
        QVERIFY2(failure.message.startsWith(
                     QStringLiteral("روی کارگزار فقط مالک داده‌ها")) &&
                     failure.message.contains(m_role) &&
                     failure.message.contains(TempProgramFolder::serverValue("ZAVO_TEST_PGUSER")) &&
                     failure.message.contains(QStringLiteral("چیزی تغییر نکرد")),
                 qPrintable(failure.message));
        QCOMPARE(subjects(), 3);
        QCOMPARE(AuditTrail::check().entries, 3);
    }
};

// The tests create widgets, so they need the application object that QTEST_MAIN sets up. The moc
// file is included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(TestAuditedChanges)
#include "tst_auditedchanges.moc"
