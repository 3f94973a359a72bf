#include "Fonts.h"
#include "Progress.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zavoupdate"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    Zavo::registerFontSubstitutions();
    Zavo::Progress window;
    window.show();
    return app.exec();
}
