/*
 * Starts the updater: returns early when a version request was answered, otherwise runs the
 * window's event loop.
 */
#include "Application.h"
#include "Progress.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (Zavo::printVersionIfAsked(argc, argv, "zavoupdate"))
        return 0;
    QApplication app(argc, argv);
    Zavo::prepareApplication(app);
    Zavo::Progress window;
    window.show();
    return app.exec();
}
