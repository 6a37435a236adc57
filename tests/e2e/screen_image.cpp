#include "screen_image.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <optional>

#include "process.h"

namespace vastren::e2e {

namespace {

struct Pixels {
    int width = 0;
    int height = 0;
    std::string rgb;  // three bytes a pixel, rows top to bottom
};

// The next number of a PPM header, after white space; nothing when there is none.
std::optional<int> HeaderNumber(const std::string& data, size_t& at) {
    while (at < data.size() && std::isspace(static_cast<unsigned char>(data[at]))) {
        ++at;
    }
    int value = 0;
    size_t digits = 0;
    while (at < data.size() && std::isdigit(static_cast<unsigned char>(data[at])) && digits < 6) {
        value = value * 10 + (data[at] - '0');
        ++at;
        ++digits;
    }
    return digits > 0 ? std::optional(value) : std::nullopt;
}

// A binary PPM with 8-bit channels, as the grabber writes it; nothing for anything else.
std::optional<Pixels> ParsePpm(const std::string& data) {
    if (data.size() < 2 || data.compare(0, 2, "P6") != 0) {
        return std::nullopt;
    }
    size_t at = 2;
    const std::optional<int> width = HeaderNumber(data, at);
    const std::optional<int> height = HeaderNumber(data, at);
    const std::optional<int> depth = HeaderNumber(data, at);
    if (!width || !height || depth != 255 || at >= data.size()) {
        return std::nullopt;
    }
    ++at;  // the one white space before the pixels
    const size_t size = static_cast<size_t>(*width) * static_cast<size_t>(*height) * 3;
    if (data.size() - at < size) {
        return std::nullopt;
    }
    return Pixels{*width, *height, data.substr(at, size)};
}

// The grabber reads the PNG, so the tests need no image library.
std::optional<Pixels> ReadPicture(const std::string& pngPath) {
    const TempDir scratch("vastren-e2e-pixels");
    const std::string ppm = scratch.file("picture.ppm");
    const Environment environment{
        {"LSAN_OPTIONS", std::string("suppressions=") + VASTREN_E2E_LEAK_SUPPRESSIONS}};
    if (scratch.path().empty() ||
        !RunCommand({VASTREN_E2E_GRAB, "--ppm", pngPath, ppm}, environment).ok()) {
        return std::nullopt;
    }
    return ParsePpm(ReadFile(ppm));
}

}  // namespace

int CountPixels(const std::string& pngPath, const Area& area, const ColourTest& test) {
    const std::optional<Pixels> image = ReadPicture(pngPath);
    if (!image) {
        return -1;
    }
    int count = 0;
    for (int y = std::max(area.y, 0); y < area.y + area.height && y < image->height; ++y) {
        for (int x = std::max(area.x, 0); x < area.x + area.width && x < image->width; ++x) {
            const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(image->width) +
                               static_cast<size_t>(x)) *
                              3;
            const auto channel = [&](size_t i) {
                return static_cast<unsigned char>(image->rgb[at + i]);
            };
            count += test(channel(0), channel(1), channel(2)) ? 1 : 0;
        }
    }
    return count;
}

bool Greenish(int red, int green, int blue) {
    // Margins wide enough that the pale background and anti-aliased edges never pass.
    return green > red + 60 && green > blue + 60;
}

}  // namespace vastren::e2e
