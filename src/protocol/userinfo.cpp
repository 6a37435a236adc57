#include "protocol/userinfo.h"

#include "foundation/text.h"

namespace vastren {

UserInfoBlock ReadUserInfoBlock(const charvector& body) {
    UserInfoBlock block;
    SpanReader reader(body);
    const uint8_t uinLength = reader.u8();
    const std::span<const uint8_t> uin = reader.bytes(uinLength);
    if (reader.truncated()) {
        return block;
    }
    if (!uin.empty()) {
        if (s_ptr<std::u16string> wide =
                CodePageToWide(CP_ACP, uin.data(), 0, static_cast<int32_t>(uin.size()))) {
            block.uin = *wide;
        }
    }
    reader.skip(2);  // warning level
    const uint16_t count = reader.u16();
    if (!reader.truncated()) {
        block.tlvs = ReadTLVChain(reader, count);
    }
    return block;
}

}  // namespace vastren
