/*
 * Loads the settings into check boxes when the dialog opens and stores them when it is accepted.
 * Both directions walk one table, so a new switch needs a row there and a box in the dialog
 * template.
 */
#include "ui/ui_config_dialog.h"

#include <array>

#include "config/config.h"
#include "resources/dialogs.h"
#include "resources/menus.h"
#include "resources/softkeys.h"
#include "ui/qt/controls.h"

namespace vastren {

namespace {

struct Switch {
    int box;
    bool Config::*setting;
};

constexpr std::array kSwitches{
    Switch{resources::ctl::kShowOffline, &Config::showOffline},
    Switch{resources::ctl::kSound, &Config::sound},
    Switch{resources::ctl::kVibration, &Config::vibro},
    Switch{resources::ctl::kShowDateTime, &Config::showDT},
    Switch{resources::ctl::kShowNames, &Config::showNames},
    Switch{resources::ctl::kSendingAck, &Config::sendingAck},
};

}  // namespace

int UIConfigDialog::GetTemplateId() {
    return resources::kSettingsDialogId;
}

LRESULT UIConfigDialog::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    const LRESULT result = DialogBase::OnInitDialog(wParam, lParam);
    const t_ptr<Config> config = make_t<Config>();
    config->load();
    for (const Switch& s : kSwitches) {
        // Boxes of settings that are off stay as the dialog made them.
        if ((*config).*s.setting) {
            CheckDlgButton(GetDialogHandle(), s.box, BST_CHECKED);
        }
    }
    return result;
}

void UIConfigDialog::Accept() {
    const t_ptr<Config> config = make_t<Config>();
    // The object is new, so the stored settings are loaded first; those without a box here keep
    // their values through save.
    config->load();
    for (const Switch& s : kSwitches) {
        (*config).*s.setting = IsDlgButtonChecked(GetDialogHandle(), s.box) == BST_CHECKED;
    }
    config->save();
    EndDialog(1);
}

}  // namespace vastren
