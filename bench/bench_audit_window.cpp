// Figures for the audit window on a long trail: the window opened and shown with its first page,
// the chain check as the window walks it between events and as the trail checks it in one go,
// and the list narrowed to one subject and to one action. "bench_audit_window [SIZES...]" runs
// 1,000,000 entries (or the sizes given) on the files and, under scripts/with-postgres, on the
// server, each in a process of its own, and prints them side by side.
#include "AuditModel.h"
#include "AuditTrail.h"
#include "AuditWindow.h"
#include "BenchSupport.h"
#include "DataFiles.h"
#include "DataStore.h"
#include "Dialogs.h"
#include "Fonts.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

using namespace Zavo;

namespace {

// Counted in nanoseconds and divided, so that fractions of a millisecond are kept.
double millisecondsSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Appends entries after the trail's start, chained and hashed as the program writes them, in one
// transaction.
bool fillTrail(int entries)
{
    QSqlDatabase db = DataFiles::database(DataFile::Main);
    QList<AuditTrail::Entry> newest;
    // The trail must already hold an entry: its number and hash are where the new chain starts.
    // Fields not set in the loop, such as the user and computer, are copied from it into every
    // row.
    if (!AuditTrail::page({}, 0, 1, &newest) || newest.isEmpty())
        return false;
    AuditTrail::Entry entry = newest.first();
    const QString table = DataFiles::table(DataFile::Main, AuditTrail::tableName());
    const char* actions[] = {"register", "answers", "score", "correct", "note"};
    Transaction transaction(DataFile::Main);
    if (!transaction.begun())
        return false;
    QSqlQuery query(db);
    if (!query.prepare(
            QStringLiteral("INSERT INTO ") + table +
            QStringLiteral(
                " (\"Seq\", \"AtUtc\", \"PDate\", \"PTime\", \"OsUser\", \"Computer\", \"DbRole\", "
                "\"ClientAddr\", \"Version\", \"Action\", \"Code\", \"Details\", \"PrevHash\", \"Hash\") "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"))) {
        std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
        return false;
    }
    for (int n = 0; n < entries; ++n) {
        // The order matters: the previous hash is saved before it is overwritten, and hashOf() is
        // called only after the other fields have their new values. Otherwise the links would not
        // fit and the chain check would fail.
        entry.prevHash = entry.hash;
        ++entry.seq;
        // Two thousand entries share a date. Entry n = 999,999 falls on day 499, which leaves 134
        // in the second year: month 1 + 134 / 31 = 5, day 1 + 134 % 30 = 15, so 1403/05/15.
        const int day = n / 2000;
        entry.pDate = QStringLiteral("14%1/%2/%3")
                          .arg(2 + day / 365, 2, 10, QLatin1Char('0'))
                          .arg(1 + (day % 365) / 31, 2, 10, QLatin1Char('0'))
                          .arg(1 + (day % 365) % 30, 2, 10, QLatin1Char('0'));
        // One second per entry, starting over after 3,600: n = 125 gives 10:02:05.
        entry.pTime = QStringLiteral("10:%1:%2")
                          .arg((n / 60) % 60, 2, 10, QLatin1Char('0'))
                          .arg(n % 60, 2, 10, QLatin1Char('0'));
        // Each action takes a fifth of the entries and each code returns every 100,000, which sets
        // how many rows the narrowed lists below find.
        entry.action = QString::fromLatin1(actions[n % 5]);
        entry.code = QString::number(1 + n % 100000);
        entry.details = QStringLiteral(
            "{\"fields\":[\"Sen\",\"Group\"],\"values\":{\"Group\":{\"new\":\"B\",\"old\":\"A\"}}}");
        entry.hash = AuditTrail::hashOf(entry);
        // Values are bound by position, so the loop must follow the column list of the INSERT: Seq
        // is 0, AtUtc 1, Hash 13.
        int column = 0;
        query.bindValue(column++, entry.seq);
        for (const QString* text : {&entry.atUtc, &entry.pDate, &entry.pTime, &entry.osUser, &entry.computer,
                                    &entry.dbRole, &entry.clientAddr, &entry.version, &entry.action,
                                    &entry.code, &entry.details, &entry.prevHash, &entry.hash})
            query.bindValue(column++, *text);
        if (!query.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
            return false;
        }
    }
    return transaction.commit();
}

} // namespace

int main(int argc, char* argv[])
{
    // Must be set before QApplication is constructed, since that is when Qt chooses its platform
    // plugin; the bench then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 4 || QByteArray(argv[1]) != "--one") {
        QList<int> sizes;
        for (int i = 1; i < argc; ++i)
            sizes.append(std::atoi(argv[i]));
        return Bench::runSideBySide(argv[0], sizes.isEmpty() ? QList<int>{1000000} : sizes);
    }
    registerFontSubstitutions();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const int entries = std::atoi(argv[2]);
    const bool server = QByteArray(argv[3]) == "server";
    QTemporaryDir dir;
    // The process number keeps the schemas of runs going on at the same time apart.
    const QString schema = QStringLiteral("bench_audit_%1").arg(QCoreApplication::applicationPid());
    if (server && !Bench::useServer(dir.path(), schema))
        return 2;
    if (!Bench::openFilledDatabase(dir.path(), 1000, server))
        return 1;
    QElapsedTimer timer;
    timer.start();
    if (!fillTrail(entries))
        return 1;
    Bench::figure("trail written (fixture)", millisecondsSince(timer) / 1000.0, "s");
    Dialogs::setScripted(true);

    // Becomes the exit code, which the parent shows under "run failed": 1 and 2 mean the fixture
    // could not be made, 3 that the window found the chain broken, 4 that the full check at the
    // end did.
    int result = 0;
    {
        // The inner block destroys the window before the schema is dropped and the data files are
        // closed.
        timer.restart();
        AuditWindow window;
        // The window lives on the stack, so Qt must not delete it when it closes.
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        QApplication::processEvents();
        Bench::figure("window open, first page shown (target 300)", millisecondsSince(timer), "ms");
        Bench::figure("rows read at open", window.model()->rowCount(), "rows");
        // Started after the first page is up, so the opening time is not part of this figure.
        QElapsedTimer walk;
        walk.start();
        // The window checks the chain between events, so without this pumping chainChecked() would
        // never turn true. The 50 is the most milliseconds one call spends on events.
        while (!window.chainChecked())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        const double walkMs = millisecondsSince(walk);
        Bench::figure("open to the chain's state shown", walkMs, "ms");
        if (!window.chainResult().whole())
            result = 3;

        timer.restart();
        // With 1,000,000 entries, code 777 comes up ten times, at n = 776, 100,776 and so on.
        window.findChild<QLineEdit*>(QStringLiteral("auditCode"))->setText(QStringLiteral("777"));
        window.findChild<QPushButton*>(QStringLiteral("auditShow"))->click();
        QApplication::processEvents();
        Bench::figure("narrowed to one subject", millisecondsSince(timer), "ms");
        timer.restart();
        // The code is cleared first, or the list would be narrowed by subject and action together.
        window.findChild<QLineEdit*>(QStringLiteral("auditCode"))->clear();
        auto* action = window.findChild<QComboBox*>(QStringLiteral("auditAction"));
        // Looked up by the item's stored data, so neither the wording shown nor the order of the
        // list matters; "score" makes up 200,000 of 1,000,000 entries.
        action->setCurrentIndex(action->findData(QStringLiteral("score")));
        window.findChild<QPushButton*>(QStringLiteral("auditShow"))->click();
        QApplication::processEvents();
        Bench::figure("narrowed to one action", millisecondsSince(timer), "ms");

        // The whole trail saved as CSV through the window's button.
        window.findChild<QComboBox*>(QStringLiteral("auditAction"))->setCurrentIndex(0);
        window.findChild<QPushButton*>(QStringLiteral("auditShow"))->click();
        QApplication::processEvents();
        // Read before the export, so the figure is only the growth: 80,000 KiB before and a peak
        // of 90,240 KiB give 10 MB.
        const long before = Bench::statusKiB("VmRSS:");
        Bench::resetPeakMemory();
        timer.restart();
        // Queued before the click, because click() runs the button's handler at once and the file
        // name must already be waiting for it.
        Dialogs::queueAnswer(dir.filePath(QStringLiteral("trail.csv")));
        window.findChild<QPushButton*>(QStringLiteral("auditCsv"))->click();
        Bench::figure("whole trail saved as CSV", millisecondsSince(timer), "ms");
        Bench::figure("memory the CSV took at its peak", (Bench::statusKiB("VmHWM:") - before) / 1024.0,
                      "MB");
        Bench::figure("CSV file", QFileInfo(dir.filePath(QStringLiteral("trail.csv"))).size() / 1048576.0,
                      "MB");
    }
    // Goes through the chain again without window or event loop, in steps of 4,000 until step()
    // returns true, so its rate can be set against the window's.
    timer.restart();
    AuditTrail::ChainWalk walk;
    while (!walk.step(4000)) {
    }
    // Entries per millisecond times 1,000: 1,000,000 entries in 4,000 ms are 250,000 a second.
    Bench::figure("chain walked in the window's steps (target 200,000)",
                  double(walk.checked()) / millisecondsSince(timer) * 1000.0, "entries/s");
    timer.restart();
    const AuditTrail::CheckResult check = AuditTrail::check();
    const double checkMs = millisecondsSince(timer);
    Bench::figure("chain checked in one go (target 200,000)", double(check.entries) / checkMs * 1000.0,
                  "entries/s");
    // Dropping the schema uses the main database's connection, so it comes before closeAll().
    if (server)
        Bench::dropServerSchema(schema);
    DataFiles::closeAll();
    // A broken chain found by the full check returns 4, even when the window's own check has
    // already set 3.
    return check.whole() ? result : 4;
}
