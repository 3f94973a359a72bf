// Figures for the audit trail on a large clinic: a registration with its entry against the same
// registration without one (median and p99 of each, and their difference), with 100,000 subjects
// and a trail of 1,000,000 entries; the rate at which the chain is checked; and the reads an audit
// window makes (the newest page, a count, a page for one code). "bench_audit [SUBJECTS...]" runs
// 100,000 subjects (or the sizes given) on the files and, under scripts/with-postgres, on the
// server. ZAVO_BENCH_AUDIT_ENTRIES sets the trail's length (1,000,000).
#include "AuditTrail.h"
#include "BenchSupport.h"
#include "DataFiles.h"
#include "DataStore.h"
#include "View.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Zavo;

namespace {

double millisecondsSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Processor time this process has used, in seconds.
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double percentile(std::vector<double> values, int percent)
{
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, values.size() * size_t(percent) / 100));
}

// Fills the trail to `entries` valid, chained entries behind the program's back, many rows a
// statement, in one transaction.
bool fillTrail(qint64 entries)
{
    QSqlDatabase db = DataFiles::database(DataFile::Main);
    QList<AuditTrail::Entry> newest;
    if (!AuditTrail::page({}, 0, 1, &newest) || newest.isEmpty())
        return false;
    AuditTrail::Entry entry = newest.first();
    constexpr int rowsAStatement = 200;
    QStringList placeholders;
    for (int row = 0; row < rowsAStatement; ++row)
        placeholders.append(QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QString insert =
        QStringLiteral("INSERT INTO \"AuditTrail\" (\"Seq\", \"AtUtc\", \"PDate\", \"PTime\", \"OsUser\", "
                       "\"Computer\", \"DbRole\", \"ClientAddr\", \"Version\", \"Action\", \"Code\", "
                       "\"Details\", \"PrevHash\", \"Hash\") VALUES ") +
        placeholders.join(QStringLiteral(", "));
    if (!db.transaction())
        return false;
    QSqlQuery query(db);
    if (!query.prepare(insert))
        return false;
    const char* const actions[] = {"register", "answers", "score", "correct", "note"};
    while (entry.seq < entries) {
        for (int row = 0; row < rowsAStatement; ++row) {
            const qint64 seq = entry.seq + 1;
            entry.prevHash = entry.hash;
            entry.seq = seq;
            entry.action = QString::fromLatin1(actions[seq % 5]);
            entry.code = QString::number(seq % 100000 + 1);
            entry.details =
                QStringLiteral("{\"fields\":[\"1\",\"2\"],\"sealed\":\"%1\"}").arg(QString(60, u'x'));
            entry.hash = AuditTrail::hashOf(entry);
            const QVariantList values{entry.seq,      entry.atUtc,    entry.pDate,  entry.pTime,
                                      entry.osUser,   entry.computer, entry.dbRole, entry.clientAddr,
                                      entry.version,  entry.action,   entry.code,   entry.details,
                                      entry.prevHash, entry.hash};
            for (int column = 0; column < values.size(); ++column)
                query.bindValue(row * 14 + column, values.at(column));
        }
        if (!query.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
            return false;
        }
    }
    query = QSqlQuery();
    return db.commit();
}

// One registration as the window saves it: the subject's two rows, with or without its entry.
bool registerOne(View& subject, View& answer, const QString& code, bool audited)
{
    subject.addNew();
    subject.setField(QStringLiteral("Code"), code);
    subject.setField(QStringLiteral("FName"), QStringLiteral("نام"));
    subject.setField(QStringLiteral("LName"), QStringLiteral("خانوادگی"));
    subject.setField(QStringLiteral("Sen"), QStringLiteral("34"));
    subject.setField(QStringLiteral("Group"), QStringLiteral("A"));
    answer.addNew();
    answer.setField(QStringLiteral("Code"), code);
    Transaction transaction(DataFile::Main);
    // Why an entry could not be written, so that a failed run says so.
    QString why;
    const auto tell = qScopeGuard([&why] {
        if (!why.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(why));
    });
    const QList<View::Change> given = audited ? subject.pendingChanges() : QList<View::Change>();
    return transaction.begun() && subject.save() && answer.save() &&
           (!audited || AuditTrail::append(QStringLiteral("register"), code,
                                           {{QStringLiteral("fields"), AuditTrail::fieldsOf(given)}},
                                           AuditTrail::valuesOf(given, false), &why)) &&
           transaction.commit();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 4 || QByteArray(argv[1]) != "--one") {
        QList<int> sizes;
        for (int i = 1; i < argc; ++i)
            sizes.append(std::atoi(argv[i]));
        return Bench::runSideBySide(argv[0], sizes.isEmpty() ? QList<int>{100000} : sizes);
    }
    const int subjects = std::atoi(argv[2]);
    const bool server = QByteArray(argv[3]) == "server";
    const qint64 entries = qEnvironmentVariableIsEmpty("ZAVO_BENCH_AUDIT_ENTRIES")
                               ? 1000000
                               : qEnvironmentVariable("ZAVO_BENCH_AUDIT_ENTRIES").toLongLong();
    QTemporaryDir dir;
    const QString schema = QStringLiteral("bench_audit_%1").arg(QCoreApplication::applicationPid());
    if (server && !Bench::useServer(dir.path(), schema))
        return 1;
    QElapsedTimer timer;
    timer.start();
    if (!Bench::openFilledDatabase(dir.path(), subjects) || !fillTrail(entries))
        return 2;
    Bench::figure("fixture built (subjects and trail)", millisecondsSince(timer), "ms");

    // Audited and unaudited registrations in turn, so that both meet the same state of the machine.
    View subject(DataFile::Main, QStringLiteral("IDE"));
    View answer(DataFile::Main, QStringLiteral("Answer"));
    subject.open();
    answer.open();
    std::vector<double> plain, audited;
    // Enough of each for a p99 that is not one unlucky registration: the 20th slowest of 2,000.
    constexpr int rounds = 2000;
    for (int round = 0; round < rounds; ++round) {
        for (const bool withEntry : {round % 2 == 0, round % 2 != 0}) {
            QElapsedTimer one;
            one.start();
            if (!registerOne(subject, answer, QStringLiteral("b%1%2").arg(round).arg(withEntry ? u'a' : u'p'),
                             withEntry))
                return 3;
            (withEntry ? audited : plain).push_back(millisecondsSince(one));
        }
    }
    const double plainP99 = percentile(plain, 99);
    const double auditedP99 = percentile(audited, 99);
    Bench::figure("registration without entry, median", percentile(plain, 50), "ms");
    Bench::figure("registration without entry, p99", plainP99, "ms");
    Bench::figure("registration with entry, median", percentile(audited, 50), "ms");
    Bench::figure("registration with entry, p99", auditedP99, "ms");
    Bench::figure("entry's cost at the median", percentile(audited, 50) - percentile(plain, 50), "ms");
    Bench::figure("entry's cost at p99 (target within 1)", auditedP99 - plainP99, "ms");

    timer.restart();
    const double cpuBefore = cpuSeconds();
    const AuditTrail::CheckResult result = AuditTrail::check();
    const double checkMs = millisecondsSince(timer);
    const double checkCpu = cpuSeconds() - cpuBefore;
    Bench::figure("chain checked", double(result.entries),
                  result.whole() ? "entries, whole" : "entries, NOT WHOLE");
    Bench::figure("chain check rate (target 200000)", double(result.entries) / (checkMs / 1000.0),
                  "entries/s");
    // On a shared machine the time the program itself ran says more than the clock.
    Bench::figure("chain check rate on the program's own processor time", double(result.entries) / checkCpu,
                  "entries/s");

    // What an audit window reads when it opens and filters.
    QList<AuditTrail::Entry> page;
    timer.restart();
    AuditTrail::page({}, 0, 100, &page);
    Bench::figure("newest 100 entries", millisecondsSince(timer), "ms");
    qint64 count = 0;
    timer.restart();
    AuditTrail::count({}, &count);
    Bench::figure("count of all entries", millisecondsSince(timer), "ms");
    AuditTrail::Filter oneCode;
    oneCode.code = QStringLiteral("4711");
    timer.restart();
    AuditTrail::page(oneCode, 0, 100, &page);
    AuditTrail::count(oneCode, &count);
    Bench::figure("one code's newest 100 and count", millisecondsSince(timer), "ms");

    if (server)
        Bench::dropServerSchema(schema);
    DataFiles::closeAll();
    return 0;
}
