// Byte helpers for the codec tests: literal buffers and comparable byte vectors.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "foundation/charvector.h"

namespace vastren::test {

using Bytes = std::vector<uint8_t>;

// The char pointer is only a view of the same bytes for the constructor; the length goes along
// explicitly, so zero bytes inside the data count too.
inline t_ptr<charvector> Buffer(const Bytes& bytes) {
    return make_t<charvector>(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<int32_t>(bytes.size()));
}

inline Bytes ToBytes(const charvector& buffer) {
    return Bytes(buffer.bytes(), buffer.bytes() + buffer.length());
}

// A null buffer reads as empty, so a test that must tell the two apart has to check the pointer
// itself.
inline Bytes ToBytes(const t_ptr<charvector>& buffer) {
    return buffer ? ToBytes(*buffer) : Bytes{};
}

// Joins the parts in the order given; empty parts add nothing.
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

}  // namespace vastren::test
