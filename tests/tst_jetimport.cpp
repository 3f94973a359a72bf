/*
 * Runs the whole import into the program's data and reads the result back through SQL, the views,
 * the audit trail, the statistics and the export. The tests are repeated for the stores added by
 * addStoreRows(), each time on a fresh temporary folder. An import goes from JetFiles::locate to
 * JetImport::run, and its counts, decisions and failure come back in one Outcome. Tests of
 * refused, cancelled and killed imports compare a snapshot() from before with one from after, to
 * show that an import is written whole or not at all.
 */
#include "AuditTrail.h"
#include "Bidi.h"
#include "DataFiles.h"
#include "GroupReading.h"
#include "JetImport.h"
#include "ResultData.h"
#include "ScoreHistory.h"
#include "SecondCopyProcess.h"
#include "SpssExport.h"
#include "TempProgramFolder.h"
#include "View.h"
#include "WindowDriver.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace Zavo;

namespace {

QString jet(const QString& relative)
{
    return QStringLiteral(ZAVO_JET_DATA "/") + relative;
}

const QString olderBackup = QStringLiteral("clinic/Back/در تاريخ1389.11.3 ساعت)9.05).mdbB");

// A failure to find the files is put in outcome->failure too, so callers look in one place
// whichever step stopped.
bool import(const QString& chosen, JetImport::Outcome* outcome, const JetImport::Options& options = {},
            const JetImport::Progress& progress = {})
{
    JetFiles files;
    if (!JetFiles::locate(chosen, &files, &outcome->failure))
        return false;
    return JetImport::run(files, options, progress, outcome);
}

// value(0) gives an empty string when no row comes back, so no row and an empty field look the
// same to the caller.
QString one(const QString& sql, const QVariantList& values = {})
{
    return Driver::firstColumn(sql, values).value(0);
}

// The tests pick columns by position: 0 to 3 are the person, 4 and 5 the date and time, 6 to 9 the
// scores with the total last. The code is bound and not pasted in, so O'1 needs no quoting.
QStringList subjectRow(const QString& code)
{
    return Driver::firstRow(
        QStringLiteral("SELECT \"FName\", \"LName\", \"Sen\", \"Group\", \"Date\", \"Time\", "
                       "\"Afsalamati\", \"AnxDep\", \"Eteghad\", \"Kol\" FROM \"IDE\" WHERE "
                       "\"Code\" = ?"),
        {code});
}

QStringList answersOf(const QString& code)
{
    QStringList columns;
    // The column names are the numbers 1 to 13; without the double quotes SQL would read them as
    // plain numbers and return those.
    for (int item = 1; item <= 13; ++item)
        columns.append(QStringLiteral("\"%1\"").arg(item));
    return Driver::firstRow(QStringLiteral("SELECT ") + columns.join(u',') +
                                QStringLiteral(" FROM \"Answer\" WHERE \"Code\" = ?"),
                            {code});
}

QStringList split(const char* answers)
{
    return QString::fromLatin1(answers).split(u',');
}

// Takes one page from the start, large enough at 100000 for the entries a test makes.
QList<AuditTrail::Entry> entries(const QString& action)
{
    QList<AuditTrail::Entry> found;
    AuditTrail::page({{}, action, {}, {}}, 0, 100000, &found);
    return found;
}

} // namespace

class TestJetImport : public QObject
{
    Q_OBJECT

private slots:
    // These are global data rows: Qt Test runs every test function once for each row added here.
    void initTestCase_data() { TempProgramFolder::addStoreRows(); }

    // The store is chosen before openData(), as that is what opens it.
    void init()
    {
        QFETCH_GLOBAL(QString, store);
        m_folder = std::make_unique<TempProgramFolder>();
        ZAVO_USE_STORE(*m_folder, store);
        QVERIFY(m_folder->openData());
    }

    void cleanup()
    {
        DataFiles::closeAll();
        m_folder.reset();
    }

    // One import is followed through the places that show it, and then repeated to show that a
    // second run writes nothing.
    void clinicImportedWhole()
    {
        JetImport::Outcome outcome;
        QVERIFY2(import(jet("clinic"), &outcome), qPrintable(outcome.failure));
        QCOMPARE(outcome.counts.imported, 40);
        QCOMPARE(outcome.counts.administrations, 31);

        // Every subject, codes kept trimmed, the rest as typed.
        QStringList expected = {"007", "12a", "3", "O'1"};
        for (int code = 5; code <= 40; ++code)
            expected.append(QString::number(code));
        // SQL promises no order without ORDER BY, so inStoredOrder() is added to compare the lists
        // in the order of the files.
        QCOMPARE(Driver::firstColumn("SELECT \"Code\" FROM \"IDE\"" + Driver::inStoredOrder()), expected);
        // Subject 36 had no answer row in the files but gets one here, while the answers under 99
        // have no subject and are left out.
        QCOMPARE(Driver::firstColumn("SELECT \"Code\" FROM \"Answer\"" + Driver::inStoredOrder()), expected);
        QCOMPARE(subjectRow("6").mid(0, 4), QStringList({"محمد رضا", "احمدي", "45", "B"}));
        QCOMPARE(subjectRow("5").mid(0, 3), QStringList({"محمد‌رضا", "حسيني", ""}));
        QCOMPARE(subjectRow("7").at(3), QString("a"));
        QCOMPARE(subjectRow("8").at(3), QString());
        QCOMPARE(subjectRow("22").at(0), QString("امير \"کوچک\""));
        // The registration keeps its time as typed; the history further down holds the 24-hour
        // form.
        QCOMPARE(subjectRow("007").mid(4, 2), QStringList({"1383/06/21", "11:51:06 ق.ظ"}));

        // Scores as the answers give them: stored ones 2 too high are scored afresh, unscored ones
        // scored, partial answers and a subject without answers left unscored.
        QCOMPARE(subjectRow("O'1").mid(6), QStringList({"9", "13", "5", "27"}));
        QCOMPARE(answersOf("O'1"), split("2,2,1,3,1,3,4,2,4,0,3,0,2"));
        QVERIFY(!subjectRow("3").at(9).isEmpty());
        QCOMPARE(subjectRow("12a").mid(6), QStringList({"", "", "", ""}));
        // 12a answered 6 items, so items 7 to 13 are empty and no score is given.
        QCOMPARE(answersOf("12a").mid(6), QStringList(7, QString()));
        QCOMPARE(subjectRow("36").mid(6), QStringList({"", "", "", ""}));
        // Thirteen empty values mean a row that exists with nothing in it.
        QCOMPARE(answersOf("36"), QStringList(13, QString()));
        QCOMPARE(answersOf("007"), QStringList(13, QString()));
        // Unscored subjects have NULL and not 0, which would pass for a result: 40 - 31 = 9 are
        // left out of this count.
        QCOMPARE(one("SELECT count(*) FROM \"IDE\" WHERE \"Kol\" IS NOT NULL"), QString("31"));

        // One administration for each full set, dated by the registration, scored, noted.
        QCOMPARE(one("SELECT count(*) FROM \"ScoreHistory\""), QString("31"));
        const QList<ScoreHistory::Entry> given = ScoreHistory::entries("5");
        QCOMPARE(given.size(), 1);
        QCOMPARE(given.at(0).date, QString("1389/03/07"));
        QCOMPARE(given.at(0).time, QString("14:59:12"));
        QVERIFY(given.at(0).scored);
        QCOMPARE(given.at(0).total, subjectRow("5").at(9).toInt());
        QVERIFY2(given.at(0).note.contains("وارد شده"), qPrintable(given.at(0).note));
        // A partial set makes no administration.
        QVERIFY(ScoreHistory::entries("12a").isEmpty());

        // The settings, as the current data held none of its own; the logo byte for byte.
        QCOMPARE(Driver::firstRow("SELECT \"TH\", \"Name\", \"Adress\" FROM \"Theme\""),
                 QStringList({"7", "کلينيک روانشناسي آرامش", "تهران، خيابان آزادي، پلاک ۱۲"}));
        QCOMPARE(one("SELECT \"QU\" FROM \"QUS\" WHERE \"ID\" = '1'"), QString("پرسش قديمي شماره 1"));
        QVERIFY(one("SELECT \"QU\" FROM \"QUS\" WHERE \"ID\" = '3'").contains("\"نقل قول\""));
        View flags(DataFile::Flags, "Theme");
        QVERIFY(flags.open());
        QCOMPARE(flags.text("check1"), QString("1"));
        View logo(DataFile::Logo, "Test");
        QVERIFY(logo.open());
        const QByteArray picture = logo.field("Establishment_Logo").toByteArray();
        QCOMPARE(picture.size(), 72);
        QVERIFY(picture.startsWith("BMF"));

        // One entry for the import, and each subject's own entries say where it came from.
        const QList<AuditTrail::Entry> imports = entries("import");
        QCOMPARE(imports.size(), 1);
        const QJsonObject details = QJsonDocument::fromJson(imports.at(0).details.toUtf8()).object();
        const QJsonArray files = details.value("files").toArray();
        QCOMPARE(files.size(), 3);
        // The folder brings three files, with the main database first among them; its hash is
        // computed again here from the file itself.
        QFile main(jet("clinic/DBZavo/DBZavo.mdb"));
        QVERIFY(main.open(QIODevice::ReadOnly));
        QCOMPARE(files.at(0).toObject().value("sha256").toString(),
                 QString::fromLatin1(
                     QCryptographicHash::hash(main.readAll(), QCryptographicHash::Sha256).toHex()));
        QCOMPARE(details.value("counts").toObject().value("subjects").toInt(), 40);
        QCOMPARE(
            details.value("decisions").toObject().value("scoresDisagree").toObject().value("codes").toArray(),
            QJsonArray({"O'1", "14", "24", "34"}));
        const QList<AuditTrail::Entry> registered = entries("register");
        QCOMPARE(registered.size(), 40);
        for (const AuditTrail::Entry& entry : registered)
            QCOMPARE(QJsonDocument::fromJson(entry.details.toUtf8())
                         .object()
                         .value("source")
                         .toObject()
                         .value("kind"),
                     QJsonValue("import"));
        // The stored scores and the computed ones both stay with the subject.
        bool bothFigures = false;
        for (const AuditTrail::Entry& entry : registered) {
            // The file's total of 29 is looked for in the entry, while the subject's own row holds
            // 27 as computed.
            if (entry.code == "O'1")
                bothFigures =
                    AuditTrail::personalOf(entry).value("Kol").toObject().value("new").toString() == "29";
        }
        QVERIFY(bothFigures);
        QVERIFY(AuditTrail::check().whole());

        // The list, the statistics and the SPSS file show them.
        bool ok = false;
        const QList<SubjectResult> listed = ResultData::subjects(SubjectSelection::all(), &ok);
        QVERIFY(ok);
        QCOMPARE(listed.size(), 40);
        // Index 3 is O'1, fourth in the stored order, with the total computed from its answers.
        QCOMPARE(listed.at(3).value("Kol"), QString("27"));
        const GroupStatistics statistics = GroupReading::statistics(SubjectSelection::all(), &ok);
        QVERIFY(ok);
        // 31 scored and 9 unscored make up the 40 imported.
        QCOMPARE(statistics.scored(), 31);
        QCOMPARE(statistics.unscored(), 9);
        qint64 rows = 0;
        QString error;
        QVERIFY2(SpssExport::write(m_folder->filePath("clinic.sav"), SubjectSelection::all(), &rows, &error),
                 qPrintable(error));
        QCOMPARE(rows, 40);

        // The same files again: every code is there, nothing is written.
        const QString last = one("SELECT max(\"Seq\") FROM \"AuditTrail\"");
        // An import with nothing new to bring in counts as not done, so run() returns false.
        QVERIFY(!import(jet("clinic"), &outcome));
        QCOMPARE(outcome.counts.imported, 0);
        QCOMPARE(outcome.counts.skipped, 40);
        // A changed highest number would mean that an audit entry was written, even if no subject
        // was.
        QCOMPARE(one("SELECT max(\"Seq\") FROM \"AuditTrail\""), last);
    }

    void olderBackupIntoTheClinic()
    {
        JetImport::Outcome outcome;
        QVERIFY2(import(jet("clinic"), &outcome), qPrintable(outcome.failure));
        const QString before = snapshot();
        QVERIFY(!import(jet(olderBackup), &outcome));
        QVERIFY2(outcome.failure.contains("تازه‌ای نیست"), qPrintable(outcome.failure));
        QCOMPARE(outcome.counts.subjects, 20);
        QCOMPARE(outcome.counts.imported, 0);
        QStringList listed;
        for (const ImportDecision& decision : outcome.decisions) {
            if (decision.kind == ImportDecision::Kind::CodeExists)
                listed.append(decision.code);
        }
        QCOMPARE(listed.size(), 20);
        QCOMPARE(listed.mid(0, 4), QStringList({"007", "12a", "3", "O'1"}));
        QCOMPARE(snapshot(), before);

        // Asked to import nothing when a code is there: nothing, even with new subjects beside.
        QVERIFY(Driver::execSql("DELETE FROM \"ScoreHistory\" WHERE \"Code\" = '40'"));
        // Subject 40 is taken out of three tables, the IDE row last, so that the clinic's files
        // again hold one new subject.
        QVERIFY(Driver::execSql("DELETE FROM \"Answer\" WHERE \"Code\" = '40'"));
        QVERIFY(Driver::execSql("DELETE FROM \"IDE\" WHERE \"Code\" = '40'"));
        // The deletions changed the data, so the earlier snapshot no longer serves.
        const QString without40 = snapshot();
        JetImport::Options cancel;
        cancel.cancelOnExisting = true;
        QVERIFY(!import(jet("clinic"), &outcome, cancel));
        QVERIFY2(outcome.failure.contains("«⁨007⁩»") || outcome.failure.contains("007"),
                 qPrintable(outcome.failure));
        QCOMPARE(snapshot(), without40);
        // Skipping them instead brings in the one missing.
        QVERIFY2(import(jet("clinic"), &outcome), qPrintable(outcome.failure));
        QCOMPARE(outcome.counts.imported, 1);
        // Ten columns mean that the row is there.
        QCOMPARE(subjectRow("40").size(), 10);
    }

    void badFilesChangeNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("said");
        QTest::newRow("unrelated") << "odd/unrelated.mdb"
                                   << "را ندارد";
        QTest::newRow("without code") << "odd/ide-without-code.mdb"
                                      << "ستون Code";
        QTest::newRow("truncated") << "odd/truncated.mdb"
                                   << "ناقص است";
        QTest::newRow("page damaged") << "odd/page-damaged.mdb"
                                      << "خراب است";
    }

    void badFilesChangeNothing()
    {
        QFETCH(QString, file);
        QFETCH(QString, said);
        const QString before = snapshot();
        JetImport::Outcome outcome;
        QVERIFY(!import(jet(file), &outcome));
        // The message has to name both the file and the reason; direction marks around the path
        // are taken out first.
        QVERIFY2(withoutIsolates(outcome.failure).contains(jet(file)) &&
                     withoutIsolates(outcome.failure).contains(said),
                 qPrintable(outcome.failure));
        QCOMPARE(snapshot(), before);
    }

    void cancelledHalfWayChangesNothing()
    {
        const QString before = snapshot();
        JetImport::Outcome outcome;
        int calls = 0;
        QVERIFY(!import(jet("clinic"), &outcome, {}, [&](qint64 done, qint64 of) {
            ++calls;
            // Returning false from the progress callback asks for the import to stop. With of at
            // 100 that happens once done reaches 50.
            return done < of / 2;
        }));
        // This flag tells a stop that was asked for from a failure.
        QVERIFY(outcome.cancelled);
        // At least two calls mean that the import had got under way before it was stopped.
        QVERIFY(calls >= 2);
        QCOMPARE(snapshot(), before);
        QVERIFY(AuditTrail::check().whole());
    }

    // Ends a second process in the middle of its import, where no cleanup code gets to run, so the
    // store alone has to undo the half-done work.
    void killedHalfWayChangesNothing()
    {
        const QString before = snapshot();
        {
            SecondCopyProcess importer({"import", jet("clinic")});
            // Waiting for this word places the kill inside the import instead of before it.
            QVERIFY2(importer.waitFor("importing"), qPrintable(importer.errors()));
            importer.kill();
        }
        // On the server the killed session's transaction ends once the server sees it gone.
        if (Driver::onServer())
            QVERIFY(TempProgramFolder::waitForOtherWorkstations(0));
        // The next start finds the data as it was, and sound.
        DataFiles::closeAll();
        QString message;
        QVERIFY2(DataFiles::openAll(&message), qPrintable(message));
        QCOMPARE(snapshot(), before);
        QVERIFY(AuditTrail::check().whole());
        // And the import can be made again.
        JetImport::Outcome outcome;
        QVERIFY2(import(jet("clinic"), &outcome), qPrintable(outcome.failure));
        QCOMPARE(outcome.counts.imported, 40);
    }

private:
    // What the data holds, row for row on the server; byte for byte on the files as well.
    QString snapshot()
    {
        // The rows of six tables are counted, and the texts of the settings and the items are
        // added in full, because those can change without a change in the counts.
        QStringList parts;
        for (const char* table : {"IDE", "Answer", "QUS", "Theme", "ScoreHistory", "AuditTrail"}) {
            const QString name = QString::fromLatin1(table);
            parts.append(name + u'=' + one("SELECT count(*) FROM \"" + name + u'"'));
        }
        parts.append(Driver::firstRow("SELECT \"TH\", \"Name\", \"Adress\" FROM \"Theme\"").join(u'|'));
        parts.append(Driver::firstColumn("SELECT \"QU\" FROM \"QUS\"" + Driver::inStoredOrder()).join(u'|'));
        parts.append(one("SELECT max(\"Seq\") FROM \"AuditTrail\""));
        View flags(DataFile::Flags, "Theme");
        View logo(DataFile::Logo, "Test");
        // Views that do not open leave this part out, which makes the text differ from one taken
        // when they did.
        if (flags.open() && logo.open())
            parts.append(flags.text("check1") + u'|' + QString::number(logo.rowCount()));
        // On the server the records are not in these files, so the hashes are taken for the file
        // stores alone.
        if (!Driver::onServer()) {
            for (const char* file : {"DBZavo/DBZavo.mdb", "DABSH.skn", "sample.mdb"})
                parts.append(
                    QString::fromLatin1(QCryptographicHash::hash(m_folder->read(QString::fromLatin1(file)),
                                                                 QCryptographicHash::Sha256)
                                            .toHex()));
        }
        return parts.join(u'\n');
    }

    // init() makes it anew for each test and store; snapshot() reads the files through it.
    std::unique_ptr<TempProgramFolder> m_folder;
};

QTEST_GUILESS_MAIN(TestJetImport)
#include "tst_jetimport.moc"
