#pragma once

#include <QRect>

namespace Zavo {

// Window geometry is written in twips, as documented; 15 twips make one pixel at 96 dpi.
constexpr int twips(int value)
{
    return (value >= 0 ? value + 7 : value - 7) / 15;
}

constexpr QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

} // namespace Zavo
