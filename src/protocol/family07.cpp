/*
 * Supplies the two catalogue rows of family 0x07 and fills the body of the account request, so a
 * default-made request is ready to send.
 */
#include "protocol/family07.h"

#include <iterator>

#include "protocol/catalogue.h"
#include "protocol/tlv.h"

namespace vastren {

namespace {

constexpr CatalogueEntry kEntries[] = {
    {31, 0x07, 0x02, "SNAC_07_02_CLI_ACCOUNTxINFOxREQ", SnacDirection::Out,
     &MakeDefault<SNAC_07_02_CLI_ACCOUNTxINFOxREQ>},
    {32, 0x07, 0x03, "SNAC_07_03_SRV_ACCOUNTxINFOxREPLY", SnacDirection::In,
     &MakeDefault<SNAC_07_03_SRV_ACCOUNTxINFOxREPLY>},
};

constexpr uint16_t kRequestedTypes[] = {0x0001, 0x0011, 0x0013};

}  // namespace

std::span<const CatalogueEntry> Family07Entries() {
    return kEntries;
}

SNAC_07_02_CLI_ACCOUNTxINFOxREQ::SNAC_07_02_CLI_ACCOUNTxINFOxREQ() : SNAC(kIndex) {
    // Room for 4 bytes a type, since a TLV with no value is a 2-byte type and a 2-byte length:
    // three types make 12 bytes.
    auto body = make_t<charvector>(static_cast<int32_t>(std::size(kRequestedTypes) * 4));
    for (const uint16_t type : kRequestedTypes) {
        const t_ptr<charvector> tlv = MakeTLV(type, nullptr)->encode();
        body->append(tlv->data(), tlv->length());
    }
    setBody(body);
}

}  // namespace vastren
