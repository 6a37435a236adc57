#include "protocol/userinfo.h"

#include "protocol/reader.h"

namespace vastren {
namespace {

template <typename Tlvs>
std::u16string ReadBlockInto(const charvector& body, Tlvs& tlvs) {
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
        ReadTLVChain(reader, tlvs, count);
    }
    return uinText;
}

}  // namespace

UserInfoBlock ReadUserInfoBlock(const charvector& body) {
    UserInfoBlock block;
    block.uin = ReadBlockInto(body, block.tlvs);
    return block;
}

std::u16string ReadUserInfoBlock(const charvector& body, TLVList& tlvs) {
    return ReadBlockInto(body, tlvs);
}

std::u16string ReadUserInfoBlock(const charvector& body, TLVVector& tlvs) {
    return ReadBlockInto(body, tlvs);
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
