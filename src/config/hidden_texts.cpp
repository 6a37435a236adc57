/*
 * Stores three texts as encoded bytes and decodes them afresh on each call, handing the caller its
 * own string.
 */
#include "config/hidden_texts.h"

#include <cstdint>

#include "foundation/text.h"

namespace vastren {
namespace {

constexpr uint8_t kDebugSwitchKey[] = {0xAF, 0x02, 0xEC, 0xAD, 0x07};
constexpr uint8_t kDebugSwitchLine[] = {0xAF, 0x02, 0xEC, 0xAD, 0x07, 0xE2, 0xC4, 0x25, 0xE5, 0xB4};
constexpr uint8_t kDebugLogFileName[] = {0x9D, 0x21, 0xFD, 0xB0, 0x13, 0xC5, 0xF7,
                                         0xFE, 0xD7, 0xF8, 0xB8, 0x15, 0xFB, 0xB0};

// N is deduced from the array, so the stored bytes need no terminator and a table can change
// length without another edit.
template <size_t N>
std::string DecodeNarrow(const uint8_t (&stored)[N]) {
    const t_ptr<charvector> text = DecodeHiddenText(stored, N, false);
    return std::string(text->data(), static_cast<size_t>(text->length()));
}

}  // namespace

std::string DebugSwitchKey() {
    return DecodeNarrow(kDebugSwitchKey);
}

std::string DebugSwitchLine() {
    return DecodeNarrow(kDebugSwitchLine);
}

std::u16string DebugLogFileName() {
    // One stored byte yields one character, so sizeof, 14 here, is also the length of the text.
    const t_ptr<wcharvector> text =
        DecodeHiddenTextWide(kDebugLogFileName, sizeof kDebugLogFileName);
    return std::u16string(text->data(), sizeof kDebugLogFileName);
}

}  // namespace vastren
