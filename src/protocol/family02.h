// Family 0x02, location: rights and the client's own capabilities.
//  15 02/02 SNAC_02_02_CLI_LOCATION_RIGHTS_REQ    out
//  16 02/03 SNAC_02_03_SRV_LOCATION_RIGHTS_REPLY  in
//  17 02/04 SNAC_02_04_CLI_SET_LOCATION_INFO      out
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "protocol/snac.h"

namespace vastren {

using Capability = std::array<uint8_t, 16>;

// The capabilities the client announces, in wire order.
std::span<const Capability> ClientCapabilities();
// Marks a peer that can receive UTF-8 messages when found in its TLV 0x000D.
const Capability& Utf8Capability();
// Whether a block of capabilities (16 bytes each; a cut last one counts as absent)
// holds this one.
bool HasCapability(std::span<const uint8_t> block, const Capability& capability);

class SNAC_02_02_CLI_LOCATION_RIGHTS_REQ : public SNAC {
public:
    static constexpr int32_t kIndex = 15;
    SNAC_02_02_CLI_LOCATION_RIGHTS_REQ() : SNAC(kIndex) { setRequestId(2); }
};

class SNAC_02_03_SRV_LOCATION_RIGHTS_REPLY : public SNAC {
public:
    static constexpr int32_t kIndex = 16;
    SNAC_02_03_SRV_LOCATION_RIGHTS_REPLY() : SNAC(kIndex) {}
};

class SNAC_02_04_CLI_SET_LOCATION_INFO : public SNAC {
public:
    static constexpr int32_t kIndex = 17;
    // TLV 0x0005 with the four capabilities.
    SNAC_02_04_CLI_SET_LOCATION_INFO();
};

}  // namespace vastren
