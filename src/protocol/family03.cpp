/*
 * Supplies the family 0x03 catalogue rows, builds the body that adds one UIN to the buddy list,
 * and decodes the user block shared by the online and offline notices.
 */
#include "protocol/family03.h"

#include <algorithm>

#include "foundation/text.h"
#include "protocol/catalogue.h"
#include "protocol/userinfo.h"

namespace vastren {

namespace {

constexpr CatalogueEntry kEntries[] = {
    {18, 0x03, 0x02, "SNAC_03_02_CLI_BUDDYLIST_RIGHTS_REQ", SnacDirection::Out,
     &MakeDefault<SNAC_03_02_CLI_BUDDYLIST_RIGHTS_REQ>},
    {19, 0x03, 0x03, "SNAC_03_03_SRV_BUDDYLIST_RIGHTS_REPLY", SnacDirection::In,
     &MakeDefault<SNAC_03_03_SRV_BUDDYLIST_RIGHTS_REPLY>},
    {20, 0x03, 0x04, "SNAC_03_04_CLI_BUDDYLIST_ADD", SnacDirection::Out, nullptr},
    {21, 0x03, 0x0B, "SNAC_03_0B_SRV_USER_ONLINE", SnacDirection::In,
     &MakeDefault<SNAC_03_0B_SRV_USER_ONLINE>},
    {22, 0x03, 0x0C, "SNAC_03_0C_SRV_USER_OFFLINE", SnacDirection::In,
     &MakeDefault<SNAC_03_0C_SRV_USER_OFFLINE>},
};

// The largest length a single length byte can hold; longer names are cut to it.
constexpr int32_t kMaxUinBytes = 0xFF;

}  // namespace

std::span<const CatalogueEntry> Family03Entries() {
    return kEntries;
}

// Five converted bytes give a 6-byte body starting with 05. A null or empty conversion gives a
// single zero byte.
SNAC_03_04_CLI_BUDDYLIST_ADD::SNAC_03_04_CLI_BUDDYLIST_ADD(const std::u16string& uin)
    : SNAC(kIndex) {
    t_ptr<charvector> ansi = WideToAnsiBytes(uin);
    // The length byte counts the bytes that follow, so it must agree with them.
    const int32_t length = ansi ? std::min(ansi->length(), kMaxUinBytes) : 0;
    auto body = make_t<charvector>(length + 1);
    body->appendByte(static_cast<uint8_t>(length));
    if (length > 0) {
        body->append(ansi->data(), length);
    }
    setBody(body);
}

// Only the first call reads its argument, so callers must pass the SNAC that owns these fields.
void UserBlockFields::decode(const SNAC& snac) const {
    once_.run([this, &snac] { ReadUserInfoBlock(*snac.body(), uin_, tlvs_); });
}

}  // namespace vastren
