// Fonts made to fit: a fixed text in the largest size that its room allows.
#pragma once

#include <string_view>

#include "ui/qt/gdi.h"

namespace vastren {

// The largest font of the weight, from height down to a legible minimum, in which text is
// at most width wide; it is left selected into dc.
HFONT FittedFont(HDC dc, std::u16string_view text, int width, int height, int weight);

}  // namespace vastren
