/*
 * Holds the fixed data behind the soft-key bars: the two buttons of each bar, the same bar as a
 * flat run of 16-bit words, and the label texts. The word form is built from FindSoftKeyBar, so
 * the two cannot disagree. An unknown id gives an empty result in each lookup, not an error.
 */
#include "ui/framework/softkeys.h"

#include <array>

namespace vastren {

namespace {

constexpr uint16_t kNoImage = 0xFFFE;
constexpr uint16_t kEnabled = 4;
constexpr uint16_t kAutoSize = 0x10;
constexpr uint16_t kDropDown = 0x18;
constexpr uint16_t kNoSubMenu = 0xFFFF;

SoftKeyButton Command(UINT command, int label) {
    return SoftKeyButton{command, label, std::nullopt};
}
SoftKeyButton MenuButton() {
    // Having a submenu number is what makes AppendButton write a drop-down instead of an
    // auto-sized button.
    return SoftKeyButton{IDM_MENU_BUTTON, IDS_MENU, uint16_t{1}};
}

void AppendButton(std::vector<uint16_t>& words, const SoftKeyButton& button) {
    // Seven words per button, and their order is the format. The last is the submenu: 1 for the
    // menu button, 0xFFFF for a plain command.
    words.insert(words.end(),
                 {kNoImage, static_cast<uint16_t>(button.command), kEnabled,
                  button.subMenu ? kDropDown : kAutoSize, static_cast<uint16_t>(button.labelString),
                  0, button.subMenu.value_or(kNoSubMenu)});
}

}  // namespace

std::optional<SoftKeyBar> FindSoftKeyBar(int id) {
    switch (id) {
        case IDR_MAIN_MENUBAR:
            return SoftKeyBar{id, Command(IDM_QUIT, IDS_QUIT), MenuButton()};
        case IDR_CHAT_MENUBAR:
            return SoftKeyBar{id, Command(IDM_BACK, IDS_BACK), MenuButton()};
        case IDR_USERINFO_MENUBAR:
            return SoftKeyBar{id, Command(IDM_SAVE, IDS_SAVE), MenuButton()};
        case IDR_OKCANCEL_MENUBAR:
            return SoftKeyBar{id, Command(IDM_OK, IDS_OK), Command(IDM_CANCEL, IDS_CANCEL)};
        case IDR_WARNING_MENUBAR:
            return SoftKeyBar{id, Command(IDM_OK, IDS_OK), Command(IDM_HIDE, IDS_HIDE)};
        default:
            return std::nullopt;
    }
}

std::vector<uint16_t> SoftKeyBarResourceWords(int id) {
    const std::optional<SoftKeyBar> bar = FindSoftKeyBar(id);
    if (!bar) {
        return {};
    }
    // The head is the bar's id and its button count, so a known bar gives 2 + 7 + 7 = 16 words.
    std::vector<uint16_t> words{static_cast<uint16_t>(bar->id), 2};
    AppendButton(words, bar->left);
    AppendButton(words, bar->right);
    return words;
}

std::u16string_view LoadResourceString(int id) {
    struct Entry {
        int id;
        std::u16string_view text;
    };
    // The views point at string literals, so a returned text stays valid as long as the program
    // runs.
    static constexpr std::array<Entry, 9> kStrings{{
        {IDS_APP_NAME, u"Vastren"},
        {IDS_APP_NAME_CAPS, u"VASTREN"},
        {IDS_QUIT, u"Quit"},
        {IDS_MENU, u"Menu"},
        {IDS_BACK, u"Back"},
        {IDS_OK, u"OK"},
        {IDS_CANCEL, u"Cancel"},
        {IDS_SAVE, u"Save"},
        {IDS_HIDE, u"Hide"},
    }};
    for (const Entry& e : kStrings) {
        if (e.id == id) {
            return e.text;
        }
    }
    return {};
}

}  // namespace vastren
