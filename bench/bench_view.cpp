// Figures for the view on a large subject table: narrowing to one code, saving a new row, and
// opening a whole-table view, with the resident memory after the open.
#include "DataFiles.h"
#include "View.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

using namespace Zavo;

namespace {

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int subjects = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    qputenv("ZAVO_HOME", dir.path().toLocal8Bit());
    if (!DataFiles::openAll(nullptr))
        return 1;
    {
        QSqlDatabase db = DataFiles::database(DataFile::Main);
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO \"IDE\" (\"Code\", \"FName\", \"LName\", \"Sen\", \"Group\", \"Kol\") "
                                      "VALUES (?, ?, ?, ?, ?, ?)"));
        QSqlQuery answer(db);
        answer.prepare(QStringLiteral("INSERT INTO \"Answer\" (\"Code\") VALUES (?)"));
        for (int i = 1; i <= subjects; ++i) {
            insert.addBindValue(QString::number(i));
            insert.addBindValue(QStringLiteral("نام %1").arg(i % 5000));
            insert.addBindValue(QStringLiteral("خانوادگی %1").arg(i % 7000));
            insert.addBindValue(QString::number(20 + i % 50));
            insert.addBindValue(QString(QChar(u'A' + i % 7)));
            insert.addBindValue(i % 52);
            insert.exec();
            answer.addBindValue(QString::number(i));
            answer.exec();
        }
        db.commit();
    }
    const long before = residentKiB();

    QElapsedTimer timer;
    timer.start();
    View view(DataFile::Main, QStringLiteral("IDE"));
    view.open();
    const double openMs = timer.nsecsElapsed() / 1e6;
    const long afterOpen = residentKiB();

    const int narrows = 2000;
    timer.restart();
    for (int i = 0; i < narrows; ++i)
        view.narrow(QStringLiteral("Code"), QString::number(1 + (i * 7919) % subjects));
    const double narrowMs = timer.nsecsElapsed() / 1e6 / narrows;

    const int saves = 200;
    timer.restart();
    for (int i = 0; i < saves; ++i) {
        view.addNew();
        view.setField(QStringLiteral("Code"), QStringLiteral("new-%1").arg(i));
        view.setField(QStringLiteral("FName"), QStringLiteral("x"));
        view.save();
    }
    const double saveMs = timer.nsecsElapsed() / 1e6 / saves;

    std::printf("subjects            %d\n", subjects);
    std::printf("open IDE view       %.2f ms (target < 300 ms)\n", openMs);
    std::printf("resident after open %.1f MB (before %.1f MB, target < 100 MB)\n", afterOpen / 1024.0, before / 1024.0);
    std::printf("narrow to one code  %.4f ms (target well under 1 ms)\n", narrowMs);
    std::printf("save a new row      %.2f ms (target < 10 ms; synchronous=FULL)\n", saveMs);
    DataFiles::closeAll();
    return 0;
}
