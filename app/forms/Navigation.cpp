/*
 * Shows a new main window, which deletes itself when closed.
 */
#include "Navigation.h"

#include "Frm1.h"

namespace Zavo {

Frm1* showMainWindow()
{
    auto* window = new Frm1;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

} // namespace Zavo
