// What a screen reader meets in the subject list: the size of the accessible tree under the
// window and the time to walk it (every node's name, role and rectangle), at many subjects.
// The peer is the grid's stock accessible table, which offers every cell as a child.
#include "BenchSupport.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "FrmCode.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdlib>

using namespace Zavo;

namespace {

// Reads each node as a screen reader's first pass does; returns the number of nodes.
long walk(QAccessibleInterface* node, qint64 deadlineMs, const QElapsedTimer& timer)
{
    if (!node)
        return 0;
    (void)node->text(QAccessible::Name);
    (void)node->role();
    (void)node->rect();
    long nodes = 1;
    const int children = node->childCount();
    for (int i = 0; i < children && timer.elapsed() < deadlineMs; ++i)
        nodes += walk(node->child(i), deadlineMs, timer);
    return nodes;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
    const QString schema = QStringLiteral("bench_accessible_%1").arg(QCoreApplication::applicationPid());
    if (server && !Bench::useServer(dir.path(), schema))
        return 2;
    if (!Bench::openFilledDatabase(dir.path(), subjects, true))
        return 1;
    Dialogs::setScripted(true);

    auto* window = new FrmCode;
    window->show();
    QCoreApplication::processEvents();
    auto* grid = window->findChild<QTableView*>(QStringLiteral("DataGrid1"));
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    Bench::figure("grid: rows the reader is told",
                  table->tableInterface() ? table->tableInterface()->rowCount() : -1, "rows");

    QElapsedTimer timer;
    timer.start();
    const long nodes = walk(QAccessible::queryAccessibleInterface(window), 600000, timer);
    Bench::figure("subject list: accessible nodes walked", double(nodes), "nodes");
    Bench::figure("subject list: whole accessible tree walked", double(timer.nsecsElapsed()) / 1e6, "ms");

    // The peer: the same rows in a grid with the stock accessible table, walked for at most
    // thirty seconds.
    QTableView stock;
    stock.setModel(grid->model());
    stock.resize(grid->size());
    stock.show();
    QCoreApplication::processEvents();
    QElapsedTimer peer;
    peer.start();
    const int stockChildren = QAccessible::queryAccessibleInterface(&stock)->childCount();
    const long stockNodes = walk(QAccessible::queryAccessibleInterface(&stock), 30000, peer);
    Bench::figure("peer (stock table): children of the grid", stockChildren, "nodes");
    Bench::figure("peer (stock table): nodes walked within 30 s", double(stockNodes), "nodes");
    Bench::figure("peer (stock table): walk", double(peer.nsecsElapsed()) / 1e6, "ms");

    delete window;
    DataFiles::closeAll();
    if (server)
        Bench::dropServerSchema(schema);
    return 0;
}
