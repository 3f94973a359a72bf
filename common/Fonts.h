#pragma once

namespace Zavo {

// Maps the documented font names onto the free Persian fonts installed with the program.
void registerFontSubstitutions();

} // namespace Zavo
