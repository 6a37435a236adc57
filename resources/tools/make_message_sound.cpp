// Writes the new-message chime as a wave file: make_message_sound OUTPUT.wav
#include <cstdio>
#include <fstream>

#include "resources/sound.h"

// Synthesises the chime in memory and writes it in one go, returning 2 for wrong usage and 1 for a
// failed write.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 2;
    }
    const auto bytes = vastren::resources::MessageSoundWav();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the check below also catches a late write error.
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
