/*
 * Filters by the folded code first, and by the exact text only when several rows remain.
 */
#include "CodeLookup.h"

#include "View.h"

namespace Zavo {

bool narrowToCode(View& view, const QString& code)
{
    const QString field = QStringLiteral("Code");
    view.narrowFolded(field, code);
    if (view.rowCount() > 1)
        view.narrow(field, code);
    return view.rowCount() > 0;
}

} // namespace Zavo
