// Arbitrary bytes as a receive buffer: frames are cut out one after another, and each
// one is read as the client reads it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "exercise.h"
#include "protocol/flap.h"

using namespace vastren;

namespace {

bool SameFrame(const FLAP& a, const FLAP& b) {
    const auto pa = BytesOf(*a.receivedPayload());
    const auto pb = BytesOf(*b.receivedPayload());
    return a.channel() == b.channel() && a.sequence() == b.sequence() &&
           std::equal(pa.begin(), pa.end(), pb.begin(), pb.end());
}

// The bytes arriving in pieces, as a connection receives them: the frames cut as the
// buffer grows must be those cut from the whole buffer at once.
void CheckPiecewise(std::span<const uint8_t> buffer) {
    std::vector<t_ptr<FLAP>> whole;
    size_t position = 0;
    while (t_ptr<FLAP> frame = ExtractFLAP(buffer, position)) {
        whole.push_back(std::move(frame));
    }
    size_t received = 0;
    size_t cut = 0;
    position = 0;
    for (size_t i = 0; received < buffer.size(); ++i) {
        received = std::min(buffer.size(), received + 1 + buffer[i % buffer.size()] % 97);
        while (const t_ptr<FLAP> frame = ExtractFLAP(buffer.first(received), position)) {
            fuzz::Check(cut < whole.size() && SameFrame(*frame, *whole[cut]),
                        "frames cut piecewise match those cut at once");
            ++cut;
        }
    }
    fuzz::Check(cut == whole.size(), "piecewise cutting finds every frame");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> buffer(data, size);
    CheckPiecewise(buffer);
    const charvector copy(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
    size_t position = 0;
    while (position < buffer.size()) {
        const size_t before = position;
        const t_ptr<FLAP> frame = ExtractFLAP(buffer, position);
        // The buffer form with a signed position must cut exactly the same frame.
        int32_t signedPosition = static_cast<int32_t>(before);
        const t_ptr<FLAP> twin = ExtractFLAP(copy, signedPosition);
        fuzz::Check((frame == nullptr) == (twin == nullptr), "both forms agree on a frame");
        if (!frame) {
            fuzz::Check(position == before && signedPosition == static_cast<int32_t>(before),
                        "no frame leaves the position");
            // Skip a byte, so that what follows a bad marker or a cut frame is read too.
            ++position;
            continue;
        }
        fuzz::Check(static_cast<size_t>(signedPosition) == position, "both forms move alike");
        fuzz::Check(position == before + kFlapHeaderSize +
                                    static_cast<size_t>(frame->receivedPayload()->length()),
                    "a frame is its header and its payload");
        fuzz::Check(frame->channel() == data[before + 1], "the channel is the second byte");
        fuzz::ExerciseFrame(*frame);
    }
    return 0;
}
