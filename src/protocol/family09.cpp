/*
 * Hands out the two catalogue rows of family 0x09 and holds no other logic.
 */
#include "protocol/family09.h"

#include "protocol/catalogue.h"

namespace vastren {

namespace {

constexpr CatalogueEntry kEntries[] = {
    {33, 0x09, 0x02, "SNAC_09_02_CLI_PRIVACY_RIGHTS_REQ", SnacDirection::Out,
     &MakeDefault<SNAC_09_02_CLI_PRIVACY_RIGHTS_REQ>},
    {34, 0x09, 0x03, "SNAC_09_03_SRV_PRIVACY_RIGHTS_REPLY", SnacDirection::In,
     &MakeDefault<SNAC_09_03_SRV_PRIVACY_RIGHTS_REPLY>},
};

}  // namespace

// The span views a static array, so it stays valid after the call.
std::span<const CatalogueEntry> Family09Entries() {
    return kEntries;
}

}  // namespace vastren
