// The user block that opens 01/0F, 03/0B and 03/0C: UIN length, UIN, warning level,
// TLV count and the TLVs.
#pragma once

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
// The same into a container the caller keeps; returns the UIN.
std::u16string ReadUserInfoBlock(const charvector& body, TLVList& tlvs);
std::u16string ReadUserInfoBlock(const charvector& body, TLVVector& tlvs);

}  // namespace vastren
