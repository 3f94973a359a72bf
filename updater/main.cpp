#include "Application.h"
#include "Progress.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Zavo::prepareApplication(app);
    Zavo::Progress window;
    window.show();
    return app.exec();
}
