// Writes every icon as a PAM image (RGB with alpha) for viewing: dump_icons DIR [SIZE]
#include <cstdio>
#include <fstream>
#include <string>

#include "resources/icons.h"

// Renders each known icon at one size and writes it to DIR as icon followed by its number and
// ".pam", stopping at the first file that fails. DIR must already exist, since opening a stream
// creates no folders.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s DIR [SIZE]\n", argv[0]);
        return 2;
    }
    const int size = argc == 3 ? std::stoi(argv[2]) : vastren::resources::kIconSize;
    for (const int id : vastren::resources::IconIds()) {
        const auto image = vastren::resources::RenderIcon(id, size);
        const std::string path = std::string(argv[1]) + "/icon" + std::to_string(id) + ".pam";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "P7\nWIDTH " << image.width << "\nHEIGHT " << image.height
            << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
        for (const std::uint32_t p : image.argb) {
            // Pixels are packed as 0xAARRGGBB but PAM wants R, G, B, A: 0x80FF4020 is written as
            // FF 40 20 80.
            const char rgba[] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8),
                                 static_cast<char>(p), static_cast<char>(p >> 24)};
            out.write(rgba, sizeof rgba);
        }
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
