/*
 * Holds the user's settings and stores them as KEY=value lines in a file in the program directory.
 * The string getters and setters call load() first, which tries the file again on each call until
 * one read succeeds; KeyTable and apply() then turn lines into fields. The port and switches are
 * plain fields, so they show the file's values only once something has loaded it. base_ remembers
 * the values as last loaded, which lets save() separate the user's changes from untouched values
 * when the file becomes readable late.
 */
#include "config/config.h"

#include "platform/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "config/hidden_texts.h"
#include "config/password_protection.h"
#include "config/program_directory.h"
#include "foundation/text.h"
#include "platform/file.h"

namespace vastren {
namespace {

constexpr char kFileName[] = "Vastren.config";
constexpr char kLineEnd[] = "\r\n";
// A settings file is a few hundred bytes; anything past this is not one.
constexpr int64_t kMaxFileSize = 16 * 1024 * 1024;

// These numbers only link KeyTable to apply(); the file stores key names, so renumbering does not
// affect saved settings.
enum Index {
    kUIN = 0,
    kPassword = 1,
    kLoginHost = 2,
    kLoginPort = 3,
    kDebugSwitch = 4,
    kSound = 5,
    kVibro = 6,
    kShowOffline = 7,
    kShowDT = 8,
    kShowNames = 9,
    kSendingAck = 10,
    kLoginMD5 = 11,
};

// Built on first use and never changed afterwards.
const std::map<std::string, int, std::less<>>& KeyTable() {
    // load() upper-cases a key before looking it up, so an entry here is found only if it is in
    // upper case. The transparent std::less<> lets a string_view be looked up without building a
    // string.
    static const std::map<std::string, int, std::less<>> table = {
        {"UIN", kUIN},
        {"PASSWORD", kPassword},
        {"LOGINHOST", kLoginHost},
        {"LOGINPORT", kLoginPort},
        {DebugSwitchKey(), kDebugSwitch},
        {"SOUND", kSound},
        {"VIBRO", kVibro},
        {"SHOW_OFFLINE", kShowOffline},
        {"SHOW_DT", kShowDT},
        {"SHOW_NAMES", kShowNames},
        {"SENDING_ACK", kSendingAck},
        {"LOGIN_MD5", kLoginMD5},
    };
    return table;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Changes ASCII letters only, so the result does not depend on the locale and other bytes pass
// through as they are.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// Every CR and LF separates; empty pieces between them carry nothing.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // With "A=1\r\nB=2" the pieces are "A=1", an empty one between CR and LF, which is dropped,
    // and "B=2". At the end of the text, end equals the size, so start moves past it and the loop
    // stops. The views point into the caller's text, which must outlive them.
    while (start <= text.size()) {
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        if (end > start) {
            lines.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return lines;
}

// An optional sign and the leading digits; no digits give 0, overflow saturates.
int32_t LeadingInt(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The cap is one above INT32_MAX so that INT32_MIN can still be reached: "-99999999999"
        // gives -2147483648 and "99999999999" gives 2147483647. Capping at each digit also keeps
        // the 64-bit value from overflowing on long input.
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{INT32_MAX} + 1);
    }
    value = negative ? -value : std::min<int64_t>(value, INT32_MAX);
    return static_cast<int32_t>(value);
}

bool IsTrue(std::string_view value) {
    // Anything other than "true" in some letter case, including "1" and "yes", counts as false.
    return Trim(Upper(value)) == "TRUE";
}

s_ptr<std::u16string> AnsiValue(const std::string& value) {
    return CodePageToWide(CP_ACP, reinterpret_cast<const uint8_t*>(value.data()), 0,
                          static_cast<int32_t>(value.size()));
}

std::string AnsiText(const s_ptr<std::u16string>& text) {
    if (!text) {
        return {};
    }
    const t_ptr<charvector> bytes = WideToAnsiBytes(*text);
    return std::string(bytes->data(), static_cast<size_t>(bytes->length()));
}

const char* BoolText(bool value) {
    return value ? "True" : "False";
}

// Reads the whole file, sharing it with other readers and waiting for a writer; nullopt
// when it is missing, stays locked, is empty or is too large to be a settings file.
std::optional<std::string> ReadSettings(const std::string& path, const SharingRetry& retry) {
    // A null result covers every failure alike, so load() cannot tell a missing file from a locked
    // one.
    File file = OpenRetrying(path, FileAccess::Read, FileShare::Read, FileCreate::OpenExisting,
                             nullptr, retry);
    if (!file.isOpen()) {
        return std::nullopt;
    }
    const int64_t size = file.size();
    // Checked before the buffer is allocated, so the size of the file cannot force a huge
    // allocation.
    if (size <= 0 || size > kMaxFileSize) {
        return std::nullopt;
    }
    std::string text(static_cast<size_t>(size), '\0');
    const int64_t got = file.read(text.data(), size);
    if (got <= 0) {
        return std::nullopt;
    }
    // The read may return fewer bytes than asked for, so the unused tail is cut. The text then
    // ends at the first NUL, if there is one; without one, find gives npos and the minimum leaves
    // the length alone.
    text.resize(static_cast<size_t>(got));
    text.resize(std::min(text.find('\0'), text.size()));
    return text;
}

// The switches in one order, for comparing and copying them together.
constexpr std::array<bool Config::*, 8> kSwitches = {
    &Config::debugSwitch, &Config::sound,     &Config::vibro,      &Config::showOffline,
    &Config::showDT,      &Config::showNames, &Config::sendingAck, &Config::loginMD5};

}  // namespace

// values() reads the other members, so base_ must be declared after them in the class: members are
// initialised in declaration order, whatever the order here.
Config::Config(SharingRetry retry)
    : retry_(retry), loginHost_(make_s<std::u16string>(kDefaultLoginHost)), base_(values()) {}

Config::Values Config::values() const {
    Values v{uin_, password_, loginHost_, loginPort, {}};
    // Stops the build if a switch is added to kSwitches without enlarging the snapshot's array, or
    // the other way round.
    static_assert(kSwitches.size() == std::tuple_size_v<decltype(v.switches)>);
    for (size_t i = 0; i < kSwitches.size(); ++i) {
        v.switches[i] = this->*kSwitches[i];
    }
    return v;
}

// Merges over freshly loaded values: a field that differs between base and changed was set by the
// user and wins, and the rest keep what the file gave. With a base port of 1 and 3 in the file, a
// changed port of 2 ends as 2, while one still at 1 ends as 3.
void Config::keepChanges(const Values& base, const Values& changed) {
    // The strings change only through their setters, which replace the shared string.
    if (changed.uin.get() != base.uin.get()) {
        uin_ = changed.uin;
    }
    if (changed.password.get() != base.password.get()) {
        // A password set replaces whatever the file held, readable or not.
        password_ = changed.password;
        unreadablePassword_ = nullptr;
        passwordInClear_ = false;
    }
    if (changed.loginHost.get() != base.loginHost.get()) {
        loginHost_ = changed.loginHost;
    }
    if (changed.loginPort != base.loginPort) {
        loginPort = changed.loginPort;
    }
    for (size_t i = 0; i < kSwitches.size(); ++i) {
        if (changed.switches[i] != base.switches[i]) {
            this->*kSwitches[i] = changed.switches[i];
        }
    }
}

std::string Config::filePath() {
    return ProgramDirectory() + kFileName;
}

void Config::load() {
    // A failed read leaves loaded_ false and the fields as they are, so the next call tries again.
    if (loaded_) {
        return;
    }
    const auto& table = KeyTable();
    const std::optional<std::string> file = ReadSettings(filePath(), retry_);
    if (!file) {
        return;
    }
    // The lines are views into file, which stays alive through the loop. When a key occurs twice,
    // the later line wins.
    for (const std::string_view line : SplitLines(Trim(*file))) {
        const size_t eq = line.find('=');
        // Only the first '=' splits, so a value may contain more of them. A line without one
        // serves as both key and value: a bare "SOUND" has the value "SOUND", which is not true
        // and turns the sound off.
        const std::string_view rawKey = eq == std::string_view::npos ? line : line.substr(0, eq);
        const std::string_view rawValue = eq == std::string_view::npos ? line : line.substr(eq + 1);
        // Trim returns a view of the temporary from Upper, which lives only until the end of this
        // statement, so the lookup has to happen within it.
        const auto entry = table.find(Trim(Upper(rawKey)));
        if (entry != table.end()) {
            apply(entry->second, std::string(Trim(rawValue)));
        }
    }
    loaded_ = true;
    base_ = values();
}

void Config::apply(int index, const std::string& value) {
    switch (index) {
        case kUIN:
            uin_ = AnsiValue(value);
            break;
        case kPassword:
            applyPassword(value);
            break;
        case kLoginHost:
            loginHost_ = AnsiValue(value);
            break;
        case kLoginPort:
            // A negative number wraps to a large unsigned one; serialize() casts it back, so "-1"
            // is written as -1 again.
            loginPort = static_cast<uint32_t>(LeadingInt(value));
            break;
        case kDebugSwitch:
            debugSwitch = IsTrue(value);
            break;
        case kSound:
            sound = IsTrue(value);
            break;
        case kVibro:
            vibro = IsTrue(value);
            break;
        case kShowOffline:
            showOffline = IsTrue(value);
            break;
        case kShowDT:
            showDT = IsTrue(value);
            break;
        case kShowNames:
            showNames = IsTrue(value);
            break;
        case kSendingAck:
            sendingAck = IsTrue(value);
            break;
        case kLoginMD5:
            loginMD5 = IsTrue(value);
            break;
        default:
            break;
    }
}

// Ends in one of three states: clear text, which sets passwordInClear_ unless it is empty; a
// protected value that opens; or one that does not, where password_ is null and the stored text is
// kept for serialize(). Both marks are reset first so that nothing remains from an earlier load or
// line.
void Config::applyPassword(const std::string& value) {
    unreadablePassword_ = nullptr;
    passwordInClear_ = false;
    if (!IsProtectedPassword(value)) {
        password_ = AnsiValue(value);
        passwordInClear_ = !value.empty();
        return;
    }
    password_ = UnprotectPassword(value);
    if (!password_) {
        unreadablePassword_ = make_s<std::string>(value);
    }
}

// Fields whose keys are in the file are overwritten, unsaved changes included; those whose keys
// are absent keep their current values.
void Config::reload() {
    loaded_ = false;
    load();
}

s_ptr<std::u16string> Config::getUIN() {
    load();
    return uin_;
}

void Config::setUIN(s_ptr<std::u16string> uin) {
    // Loading first matters: otherwise the next getter would read the file and overwrite the value
    // just set.
    load();
    uin_ = std::move(uin);
}

s_ptr<std::u16string> Config::getPassword() {
    load();
    return password_;
}

void Config::setPassword(s_ptr<std::u16string> password) {
    load();
    password_ = std::move(password);
    // Drops the stored text that could not be read, because serialize() would prefer it to the new
    // password.
    unreadablePassword_ = nullptr;
}

bool Config::passwordUnreadable() {
    load();
    return static_cast<bool>(unreadablePassword_);
}

bool Config::passwordInClear() {
    load();
    return passwordInClear_;
}

s_ptr<std::u16string> Config::getLoginHost() {
    load();
    return loginHost_;
}

// A password that cannot be protected (no usable key) is left out rather than written
// in clear text. One that could not be read is written back as it was stored.
std::string Config::serialize() const {
    std::string protectedPassword;
    // This test comes first because password_ is null in this state, and an empty PASSWORD line
    // would lose the stored value.
    if (unreadablePassword_) {
        protectedPassword = *unreadablePassword_;
    } else if (password_) {
        if (const s_ptr<std::string> sealed = ProtectPassword(*password_)) {
            protectedPassword = *sealed;
        }
    }
    std::string out;
    const auto line = [&out](std::string_view key, std::string_view value) {
        out.append(key).append("=").append(value).append(kLineEnd);
    };
    line("UIN", AnsiText(uin_));
    line("PASSWORD", protectedPassword);
    line("LOGINHOST", AnsiText(loginHost_));
    line("LOGINPORT", *IntToString(static_cast<int32_t>(loginPort), 10));
    line("SOUND", BoolText(sound));
    line("VIBRO", BoolText(vibro));
    line("SHOW_OFFLINE", BoolText(showOffline));
    line("SHOW_DT", BoolText(showDT));
    line("SHOW_NAMES", BoolText(showNames));
    line("SENDING_ACK", BoolText(sendingAck));
    if (loginMD5) {
        line("LOGIN_MD5", BoolText(loginMD5));
    }
    // Appended as it comes, without the line helper, so no key, '=' or line end is added here.
    if (debugSwitch) {
        out.append(DebugSwitchLine());
    }
    return out;
}

bool Config::save() {
    if (!loaded_) {
        // The file may have become readable since the first load failed: start from it,
        // but keep what the user set meanwhile.
        const Values changed = values();
        // Both snapshots must be taken before load(), which overwrites the fields and base_. If
        // the load fails again, the fields are untouched and are written as they stand.
        const Values base = base_;
        load();
        if (loaded_) {
            keepChanges(base, changed);
        }
    }
    // A save cut short must leave the old file, not a truncated one.
    const std::string content = serialize();
    return ReplaceFileContent(filePath(), content.data(), static_cast<int64_t>(content.size()),
                              0600, retry_);
}

}  // namespace vastren
