#include "DataStore.h"
#include "Startup.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstring>

int main(int argc, char* argv[])
{
    if (Zavo::printVersionIfAsked(argc, argv, "Zavo"))
        return 0;
    // The set-up as IT checks it, from a terminal or a script: no window.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) {
            QCoreApplication check(argc, argv);
            return Zavo::DataStore::printSetUpCheck();
        }
    }
    QApplication app(argc, argv);
    return Zavo::runClinicProgram(app);
}
