// Figures for the clinic's everyday steps on a large database: the first start of a file written
// by an older version (its search keys written after the start, and inside it) and of one whose
// keys an earlier folding rule wrote, apart; start to
// the main window shown, the subject list opened and scrolled, one registration through the
// window, opening the questionnaire for one subject and scoring one subject, with the resident
// memory. "bench_windows [SIZES...]" runs 100,000 and 1,000,000 subjects (or the sizes given) on
// the files and, under scripts/with-postgres (whose ZAVO_TEST_PG* variables name the server),
// on the server, each in a process of its own, and prints them side by side.
#include "BenchSupport.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "Frm1.h"
#include "FrmTest.h"
#include "FrmkLID.h"
#include "FrmCode.h"
#include "SearchKey.h"
#include "Startup.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

using namespace Zavo;

namespace {

double millisecondsSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The start of a file whose keys are to be written as the program makes it: the main window at
// once, the keys written afterwards between events; each timed.
bool startWithKeysLeftForLater(const char* startFigure, const char* fillFigure)
{
    QElapsedTimer timer;
    timer.start();
    SearchKey::setFillLater(50000);
    const bool opened = DataFiles::openAll(nullptr);
    SearchKey::setFillLater(0);
    if (!opened)
        return false;
    {
        Frm1 first;
        first.show();
        QApplication::processEvents();
        Bench::figure(startFigure, millisecondsSince(timer), "ms");
        timer.restart();
        fillSearchKeysInUse(5000);
        while (SearchKey::fillPending())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        QApplication::processEvents();
        Bench::figure(fillFigure, millisecondsSince(timer), "ms");
        first.setConfirmMark(QStringLiteral("1"));
    }
    DataFiles::closeAll();
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Without "--one": every size on every store, side by side, each in a process of its own.
    if (argc < 4 || QByteArray(argv[1]) != "--one") {
        QList<int> sizes;
        for (int i = 1; i < argc; ++i)
            sizes.append(std::atoi(argv[i]));
        return Bench::runSideBySide(argv[0], sizes.isEmpty() ? QList<int>{100000, 1000000} : sizes);
    }
    registerFontSubstitutions();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const int subjects = std::atoi(argv[2]);
    const bool server = QByteArray(argv[3]) == "server";
    QTemporaryDir dir;
    const QString schema = QStringLiteral("bench_windows_%1").arg(QCoreApplication::applicationPid());
    if (server && !Bench::useServer(dir.path(), schema))
        return 2;
    // On the files the rows are written without their search keys, as by an older version.
    if (!Bench::openFilledDatabase(dir.path(), subjects, server))
        return 1;
    DataFiles::closeAll();
    Dialogs::setScripted(true);

    QElapsedTimer timer;
    if (!server) {
        // The older file's first start.
        if (!startWithKeysLeftForLater("older file: start to main window, keys left for later",
                                       "older file: keys written while in use"))
            return 1;
        // The same fill done whole inside the start, on a fresh copy of the older file.
        QTemporaryDir again;
        if (!Bench::openFilledDatabase(again.path(), subjects))
            return 1;
        DataFiles::closeAll();
        timer.restart();
        if (!DataFiles::openAll(nullptr))
            return 1;
        Bench::figure("older file: keys written inside the start", millisecondsSince(timer), "ms");
        // A file whose keys an earlier version folded by an earlier rule: all are written again.
        {
            QSqlQuery rule(DataFiles::database(DataFile::Main));
            if (!rule.exec(
                    QStringLiteral("UPDATE \"SearchKeyRule\" SET \"Rule\" = %1").arg(SearchKey::rule - 1)))
                return 1;
        }
        DataFiles::closeAll();
        if (!startWithKeysLeftForLater("earlier rule: start to main window, keys left for later",
                                       "earlier rule: keys written again while in use"))
            return 1;
        qputenv("ZAVO_HOME", dir.path().toLocal8Bit());
    } else {
        // The first open makes the key indexes the fixture left out.
        if (!DataFiles::openAll(nullptr))
            return 1;
        DataFiles::closeAll();
    }

    timer.restart();
    if (!DataFiles::openAll(nullptr))
        return 1;
    auto* main = new Frm1;
    main->show();
    QApplication::processEvents();
    Bench::figure("start to main window (target 200)", millisecondsSince(timer), "ms");
    Bench::figure("resident memory, main window", Bench::statusKiB("VmRSS:") / 1024.0, "MB");

    timer.restart();
    {
        FrmCode list;
        list.show();
        // Offscreen, show() lays the window out and paints it whole; its name lists are read next.
        Bench::figure("subject list open: shown and painted (target 100)", millisecondsSince(timer), "ms");
        auto* names = list.findChild<QComboBox*>(QStringLiteral("DataCombo1"));
        for (int turn = 0; turn < 100 && !names->model()->property("loaded").toBool(); ++turn)
            QApplication::processEvents();
        Bench::figure("subject list open: name lists read too", millisecondsSince(timer),
                      names->model()->property("loaded").toBool() ? "ms" : "ms, NAMES NOT READ");
        Bench::figure("resident memory, list open (target 150)", Bench::statusKiB("VmRSS:") / 1024.0, "MB");
        auto* grid = list.findChild<QTableView*>(QStringLiteral("DataGrid1"));
        timer.restart();
        for (int page = 0; page < 40; ++page) {
            grid->scrollToBottom();
            QApplication::processEvents();
        }
        Bench::figure("list scrolled 40 times to its end", millisecondsSince(timer), "ms");
        Bench::figure("rows the grid then holds", grid->model()->rowCount(), "rows");
        Bench::figure("resident memory, list scrolled", Bench::statusKiB("VmRSS:") / 1024.0, "MB");
    }

    const int registrations = 20;
    timer.restart();
    for (int i = 0; i < registrations; ++i) {
        main->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        for (const char* box : {"Text6", "Text4", "Text5", "Text7"})
            main->findChild<QLineEdit*>(QString::fromLatin1(box))->setText(QStringLiteral("1"));
        for (const char* chooser : {"Combo1", "Combo2", "Combo3"})
            main->findChild<QComboBox*>(QString::fromLatin1(chooser))->setCurrentIndex(0);
        main->findChild<QPushButton*>(QStringLiteral("Command8"))->click();
    }
    Bench::figure("one registration (target 50)", millisecondsSince(timer) / registrations,
                  Dialogs::takeShown().isEmpty() ? "ms" : "ms, NOT STORED");

    const int openings = 20;
    timer.restart();
    for (int i = 0; i < openings; ++i) {
        FrmTest questionnaire;
        questionnaire.narrowTo(QString::number(subjects / 2 + i));
        questionnaire.show();
        QApplication::processEvents();
    }
    Bench::figure("open questionnaire window (target 100)", millisecondsSince(timer) / openings, "ms");

    FrmkLID scoring;
    scoring.show();
    QApplication::processEvents();
    const int scorings = 20;
    timer.restart();
    for (int i = 0; i < scorings; ++i) {
        Dialogs::queueAnswer(QString::number(subjects / 3 + i));
        scoring.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    }
    Bench::figure("score one subject (target 100)", millisecondsSince(timer) / scorings, "ms");
    Bench::figure("resident memory at the end", Bench::statusKiB("VmRSS:") / 1024.0, "MB");
    Bench::figure("resident memory, peak after the fixture", Bench::statusKiB("VmHWM:") / 1024.0, "MB");
    main->setConfirmMark(QStringLiteral("1"));
    delete main;
    if (server)
        Bench::dropServerSchema(schema);
    DataFiles::closeAll();
    return 0;
}
