/*
 * Reads the settings on the first Get, through the given reader or a fresh Config, and keeps the
 * copy until invalidated.
 */
#include "contacts/settings_cache.h"

#include "config/config.h"

namespace vastren {

ContactListSettings ReadSettingsFromConfig() {
    const auto config = make_t<Config>();
    config->load();
    ContactListSettings settings;
    settings.sound = config->sound;
    settings.vibration = config->vibro;
    settings.showOffline = config->showOffline;
    settings.sendingAck = config->sendingAck;
    return settings;
}

const ContactListSettings& SettingsCache::Get() {
    if (!cached_) {
        cached_ = read_ ? read_() : ReadSettingsFromConfig();
    }
    // The reference points into the cache and must not be used after Invalidate.
    return *cached_;
}

}  // namespace vastren
