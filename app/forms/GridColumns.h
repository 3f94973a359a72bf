#pragma once

class QTableView;

namespace Zavo {

// The subject grid shows its four columns side by side without a horizontal scroll bar: at
// their documented widths when those fit, else narrowed in the same proportions, again each
// time the grid's visible width changes (a vertical scroll bar appears, a theme changes the frame).
void fitGridColumns(QTableView* grid);

} // namespace Zavo
