/*
 * Appends each receive to the buffer, lets ExtractFLAP move a position over the whole frames, and
 * erases that prefix once after the loop. TakeBareSignOff then judges what the last Append left
 * behind.
 */
#include "network/frame_assembler.h"

#include "protocol/flap.h"

namespace vastren {
namespace {

size_t RoundUp16(size_t n) {
    return (n + 15) & ~static_cast<size_t>(15);
}

}  // namespace

bool FrameAssembler::Append(std::span<const uint8_t> bytes,
                            const std::function<void(t_ptr<FLAP>)>& sink) {
    const size_t used = buffer_.size();
    // The buffer never exceeds kMaxBuffered, so this subtraction cannot wrap; refused bytes are
    // not added.
    if (bytes.size() > kMaxBuffered - used) {
        return false;
    }
    if (buffer_.capacity() < used + bytes.size()) {
        // The first receive is taken as it is; later growth goes in steps of 16.
        buffer_.reserve(used == 0 ? bytes.size() : RoundUp16(used + bytes.size()));
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());

    size_t position = 0;
    while (position < buffer_.size()) {
        const size_t before = position;
        t_ptr<FLAP> frame = ExtractFLAP(std::span<const uint8_t>(buffer_), position, serials_);
        // Stopping when the position has not moved keeps the loop from spinning on the same bytes.
        if (!frame || position <= before) {
            break;
        }
        sink(std::move(frame));
    }
    if (position > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(position));
    }
    return buffer_.empty() || buffer_.front() == kFlapMarker;
}

t_ptr<FLAP> FrameAssembler::TakeBareSignOff() {
    constexpr size_t kBareHead = 4;
    if (buffer_.size() != kBareHead || buffer_[0] != kFlapMarker || buffer_[1] != kChannelSignOff) {
        return nullptr;
    }
    // High byte first: 0x12, 0x34 give 0x1234.
    const auto sequence = static_cast<uint16_t>((buffer_[2] << 8) | buffer_[3]);
    buffer_.clear();
    return make_t<FLAP>(kChannelSignOff, sequence, make_t<charvector>());
}

}  // namespace vastren
