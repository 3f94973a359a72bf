#include "BenchSupport.h"

#include "DataFiles.h"
#include "Schema.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace Zavo::Bench {

long statusKiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

bool openFilledDatabase(const QString& folder, int subjects)
{
    qputenv("ZAVO_HOME", folder.toLocal8Bit());
    return DataFiles::openAll(nullptr) && fillSubjects(subjects);
}

bool fillSubjects(int count)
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
    const QStringList indexes{QStringLiteral("IDE_Group"),    QStringLiteral("IDE_FName"),    QStringLiteral("IDE_LName"),
                              QStringLiteral("IDE_CodeKey"),  QStringLiteral("IDE_FNameKey"), QStringLiteral("IDE_LNameKey"),
                              QStringLiteral("IDE_GroupKey"), QStringLiteral("Answer_CodeKey")};
    bool ok = true;
    for (const QString& index : indexes)
        ok = ok && query.exec(QStringLiteral("DROP INDEX IF EXISTS ") + quoted(index));
    const QString numbers = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ").arg(count);
    const QString scored = QStringLiteral("i % 10 <> 0");
    ok = ok && query.exec(numbers + QStringLiteral(
        "INSERT INTO \"IDE\" (\"Code\", \"FName\", \"LName\", \"Sen\", \"Jens\", \"Taahol\", \"Tahsil\", \"Date\", "
        "\"Time\", \"Group\", \"Afsalamati\", \"AnxDep\", \"Eteghad\", \"Kol\") "
        "SELECT CAST(i AS TEXT), 'نام ' || CAST(i % 5000 AS TEXT), 'خانوادگی ' || CAST(i % 7000 AS TEXT), "
        "CAST(18 + i % 60 AS TEXT), CASE WHEN i % 2 = 1 THEN 'مرد' ELSE 'زن' END, "
        "CASE WHEN i % 3 <> 0 THEN 'مجرد' ELSE 'متأهل' END, "
        "CASE i % 4 WHEN 0 THEN 'دیپلم' WHEN 1 THEN 'کارشناسی' WHEN 2 THEN 'کارشناسی ارشد روان‌شناسی' ELSE 'دکتری' END, "
        "'1403/01/01', '10:00:00', substr('ABCDEFG', i % 7 + 1, 1), "
        "CASE WHEN %1 THEN i % 21 END, CASE WHEN %1 THEN (i * 7) % 21 END, CASE WHEN %1 THEN (i * 3) % 13 END, "
        "CASE WHEN %1 THEN i % 21 + (i * 7) % 21 + (i * 3) % 13 END FROM n").arg(scored));
    QStringList columns{QStringLiteral("\"Code\"")};
    QStringList values{QStringLiteral("CAST(i AS TEXT)")};
    for (int item = 1; item <= 13; ++item) {
        columns.append(quoted(QString::number(item)));
        values.append(QStringLiteral("CASE WHEN %1 THEN CAST((i + %2) % 5 AS TEXT) END").arg(scored).arg(item));
    }
    ok = ok && query.exec(numbers + QStringLiteral("INSERT INTO \"Answer\" (") + columns.join(u',') + QStringLiteral(") SELECT ") +
                          values.join(u',') + QStringLiteral(" FROM n"));
    for (const QString& index : schemaOf(DataFile::Main).indexes)
        ok = ok && query.exec(index);
    if (!ok)
        qWarning("%s", qPrintable(query.lastError().text()));
    ok = ok ? db.commit() : (db.rollback(), false);
    query.exec(QStringLiteral("PRAGMA cache_size = -2000"));
    return ok;
}

} // namespace Zavo::Bench
