/*
 * Answers a version request before any QApplication exists; otherwise runs the program.
 */
#include "Startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (Zavo::printVersionIfAsked(argc, argv, "Zavo"))
        return 0;
    QApplication app(argc, argv);
    return Zavo::runClinicProgram(app);
}
