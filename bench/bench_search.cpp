// Figures for searching a large subject list as a Persian keyboard types: the first start that
// gives existing rows their search keys, a later start, opening the subject list (its name lists
// in Persian order), and each keystroke in the last-name chooser typed with Arabic yeh and
// Persian digits, which must still find the rows stored with Persian yeh and ASCII digits; with
// the resident memory over many keystrokes.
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
#include <cstdio>
#include <vector>

using namespace Zavo;

namespace {

double millisecondsSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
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
    registerFontSubstitutions();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const int subjects = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    if (!Bench::openFilledDatabase(dir.path(), subjects))
        return 1;
    // The rows were written past the views, as in a file from before the search keys.
    DataFiles::closeAll();
    Dialogs::setScripted(true);

    QElapsedTimer timer;
    timer.start();
    if (!DataFiles::openAll(nullptr))
        return 1;
    const double firstStartMs = millisecondsSince(timer);
    DataFiles::closeAll();
    timer.restart();
    if (!DataFiles::openAll(nullptr))
        return 1;
    const double laterStartMs = millisecondsSince(timer);

    timer.restart();
    auto* window = new FrmCode;
    window->show();
    QApplication::processEvents();
    const double openMs = millisecondsSince(timer);

    auto* chooser = window->findChild<QComboBox*>(QStringLiteral("DataCombo1"));
    QAbstractItemModel* grid = window->findChild<QTableView*>(QStringLiteral("DataGrid1"))->model();
    QLineEdit* edit = chooser->lineEdit();
    // Stored as "خانوادگی 42" (Persian yeh, ASCII digits); typed with Arabic yeh and Persian digits.
    const QString typed = QStringLiteral("خانوادگي ۴۲");
    std::vector<double> keystrokes; // the key handled and the window painted again
    std::vector<double> filterings; // the key handled: filter run, grid model reset
    int found = -1;
    const int rounds = 50;
    long rssAfterFirst = 0;
    for (int round = 0; round < rounds; ++round) {
        dropKeys(edit);
        QApplication::processEvents();
        for (const QChar ch : typed) {
            timer.restart();
            typeChar(edit, ch);
            const double filtered = millisecondsSince(timer);
            QApplication::processEvents();
            keystrokes.push_back(millisecondsSince(timer));
            filterings.push_back(filtered);
        }
        found = grid->rowCount();
        if (round == 0)
            rssAfterFirst = Bench::statusKiB("VmRSS:");
    }
    const long rssAfterAll = Bench::statusKiB("VmRSS:");
    std::sort(keystrokes.begin(), keystrokes.end());
    std::sort(filterings.begin(), filterings.end());
    const double median = keystrokes[keystrokes.size() / 2];
    const double p95 = keystrokes[keystrokes.size() * 95 / 100];
    const double worst = keystrokes.back();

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

    std::printf("subjects: %d\n", subjects);
    std::printf("first start, keys given to every row: %.1f ms\n", firstStartMs);
    std::printf("later start: %.1f ms\n", laterStartMs);
    std::printf("subject list opened (name lists sorted): %.1f ms\n", openMs);
    std::printf("keystrokes: %zu, per keystroke with the repaint: median %.2f ms, 95th percentile %.2f ms, worst %.2f ms (target < 5 ms)\n",
                keystrokes.size(), median, p95, worst);
    std::printf("key handled without the repaint: median %.3f ms, worst %.3f ms\n", filterings[filterings.size() / 2],
                filterings.back());
    std::printf("narrowing alone: median %.3f ms, worst %.3f ms\n", narrowings[narrowings.size() / 2], narrowings.back());
    std::printf("rows found for \"%s\": %d (expected %d)\n", typed.toUtf8().constData(), found,
                subjects / 7000 + (42 <= subjects % 7000 ? 1 : 0));
    std::printf("resident memory after the first round %ld KiB, after %d rounds %ld KiB (growth %ld KiB)\n", rssAfterFirst,
                rounds, rssAfterAll, rssAfterAll - rssAfterFirst);
    delete window;
    return found > 0 ? 0 : 1;
}
