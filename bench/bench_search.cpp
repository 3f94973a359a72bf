// Figures for searching a large subject list as a Persian keyboard types: the first start that
// gives existing rows their search keys, a later start, opening the subject list (its name lists
// in Persian order), and each keystroke in the last-name chooser typed with Arabic yeh and
// Persian digits, which must still find the rows stored with Persian yeh and ASCII digits; with
// the resident memory with the list open and over many keystrokes. "bench_search [SIZES...]"
// runs 100,000 and 1,000,000 subjects (or the sizes given) on the files and, under
// scripts/with-postgres, on the server, and prints them side by side.
#include "BenchSupport.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "FrmCode.h"
#include "View.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

using namespace Zavo;

namespace {

double millisecondsSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The processor time this thread has had, in milliseconds: on a shared machine the time that a
// keystroke costs, apart from the time it waited for a processor.
double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void typeChar(QWidget* box, QChar ch)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(box, &press);
    QApplication::sendEvent(box, &release);
}

void dropKeys(QLineEdit* box)
{
    // Ctrl+A then Backspace: the user empties the chooser (itself one filter change).
    QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(box, &all);
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(box, &back);
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Without "--one": every size on every store, side by side, each in a process of its own so
    // that its memory is its own.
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
    const QString schema = QStringLiteral("bench_search_%1").arg(QCoreApplication::applicationPid());
    if (server && !Bench::useServer(dir.path(), schema))
        return 2;
    QElapsedTimer timer;
    timer.start();
    // On the files the rows are written past the views, as in a file from before the search keys;
    // the server is given its keys (its first open of such rows is the restore's business).
    if (!Bench::openFilledDatabase(dir.path(), subjects, server))
        return 1;
    Bench::figure("fixture built", millisecondsSince(timer), "ms");
    DataFiles::closeAll();
    Dialogs::setScripted(true);

    timer.restart();
    if (!DataFiles::openAll(nullptr))
        return 1;
    Bench::figure(server ? "first start (key indexes made)" : "first start, keys given to every row",
                  millisecondsSince(timer), "ms");
    DataFiles::closeAll();
    timer.restart();
    if (!DataFiles::openAll(nullptr))
        return 1;
    Bench::figure("later start (data opened)", millisecondsSince(timer), "ms");

    timer.restart();
    auto* window = new FrmCode;
    window->show();
    // Offscreen, show() lays the window out and paints it whole; its name lists are read next.
    Bench::figure("subject list open: shown and painted (target 100)", millisecondsSince(timer), "ms");
    auto* chooser = window->findChild<QComboBox*>(QStringLiteral("DataCombo1"));
    for (int turn = 0; turn < 100 && !chooser->model()->property("loaded").toBool(); ++turn)
        QApplication::processEvents();
    const bool namesRead = chooser->model()->property("loaded").toBool();
    Bench::figure("subject list open: name lists read too", millisecondsSince(timer),
                  namesRead ? "ms" : "ms, NAMES NOT READ");
    Bench::figure("last names listed", chooser->count(), "names");
    Bench::figure("resident memory, list open", Bench::statusKiB("VmRSS:") / 1024.0, "MB");

    QAbstractItemModel* grid = window->findChild<QTableView*>(QStringLiteral("DataGrid1"))->model();
    QLineEdit* edit = chooser->lineEdit();
    // Stored as "خانوادگی 42" (Persian yeh, ASCII digits); typed with Arabic yeh and Persian digits.
    const QString typed = QStringLiteral("خانوادگي ۴۲");
    std::vector<double> keystrokes; // the key handled and the window painted again
    std::vector<double> filterings; // the key handled: filter run, grid model reset
    std::vector<double> filling;    // the keystrokes after which the grid shows rows
    std::vector<double> processor;  // the processor time of each keystroke with its repaint
    int found = -1;
    const int rounds = 50;
    long rssAfterFirst = 0;
    for (int round = 0; round < rounds; ++round) {
        dropKeys(edit);
        QApplication::processEvents();
        for (const QChar ch : typed) {
            const double startedOn = threadMilliseconds();
            timer.restart();
            typeChar(edit, ch);
            const double filtered = millisecondsSince(timer);
            QApplication::processEvents();
            keystrokes.push_back(millisecondsSince(timer));
            processor.push_back(threadMilliseconds() - startedOn);
            filterings.push_back(filtered);
            if (grid->rowCount() > 0)
                filling.push_back(keystrokes.back());
        }
        found = grid->rowCount();
        if (round == 0)
            rssAfterFirst = Bench::statusKiB("VmRSS:");
    }
    const long rssAfterAll = Bench::statusKiB("VmRSS:");
    std::sort(keystrokes.begin(), keystrokes.end());
    std::sort(filterings.begin(), filterings.end());
    std::sort(filling.begin(), filling.end());
    std::sort(processor.begin(), processor.end());

    // The narrowing alone, without the grid.
    View view(DataFile::Main, QStringLiteral("IDE"));
    view.open();
    std::vector<double> narrowings;
    for (int round = 0; round < rounds; ++round) {
        for (int length = 1; length <= typed.size(); ++length) {
            timer.restart();
            view.narrowFolded(QStringLiteral("LName"), typed.left(length));
            narrowings.push_back(millisecondsSince(timer));
        }
    }
    std::sort(narrowings.begin(), narrowings.end());

    Bench::figure("keystroke with repaint, median", keystrokes[keystrokes.size() / 2], "ms");
    Bench::figure("keystroke with repaint, p95 (target 5)", keystrokes[keystrokes.size() * 95 / 100], "ms");
    Bench::figure("keystroke with repaint, worst", keystrokes.back(), "ms");
    Bench::figure("keystroke with repaint, processor time, p95", processor[processor.size() * 95 / 100],
                  "ms");
    Bench::figure("keystroke that brings rows into the grid, median",
                  filling.empty() ? 0 : filling[filling.size() / 2], "ms");
    Bench::figure("key handled without repaint, median", filterings[filterings.size() / 2], "ms");
    Bench::figure("narrowing alone, median", narrowings[narrowings.size() / 2], "ms");
    const int expected = subjects / 7000 + (42 <= subjects % 7000 ? 1 : 0);
    Bench::figure("rows found for the typed name", found,
                  expected == found ? "as expected" : "NOT AS EXPECTED");
    Bench::figure("memory growth over the keystrokes", (rssAfterAll - rssAfterFirst) / 1024.0, "MB");
    delete window;
    if (server)
        Bench::dropServerSchema(schema);
    DataFiles::closeAll();
    return found == expected ? 0 : 1;
}
