// Big-endian appends on top of the charvector appends. Each grows the buffer, when
// needed, to the next multiple of 16 at or above the new length.
#pragma once

#include <cstdint>

#include "foundation/charvector.h"

namespace vastren {

void AppendUInt16BE(charvector& buffer, uint16_t value);
void AppendUInt32BE(charvector& buffer, uint32_t value);
// High 32 bits first, as message cookies travel.
void AppendUInt64BE(charvector& buffer, uint64_t value);
// Little-endian, for the inner data of family 0x15 (32 bits: charvector::appendUInt32LE).
void AppendUInt16LE(charvector& buffer, uint16_t value);
void AppendBytes(charvector& buffer, const charvector& bytes);

}  // namespace vastren
