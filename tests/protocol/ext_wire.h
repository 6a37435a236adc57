// Byte helpers for the tests of families 0x04, 0x13 and 0x15: literal buffers, wire
// snippets in both byte orders, and reading a SNAC back from a body.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/scoped_env.h"
#include "foundation/charvector.h"
#include "protocol/snac.h"

namespace vastren::ext_test {

using Bytes = std::vector<uint8_t>;

inline t_ptr<charvector> Buffer(const Bytes& bytes) {
    return make_t<charvector>(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<int32_t>(bytes.size()));
}

inline Bytes ToBytes(const t_ptr<charvector>& buffer) {
    return buffer ? Bytes(buffer->bytes(), buffer->bytes() + buffer->length()) : Bytes{};
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

inline Bytes Be16(uint16_t v) {
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}
inline Bytes Le16(uint16_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
inline Bytes Le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}
inline Bytes Ascii(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes Tlv(uint16_t type, const Bytes& value) {
    return Cat({Be16(type), Be16(static_cast<uint16_t>(value.size())), value});
}

// The body of an encoded SNAC, after its 10-byte header.
inline Bytes BodyOf(const t_ptr<charvector>& encoded) {
    Bytes all = ToBytes(encoded);
    return all.size() >= 10 ? Bytes(all.begin() + 10, all.end()) : Bytes{};
}

// Reads a received SNAC of the pair with the body, as the frame reader would.
inline t_ptr<SNAC> Receive(uint16_t family, uint16_t subtype, const Bytes& body,
                           uint32_t requestId = 0) {
    const Bytes header = Cat({Be16(family), Be16(subtype), Be16(0), Be16(requestId >> 16),
                              Be16(static_cast<uint16_t>(requestId))});
    return ReadSNAC(*Buffer(Cat({header, body})));
}

template <typename T>
t_ptr<T> ReceiveAs(uint16_t family, uint16_t subtype, const Bytes& body) {
    return t_ptr_cast<T>(Receive(family, subtype, body));
}

// Texts on the wire are read and written in code page 1252 throughout these tests.
class Cp1252 : public ::testing::Test {
protected:
    vastren::testing::ScopedEnv codePage_{"VASTREN_CODEPAGE", "1252"};
};

}  // namespace vastren::ext_test
