// The assembly buffer of a connection: received bytes are collected until they form
// whole FLAP frames, which are cut out in order; the partial tail stays at the front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "foundation/refcount.h"
#include "protocol/flap.h"

namespace vastren {

class FrameAssembler {
public:
    // The largest frame and one more receive: a healthy stream never needs more.
    static constexpr size_t kMaxReceive = 8192;
    static constexpr size_t kMaxBuffered = 6 + 0xFFFF + kMaxReceive;

    // Adds bytes and hands every whole frame to sink, in order. False when the stream
    // is out of step: its front cannot start a frame, or it would outgrow the bound.
    bool Append(std::span<const uint8_t> bytes, const std::function<void(t_ptr<FLAP>)>& sink);

    // At the end of the stream: a sign-off some servers send as the bare 4-byte head of
    // a channel-4 frame (no length) before they close, as an empty channel-4 frame;
    // nothing for any other tail.
    t_ptr<FLAP> TakeBareSignOff();

    std::span<const uint8_t> buffered() const { return buffer_; }
    size_t capacity() const { return buffer_.capacity(); }

private:
    std::vector<uint8_t> buffer_;
    FrameSerials serials_;
};

}  // namespace vastren
