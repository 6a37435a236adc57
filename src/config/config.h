// The user's settings, read lazily from "Vastren.config" in the program directory.
// Nothing is shared: whoever needs a setting creates a Config and reads it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "foundation/refcount.h"
#include "platform/file_retry.h"

namespace vastren {

inline constexpr char16_t kDefaultLoginHost[] = u"login.icq.com";
inline constexpr uint32_t kDefaultLoginPort = 5190;

class Config : public BasePtr {
public:
    // retry: how long a load or save waits for a file that another open holds.
    explicit Config(SharingRetry retry = {});

    // Reads the file once, sharing it with other readers; a missing or empty file, or
    // one still held by a writer after the retries, leaves the values as they are and
    // the next call tries again.
    void load();
    void reload();
    // Rewrites the whole file; false, writing nothing, when it stays locked or cannot be
    // replaced. Before any successful load the values changed since construction are
    // written over the file's (a switch set to the value it already had counts as
    // unchanged).
    bool save();
    bool isLoaded() const { return loaded_; }

    // Each calls load first; an empty pointer means the value is absent.
    s_ptr<std::u16string> getUIN();
    void setUIN(s_ptr<std::u16string> uin);
    s_ptr<std::u16string> getPassword();
    void setPassword(s_ptr<std::u16string> password);
    // A password is stored but cannot be read (its key is damaged or lost): the user must
    // be asked for it, and saves keep the stored value for a key that may come back.
    bool passwordUnreadable();
    // The file holds the password as typed, not yet protected.
    bool passwordInClear();
    s_ptr<std::u16string> getLoginHost();

    // The settings file: the program directory followed by "Vastren.config".
    static std::string filePath();

    // Read and written directly by their users, after a call of load.
    uint32_t loginPort = kDefaultLoginPort;
    bool debugSwitch = false;
    bool sound = true;
    bool vibro = true;
    bool showOffline = false;
    bool showDT = false;
    bool showNames = true;
    bool sendingAck = true;
    // The MD5 challenge login instead of the roasted password; written only when on, so
    // the file of a user who never chose it stays as it was.
    bool loginMD5 = false;

private:
    // Every setting, to tell what changed since the last successful load.
    struct Values {
        s_ptr<std::u16string> uin, password, loginHost;
        uint32_t loginPort = 0;
        std::array<bool, 8> switches{};
    };
    Values values() const;
    // Takes from changed the settings that differ between base and changed.
    void keepChanges(const Values& base, const Values& changed);

    void apply(int index, const std::string& value);
    void applyPassword(const std::string& value);
    std::string serialize() const;

    const SharingRetry retry_;
    bool loaded_ = false;
    s_ptr<std::u16string> uin_;
    s_ptr<std::u16string> password_;
    s_ptr<std::string> unreadablePassword_;  // the stored text, when it did not decrypt
    bool passwordInClear_ = false;
    s_ptr<std::u16string> loginHost_;
    // The settings as constructed or last loaded.
    Values base_;
};

}  // namespace vastren
