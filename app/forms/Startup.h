#pragma once

#include "Application.h"

class QApplication;

namespace Zavo {

// Prepares the application (right-to-left layout, fonts), opens the data files and shows the
// main window; returns the exit code. A data file that is not ours ends the program with a
// message naming it. A copy already running on the same data folder is brought to the front
// instead, and this one ends.
int runClinicProgram(QApplication& app);

// Raises the program's open windows (a second start asked for them).
void bringProgramToFront();

} // namespace Zavo
