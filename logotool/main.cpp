/*
 * Runs the logo window as a program of its own, entering the event loop only if load() succeeds;
 * otherwise it exits with 1.
 */
#include "Application.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "PersianDate.h"
#include "Frmpicture.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (Zavo::printVersionIfAsked(argc, argv, "picstore"))
        return 0;
    QApplication app(argc, argv);
    Zavo::prepareApplication(app);
    Zavo::Dialogs::setDayText([](const QDate& day) { return Zavo::PersianDate::text(day); });
    int code = 1;
    {
        Zavo::Frmpicture window;
        if (window.load()) {
            window.show();
            code = app.exec();
        }
    }
    // The window is already destroyed here.
    Zavo::DataFiles::closeAll();
    return code;
}
