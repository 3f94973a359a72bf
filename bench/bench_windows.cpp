// Figures for the clinic's everyday steps on a large database: the one-time filling of the search
// keys of a file written by an older version, apart; start to the main window shown,
// one registration through the window, opening the questionnaire for one subject and scoring one
// subject, with the resident memory. A second argument "server" measures the same on the server
// store (run under scripts/with-postgres, whose ZAVO_TEST_PG* variables name the server).
#include "BenchSupport.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "Frm1.h"
#include "FrmTest.h"
#include "FrmkLID.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

using namespace Zavo;

namespace {

double millisecondsSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerFontSubstitutions();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const int subjects = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const bool server = argc > 2 && QByteArray(argv[2]) == "server";
    if (server) {
        QSettings ini(dir.filePath(QStringLiteral("zavo.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("database/store"), QStringLiteral("server"));
        for (const auto& [key, variable] : {std::pair{"host", "ZAVO_TEST_PGHOST"}, std::pair{"port", "ZAVO_TEST_PGPORT"},
                                            std::pair{"dbname", "ZAVO_TEST_PGDATABASE"}, std::pair{"user", "ZAVO_TEST_PGUSER"}})
            ini.setValue(QStringLiteral("database/") + QString::fromLatin1(key), QString::fromLocal8Bit(qgetenv(variable)));
        ini.setValue(QStringLiteral("database/schema"), QStringLiteral("bench_windows_%1").arg(QCoreApplication::applicationPid()));
    }
    if (!Bench::openFilledDatabase(dir.path(), subjects))
        return 1;
    DataFiles::closeAll();
    Dialogs::setScripted(true);

    // The rows were written without their search keys, as by an older version: the first open
    // fills them once. That is measured apart from the ordinary start, which finds them there.
    QElapsedTimer timer;
    timer.start();
    if (!DataFiles::openAll(nullptr))
        return 1;
    const double fillMs = millisecondsSince(timer);
    DataFiles::closeAll();

    timer.restart();
    if (!DataFiles::openAll(nullptr))
        return 1;
    auto* main = new Frm1;
    main->show();
    QApplication::processEvents();
    const double startMs = millisecondsSince(timer);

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
    const double registrationMs = millisecondsSince(timer) / registrations;
    const bool registered = Dialogs::takeShown().isEmpty();

    const int openings = 20;
    timer.restart();
    for (int i = 0; i < openings; ++i) {
        FrmTest questionnaire;
        questionnaire.narrowTo(QString::number(subjects / 2 + i));
        questionnaire.show();
        QApplication::processEvents();
    }
    const double questionnaireMs = millisecondsSince(timer) / openings;

    FrmkLID scoring;
    scoring.show();
    QApplication::processEvents();
    const int scorings = 20;
    timer.restart();
    for (int i = 0; i < scorings; ++i) {
        Dialogs::queueAnswer(QString::number(subjects / 3 + i));
        scoring.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    }
    const double scoringMs = millisecondsSince(timer) / scorings;

    std::printf("store                       %s\n", server ? "server" : "files");
    std::printf("subjects                    %d\n", subjects);
    std::printf("first start of an older file %.1f ms (search keys filled once)\n", fillMs);
    std::printf("start to main window        %.1f ms (target < 500 ms)\n", startMs);
    std::printf("one registration            %.2f ms (target < 50 ms)%s\n", registrationMs, registered ? "" : " NOT STORED");
    std::printf("open questionnaire window   %.2f ms (target < 100 ms)\n", questionnaireMs);
    std::printf("score one subject           %.2f ms (target < 100 ms)\n", scoringMs);
    std::printf("resident now / peak         %.1f MB / %.1f MB (target < 150 MB)\n", Bench::statusKiB("VmRSS:") / 1024.0,
                Bench::statusKiB("VmHWM:") / 1024.0);
    main->setConfirmMark(QStringLiteral("1"));
    delete main;
    if (server) {
        QSqlQuery drop(DataFiles::database(DataFile::Main));
        drop.exec(QStringLiteral("SET client_min_messages TO warning"));
        drop.exec(QStringLiteral("DROP SCHEMA ") + quoted(QStringLiteral("bench_windows_%1").arg(QCoreApplication::applicationPid())) +
                  QStringLiteral(" CASCADE"));
    }
    return 0;
}
