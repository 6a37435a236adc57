// Stand-in for the two text conversions the codec uses, built only while the
// foundation has none: Latin-1 both ways, cut at the first NUL.
#include "foundation/text.h"

namespace vastren {

t_ptr<charvector> WideToAnsiBytes(const std::u16string& text) {
    auto bytes = make_t<charvector>();
    for (const char16_t c : text) {
        if (c == 0) {
            break;
        }
        bytes->appendByte(c < 0x100 ? static_cast<uint8_t>(c) : static_cast<uint8_t>('?'));
    }
    return bytes;
}

s_ptr<std::u16string> CodePageToWide(uint32_t, const uint8_t* bytes, int32_t offset,
                                     int32_t count) {
    auto text = make_s<std::u16string>();
    for (int32_t i = 0; i < count && bytes[offset + i] != 0; ++i) {
        text->push_back(static_cast<char16_t>(bytes[offset + i]));
    }
    return text;
}

}  // namespace vastren
