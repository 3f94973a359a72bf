#pragma once

class QApplication;

namespace Zavo {

// The application-wide settings every program of ours makes first: its name, the right-to-left
// layout, the substitutions for the documented font names and Persian standard buttons and
// file choosers.
void prepareApplication(QApplication& app);

} // namespace Zavo
