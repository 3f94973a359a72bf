#pragma once

class QApplication;

namespace Zavo {

// The application-wide settings every program of ours makes first: its name, the right-to-left
// layout and the substitutions for the documented font names.
void prepareApplication(QApplication& app);

} // namespace Zavo
