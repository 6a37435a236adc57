#include "protocol/userinfo.h"

#include "protocol/reader.h"

namespace vastren {
namespace {

// Reads the UIN (left empty when cut), the warning level and the TLV count; the reader is
// then at the first TLV. False when the count is cut.
bool ReadHead(SpanReader& reader, std::u16string& uin, uint16_t& count) {
    const uint8_t uinLength = reader.u8();
    const std::span<const uint8_t> uinBytes = reader.bytes(uinLength);
    if (reader.truncated()) {
        return false;
    }
    uin = WireName(uinBytes);
    reader.skip(2);  // warning level
    count = reader.u16();
    return !reader.truncated();
}

}  // namespace

UserInfoBlock ReadUserInfoBlock(const charvector& body) {
    UserInfoBlock block;
    SpanReader reader(body);
    uint16_t count = 0;
    if (ReadHead(reader, block.uin, count)) {
        ReadTLVChain(reader, block.tlvs, count);
    }
    return block;
}

void ReadUserInfoBlock(const t_ptr<charvector>& body, std::u16string& uin, t_ptr<TLVChain>& tlvs) {
    SpanReader reader(body ? BytesOf(*body) : std::span<const uint8_t>());
    uint16_t count = 0;
    const bool hasTlvs = ReadHead(reader, uin, count);
    tlvs = ReadTLVChain(body, reader, hasTlvs ? count : 0);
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
