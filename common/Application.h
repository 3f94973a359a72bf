#pragma once

class QApplication;
class QIcon;

namespace Zavo {

// The application-wide settings every program of ours makes first: its name, the right-to-left
// layout, the substitutions for the documented font names, Persian standard buttons and file
// choosers, captions without underlines inside Persian words, and the icon of every window.
void prepareApplication(QApplication& app);

// The icon of every window of the three programs, in the sizes the desktop asks for.
QIcon programIcon();

// True when the arguments ask for the version: it has then been printed ("Zavo 2.0.6") and the
// caller ends without a window. Called before the application object exists, so it needs no display.
bool printVersionIfAsked(int argc, char* argv[], const char* program);

} // namespace Zavo
