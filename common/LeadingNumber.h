#pragma once

#include <QStringView>

namespace Zavo {

// The number a text begins with, read as Basic's Val reads it: blanks, tabs and line feeds are
// skipped wherever they stand, then an optional sign (when allowed), digits and at most one
// decimal point; reading stops at the first other character. 0 when no digit comes first.
double leadingNumber(QStringView text, bool signAllowed = true);

} // namespace Zavo
