#pragma once

class QTableView;

namespace Zavo {

// A long grid tells a screen reader its row and column counts and offers only the cells in view
// as children; reading every cell of a list of a hundred thousand subjects would freeze the reader.
// Call before the grid's accessible interface is first asked for.
void exposeVisibleCellsOnly(QTableView* grid);

} // namespace Zavo
