#include "protocol/writer.h"

namespace vastren {

namespace {

uint32_t ByteSwap32(uint32_t value) {
    return ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) |
           (value >> 24);
}

}  // namespace

void AppendUInt16BE(charvector& buffer, uint16_t value) {
    // Byte appends round the growth up to 16 just as the fixed-size appends do.
    buffer.appendByte(static_cast<uint8_t>(value >> 8));
    buffer.appendByte(static_cast<uint8_t>(value & 0xFF));
}

void AppendUInt32BE(charvector& buffer, uint32_t value) {
    // The little-endian append of the swapped value writes the big-endian bytes.
    buffer.appendUInt32LE(ByteSwap32(value));
}

void AppendUInt64BE(charvector& buffer, uint64_t value) {
    AppendUInt32BE(buffer, static_cast<uint32_t>(value >> 32));
    AppendUInt32BE(buffer, static_cast<uint32_t>(value & 0xFFFFFFFF));
}

void AppendUInt16LE(charvector& buffer, uint16_t value) {
    buffer.appendByte(static_cast<uint8_t>(value & 0xFF));
    buffer.appendByte(static_cast<uint8_t>(value >> 8));
}

void AppendBytes(charvector& buffer, const charvector& bytes) {
    buffer.append(bytes.data(), bytes.length());
}

}  // namespace vastren
