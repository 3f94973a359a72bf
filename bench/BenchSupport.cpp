#include "BenchSupport.h"

#include "DataFiles.h"

#include <QFile>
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
    if (!db.transaction())
        return false;
    QSqlQuery subject(db);
    subject.prepare(QStringLiteral("INSERT INTO \"IDE\" (\"Code\", \"FName\", \"LName\", \"Sen\", \"Jens\", \"Taahol\", "
                                   "\"Tahsil\", \"Date\", \"Time\", \"Group\", \"Afsalamati\", \"AnxDep\", \"Eteghad\", \"Kol\") "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QStringList columns{QStringLiteral("\"Code\"")};
    for (int item = 1; item <= 13; ++item)
        columns.append(quoted(QString::number(item)));
    QSqlQuery answer(db);
    answer.prepare(QStringLiteral("INSERT INTO \"Answer\" (") + columns.join(u',') + QStringLiteral(") VALUES (") +
                   QStringList(14, QStringLiteral("?")).join(u',') + u')');
    const QString education[] = {QStringLiteral("دیپلم"), QStringLiteral("کارشناسی"),
                                 QStringLiteral("کارشناسی ارشد روان‌شناسی"), QStringLiteral("دکتری")};
    const QVariant none(QMetaType(QMetaType::Int));
    bool ok = true;
    for (int i = 1; ok && i <= count; ++i) {
        const bool scored = i % 10 != 0;
        const int a = i % 21, b = (i * 7) % 21, c = (i * 3) % 13;
        const QVariantList values{QString::number(i), QStringLiteral("نام %1").arg(i % 5000),
                                  QStringLiteral("خانوادگی %1").arg(i % 7000), QString::number(18 + i % 60),
                                  i % 2 ? QStringLiteral("مرد") : QStringLiteral("زن"),
                                  i % 3 ? QStringLiteral("مجرد") : QStringLiteral("متأهل"), education[i % 4],
                                  QStringLiteral("1403/01/01"), QStringLiteral("10:00:00"), QString(QChar(u'A' + i % 7)),
                                  scored ? QVariant(a) : none, scored ? QVariant(b) : none, scored ? QVariant(c) : none,
                                  scored ? QVariant(a + b + c) : none};
        for (const QVariant& value : values)
            subject.addBindValue(value);
        answer.addBindValue(QString::number(i));
        for (int item = 1; item <= 13; ++item)
            answer.addBindValue(scored ? QVariant(QString::number((i + item) % 5)) : QVariant(QMetaType(QMetaType::QString)));
        ok = subject.exec() && answer.exec();
    }
    return ok ? db.commit() : (db.rollback(), false);
}

} // namespace Zavo::Bench
