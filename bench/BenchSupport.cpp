/*
 * Builds the benches' databases and gathers their measurements. On the server, useServer has to
 * write the folder's zavo.ini before openFilledDatabase opens the data files and fills them, and
 * dropServerSchema needs that connection still open. A measuring process prints its results
 * through figure(); runSideBySide starts such processes, reads those lines back from their output
 * and lays them out as one table.
 */
#include "BenchSupport.h"

#include "DataFiles.h"
#include "Schema.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <cstdio>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace Zavo::Bench {

// The key includes its colon. A line "VmRSS:   51200 kB" loses the key, is trimmed to "51200 kB"
// and gives 51200 from the part before the blank.
long statusKiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files under /proc report a size of 0, so a loop until atEnd() would stop at once; readAll()
    // reads until nothing more comes.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

bool openFilledDatabase(const QString& folder, int subjects, bool withKeys)
{
    // Set before openAll(), which is to find its files in this folder. When opening fails, the
    // filling is skipped but the memory steps below still run.
    qputenv("ZAVO_HOME", folder.toLocal8Bit());
    const bool filled = DataFiles::openAll(nullptr) && fillSubjects(subjects, withKeys);
#ifdef __GLIBC__
    // The fixture's large page cache goes back to the system: the memory measured afterwards is
    // the program's own.
    malloc_trim(0);
#endif
    // The peak is counted from here: the fixture's page cache is not the program's.
    resetPeakMemory();
    return filled;
}

void resetPeakMemory()
{
    QFile peak(QStringLiteral("/proc/self/clear_refs"));
    // Linux then lowers VmHWM to the present resident size, which is why the caller trims the heap
    // first. Where the file cannot be opened, the earlier peak stays.
    if (peak.open(QIODevice::WriteOnly))
        peak.write("5");
}

bool useServer(const QString& folder, const QString& schema)
{
    if (qEnvironmentVariableIsEmpty("ZAVO_TEST_PGPORT") || qEnvironmentVariableIsEmpty("ZAVO_TEST_PGHOST"))
        return false;
    // QSettings writes its values out when it is destroyed, so the file is complete by the time
    // the caller opens the database.
    QSettings ini(folder + QStringLiteral("/zavo.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("database/store"), QStringLiteral("server"));
    for (const auto& [key, variable] :
         {std::pair{"host", "ZAVO_TEST_PGHOST"}, std::pair{"port", "ZAVO_TEST_PGPORT"},
          std::pair{"dbname", "ZAVO_TEST_PGDATABASE"}, std::pair{"user", "ZAVO_TEST_PGUSER"}})
        ini.setValue(QStringLiteral("database/") + QString::fromLatin1(key),
                     QString::fromLocal8Bit(qgetenv(variable)));
    ini.setValue(QStringLiteral("database/schema"), schema);
    return true;
}

void dropServerSchema(const QString& schema)
{
    QSqlQuery drop(DataFiles::database(DataFile::Main));
    // Keeps the server from reporting a notice about the objects that CASCADE takes along with the
    // schema.
    drop.exec(QStringLiteral("SET client_min_messages TO warning"));
    drop.exec(QStringLiteral("DROP SCHEMA ") + quoted(schema) + QStringLiteral(" CASCADE"));
}

// The line has four fields parted by tabs, and the reader drops a line with any other number, so
// neither name nor unit may contain a tab.
void figure(const char* name, double value, const char* unit)
{
    std::printf("FIGURE\t%s\t%.2f\t%s\n", name, value, unit);
    // Output to a pipe is held in a buffer; flushing each line lets the figures already taken
    // reach the parent even if the run dies later.
    std::fflush(stdout);
}

// Each pairing of store and size gets a fresh process, so that one run's memory and caches do not
// colour the next. The three arguments after the program's name bring argc to 4, which sends the
// child's main to measuring instead of back here.
int runSideBySide(const char* program, const QList<int>& sizes)
{
    QStringList stores{QStringLiteral("files")};
    if (!qEnvironmentVariableIsEmpty("ZAVO_TEST_PGPORT"))
        stores.append(QStringLiteral("server"));
    QStringList columns;
    QStringList names;
    QHash<QString, QHash<QString, QString>> values; // figure -> column -> value
    QHash<QString, QString> units;
    QFile loadFile(QStringLiteral("/proc/loadavg"));
    loadFile.open(QIODevice::ReadOnly);
    const QByteArray loadBefore = loadFile.readAll().trimmed();
    for (const QString& store : std::as_const(stores)) {
        for (int size : sizes) {
            const QString column = store + u' ' + QString::number(size);
            columns.append(column);
            QProcess run;
            // Errors go straight to the terminal, while standard output is kept for the parsing
            // below.
            run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            run.start(QString::fromLocal8Bit(program),
                      {QStringLiteral("--one"), QString::number(size), store});
            // -1 waits without limit; the default of 30 seconds would give up on a long run.
            run.waitForFinished(-1);
            const QList<QByteArray> lines = run.readAllStandardOutput().split('\n');
            for (const QByteArray& line : lines) {
                const QList<QByteArray> parts = line.split('\t');
                if (parts.size() != 4 || parts.at(0) != "FIGURE")
                    continue;
                const QString name = QString::fromUtf8(parts.at(1));
                // The hashes keep no order, so this list holds the figures in the order they first
                // appear, which becomes the order of the rows.
                if (!names.contains(name))
                    names.append(name);
                values[name][column] = QString::fromUtf8(parts.at(2));
                units[name] = QString::fromUtf8(parts.at(3));
            }
            // Figures printed before the failure stay in the table; a run that exits with 2 also
            // shows 2 in the "run failed" row.
            if (run.exitCode() != 0)
                values[QStringLiteral("run failed")][column] = QString::number(run.exitCode());
        }
    }
    QFile loadAfterFile(QStringLiteral("/proc/loadavg"));
    loadAfterFile.open(QIODevice::ReadOnly);
    if (values.contains(QStringLiteral("run failed")))
        names.append(QStringLiteral("run failed"));
    std::printf("%-60s", "");
    for (const QString& column : std::as_const(columns))
        std::printf("%16s", qPrintable(column));
    std::printf("\n");
    for (const QString& name : std::as_const(names)) {
        std::printf("%-60s", qPrintable(name + QStringLiteral(" (") + units.value(name) + u')'));
        // A figure that this column's run did not print shows as "-".
        for (const QString& column : std::as_const(columns))
            std::printf("%16s", qPrintable(values.value(name).value(column, QStringLiteral("-"))));
        std::printf("\n");
    }
    std::printf("load average before: %s\nload average after:  %s\n", loadBefore.constData(),
                loadAfterFile.readAll().trimmed().constData());
    return 0;
}

bool fillSubjects(int count, bool withKeys)
{
    QSqlDatabase db = DataFiles::database(DataFile::Main);
    QSqlQuery query(db);
    // A large page cache while the files store builds the indexes (the server refuses the word,
    // outside the transaction, and nothing changes there).
    query.exec(QStringLiteral("PRAGMA cache_size = -262144"));
    if (!db.transaction())
        return false;
    // The rows are made by the database itself, two statements in all; the secondary indexes are
    // built again afterwards in one pass each. Every tenth subject is left unscored and unanswered.
    const QStringList indexes{QStringLiteral("IDE_Group"),    QStringLiteral("IDE_FName"),
                              QStringLiteral("IDE_LName"),    QStringLiteral("IDE_CodeKey"),
                              QStringLiteral("IDE_FNameKey"), QStringLiteral("IDE_LNameKey"),
                              QStringLiteral("IDE_GroupKey"), QStringLiteral("Answer_CodeKey")};
    // After the first failure && skips the remaining statements, so query.lastError() still holds
    // that failure when it is printed below.
    bool ok = true;
    for (const QString& index : indexes)
        ok = ok && query.exec(QStringLiteral("DROP INDEX IF EXISTS ") + quoted(index));
    // Yields the numbers 1 to count, one per subject. The count must be at least 1, since the
    // first SELECT gives 1 whatever the limit.
    const QString numbers =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
            .arg(count);
    // A CASE without ELSE gives NULL, so subjects 10, 20 and so on get no scores or answers.
    // Subject 23 gets 23 % 21 = 2, 161 % 21 = 14 and 69 % 13 = 4, with 20 as their sum in Kol.
    // Keep the blank after each modulo sign: arg() takes a % directly followed by a digit for a
    // place marker.
    const QString scored = QStringLiteral("i % 10 <> 0");
    ok =
        ok &&
        query.exec(
            numbers +
            QStringLiteral(
                "INSERT INTO \"IDE\" (\"Code\", \"FName\", \"LName\", \"Sen\", \"Jens\", \"Taahol\", \"Tahsil\", \"Date\", "
                "\"Time\", \"Group\", \"Afsalamati\", \"AnxDep\", \"Eteghad\", \"Kol\"%2) "
                "SELECT CAST(i AS TEXT), 'نام ' || CAST(i % 5000 AS TEXT), 'خانوادگی ' || CAST(i % 7000 AS TEXT), "
                "CAST(18 + i % 60 AS TEXT), CASE WHEN i % 2 = 1 THEN 'مرد' ELSE 'زن' END, "
                "CASE WHEN i % 3 <> 0 THEN 'مجرد' ELSE 'متأهل' END, "
                "CASE i % 4 WHEN 0 THEN 'دیپلم' WHEN 1 THEN 'کارشناسی' WHEN 2 THEN 'کارشناسی ارشد روان‌شناسی' ELSE 'دکتری' END, "
                "'1403/01/01', '10:00:00', substr('ABCDEFG', i % 7 + 1, 1), "
                "CASE WHEN %1 THEN i % 21 END, CASE WHEN %1 THEN (i * 7) % 21 END, CASE WHEN %1 THEN (i * 3) % 13 END, "
                "CASE WHEN %1 THEN i % 21 + (i * 7) % 21 + (i * 3) % 13 END%3 FROM n")
                .arg(
                    scored,
                    withKeys ? QStringLiteral(", \"CodeKey\", \"FNameKey\", \"LNameKey\", \"GroupKey\"")
                             : QString(),
                    // The keys as the views write them: these names fold to themselves without their blanks.
                    withKeys
                        ? QStringLiteral(
                              ", CAST(i AS TEXT), 'نام' || CAST(i % 5000 AS TEXT), 'خانوادگی' || CAST(i % 7000 AS TEXT), "
                              "lower(substr('ABCDEFG', i % 7 + 1, 1))")
                        : QString()));
    // The two lists grow in step, because a value is matched to its column by position alone.
    QStringList columns{QStringLiteral("\"Code\"")};
    QStringList values{QStringLiteral("CAST(i AS TEXT)")};
    if (withKeys) {
        columns.append(QStringLiteral("\"CodeKey\""));
        values.append(QStringLiteral("CAST(i AS TEXT)"));
    }
    // Answers run from 0 to 4: subject 23 gets (23 + 4) % 5 = 2 for item 4.
    for (int item = 1; item <= 13; ++item) {
        columns.append(quoted(QString::number(item)));
        values.append(
            QStringLiteral("CASE WHEN %1 THEN CAST((i + %2) % 5 AS TEXT) END").arg(scored).arg(item));
    }
    ok = ok && query.exec(numbers + QStringLiteral("INSERT INTO \"Answer\" (") + columns.join(u',') +
                          QStringLiteral(") SELECT ") + values.join(u',') + QStringLiteral(" FROM n"));
    for (const QString& index : schemaOf(DataFile::Main).indexes)
        ok = ok && query.exec(index);
    if (!ok)
        qWarning("%s", qPrintable(query.lastError().text()));
    // A failed commit also makes the result false; after a rollback the comma expression gives
    // false.
    ok = ok ? db.commit() : (db.rollback(), false);
    // Runs once the transaction has ended, as the server's refusal inside it would abort the whole
    // filling. SQLite reads a negative size as KiB, so the cache shrinks from 256 MiB to about 2
    // MiB.
    query.exec(QStringLiteral("PRAGMA cache_size = -2000"));
    return ok;
}

} // namespace Zavo::Bench
