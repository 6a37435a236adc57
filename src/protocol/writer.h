// Big-endian appends on top of the charvector appends. Each grows the buffer, when
// needed, to the next multiple of 16 at or above the new length.
#pragma once

#include <cstdint>

#include "foundation/charvector.h"

namespace vastren {

// Inline: every field of every SNAC the client builds passes through these.
inline void AppendUInt16BE(charvector& buffer, uint16_t value) {
    // Byte appends round the growth up to 16 just as the fixed-size appends do.
    buffer.appendByte(static_cast<uint8_t>(value >> 8));
    buffer.appendByte(static_cast<uint8_t>(value & 0xFF));
}

inline void AppendUInt32BE(charvector& buffer, uint32_t value) {
    // The little-endian append of the swapped value writes the big-endian bytes.
    buffer.appendUInt32LE(((value & 0xFF) << 24) | ((value & 0xFF00) << 8) |
                          ((value >> 8) & 0xFF00) | (value >> 24));
}

// High 32 bits first, as message cookies travel.
inline void AppendUInt64BE(charvector& buffer, uint64_t value) {
    AppendUInt32BE(buffer, static_cast<uint32_t>(value >> 32));
    AppendUInt32BE(buffer, static_cast<uint32_t>(value & 0xFFFFFFFF));
}

// Little-endian, for the inner data of family 0x15 (32 bits: charvector::appendUInt32LE).
inline void AppendUInt16LE(charvector& buffer, uint16_t value) {
    buffer.appendByte(static_cast<uint8_t>(value & 0xFF));
    buffer.appendByte(static_cast<uint8_t>(value >> 8));
}

void AppendBytes(charvector& buffer, const charvector& bytes);

}  // namespace vastren
