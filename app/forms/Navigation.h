#pragma once

namespace Zavo {

class Frm1;

// The main window closes itself when another window takes over the screen; that window brings
// a fresh main window back with this when it finishes.
Frm1* showMainWindow();

} // namespace Zavo
