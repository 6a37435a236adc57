// Bounds-checked reading of wire bytes. Every read checks what is left first; a short
// read marks the reader truncated for good and yields zeros or empty spans from then
// on, so callers check truncated() once at the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/charvector.h"
#include "foundation/text.h"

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

// Defined here: the frame readers call these for every field.
inline const uint8_t* SpanReader::take(size_t n) {
    if (!has(n)) {
        truncated_ = true;
        return nullptr;
    }
    const uint8_t* p = data_.data() + position_;
    position_ += n;
    return p;
}

inline uint8_t SpanReader::u8() {
    const uint8_t* p = take(1);
    return p ? p[0] : 0;
}

inline uint16_t SpanReader::u16() {
    const uint8_t* p = take(2);
    return p ? static_cast<uint16_t>((p[0] << 8) | p[1]) : 0;
}

inline uint32_t SpanReader::u32() {
    const uint8_t* p = take(4);
    if (!p) {
        return 0;
    }
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline uint64_t SpanReader::u64() {
    if (!has(8)) {
        truncated_ = true;
        return 0;
    }
    const uint64_t high = u32();
    return (high << 32) | u32();
}

inline uint16_t SpanReader::u16le() {
    const uint8_t* p = take(2);
    return p ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0;
}

inline uint32_t SpanReader::u32le() {
    const uint8_t* p = take(4);
    if (!p) {
        return 0;
    }
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

inline std::span<const uint8_t> SpanReader::bytes(size_t n) {
    const uint8_t* p = take(n);
    return p ? std::span<const uint8_t>(p, n) : std::span<const uint8_t>();
}

inline t_ptr<charvector> SpanReader::copy(size_t n) {
    if (n > static_cast<size_t>(INT32_MAX)) {
        truncated_ = true;
        return nullptr;
    }
    const std::span<const uint8_t> span = bytes(n);
    if (truncated_) {
        return nullptr;
    }
    return charvector::copyOf(span.data(), static_cast<int32_t>(span.size()));
}

inline void SpanReader::skip(size_t n) {
    take(n);
}

inline std::span<const uint8_t> BytesOf(const charvector& buffer) {
    return {buffer.bytes(), static_cast<size_t>(buffer.length())};
}

// Text bytes from the wire in a code page (the ANSI one unless the peer said UTF-8), cut at
// the first NUL.
inline std::u16string WireText(std::span<const uint8_t> bytes, uint32_t codePage = CP_ACP) {
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        return {};
    }
    return CodePageToWideText(codePage, bytes.data(), static_cast<int32_t>(bytes.size()));
}

// The 8-bit text of a message: UTF-8 when it reads as multi-byte UTF-8, else the ANSI code
// page. A code-page text that happens to be valid UTF-8 is rare and short.
inline std::u16string MessageWireText(std::span<const uint8_t> bytes) {
    return Utf8OrAnsiToWide(bytes.data(), bytes.size());
}

// A UIN or screen name from the wire. Unlike other text it is never cut at a NUL: the cut
// name would be another user's, so the NUL stays for the receiver to refuse the name.
inline std::u16string WireName(std::span<const uint8_t> bytes) {
    return CodePageToWideKeepingNul(CP_ACP, bytes.data(), bytes.size());
}

// A name read as WireName reads it, kept in place when it is short plain ASCII, as every
// UIN is, so that reading one costs no allocation; only a longer or other name takes a
// string of its own. The view lasts as long as the object and its contents.
class InlineWireName {
public:
    void assign(std::span<const uint8_t> bytes) {
        if (bytes.size() <= kInline &&
            WidenIfPlainAscii(CP_ACP, bytes.data(), bytes.size(), units_.data())) {
            length_ = static_cast<uint8_t>(bytes.size());
            other_.clear();
            return;
        }
        length_ = kElsewhere;
        other_ = WireName(bytes);
    }
    std::u16string_view view() const {
        return length_ == kElsewhere ? std::u16string_view(other_)
                                     : std::u16string_view(units_.data(), length_);
    }

private:
    // Room for any UIN (ten digits at most) and the usual screen name.
    static constexpr size_t kInline = 16;
    static constexpr uint8_t kElsewhere = 0xFF;

    std::array<char16_t, kInline> units_{};  // the first length_ hold the name
    uint8_t length_ = 0;
    std::u16string other_;
};

}  // namespace vastren
