#include "protocol/userinfo.h"

#include "protocol/reader.h"

namespace vastren {
namespace {

// Reads the UIN's bytes (empty when cut), the warning level and the TLV count; the reader
// is then at the first TLV. False when the UIN or the count is cut.
bool ReadHead(SpanReader& reader, std::span<const uint8_t>& uin, uint16_t& count) {
    const uint8_t uinLength = reader.u8();
    uin = reader.bytes(uinLength);
    reader.skip(2);  // warning level
    count = reader.u16();
    return !reader.truncated();
}

}  // namespace

UserInfoBlock ReadUserInfoBlock(const charvector& body) {
    UserInfoBlock block;
    SpanReader reader(body);
    std::span<const uint8_t> uin;
    uint16_t count = 0;
    const bool whole = ReadHead(reader, uin, count);
    block.uin = WireName(uin);
    if (whole) {
        ReadTLVChain(reader, block.tlvs, count);
    }
    return block;
}

void ReadUserInfoBlock(const charvector& body, InlineWireName& uin, t_ptr<TLVChain>& tlvs) {
    SpanReader reader(body);
    std::span<const uint8_t> uinBytes;
    uint16_t count = 0;
    const bool hasTlvs = ReadHead(reader, uinBytes, count);
    uin.assign(uinBytes);
    tlvs = ReadLentTLVChain(body, reader, hasTlvs ? count : 0);
}

std::optional<UserStatus> ReadUserStatus(std::span<const uint8_t> value) {
    SpanReader reader(value);
    UserStatus status;
    status.flags = reader.u16();
    status.status = reader.u16();
    if (reader.truncated()) {
        return std::nullopt;
    }
    return status;
}

}  // namespace vastren
