#pragma once

#include <QString>

namespace Zavo {

class View;

// Narrows a view of IDE or Answer to the subject a typed code names. Codes compare under the
// search folding (SearchKey), so "۱۲", " 12 " and "12" name the same subject. Where several
// stored codes read alike ("a1" and "A1"), only one written exactly as typed is taken, and none
// when none is: a look-up never picks one of two subjects by chance. True when a row is held.
bool narrowToCode(View& view, const QString& code);

} // namespace Zavo
