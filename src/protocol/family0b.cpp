/*
 * Hands out the single catalogue row of family 0x0B, for an incoming SNAC made through its default
 * constructor.
 */
#include "protocol/family0b.h"

#include "protocol/catalogue.h"

namespace vastren {

namespace {

constexpr CatalogueEntry kEntries[] = {
    {35, 0x0B, 0x02, "SNAC_0B_02_SRV_SET_MIN_REPORT_INTERVAL", SnacDirection::In,
     &MakeDefault<SNAC_0B_02_SRV_SET_MIN_REPORT_INTERVAL>},
};

}  // namespace

std::span<const CatalogueEntry> Family0BEntries() {
    return kEntries;
}

}  // namespace vastren
