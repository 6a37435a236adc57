// Arbitrary bytes as a receive buffer: frames are cut out one after another, and each
// one is read as the client reads it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "exercise.h"
#include "protocol/flap.h"

using namespace vastren;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> buffer(data, size);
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
