/*
 * Tries heights downward one by one, measuring the text in each.
 */
#include "ui/fitted_font.h"

namespace vastren {

namespace {

constexpr int kSmallest = 8;

}  // namespace

HFONT FittedFont(HDC dc, std::u16string_view text, int width, int height, int weight) {
    for (;; --height) {
        HFONT font = CreateFont(height, weight);
        SelectObject(dc, font);
        SIZE size;
        GetTextExtentPoint32(dc, text, size);
        // The floor ends the loop even when the text is still too wide.
        if (height <= kSmallest || size.cx <= width) {
            return font;
        }
    }
}

}  // namespace vastren
