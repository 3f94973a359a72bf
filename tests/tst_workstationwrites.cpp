#include "AuditTrail.h"
#include "CodeLookup.h"
#include "DailyBackup.h"
#include "DataFiles.h"
#include "GroupReading.h"
#include "JetImport.h"
#include "Records.h"
#include "ResultData.h"
#include "ScoreHistory.h"
#include "SealedBackup.h"
#include "Settings.h"
#include "Startup.h"
#include "SpssExport.h"
#include "Subjects.h"
#include "TabletSubmit.h"
#include "TempProgramFolder.h"
#include "View.h"
#include "WindowDriver.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTest>

#include <memory>

using namespace Zavo;

// The new ways in (the import of Access files, a tablet's run) and the daily backup, on both
// stores, and on the server as a workstation's role, which the server holds to an entry in the
// trail for every change: what they write reaches the lists, the statistics, the SPSS file and the
// score history, before and after the data is opened again.
class TestWorkstationWrites : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;
    QString m_role;

    // On the server: signs in from now on as a workstation's role with the rights the set-up gives
    // it (every table, but the trail only to add to).
    bool signInAsWorkstation()
    {
        if (!Driver::onServer())
            return true;
        m_role = QStringLiteral("zavo_ws_w%1").arg(QCoreApplication::applicationPid());
        const QString schema = m_folder->schema();
        {
            QSqlQuery setUp(DataFiles::database(DataFile::Main));
            for (const QString& step :
                 {QStringLiteral("CREATE ROLE %1 LOGIN"), QStringLiteral("GRANT USAGE ON SCHEMA %2 TO %1"),
                  QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %2 TO %1"),
                  QStringLiteral("REVOKE UPDATE, DELETE, TRUNCATE ON %2.\"AuditTrail\" FROM %1")}) {
                if (!setUp.exec(QString(step)
                                    .replace(QStringLiteral("%1"), m_role)
                                    .replace(QStringLiteral("%2"), schema))) {
                    qWarning("%s", qPrintable(setUp.lastError().text()));
                    return false;
                }
            }
        }
        DataFiles::closeAll();
        {
            QSettings ini(m_folder->filePath(QStringLiteral("zavo.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("database/user"), m_role);
        }
        QString message;
        if (!DataFiles::openAll(&message)) {
            qWarning("%s", qPrintable(message));
            return false;
        }
        return Driver::firstRow(QStringLiteral("SELECT current_user")).value(0) == m_role;
    }

    static QList<AuditTrail::Entry> entries(const QString& action)
    {
        QList<AuditTrail::Entry> found;
        AuditTrail::page({{}, action, {}, {}}, 0, 100000, &found);
        return found;
    }

    // What every door shows of the clinic: scored and unscored subjects of the statistics, rows of
    // the list and of the SPSS file, administrations of one subject.
    void checkDoors(int scored, int unscored, int listed, const QString& code, int administrations)
    {
        bool ok = false;
        const GroupStatistics statistics = GroupReading::statistics(SubjectSelection::all(), &ok);
        QVERIFY(ok);
        QCOMPARE(statistics.scored(), scored);
        QCOMPARE(statistics.unscored(), unscored);
        QCOMPARE(ResultData::subjects(SubjectSelection::all(), &ok).size(), listed);
        QVERIFY(ok);
        qint64 rows = 0;
        QString error;
        QVERIFY2(SpssExport::write(m_folder->filePath(QStringLiteral("clinic.sav")), SubjectSelection::all(),
                                   &rows, &error),
                 qPrintable(error));
        QCOMPARE(rows, qint64(listed));
        // Each scored subject's 13 answers in the item table, no more.
        qint64 answered = 0;
        for (int item = 1; item <= 13; ++item)
            for (int value = 0; value <= 4; ++value)
                answered += statistics.answerCount(item, value);
        QCOMPARE(answered, 13 * qint64(scored));

        // The SPSS file as GNU PSPP reads it: a row per subject, the total where it is scored.
        const QString csv = m_folder->filePath(QStringLiteral("clinic.csv"));
        QFile::remove(csv);
        QCOMPARE(QProcess::execute(QStringLiteral("pspp-convert"),
                                   {m_folder->filePath(QStringLiteral("clinic.sav")), csv}),
                 0);
        QFile read(csv);
        QVERIFY(read.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(read.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), listed + 1);
        const qsizetype column = lines.at(0).split(u',').indexOf(QStringLiteral("Kol"));
        QVERIFY(column >= 0);
        int totals = 0;
        for (const QString& line : lines.mid(1))
            totals += line.split(u',').value(column).trimmed().isEmpty() ? 0 : 1;
        QCOMPARE(totals, scored);
        QCOMPARE(ScoreHistory::entries(code).size(), administrations);
        QVERIFY(AuditTrail::check().whole());
    }

private slots:
    void initTestCase_data() { TempProgramFolder::addStoreRows(); }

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
        if (!m_role.isEmpty()) {
            {
                QSqlDatabase db = TempProgramFolder::serverConnection(QStringLiteral("drop-role"));
                if (db.open()) {
                    QSqlQuery query(db);
                    query.exec(QStringLiteral("DROP OWNED BY ") + m_role);
                    query.exec(QStringLiteral("DROP ROLE ") + m_role);
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("drop-role"));
            m_role.clear();
        }
    }

    // The clinic's Access files brought in, a tablet's run for a subject who had answered nothing,
    // an imported administration marked as given in error, a subject deleted: each passes the
    // server's checks for the workstation's role and shows through the lists, the statistics and
    // the SPSS file, also once the data is opened again.
    void importAndTabletThroughEveryDoor()
    {
        QVERIFY(signInAsWorkstation());

        JetFiles files;
        JetImport::Outcome outcome;
        QVERIFY2(JetFiles::locate(QStringLiteral(ZAVO_JET_DATA "/clinic"), &files, &outcome.failure),
                 qPrintable(outcome.failure));
        QVERIFY2(JetImport::run(files, {}, {}, &outcome), qPrintable(outcome.failure));
        QCOMPARE(outcome.counts.imported, 40);
        QCOMPARE(entries(QStringLiteral("import")).size(), 1);
        checkDoors(31, 9, 40, QStringLiteral("007"), 0);

        // A name as typed in the old program, found however it is spelt, alike in every door.
        for (const QString& name :
             {QStringLiteral("محمدرضا"), QStringLiteral("محمد رضا"), QStringLiteral("محمد‌رضا")}) {
            const SubjectSelection selection = SubjectSelection::firstName(name);
            bool ok = false;
            const qint64 listed = ResultData::subjects(selection, &ok).size();
            QVERIFY(ok);
            QVERIFY2(listed >= 2, qPrintable(name));
            const GroupStatistics statistics = GroupReading::statistics(selection, &ok);
            QVERIFY(ok);
            QCOMPARE(statistics.scored() + statistics.unscored(), listed);
            qint64 rows = 0;
            QString error;
            QVERIFY2(
                SpssExport::write(m_folder->filePath(QStringLiteral("named.sav")), selection, &rows, &error),
                qPrintable(error));
            QCOMPARE(rows, listed);
        }

        // "007" answered nothing in the old program; now all 13 on a tablet, then scored.
        TabletSubmission run;
        run.subject = QStringLiteral("007");
        run.answers = {4, 3, 2, 1, 0, 4, 3, 2, 1, 0, 4, 3, 2};
        run.session = QStringLiteral("جلسه ۱");
        run.device = QStringLiteral("192.0.2.7");
        QString why;
        QVERIFY2(submitTabletAnswers(run, &why), qPrintable(why));
        const QList<AuditTrail::Entry> tablet = entries(QStringLiteral("answers"));
        QVERIFY(!tablet.isEmpty()); // newest first
        QCOMPARE(tablet.first().code, QStringLiteral("007"));
        if (Driver::onServer())
            QCOMPARE(tablet.first().dbRole, m_role);
        View scores(DataFile::Main, QStringLiteral("IDE"));
        QVERIFY(scores.open());
        QStringList answers;
        for (int answer : run.answers)
            answers.append(QString::number(answer));
        QVERIFY(!Records::score(scores, QStringLiteral("007"), answers));
        checkDoors(32, 8, 40, QStringLiteral("007"), 1);

        // "5"'s only administration was given in error: it no longer counts.
        const QList<ScoreHistory::Entry> given = ScoreHistory::entries(QStringLiteral("5"));
        QCOMPARE(given.size(), 1);
        QVERIFY(!Records::markInError(QStringLiteral("5"), given.at(0).key, true));
        checkDoors(31, 9, 40, QStringLiteral("5"), 1);

        // "6" goes.
        View subject(DataFile::Main, QStringLiteral("IDE"));
        View answerRow(DataFile::Main, QStringLiteral("Answer"));
        QVERIFY(subject.open() && answerRow.open());
        QVERIFY(narrowToCode(subject, QStringLiteral("6")) && narrowToCode(answerRow, QStringLiteral("6")));
        QVERIFY(!Records::deleteSubject(subject, answerRow));
        checkDoors(30, 9, 39, QStringLiteral("6"), 0);

        // The program started again: the same.
        DataFiles::closeAll();
        QString message;
        QVERIFY2(DataFiles::openAll(&message), qPrintable(message));
        checkDoors(30, 9, 39, QStringLiteral("007"), 1);
        QCOMPARE(ScoreHistory::entries(QStringLiteral("5")).at(0).inError, true);

        // A tablet's run for "O'1", given years ago in the old program: a second administration,
        // unscored until it is scored, and so the subject.
        run.subject = QStringLiteral("O'1");
        QVERIFY2(submitTabletAnswers(run, &why), qPrintable(why));
        checkDoors(29, 10, 39, QStringLiteral("O'1"), 2);
        QVERIFY(!Records::score(scores, QStringLiteral("O'1"), answers));
        checkDoors(30, 9, 39, QStringLiteral("O'1"), 2);
        const QList<ScoreHistory::Entry> both = ScoreHistory::entries(QStringLiteral("O'1")); // oldest first
        QCOMPARE(both.at(0).total, 27);
        QCOMPARE(both.at(1).total, 29);
        bool ok = false;
        QString total;
        for (const SubjectResult& listed : ResultData::subjects(SubjectSelection::all(), &ok)) {
            if (listed.value("Code") == QStringLiteral("O'1"))
                total = listed.value("Kol");
        }
        QCOMPARE(total, QStringLiteral("29"));
    }

    // The day's sealed backup made by the named workstation signed in with its own role: a whole
    // copy of the clinic that the passphrase opens, and its entry in the trail.
    void theDailyBackupAsTheWorkstation()
    {
        QVERIFY(Subjects::add(QStringLiteral("9"), {{QStringLiteral("FName"), QStringLiteral("نگار")}}));
        QVERIFY(signInAsWorkstation());
        const QString passphrase = QStringLiteral("باغ ارم شیراز");
        RecoveryKey key;
        QString why;
        QVERIFY2(SealedBackup::derive(passphrase, &key, &why, 1, 8 * 1024), qPrintable(why));
        QVERIFY(Settings::store(Settings::BackupRecoveryKey, key.text(), &why));
        QVERIFY(Settings::store(Settings::BackupWorkstation, QSysInfo::machineHostName(), &why));
        const QDate day(2027, 1, 5);
        makeDailyBackup(day);
        const QString made = m_folder->filePath(QStringLiteral("Back/")) + DailyBackup::fileName(day);
        QVERIFY2(QFile::exists(made), qPrintable(made));
        const QString opened = m_folder->filePath(QStringLiteral("opened.mdbB"));
        QCOMPARE(SealedBackup::unseal(made, passphrase, opened, nullptr), SealedBackup::Refusal::None);
        QVERIFY(DataFiles::isOurs(DataFile::Main, opened, nullptr, DataFiles::Check::Full));
        QList<AuditTrail::Entry> backups = entries(QStringLiteral("backup"));
        QCOMPARE(backups.size(), 1);
        if (Driver::onServer())
            QCOMPARE(backups.first().dbRole, m_role);
        QVERIFY(AuditTrail::check().whole());
    }
};

QTEST_MAIN(TestWorkstationWrites)
#include "tst_workstationwrites.moc"
