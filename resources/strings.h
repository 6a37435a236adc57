// The string table: the program's name and the soft-key labels.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vastren::resources {

struct StringEntry {
    int id = 0;
    std::u16string_view text;
};

namespace str {
inline constexpr int kProgramName = 1;
inline constexpr int kProgramNameCapitals = 2;
inline constexpr int kQuit = 4000;
inline constexpr int kMenu = 4001;
inline constexpr int kBack = 4002;
inline constexpr int kOk = 4003;
inline constexpr int kCancel = 4004;
inline constexpr int kSave = 4005;
inline constexpr int kHide = 4006;
}  // namespace str

// Absent when the table has no such entry (which differs from an empty text).
std::optional<std::u16string_view> FindString(int id);

// The entry's text, or an empty string when there is none.
std::u16string LoadString(int id);

std::span<const StringEntry> AllStrings();

}  // namespace vastren::resources
