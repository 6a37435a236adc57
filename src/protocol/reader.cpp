/*
 * Implements the bounds-checked reads, which all end in take(): it moves position_ only when every
 * byte asked for is there. Once truncated_ is set, has() stays false, so even a later read that
 * would fit fails.
 */
#include "protocol/reader.h"

namespace vastren {

const uint8_t* SpanReader::take(size_t n) {
    if (!has(n)) {
        truncated_ = true;
        return nullptr;
    }
    const uint8_t* p = data_.data() + position_;
    position_ += n;
    return p;
}

uint8_t SpanReader::u8() {
    const uint8_t* p = take(1);
    return p ? p[0] : 0;
}

uint16_t SpanReader::u16() {
    const uint8_t* p = take(2);
    return p ? static_cast<uint16_t>((p[0] << 8) | p[1]) : 0;
}

uint32_t SpanReader::u32() {
    const uint8_t* p = take(4);
    if (!p) {
        return 0;
    }
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint64_t SpanReader::u64() {
    // Checked as a whole, so that with five bytes left the first half is not consumed before the
    // second fails.
    if (!has(8)) {
        truncated_ = true;
        return 0;
    }
    const uint64_t high = u32();
    return (high << 32) | u32();
}

uint16_t SpanReader::u16le() {
    const uint8_t* p = take(2);
    return p ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0;
}

uint32_t SpanReader::u32le() {
    const uint8_t* p = take(4);
    if (!p) {
        return 0;
    }
    // The casts keep the shifts unsigned; 78 56 34 12 reads as 0x12345678.
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

std::span<const uint8_t> SpanReader::bytes(size_t n) {
    const uint8_t* p = take(n);
    return p ? std::span<const uint8_t>(p, n) : std::span<const uint8_t>();
}

t_ptr<charvector> SpanReader::copy(size_t n) {
    if (n > static_cast<size_t>(INT32_MAX)) {
        truncated_ = true;
        return nullptr;
    }
    const std::span<const uint8_t> span = bytes(n);
    // An empty span alone does not mean failure, since n may be 0; the flag tells the two apart.
    if (truncated_) {
        return nullptr;
    }
    return make_t<charvector>(reinterpret_cast<const char*>(span.data()),
                              static_cast<int32_t>(span.size()));
}

void SpanReader::skip(size_t n) {
    take(n);
}

}  // namespace vastren
