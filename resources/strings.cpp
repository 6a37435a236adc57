/*
 * Looks up fixed UTF-16 texts by number in a small constant table, searched from front to back.
 */
#include "resources/strings.h"

#include <algorithm>
#include <array>

namespace vastren::resources {
namespace {

constexpr std::array kStrings{
    StringEntry{str::kProgramName, u"Vastren"}, StringEntry{str::kProgramNameCapitals, u"VASTREN"},
    StringEntry{str::kQuit, u"Quit"},           StringEntry{str::kMenu, u"Menu"},
    StringEntry{str::kBack, u"Back"},           StringEntry{str::kOk, u"OK"},
    StringEntry{str::kCancel, u"Cancel"},       StringEntry{str::kSave, u"Save"},
    StringEntry{str::kHide, u"Hide"},
};

}  // namespace

// The view points at a string literal, so callers may keep it without copying.
std::optional<std::u16string_view> FindString(int id) {
    const auto it = std::ranges::find(kStrings, id, &StringEntry::id);
    if (it == kStrings.end()) {
        return std::nullopt;
    }
    return it->text;
}

std::u16string LoadString(int id) {
    // Copies the text, so the result is the caller's own to change.
    return std::u16string(FindString(id).value_or(u""));
}

std::span<const StringEntry> AllStrings() {
    return kStrings;
}

}  // namespace vastren::resources
