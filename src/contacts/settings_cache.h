// The copies of the settings the contact list reads often, read once until invalidated.
#pragma once

#include <functional>
#include <optional>
#include <utility>

namespace vastren {

struct ContactListSettings {
    bool sound = true;
    bool vibration = true;
    bool showOffline = false;
    bool sendingAck = true;
};
using SettingsReader = std::function<ContactListSettings()>;
// Reads them from a fresh Config.
ContactListSettings ReadSettingsFromConfig();

// Used under the lock of the list it serves.
class SettingsCache {
public:
    // Empty: a fresh Config is read.
    explicit SettingsCache(SettingsReader read) : read_(std::move(read)) {}

    const ContactListSettings& Get();
    // The next Get reads afresh.
    void Invalidate() { cached_.reset(); }

private:
    const SettingsReader read_;
    std::optional<ContactListSettings> cached_;
};

}  // namespace vastren
