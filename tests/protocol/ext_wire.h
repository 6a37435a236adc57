// For the tests of families 0x04, 0x13 and 0x15: the shared byte helpers, and reading a
// SNAC back from a body.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "common/bytes.h"
#include "common/scoped_env.h"
#include "foundation/charvector.h"
#include "protocol/snac.h"

namespace vastren::ext_test {

using testing::Ascii;
using testing::Be16;
using testing::Buffer;
using testing::Bytes;
using testing::Concat;
using testing::Le16;
using testing::Le32;
using testing::Tlv;
using testing::ToBytes;

// The body of an encoded SNAC, after its 10-byte header.
inline Bytes BodyOf(const t_ptr<charvector>& encoded) {
    Bytes all = ToBytes(encoded);
    return all.size() >= 10 ? Bytes(all.begin() + 10, all.end()) : Bytes{};
}

// Reads a received SNAC of the pair with the body, as the frame reader would.
inline t_ptr<SNAC> Receive(uint16_t family, uint16_t subtype, const Bytes& body,
                           uint32_t requestId = 0) {
    const Bytes header = Concat({Be16(family), Be16(subtype), Be16(0), Be16(requestId >> 16),
                                 Be16(static_cast<uint16_t>(requestId))});
    return ReadSNAC(*Buffer(Concat({header, body})));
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
