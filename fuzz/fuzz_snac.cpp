// A SNAC body for any class the catalogue knows: the first byte picks the catalogue
// index, the second the header flags, the rest is the body. This reaches each reader
// without the fuzzer having to keep frame lengths right.
#include <cstddef>
#include <cstdint>

#include "exercise.h"
#include "protocol/catalogue.h"
#include "protocol/snac.h"
#include "protocol/writer.h"

using namespace vastren;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 0xFFFF) {
        return 0;
    }
    uint16_t family = 0;
    uint16_t subtype = 0;
    if (!GetCatalogueEntry(1 + data[0] % kCatalogueSize, &family, &subtype)) {
        return 0;
    }
    charvector payload(static_cast<int32_t>(size + 8));
    AppendUInt16BE(payload, family);
    AppendUInt16BE(payload, subtype);
    AppendUInt16BE(payload, static_cast<uint16_t>((data[1] & 0x80) << 8 | (data[1] & 0x01)));
    AppendUInt32BE(payload, 0x00010002);
    payload.append(data + 2, static_cast<int32_t>(size - 2));
    if (const t_ptr<SNAC> snac = ReadSNAC(payload)) {
        fuzz::ExerciseSnac(*snac);
    }
    return 0;
}
