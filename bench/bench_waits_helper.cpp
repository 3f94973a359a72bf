// The helper of bench/waits, which times the windows from outside on an X server:
//   bench_waits_helper fill FOLDER SUBJECTS [SCHEMA]   fills the data folder (on the server that the
//                                                      ZAVO_TEST_PG* variables name when a schema
//                                                      is given) and closes it as the program does
//   bench_waits_helper places SKIN                     prints where the controls the bench clicks
//                                                      and types into lie in their windows, under
//                                                      the theme of that skin file (the program
//                                                      folder's, which this folder lacks)
#include "BenchSupport.h"
#include "DailyBackup.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "Frm1.h"
#include "FrmCode.h"
#include "StatisticsWindow.h"
#include "SubjectSelection.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

using namespace Zavo;

namespace {

void place(const char* name, QWidget* control, const QPoint& inControl)
{
    const QPoint at = control->mapTo(control->window(), inControl);
    std::printf("%s %d %d\n", name, at.x(), at.y());
}

void placeCentre(const char* name, QWidget* control)
{
    place(name, control, control->rect().center());
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerFontSubstitutions();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "fill" && argc >= 4) {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        const bool server = argc >= 5;
        if (server && !Bench::useServer(folder, QString::fromLocal8Bit(argv[4])))
            return 2;
        if (!Bench::openFilledDatabase(folder, std::atoi(argv[3]), true))
            return 1;
        // The first open writes what an older file lacks; the program then finds it ready.
        DataFiles::closeAll();
        if (!DataFiles::openAll(nullptr))
            return 1;
        // The day's backup is taken care of as on a clinic's computer after its first day: the
        // starts timed show no message about it (here: no recovery passphrase, said once, now).
        DailyBackup::runIfDue(QDate::currentDate());
        DailyBackup::takeProblem();
        DataFiles::closeAll();
        return 0;
    }
    if (mode == "places" && argc >= 3) {
        QFile skinFile(QString::fromLocal8Bit(argv[2]));
        if (!skinFile.open(QIODevice::ReadOnly))
            return 1;
        const QString skin = QString::fromUtf8(skinFile.readAll());
        QTemporaryDir dir;
        if (!Bench::openFilledDatabase(dir.path(), 100, true))
            return 1;
        Dialogs::setScripted(true);
        Frm1 main;
        main.setStyleSheet(skin);
        main.show();
        QApplication::processEvents();
        placeCentre("main.list", main.findChild<QPushButton*>(QStringLiteral("Command4")));
        FrmCode list;
        list.setStyleSheet(skin);
        list.show();
        QApplication::processEvents();
        placeCentre("list.statistics", list.findChild<QPushButton*>(QStringLiteral("Command4")));
        auto* names = list.findChild<QComboBox*>(QStringLiteral("DataCombo1"));
        placeCentre("list.lastname", names->lineEdit());
        StatisticsWindow statistics(SubjectSelection::all());
        statistics.setStyleSheet(skin);
        statistics.show();
        QApplication::processEvents();
        auto* pages = statistics.findChild<QTabWidget*>(QStringLiteral("StatisticsPages"));
        place("statistics.comparisontab", pages->tabBar(), pages->tabBar()->tabRect(1).center());
        pages->setCurrentIndex(1);
        QApplication::processEvents();
        placeCentre("statistics.compare", statistics.findChild<QPushButton*>(QStringLiteral("CompareRun")));
        main.setConfirmMark(QStringLiteral("1"));
        DataFiles::closeAll();
        return 0;
    }
    std::fprintf(stderr, "bench_waits_helper fill FOLDER SUBJECTS [SCHEMA] | places SKIN\n");
    return 2;
}
