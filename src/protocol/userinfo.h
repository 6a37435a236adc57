// The user block that opens 01/0F, 03/0B and 03/0C: UIN length, UIN, warning level,
// TLV count and the TLVs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "protocol/tlv.h"

namespace vastren {

struct UserInfoBlock {
    std::u16string uin;
    TLVVector tlvs;
};

// Reads as much as the body holds: a cut UIN leaves everything empty; the TLVs stop at
// the announced count, the end of the body or the first TLV that does not fit.
UserInfoBlock ReadUserInfoBlock(const charvector& body);
// The same into fields the caller keeps, with the TLVs read in place in the body, which is
// lent to the chain (see ReadLentTLVChain); tlvs is never left null.
void ReadUserInfoBlock(const charvector& body, InlineWireName& uin, t_ptr<TLVChain>& tlvs);

// The user's status, TLV 0x0006 of the block: status flags, then the status word.
inline constexpr uint16_t kUserStatusTlvType = 0x0006;
struct UserStatus {
    uint16_t flags = 0;
    uint16_t status = 0;
    friend bool operator==(const UserStatus&, const UserStatus&) = default;
};
// Null for a value too short for both words.
std::optional<UserStatus> ReadUserStatus(std::span<const uint8_t> value);

}  // namespace vastren
