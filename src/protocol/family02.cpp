/*
 * Supplies the family 0x02 catalogue rows and the client's capability list. The same constant list
 * is sent in the 02/04 body, returned to callers and used as the source of the UTF-8 marker.
 * HasCapability searches a block of such entries for one of them.
 */
#include "protocol/family02.h"

#include <algorithm>

#include "protocol/catalogue.h"
#include "protocol/tlv.h"

namespace vastren {

namespace {

constexpr CatalogueEntry kEntries[] = {
    {15, 0x02, 0x02, "SNAC_02_02_CLI_LOCATION_RIGHTS_REQ", SnacDirection::Out,
     &MakeDefault<SNAC_02_02_CLI_LOCATION_RIGHTS_REQ>},
    {16, 0x02, 0x03, "SNAC_02_03_SRV_LOCATION_RIGHTS_REPLY", SnacDirection::In,
     &MakeDefault<SNAC_02_03_SRV_LOCATION_RIGHTS_REPLY>},
    {17, 0x02, 0x04, "SNAC_02_04_CLI_SET_LOCATION_INFO", SnacDirection::Out,
     &MakeDefault<SNAC_02_04_CLI_SET_LOCATION_INFO>},
};

// Order matters beyond the wire: Utf8Capability picks its entry by position, so inserting or
// moving an entry means updating that index.
constexpr Capability kCapabilities[] = {
    {0x56, 0x3F, 0xC8, 0x09, 0x0B, 0x6F, 0x41, 0xBD, 0x9F, 0x79, 0x42, 0x26, 0x09, 0xDF, 0xA2,
     0xF3},
    {0x09, 0x46, 0x13, 0x49, 0x4C, 0x7F, 0x11, 0xD1, 0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00,
     0x00},
    {0x09, 0x46, 0x13, 0x4E, 0x4C, 0x7F, 0x11, 0xD1, 0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00,
     0x00},
    {0x09, 0x46, 0x13, 0x44, 0x4C, 0x7F, 0x11, 0xD1, 0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00,
     0x00},
};

constexpr uint16_t kCapabilitiesTlvType = 0x0005;

}  // namespace

std::span<const CatalogueEntry> Family02Entries() {
    return kEntries;
}

std::span<const Capability> ClientCapabilities() {
    return kCapabilities;
}

const Capability& Utf8Capability() {
    return kCapabilities[2];
}

// Compares only at multiples of 16, so a match that straddles two entries does not count. A
// 40-byte block is checked at 0 and 16 and its last 8 bytes are ignored; an empty block gives
// false.
bool HasCapability(std::span<const uint8_t> block, const Capability& capability) {
    for (size_t at = 0; at + capability.size() <= block.size(); at += capability.size()) {
        if (std::equal(capability.begin(), capability.end(), block.begin() + at)) {
            return true;
        }
    }
    return false;
}

// The value is 4 entries of 16 bytes, 64 in all, and its encoded TLV is the whole body.
SNAC_02_04_CLI_SET_LOCATION_INFO::SNAC_02_04_CLI_SET_LOCATION_INFO() : SNAC(kIndex) {
    setRequestId(4);
    auto value = make_t<charvector>(static_cast<int32_t>(sizeof kCapabilities));
    for (const Capability& capability : kCapabilities) {
        value->append(capability.data(), static_cast<int32_t>(capability.size()));
    }
    setBody(MakeTLV(kCapabilitiesTlvType, value)->encode());
}

}  // namespace vastren
