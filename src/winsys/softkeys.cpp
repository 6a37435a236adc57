/*
 * Translates bar and string resources into the framework's own types, so callers need not know how
 * resources are stored.
 */
#include "winsys/softkeys.h"

#include "resources/softkeys.h"
#include "resources/strings.h"

namespace vastren {

namespace {

SoftKeyButton FromResource(const resources::SoftKeyButton& button) {
    SoftKeyButton out;
    out.command = static_cast<UINT>(button.command);
    out.labelString = button.labelStringId;
    // The sign is tested before the cast, as -1 would turn into submenu 65535. Otherwise subMenu
    // stays unset and the button sends its command.
    if (button.dropDown && button.submenuIndex >= 0) {
        out.subMenu = static_cast<uint16_t>(button.submenuIndex);
    }
    return out;
}

}  // namespace

// The bars themselves live with the other resources; this is the framework's view.
std::optional<SoftKeyBar> FindSoftKeyBar(int id) {
    const resources::SoftKeyBar* bar = resources::FindSoftKeyBar(id);
    if (!bar) {
        return std::nullopt;
    }
    return SoftKeyBar{bar->id, FromResource(bar->buttons[0]), FromResource(bar->buttons[1])};
}

std::vector<uint16_t> SoftKeyBarResourceWords(int id) {
    const std::span<const uint16_t> words = resources::SoftKeyBarWords(id);
    return {words.begin(), words.end()};
}

std::u16string_view LoadResourceString(int id) {
    // An unknown number and an entry with empty text look the same to the caller.
    return resources::FindString(id).value_or(std::u16string_view{});
}

}  // namespace vastren
