// Bytes fed in chunks of receive size to the frame assembly. The first bytes of the
// input say the chunk sizes; every frame handed on must be exactly the next frame of
// the stream, and the buffer must hold exactly the rest and stay within its bound.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz_env.h"
#include "network/frame_assembler.h"
#include "protocol/flap.h"

namespace vastren::fuzzing {
namespace {

constexpr size_t kSizeBytes = 8;

// The frame at the front of stream, as the sink got it.
void ExpectFrameAt(std::span<const uint8_t> stream, size_t& consumed, const FLAP& frame) {
    const std::span<const uint8_t> at = stream.subspan(consumed);
    if (at.size() < kFlapHeaderSize || at[0] != kFlapMarker) {
        Fail("a frame was cut where the stream holds none");
    }
    const size_t length = static_cast<size_t>(at[4] << 8 | at[5]);
    if (at.size() < kFlapHeaderSize + length) {
        Fail("a frame was cut before all of it arrived");
    }
    const t_ptr<charvector>& payload = frame.receivedPayload();
    const size_t got = payload ? static_cast<size_t>(payload->length()) : 0;
    if (frame.channel() != at[1] || frame.sequence() != (at[2] << 8 | at[3]) || got != length ||
        (length > 0 && std::memcmp(payload->data(), at.data() + kFlapHeaderSize, length) != 0)) {
        Fail("a frame differs from its bytes in the stream");
    }
    consumed += kFlapHeaderSize + length;
}

}  // namespace
}  // namespace vastren::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vastren;
    using namespace vastren::fuzzing;
    if (size < kSizeBytes) {
        return 0;
    }
    const std::span<const uint8_t> sizes(data, kSizeBytes);
    const std::span<const uint8_t> stream(data + kSizeBytes, size - kSizeBytes);

    FrameAssembler assembler;
    size_t fed = 0;
    size_t consumed = 0;
    for (size_t chunk = 0; fed < stream.size(); ++chunk) {
        // Sizes from 1 to a whole receive, cycling through the size bytes.
        const size_t pick = sizes[chunk % kSizeBytes];
        const size_t want = pick == 0 ? FrameAssembler::kMaxReceive : pick * pick / 8 + 1;
        const size_t take = std::min({want, FrameAssembler::kMaxReceive, stream.size() - fed});
        const bool inStep = assembler.Append(stream.subspan(fed, take), [&](t_ptr<FLAP> frame) {
            if (!frame) {
                Fail("a null frame was handed on");
            }
            ExpectFrameAt(stream.first(fed + take), consumed, *frame);
        });
        fed += take;
        const std::span<const uint8_t> held = assembler.buffered();
        if (held.size() > FrameAssembler::kMaxBuffered ||
            assembler.capacity() > FrameAssembler::kMaxBuffered + 16) {
            Fail("the assembly buffer outgrew its bound");
        }
        if (!inStep) {
            break;  // the connection would close here
        }
        if (consumed + held.size() != fed ||
            !std::equal(held.begin(), held.end(), stream.begin() + consumed)) {
            Fail("the buffer does not hold exactly the bytes after the last frame");
        }
        if (!held.empty() && held[0] != kFlapMarker) {
            Fail("an out-of-step stream was accepted");
        }
        if (held.size() >= kFlapHeaderSize &&
            held.size() >= kFlapHeaderSize + static_cast<size_t>(held[4] << 8 | held[5])) {
            Fail("a whole frame was left in the buffer");
        }
    }
    return 0;
}
