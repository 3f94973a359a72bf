// A second copy of the program on the same data folder (ZAVO_HOME), for the tests: it opens the
// data files and works on them through the program's own classes, as the windows do, and says
// on its standard output what it has done so that the test can act at the right moment.
//
//   work SEED            registers, answers, scores and deletes subjects and turns the logo's
//                        flag on and off without end, each change with its entry in the audit
//                        trail, one line per committed step
//   hold                 holds an exclusive lock on the main database until its input closes
//   open                 keeps the data files open (as a running copy does) until its input closes
//   replace OLD NEW      deletes subject OLD, then registers subject NEW
//   daily DATE           makes the daily backup of that day (yyyy-MM-dd), saying "starting" first
//   unfinished PATH      writes much into PATH without committing and waits to be killed, which
//                        leaves a journal that the next open rolls back
//   import PATH          imports the Access files of PATH (a program folder or one file) and,
//                        part of the way in, says "importing" and waits to be killed
#include "AuditTrail.h"
#include "DailyBackup.h"
#include "DataFiles.h"
#include "JetImport.h"
#include "Scoring.h"
#include "View.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <cstdlib>

using namespace Zavo;

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

[[noreturn]] void die(const QString& why)
{
    std::fprintf(stderr, "%s\n", qPrintable(why));
    std::exit(2);
}

void waitForInputToClose()
{
    while (std::getchar() != EOF) {
    }
}

bool registerSubject(const QString& code)
{
    View subject(DataFile::Main, QStringLiteral("IDE"));
    View answer(DataFile::Main, QStringLiteral("Answer"));
    subject.open();
    answer.open();
    Transaction transaction(DataFile::Main);
    subject.addNew();
    subject.setField(QStringLiteral("Code"), code);
    subject.setField(QStringLiteral("FName"), QString(QStringLiteral("نام ") + code));
    subject.setField(QStringLiteral("LName"), QString(QStringLiteral("خانوادگی ") + code));
    answer.addNew();
    answer.setField(QStringLiteral("Code"), code);
    // With its entry in the trail, as the registration window writes it.
    const QList<View::Change> given = subject.pendingChanges();
    return transaction.begun() && subject.save() && answer.save() &&
           AuditTrail::append(QStringLiteral("register"), code,
                              {{QStringLiteral("fields"), AuditTrail::fieldsOf(given)}},
                              AuditTrail::valuesOf(given, false)) &&
           transaction.commit();
}

bool deleteSubject(const QString& code)
{
    View subject(DataFile::Main, QStringLiteral("IDE"));
    View answer(DataFile::Main, QStringLiteral("Answer"));
    subject.narrow(QStringLiteral("Code"), code);
    answer.narrow(QStringLiteral("Code"), code);
    if (subject.rowCount() == 0)
        return true;
    Transaction transaction(DataFile::Main);
    return transaction.begun() && subject.remove() && (answer.rowCount() == 0 || answer.remove()) &&
           AuditTrail::forgetSubject(code) && AuditTrail::append(QStringLiteral("delete"), code, {}) &&
           transaction.commit();
}

bool answerAll(const QString& code, QRandomGenerator& random)
{
    View answer(DataFile::Main, QStringLiteral("Answer"));
    answer.narrow(QStringLiteral("Code"), code);
    if (answer.rowCount() == 0)
        return true;
    for (int item = 1; item <= 13; ++item)
        answer.setField(QString::number(item), QString::number(random.bounded(5)));
    Transaction transaction(DataFile::Main);
    const QList<View::Change> changes = answer.pendingChanges();
    return transaction.begun() && answer.save() &&
           (changes.isEmpty() ||
            AuditTrail::append(QStringLiteral("answers"), code,
                               {{QStringLiteral("fields"), AuditTrail::fieldsOf(changes)}},
                               AuditTrail::valuesOf(changes))) &&
           transaction.commit();
}

bool score(const QString& code)
{
    View answer(DataFile::Main, QStringLiteral("Answer"));
    View scores(DataFile::Main, QStringLiteral("IDE"));
    answer.narrow(QStringLiteral("Code"), code);
    scores.narrow(QStringLiteral("Code"), code);
    if (answer.rowCount() == 0 || scores.rowCount() == 0)
        return true;
    QStringList answers;
    for (int item = 1; item <= 13; ++item)
        answers.append(answer.text(QString::number(item)));
    const Scoring::Result result = Scoring::score(answers);
    if (!result.missingList.isEmpty())
        return true;
    scores.setField(QStringLiteral("Afsalamati"), result.health);
    scores.setField(QStringLiteral("AnxDep"), result.anxiety);
    scores.setField(QStringLiteral("Eteghad"), result.belief);
    scores.setField(QStringLiteral("Kol"), result.total);
    Transaction transaction(DataFile::Main);
    return transaction.begun() && scores.save() &&
           AuditTrail::append(QStringLiteral("score"), code, {},
                              {{QStringLiteral("scores"),
                                QJsonArray{result.health, result.anxiety, result.belief, result.total}}}) &&
           transaction.commit();
}

// The logo's flag, in its own file, turned over as the main window's box does it.
bool turnLogoFlag()
{
    View flags(DataFile::Flags, QStringLiteral("Theme"));
    if (!flags.open() || !flags.hasCurrent())
        return false;
    flags.setField(QStringLiteral("check1"),
                   flags.text(QStringLiteral("check1")) == QStringLiteral("1") ? 0 : 1);
    return AuditTrail::saveWithEntry(flags, QStringLiteral("logo"), QString(), {}, AuditTrail::Values::Plain);
}

int work(quint32 seed)
{
    QRandomGenerator random(seed);
    for (quint64 step = 0;; ++step) {
        const QString code = QString::number(random.bounded(1, 40));
        bool ok = true;
        switch (random.bounded(5)) {
        case 0:
            ok = deleteSubject(code) && registerSubject(code);
            break;
        case 1:
            ok = answerAll(code, random);
            break;
        case 2:
            ok = score(code);
            break;
        case 3:
            ok = turnLogoFlag();
            break;
        default:
            ok = deleteSubject(code);
            break;
        }
        if (!ok)
            die(QStringLiteral("step failed"));
        say("step");
    }
}

int unfinished(const QString& path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("unfinished"));
    db.setDatabaseName(path);
    if (!db.open())
        die(db.lastError().text());
    QSqlQuery query(db);
    // A cache of a few pages spills the changes into the file long before a commit would.
    query.exec(QStringLiteral("PRAGMA cache_size = 2"));
    query.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    query.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    if (!query.exec(QStringLiteral("BEGIN")))
        die(query.lastError().text());
    query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name LIMIT 1"));
    const QString table = query.next() ? query.value(0).toString() : QString();
    query.finish();
    // Every table of ours and of the tests has a first text column to fill.
    QSqlQuery info(db);
    info.exec(QStringLiteral("PRAGMA table_info(") + quoted(table) + u')');
    QString column;
    while (info.next() && column.isEmpty()) {
        if (info.value(2).toString().compare(QStringLiteral("TEXT"), Qt::CaseInsensitive) == 0)
            column = info.value(1).toString();
    }
    info.finish();
    if (column.isEmpty())
        die(QStringLiteral("no text column in ") + table);
    if (!query.prepare(QStringLiteral("INSERT INTO ") + quoted(table) + QStringLiteral(" (") +
                       quoted(column) + QStringLiteral(") VALUES (?)")))
        die(query.lastError().text());
    for (int i = 0; i < 400; ++i) {
        query.addBindValue(QString(QStringLiteral("unfinished %1 ").arg(i) + QString(500, u'x')));
        if (!query.exec())
            die(query.lastError().text());
    }
    say("written");
    waitForInputToClose();
    // Killed before this point by the test; a normal end would roll back.
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString command = args.value(0);
    if (command == QStringLiteral("unfinished"))
        return unfinished(args.value(1));
    QString message;
    if (!DataFiles::openAll(&message))
        die(message);
    if (command == QStringLiteral("work"))
        return work(args.value(1).toUInt());
    if (command == QStringLiteral("hold")) {
        QSqlQuery query(DataFiles::database(DataFile::Main));
        if (!query.exec(QStringLiteral("BEGIN EXCLUSIVE")))
            die(query.lastError().text());
        say("locked");
        waitForInputToClose();
        query.exec(QStringLiteral("ROLLBACK"));
    } else if (command == QStringLiteral("open")) {
        say("open");
        waitForInputToClose();
    } else if (command == QStringLiteral("import")) {
        JetFiles files;
        if (!JetFiles::locate(args.value(1), &files, &message))
            die(message);
        JetImport::Outcome outcome;
        JetImport::run(
            files, {},
            [](qint64, qint64) {
                say("importing");
                waitForInputToClose();
                return false;
            },
            &outcome);
        die(QStringLiteral("the import was not killed"));
    } else if (command == QStringLiteral("daily")) {
        say("starting");
        if (!DailyBackup::runIfDue(QDate::fromString(args.value(1), Qt::ISODate)))
            die(DailyBackup::takeProblem());
        say("done");
    } else if (command == QStringLiteral("replace")) {
        if (!deleteSubject(args.value(1)) || !registerSubject(args.value(2)))
            die(QStringLiteral("replace failed"));
        say("done");
    } else {
        die(QStringLiteral("unknown command ") + command);
    }
    DataFiles::closeAll();
    return 0;
}
