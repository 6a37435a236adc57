// Byte vectors for tests: literal buffers, wire snippets in both byte orders, and the
// conversions to and from the codec's buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/charvector.h"

namespace vastren::testing {

using Bytes = std::vector<uint8_t>;

inline t_ptr<charvector> Buffer(const Bytes& bytes) {
    return make_t<charvector>(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<int32_t>(bytes.size()));
}

inline Bytes ToBytes(const charvector& buffer) {
    return Bytes(buffer.bytes(), buffer.bytes() + buffer.length());
}

inline Bytes ToBytes(const t_ptr<charvector>& buffer) {
    return buffer ? ToBytes(*buffer) : Bytes{};
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

inline Bytes Repeat(uint8_t value, size_t n) {
    return Bytes(n, value);
}

inline Bytes Be16(uint16_t v) {
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}
inline Bytes Be32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}
inline Bytes Le16(uint16_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
inline Bytes Le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// The characters as they are, one byte each.
inline Bytes Ascii(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// "00 01 ab" or "0001ab" -> bytes; spaces are skipped.
inline Bytes Hex(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (c != ' ') {
            digits += c;
        }
    }
    Bytes out;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// A big-endian TLV as SNAC bodies carry them.
inline Bytes Tlv(uint16_t type, const Bytes& value) {
    return Concat({Be16(type), Be16(static_cast<uint16_t>(value.size())), value});
}

}  // namespace vastren::testing
