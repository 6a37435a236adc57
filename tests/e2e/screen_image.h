// Reading screenshots back: counting the pixels of an area that pass a colour test,
// which tells a drawn icon of one colour from another or from an empty place.
#pragma once

#include <functional>
#include <string>

namespace vastren::e2e {

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

using ColourTest = std::function<bool(int red, int green, int blue)>;

// Pixels of the area that pass the test; -1 when the file cannot be read.
int CountPixels(const std::string& pngPath, const Area& area, const ColourTest& test);

// Clearly green: the online icons.
bool Greenish(int red, int green, int blue);

}  // namespace vastren::e2e
