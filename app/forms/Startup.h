#pragma once

#include "Application.h"

class QApplication;

namespace Zavo {

// Prepares the application (right-to-left layout, fonts), opens the data files and shows the
// main window; returns the exit code. A data file that is not ours ends the program with a
// message naming it.
int runClinicProgram(QApplication& app);

} // namespace Zavo
