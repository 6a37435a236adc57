// Bounds-checked reading of wire bytes. Every read checks what is left first; a short
// read marks the reader truncated for good and yields zeros or empty spans from then
// on, so callers check truncated() once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/charvector.h"

namespace vastren {

class SpanReader {
public:
    explicit SpanReader(std::span<const uint8_t> data, size_t position = 0)
        : data_(data), position_(position <= data.size() ? position : data.size()) {}
    explicit SpanReader(const charvector& data, size_t position = 0)
        : SpanReader(std::span<const uint8_t>(data.bytes(), static_cast<size_t>(data.length())),
                     position) {}

    uint8_t u8();
    uint16_t u16();  // big-endian
    uint32_t u32();  // big-endian
    uint64_t u64();  // big-endian, high half first
    uint16_t u16le();
    uint32_t u32le();

    // The next n bytes, or an empty span (and truncated) when fewer remain.
    std::span<const uint8_t> bytes(size_t n);
    // A fresh copy of the next n bytes; nothing is allocated when fewer remain.
    t_ptr<charvector> copy(size_t n);
    void skip(size_t n);

    bool has(size_t n) const { return !truncated_ && n <= remaining(); }
    size_t remaining() const { return data_.size() - position_; }
    size_t position() const { return position_; }
    bool atEnd() const { return position_ >= data_.size(); }
    bool truncated() const { return truncated_; }
    std::span<const uint8_t> data() const { return data_; }
    std::span<const uint8_t> rest() const { return data_.subspan(position_); }

private:
    // Checks and consumes n bytes; on failure marks the reader truncated.
    const uint8_t* take(size_t n);

    std::span<const uint8_t> data_;
    size_t position_ = 0;
    bool truncated_ = false;
};

inline std::span<const uint8_t> BytesOf(const charvector& buffer) {
    return {buffer.bytes(), static_cast<size_t>(buffer.length())};
}

}  // namespace vastren
