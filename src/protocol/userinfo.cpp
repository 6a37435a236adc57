#include "protocol/userinfo.h"

#include "protocol/reader.h"

namespace vastren {
namespace {

// With shared null, the values are copies.
std::u16string ReadBlockInto(const charvector& body, const t_ptr<charvector>& shared,
                             TLVVector& tlvs) {
    SpanReader reader(body);
    const uint8_t uinLength = reader.u8();
    const std::span<const uint8_t> uin = reader.bytes(uinLength);
    if (reader.truncated()) {
        return {};
    }
    std::u16string uinText = WireName(uin);
    reader.skip(2);  // warning level
    const uint16_t count = reader.u16();
    if (!reader.truncated()) {
        ReadTLVChain(shared, reader, tlvs, count);
    }
    return uinText;
}

}  // namespace

UserInfoBlock ReadUserInfoBlock(const charvector& body) {
    UserInfoBlock block;
    block.uin = ReadBlockInto(body, nullptr, block.tlvs);
    return block;
}

std::u16string ReadUserInfoBlock(const t_ptr<charvector>& body, TLVVector& tlvs) {
    return body ? ReadBlockInto(*body, body, tlvs) : std::u16string();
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
