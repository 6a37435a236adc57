// make_seeds TARGET DIR: writes the seed corpus of one fuzz target into DIR, made of
// frames the codec builds itself. An unknown target gets no seeds.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "protocol/catalogue.h"
#include "protocol/flap.h"
#include "sample_frames.h"

using namespace vastren;
using samples::Bytes;

namespace {

constexpr size_t kSnacStart = kFlapHeaderSize;
// The SNAC header takes 10 bytes: family, subtype and flags at 2 each, then a 4-byte request id.
constexpr size_t kBodyStart = kFlapHeaderSize + 10;

bool Write(const std::filesystem::path& dir, const std::string& name, const Bytes& bytes) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The size is tested first, so a frame that passes can be indexed anywhere in its FLAP and SNAC
// headers.
bool IsSnacFrame(const Bytes& frame) {
    return frame.size() >= kBodyStart && frame[1] == kChannelSnac;
}

// A seed the codec cannot read whole would only waste the fuzzer's time.
bool ReadsWhole(const Bytes& frame) {
    size_t position = 0;
    const t_ptr<FLAP> read = ExtractFLAP(frame, position);
    // Bytes left over mean that the length in the header is smaller than the frame really is.
    if (!read || position != frame.size()) {
        return false;
    }
    if (read->channel() != kChannelSnac) {
        return true;
    }
    const t_ptr<SNAC> snac = read->items() && !read->items()->empty()
                                 ? t_ptr_cast<SNAC>(read->items()->front())
                                 : nullptr;
    // Catalogue indexes start at 1. Index 0 would turn into 255 in the first byte of a fuzz_snac
    // seed.
    return snac && snac->catalogueIndex() != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds TARGET DIR\n");
        return 2;
    }
    const std::string_view target = argv[1];
    const std::filesystem::path dir = argv[2];
    std::filesystem::create_directories(dir);
    const auto frames = samples::AllFrames();
    bool ok = true;
    // All frames are checked whatever the target is, and one failure does not stop the run; it
    // only makes the exit code 1.
    for (const auto& [name, frame] : frames) {
        if (!ReadsWhole(frame)) {
            std::fprintf(stderr, "make_seeds: the codec does not read %s\n", name.c_str());
            ok = false;
        }
    }

    if (target == "fuzz_frames") {
        Bytes stream;
        for (const auto& [name, frame] : frames) {
            // Write stands before ok, so the remaining files are still written after one has
            // failed.
            ok = Write(dir, name, frame) && ok;
            stream.insert(stream.end(), frame.begin(), frame.end());
        }
        // All frames end to end, so one input makes the target cut many frames in a row.
        ok = Write(dir, "stream", stream) && ok;
    } else if (target == "fuzz_snac") {
        // Catalogue index, flags byte, body.
        for (const auto& [name, frame] : frames) {
            // With 0x80 in the high flags byte an extra block sits before the body, so kBodyStart
            // would not point at the body.
            if (!IsSnacFrame(frame) || frame[kSnacStart + 4] & 0x80) {
                continue;
            }
            const uint16_t family =
                static_cast<uint16_t>(frame[kSnacStart] << 8 | frame[kSnacStart + 1]);
            const uint16_t subtype =
                static_cast<uint16_t>(frame[kSnacStart + 2] << 8 | frame[kSnacStart + 3]);
            const int32_t index = CatalogueLookup(family, subtype);
            // Undoes the target's 1 + data[0] % kCatalogueSize: index 12 is stored as 11 and read
            // back as 12. The second byte is the low half of the flags, of which the target uses
            // bits 0x80 and 0x01.
            Bytes seed = {static_cast<uint8_t>(index - 1), frame[kSnacStart + 5]};
            seed.insert(seed.end(), frame.begin() + kBodyStart, frame.end());
            ok = Write(dir, name, seed) && ok;
        }
    } else if (target == "fuzz_fields") {
        // The bodies hold every kind of field the readers take.
        for (const auto& [name, frame] : frames) {
            // A frame with an extra block keeps that block at the front of its seed.
            const size_t start = IsSnacFrame(frame) ? kBodyStart : kFlapHeaderSize;
            ok = Write(dir, name, Bytes(frame.begin() + static_cast<long>(start), frame.end())) &&
                 ok;
        }
    }
    if (!ok) {
        std::fprintf(stderr, "make_seeds: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
