// Icons: the contact list's status and mark glyphs (110-122) and the program icon (101).
// They are drawn from shapes on a 16-unit grid, so any size renders sharply.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vastren::resources {

struct IconImage {
    int id = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;  // rows top to bottom, 0xAARRGGBB, not premultiplied

    std::uint32_t Pixel(int x, int y) const {
        return argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)];
    }
};

namespace icon {
inline constexpr int kProgram = 101;
inline constexpr int kOnline = 110;
inline constexpr int kAway = 111;
inline constexpr int kFreeForChat = 112;
inline constexpr int kNotAvailable = 113;
inline constexpr int kInvisible = 114;
inline constexpr int kDnd = 115;
inline constexpr int kOccupied = 116;
inline constexpr int kOffline = 117;
inline constexpr int kConversation = 118;
inline constexpr int kUnread = 119;
inline constexpr int kTyping = 120;
inline constexpr int kAuthRequest = 121;
inline constexpr int kNotice = 122;
}  // namespace icon

inline constexpr int kIconSize = 16;

// The icon at 16 x 16 pixels, or null when no icon of that number exists.
const IconImage* FindIcon(int id);

// The icon drawn at size x size pixels (for scaled screens and the program icon's 32 and
// 48 pixel forms); empty (0 x 0) when no icon of that number exists or size < 1.
IconImage RenderIcon(int id, int size);

// Every icon number, ascending.
std::span<const int> IconIds();

// The status icon of a contact list status value, or 0 for a status without one.
int StatusIconId(int status);

}  // namespace vastren::resources
