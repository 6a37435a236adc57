/*
 * Checks Config against real settings, key and lock files inside the fixture's temporary home. The
 * usual path is to write the settings bytes, make a fresh Config, and compare a snapshot of its
 * values with the defaults plus the expected changes, so a setting that moved by mistake fails the
 * test too. Saves are checked the other way, by comparing the bytes on disk and then reading them
 * with a second Config that shares nothing but the files. The later tests add a missing or damaged
 * password key, locks held by other handles, and loads that run beside saves.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "config/hidden_texts.h"
#include "config/password_protection.h"
#include "foundation/text.h"
#include "platform/file.h"
#include "test_env.h"

namespace vastren {
namespace {

using testing::TempHomeTest;
using Text = std::optional<std::u16string>;

// Keeps a null pointer apart from an empty string: null becomes nullopt, while a pointer to u""
// becomes an optional holding u"". The tests rely on this, since an absent password and an empty
// one are different results.
Text Value(const s_ptr<std::u16string>& p) {
    return p ? Text(*p) : std::nullopt;
}

s_ptr<std::u16string> Wide(const std::u16string& text) {
    return make_s<std::u16string>(text);
}

// Every setting of a Config, for whole comparisons.
struct Values {
    // The initial values here and below are what a Config holds before any file was read, so
    // Values{} is the expected result for a missing, empty or locked file. Changing a default in
    // Config means changing it here and in kDefaultFileTail.
    Text uin;
    Text password;
    Text host = u"login.icq.com";
    uint32_t port = 5190;
    bool debug = false, sound = true, vibro = true, showOffline = false, showDT = false,
         showNames = true, sendingAck = true;
    // Part of the comparison, so a test can tell defaults that came from no file from a file that
    // happened to set nothing.
    bool loaded = false;

    friend bool operator==(const Values&, const Values&) = default;
};

// GoogleTest finds this by argument-dependent lookup and calls it when a comparison fails. The
// host is cut to 40 characters because HugeLineLoads uses one of a million.
void PrintTo(const Values& v, std::ostream* os) {
    const auto text = [](const Text& t) { return t ? "\"" + WideToUtf8(*t) + "\"" : "null"; };
    *os << "{uin " << text(v.uin) << ", password " << text(v.password) << ", host "
        << text(v.host).substr(0, 40) << ", port " << v.port << ", debug " << v.debug << ", sound "
        << v.sound << ", vibro " << v.vibro << ", offline " << v.showOffline << ", dt " << v.showDT
        << ", names " << v.showNames << ", ack " << v.sendingAck << ", loaded " << v.loaded << "}";
}

// The string getters load the file on first access while the switches and the port are plain
// fields, so getUIN must come first. Reading the fields before it would pick up defaults from a
// Config not yet loaded. isLoaded comes last to report the state after that access.
Values Read(Config& c) {
    Values v;
    v.uin = Value(c.getUIN());
    v.password = Value(c.getPassword());
    v.host = Value(c.getLoginHost());
    v.port = c.loginPort;
    v.debug = c.debugSwitch;
    v.sound = c.sound;
    v.vibro = c.vibro;
    v.showOffline = c.showOffline;
    v.showDT = c.showDT;
    v.showNames = c.showNames;
    v.sendingAck = c.sendingAck;
    v.loaded = c.isLoaded();
    return v;
}

// The expected snapshot after a successful load: the defaults, marked loaded, with the change
// applied on top. A null change means the file altered no setting.
Values Loaded(const std::function<void(Values&)>& change = nullptr) {
    Values v;
    v.loaded = true;
    if (change) {
        change(v);
    }
    return v;
}

// A lock held on purpose in a test: give up at once.
const SharingRetry kBriefRetry{2, std::chrono::milliseconds(1)};

// What a save writes after the UIN and PASSWORD lines when everything else is at its default. The
// order and the capitalised True and False are part of the expected bytes.
const std::string kDefaultFileTail =
    "LOGINHOST=login.icq.com\r\nLOGINPORT=5190\r\nSOUND=True\r\nVIBRO=True\r\n"
    "SHOW_OFFLINE=False\r\nSHOW_DT=False\r\nSHOW_NAMES=True\r\nSENDING_ACK=True\r\n";

class ConfigTest : public TempHomeTest {
protected:
    // Overwrites the settings file and reads it with a new Config, so calls in a loop do not carry
    // values over from one case to the next.
    Values LoadText(const std::string& bytes) {
        WriteFile(settingsPath(), bytes);
        const t_ptr<Config> config = make_t<Config>();
        config->load();
        return Read(*config);
    }
    // The saved file with the password value cut out, and that value.
    std::pair<std::string, std::string> SavedWithoutPassword() {
        std::string bytes = ReadFile(settingsPath());
        const size_t start = bytes.find("PASSWORD=");
        if (start == std::string::npos) {
            return {bytes, ""};
        }
        // 9 is the length of "PASSWORD=". With "UIN=7\r\nPASSWORD=abc\r\n" the key starts at 7,
        // the value at 16, and the returned pair is "UIN=7\r\nPASSWORD=\r\n" and "abc". If no line
        // end follows, the length is clamped and the value runs to the end of the file.
        const size_t from = start + 9;
        const size_t end = bytes.find("\r\n", from);
        std::string value = bytes.substr(from, end - from);
        bytes.erase(from, end - from);
        return {bytes, value};
    }
};

TEST_F(ConfigTest, MissingOrEmptyFileKeepsDefaultsAndRetries) {
    const t_ptr<Config> config = make_t<Config>();
    EXPECT_EQ(Read(*config), Values{});
    WriteFile(settingsPath(), "");
    // An empty file does not count as loaded. Without that rule the later content would be
    // ignored, since load does nothing once it has succeeded.
    config->load();
    EXPECT_EQ(Read(*config), Values{});
    // Still not loaded, so the next access sees the file once it has content.
    WriteFile(settingsPath(), "UIN=42");
    EXPECT_EQ(Read(*config), Loaded([](Values& v) { v.uin = u"42"; }));
}

TEST_F(ConfigTest, ParsingRules) {
    const struct {
        const char* name;
        std::string bytes;
        std::function<void(Values&)> change;
    } cases[] = {
        {"crlf", "UIN=777\r\nSOUND=False\r\n",
         [](Values& v) {
             // Each change lists just the settings its bytes should alter; the rest must stay at
             // their defaults.
             v.uin = u"777";
             v.sound = false;
         }},
        {"lower case key and blanks", "\t uin = 777 \r\n", [](Values& v) { v.uin = u"777"; }},
        {"value holds =", "PASSWORD=a=b", [](Values& v) { v.password = u"a=b"; }},
        {"lf only, cr only, blank lines", "UIN=1\n\n\nVIBRO=no\r\r\rSHOW_DT=true",
         [](Values& v) {
             v.uin = u"1";
             v.vibro = false;
             v.showDT = true;
         }},
        {"last line wins", "UIN=1\r\nUIN=2\r\n", [](Values& v) { v.uin = u"2"; }},
        {"empty value is not absent", "UIN=\r\nLOGINHOST=",
         [](Values& v) {
             v.uin = u"";
             v.host = u"";
         }},
        {"line without = is key and value", "UIN\r\nSOUND",
         [](Values& v) {
             // A line without = serves as its own value, so UIN becomes "UIN", and SOUND becomes
             // false because the word "SOUND" is not "true".
             v.uin = u"UIN";
             v.sound = false;
         }},
        {"unknown keys", "FOO=1\r\nBAR\r\n=\r\n", nullptr},
        {"only =", "=", nullptr},
        {"only blanks", " \t ", nullptr},
        {"ansi text", "UIN=\xC6\r\nLOGINHOST=\xE0.ru",
         [](Values& v) {
             // File bytes are decoded with the ANSI page, where C6 is U+0416 and E0 is U+0430, not
             // as UTF-8.
             v.uin = u"\u0416";
             v.host = u"\u0430.ru";
         }},
        {"text ends at NUL", std::string("UIN=5\r\nSOUND=False\0\r\nVIBRO=False", 32),
         [](Values& v) {
             // The length 32 is given because a plain literal would stop at the NUL. It covers 18
             // bytes before the NUL, the NUL itself and 13 after it, so VIBRO=False really is in
             // the file and must still be ignored.
             v.uin = u"5";
             v.sound = false;
         }},
        {"binary junk", std::string("\x01\xFF\xFE=\x80\r\x7F\x1B[2J\xC0\xAF=\r\nSHOW_NAMES=False"),
         [](Values& v) { v.showNames = false; }},
        {"hidden debug key", DebugSwitchKey() + " = True ", [](Values& v) { v.debug = true; }},
        {"debug key in lower case", "vxdbg=TRUE", [](Values& v) { v.debug = true; }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadText(c.bytes), Loaded(c.change)) << c.name;
    }
}

TEST_F(ConfigTest, Booleans) {
    const struct {
        const char* value;
        // Only "true", in any letter case and with surrounding blanks, counts as on. All other
        // text is off, even an empty value, which therefore does not fall back to SOUND's default
        // of true.
        bool sound;
    } cases[] = {
        {"true", true}, {"TRUE", true}, {" True\t", true}, {"tRuE", true},   {"1", false},
        {"Yes", false}, {"", false},    {"TRUE1", false},  {"T RUE", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadText(std::string("SOUND=") + c.value).sound, c.sound) << c.value;
    }
}

TEST_F(ConfigTest, PortTakesLeadingDigits) {
    const struct {
        const char* value;
        // The text is read as a signed 32-bit number and then stored unsigned: -1 becomes
        // 0xFFFFFFFF, and values out of range stop at the limits, 2147483647 and 0x80000000. No
        // digits give 0 rather than the default 5190, and 70000 passes because there is no check
        // against the port range.
        uint32_t port;
    } cases[] = {
        {"5190", 5190},
        {"5190x", 5190},
        {"", 0},
        {"x80", 0},
        {"+81", 81},
        {"-1", 0xFFFFFFFF},
        {"70000", 70000},
        {"99999999999", 2147483647},
        {"-99999999999", 0x80000000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadText(std::string("LOGINPORT=") + c.value).port, c.port) << c.value;
    }
}

TEST_F(ConfigTest, HugeLineLoads) {
    // One mebibyte each for a known value and for a junk line without =. SOUND after them shows
    // that parsing goes on to the end.
    const std::string host(1 << 20, 'h');
    std::string bytes =
        "UIN=9\r\nLOGINHOST=" + host + "\r\n" + std::string(1 << 20, 'j') + "\r\nSOUND=False";
    EXPECT_EQ(LoadText(bytes), Loaded([&host](Values& v) {
                  v.uin = u"9";
                  v.host = std::u16string(host.begin(), host.end());
                  v.sound = false;
              }));
}

TEST_F(ConfigTest, ReloadReadsAgainAndLoadDoesNot) {
    WriteFile(settingsPath(), "UIN=1");
    const t_ptr<Config> config = make_t<Config>();
    EXPECT_EQ(*config->getUIN(), u"1");
    WriteFile(settingsPath(), "UIN=2");
    // Already loaded by getUIN above, so this leaves the first value in place although the file
    // has changed; only reload reads it again.
    config->load();
    EXPECT_EQ(*config->getUIN(), u"1");
    config->reload();
    EXPECT_EQ(*config->getUIN(), u"2");
}

TEST_F(ConfigTest, SavesExactBytes) {
    const t_ptr<Config> config = make_t<Config>();
    config->setUIN(Wide(u"123\u0416"));
    // The unsigned port is written as a signed number, hence LOGINPORT=-1 below, which loads back
    // as 0xFFFFFFFF.
    config->loginPort = 0xFFFFFFFF;
    config->sound = false;
    config->showOffline = true;
    config->showDT = true;
    config->sendingAck = false;
    config->save();
    EXPECT_EQ(ReadFile(settingsPath()),
              "UIN=123\xC6\r\nPASSWORD=\r\nLOGINHOST=login.icq.com\r\nLOGINPORT=-1\r\n"
              "SOUND=False\r\nVIBRO=True\r\nSHOW_OFFLINE=True\r\nSHOW_DT=True\r\n"
              "SHOW_NAMES=True\r\nSENDING_ACK=False\r\n");
    // The file can hold a password, so only its owner may read or write it.
    EXPECT_EQ(Mode(settingsPath()), 0600u);

    const t_ptr<Config> again = make_t<Config>();
    Values expected = Read(*config);
    expected.password = u"";  // absent is written as an empty value
    EXPECT_EQ(Read(*again), expected);
}

TEST_F(ConfigTest, DebugSwitchAppendsHiddenLineThatLoadsBack) {
    const t_ptr<Config> config = make_t<Config>();
    config->debugSwitch = true;
    config->save();
    // The debug line is the last one and appears only when the switch is on; the exact bytes in
    // SavesExactBytes have no such line.
    EXPECT_EQ(ReadFile(settingsPath()),
              "UIN=\r\nPASSWORD=\r\n" + kDefaultFileTail + DebugSwitchLine());
    const t_ptr<Config> again = make_t<Config>();
    again->load();
    EXPECT_TRUE(again->debugSwitch);
}

TEST_F(ConfigTest, SaveStartsFromTheFileAndDropsUnknownKeys) {
    WriteFile(settingsPath(), "FOO=1\r\nuin=55\r\nSHOW_NAMES=false\r\nLOGINHOST=h.example\r\n");
    const t_ptr<Config> config = make_t<Config>();
    // Nothing was loaded before this, so save has to read the file first or it would replace UIN
    // 55 and the host with defaults. The result also has fixed key order and spelling: uin becomes
    // UIN and false becomes False.
    config->save();
    EXPECT_EQ(ReadFile(settingsPath()),
              "UIN=55\r\nPASSWORD=\r\nLOGINHOST=h.example\r\nLOGINPORT=5190\r\nSOUND=True\r\n"
              "VIBRO=True\r\nSHOW_OFFLINE=False\r\nSHOW_DT=False\r\nSHOW_NAMES=False\r\n"
              "SENDING_ACK=True\r\n");
}

TEST_F(ConfigTest, ClearPasswordIsProtectedByTheNextSave) {
    WriteFile(settingsPath(), "UIN=7\r\nPASSWORD=s3cr=t \xC6\r\n");
    const t_ptr<Config> config = make_t<Config>();
    // A value without the protection marker is taken as clear text, = and blanks included, so a
    // password typed into the file by hand works.
    EXPECT_EQ(Value(config->getPassword()), Text(u"s3cr=t \u0416"));
    config->save();

    const auto [rest, value] = SavedWithoutPassword();
    EXPECT_EQ(rest, "UIN=7\r\nPASSWORD=\r\n" + kDefaultFileTail);
    EXPECT_TRUE(IsProtectedPassword(value)) << value;
    EXPECT_EQ(ReadFile(settingsPath()).find("s3cr"), std::string::npos);
    // A fresh Config has only the settings file and the key file to work from, which proves that
    // the value can be decrypted after a restart.
    EXPECT_EQ(Value(make_t<Config>()->getPassword()), Text(u"s3cr=t \u0416"));
    EXPECT_EQ(Mode(keyPath()), 0600u);
    EXPECT_EQ(Mode(root_ + "/cfg/vastren"), 0700u);
}

TEST_F(ConfigTest, PasswordsRoundTripIncludingEmptyAndOutsideTheCodePage) {
    // An empty password must come back as empty, not absent. The Chinese characters have no place
    // in the ANSI page that the other values are written in, so they survive only if the protected
    // form does not pass through it.
    for (const std::u16string& password : {std::u16string(), std::u16string(u"\u4e2d\u6587 ok")}) {
        const t_ptr<Config> config = make_t<Config>();
        config->setPassword(Wide(password));
        config->save();
        EXPECT_EQ(Value(make_t<Config>()->getPassword()), Text(password));
    }
}

TEST_F(ConfigTest, ProtectedValueThatDoesNotDecryptIsAbsent) {
    const t_ptr<Config> config = make_t<Config>();
    config->setPassword(Wide(u"pw"));
    config->save();
    const std::string good = SavedWithoutPassword().second;
    std::string flipped = good;
    // Index 10 lies past the five characters of "ENC1:", so the payload is damaged and not the
    // marker. Choosing between A and B guarantees that the character really changes.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    for (const std::string& value :
         {flipped, std::string("ENC1:"), std::string("ENC1:!!!!"), std::string("ENC1:QUJD"),
          good.substr(0, good.size() - 4), good + "QUJD"}) {
        // A failed decryption must give no password at all, rather than garbage or the stored text
        // itself.
        EXPECT_EQ(LoadText("PASSWORD=" + value).password, std::nullopt) << value;
    }
    // The right text under another key is no better.
    std::filesystem::remove(keyPath());
    EXPECT_EQ(LoadText("PASSWORD=" + good).password, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(keyPath()));  // loading never makes a key
    const t_ptr<Config> other = make_t<Config>();
    other->setPassword(Wide(u"other"));
    other->save();
    ASSERT_TRUE(std::filesystem::exists(keyPath()));
    // A new key now exists, but it is not the one that sealed this value, so having some valid key
    // is not enough.
    EXPECT_EQ(LoadText("PASSWORD=" + good).password, std::nullopt);
}

// The damaged key (31 bytes, one short) can read nothing: a newly entered password gets a
// new key, and the damaged file is kept aside rather than lost.
TEST_F(ConfigTest, DamagedKeyIsSetAsideWhenAPasswordIsEntered) {
    std::filesystem::create_directories(root_ + "/cfg/vastren");
    const std::string damaged(31, 'k');
    WriteFile(keyPath(), damaged);
    WriteFile(settingsPath(),
              "UIN=5\r\nPASSWORD=ENC1:c2VhbGVkIHVuZGVyIGFub3RoZXIga2V5IGJ5dGVzIQ==\r\n");
    const t_ptr<Config> config = make_t<Config>();
    // Asked before any getter, so this call has to read the file itself.
    EXPECT_TRUE(config->passwordUnreadable());
    EXPECT_EQ(Value(config->getPassword()), std::nullopt);
    config->setPassword(Wide(u"pw"));
    // The password just entered replaces the stored value in memory, so nothing unreadable is left
    // even before the save.
    EXPECT_FALSE(config->passwordUnreadable());
    config->save();

    EXPECT_TRUE(IsProtectedPassword(SavedWithoutPassword().second));
    EXPECT_EQ(Value(make_t<Config>()->getPassword()), Text(u"pw"));
    // A full-length key, as against the 31 bytes written above.
    EXPECT_EQ(std::filesystem::file_size(keyPath()), 32u);
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root_ + "/cfg/vastren")) {
        if (entry.path().filename().string().starts_with("key.damaged-")) {
            ++aside;
            EXPECT_EQ(ReadFile(entry.path().string()), damaged);
        }
    }
    EXPECT_EQ(aside, 1);
}

// A lost key: the stored value is unreadable, and saving other settings must keep it as it
// was, so that the restored key still reads it.
TEST_F(ConfigTest, SaveKeepsAStoredPasswordItCannotRead) {
    const t_ptr<Config> first = make_t<Config>();
    first->setUIN(Wide(u"5"));
    first->setPassword(Wide(u"pw"));
    first->save();
    // Both the sealed text and its key are kept in memory here, so the key can be lost and put
    // back later.
    const std::string stored = SavedWithoutPassword().second;
    const std::string key = ReadFile(keyPath());
    std::filesystem::remove(keyPath());

    const t_ptr<Config> config = make_t<Config>();
    EXPECT_TRUE(config->passwordUnreadable());
    EXPECT_EQ(Value(config->getPassword()), std::nullopt);
    config->sound = false;
    config->save();
    // Compared as text: the sealed value must be carried through unchanged, since it cannot be
    // decrypted and sealed again.
    EXPECT_EQ(SavedWithoutPassword().second, stored);
    EXPECT_FALSE(std::filesystem::exists(keyPath()));  // nothing needed a new key

    WriteFile(keyPath(), key);
    const t_ptr<Config> restored = make_t<Config>();
    EXPECT_FALSE(restored->passwordUnreadable());
    EXPECT_EQ(Value(restored->getPassword()), Text(u"pw"));
    // The other setting from that same save did reach the file, so keeping the password did not
    // mean skipping the write.
    EXPECT_FALSE(restored->sound);
}

TEST_F(ConfigTest, LockedFileReadsAsMissingAndIsNotWritten) {
    const std::string original = "UIN=1\r\n";
    WriteFile(settingsPath(), original);
    {
        // FileShare::None shuts out other opens until the handle closes at the end of this block.
        // The brief retry keeps the test from waiting for a lock that will not go away.
        File holder =
            File::open(settingsPath(), FileAccess::Read, FileShare::None, FileCreate::OpenExisting);
        ASSERT_TRUE(holder.isOpen());
        const t_ptr<Config> config = make_t<Config>(kBriefRetry);
        EXPECT_EQ(Read(*config), Values{});
        config->setUIN(Wide(u"2"));
        // The save must fail rather than write, because what the file holds could not be read and
        // would be lost.
        EXPECT_FALSE(config->save());
        EXPECT_EQ(ReadFile(settingsPath()), original);
    }
    const t_ptr<Config> after = make_t<Config>();
    EXPECT_EQ(Value(after->getUIN()), Text(u"1"));
}

TEST_F(ConfigTest, LoadsShareTheFileWithOtherReaders) {
    WriteFile(settingsPath(), "UIN=1\r\nSOUND=False\r\n");
    // This handle allows others to read but not to write, so a load that asked for more than
    // shared reading would be refused.
    const File reader =
        File::open(settingsPath(), FileAccess::Read, FileShare::Read, FileCreate::OpenExisting);
    ASSERT_TRUE(reader.isOpen());
    const t_ptr<Config> config = make_t<Config>(kBriefRetry);
    EXPECT_EQ(Read(*config), Loaded([](Values& v) {
                  v.uin = u"1";
                  v.sound = false;
              }));
}

TEST_F(ConfigTest, LoadsBesideOtherLoadsAndSavesNeverSeeDefaults) {
    WriteFile(settingsPath(), "UIN=111\r\nSOUND=False\r\n");
    // The threads only count failures, and the test thread checks the total once both have ended.
    std::atomic<int> wrong{0};
    const auto loader = [&] {
        for (int i = 0; i < 2000; ++i) {
            const t_ptr<Config> config = make_t<Config>();
            // getUIN stands first because it triggers the load that sets sound. Both values differ
            // from their defaults, so a load that found the file missing, locked or half written
            // would show up here.
            if (Value(config->getUIN()) != Text(u"111") || config->sound) {
                ++wrong;
            }
        }
    };
    std::thread first(loader);
    std::thread second(loader);
    for (int i = 0; i < 20; ++i) {
        // Each save writes back the values it loaded, so the loaders have one right answer at any
        // moment.
        const t_ptr<Config> saver = make_t<Config>();
        saver->load();
        if (!saver->save()) {
            ++wrong;
        }
    }
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ConfigTest, SaveAfterAFailedLoadKeepsWhatWasSet) {
    WriteFile(settingsPath(), "UIN=111\r\nLOGINHOST=h.example\r\nSHOW_DT=True\r\n");
    const t_ptr<Config> config = make_t<Config>(kBriefRetry);
    {
        const File holder =
            File::open(settingsPath(), FileAccess::Read, FileShare::None, FileCreate::OpenExisting);
        ASSERT_TRUE(holder.isOpen());
        // Both a setter and a plain field are changed while the file is locked, since both kinds
        // must outlast the later load.
        config->setUIN(Wide(u"222"));
        config->sound = false;
        ASSERT_FALSE(config->isLoaded());
    }
    // With the lock gone, save reads the file and merges: UIN 222 and SOUND=False were set here
    // and win, while the host and SHOW_DT come from the file.
    EXPECT_TRUE(config->save());
    EXPECT_EQ(ReadFile(settingsPath()),
              "UIN=222\r\nPASSWORD=\r\nLOGINHOST=h.example\r\nLOGINPORT=5190\r\nSOUND=False\r\n"
              "VIBRO=True\r\nSHOW_OFFLINE=False\r\nSHOW_DT=True\r\nSHOW_NAMES=True\r\n"
              "SENDING_ACK=True\r\n");

    // A password set over one the file holds but cannot read, and a switch written only
    // when on.
    WriteFile(settingsPath(), "UIN=111\r\nPASSWORD=ENC1:QUJD\r\n");
    const t_ptr<Config> again = make_t<Config>(kBriefRetry);
    {
        const File holder =
            File::open(settingsPath(), FileAccess::Read, FileShare::None, FileCreate::OpenExisting);
        // The file's own password value cannot be decrypted. The rule that keeps such a value must
        // give way to one the user has set.
        again->setPassword(Wide(u"new"));
        again->loginMD5 = true;
    }
    EXPECT_TRUE(again->save());
    const t_ptr<Config> after = make_t<Config>();
    EXPECT_EQ(Value(after->getPassword()), Text(u"new"));
    EXPECT_TRUE(after->loginMD5);
    EXPECT_EQ(Value(after->getUIN()), Text(u"111"));
}

TEST_F(ConfigTest, SaveReplacesALongerFileWholeAndLeavesNoTemporaries) {
    WriteFile(settingsPath(), "UIN=1\r\nFOO=" + std::string(5000, 'x') + "\r\n");
    ::chmod(settingsPath().c_str(), 0644);
    const t_ptr<Config> config = make_t<Config>();
    config->save();
    // The old file is over 5000 bytes, so writing over it without shortening it would leave a tail
    // of x characters behind.
    EXPECT_EQ(ReadFile(settingsPath()), "UIN=1\r\nPASSWORD=\r\n" + kDefaultFileTail);
    // The file was opened up to 0644 above; a save must narrow the mode again and not inherit it.
    EXPECT_EQ(Mode(settingsPath()), 0600u);
    int entries = 0;
    // Any second entry would be a temporary file left behind by the save.
    for (const auto& entry : std::filesystem::directory_iterator(programDir())) {
        EXPECT_EQ(entry.path().filename(), "Vastren.config");
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(ConfigTest, UnwritableFolderWritesNothingAndKeepsValues) {
    SetProgramDirectory(root_ + "/missing/folder");
    const t_ptr<Config> config = make_t<Config>();
    config->setUIN(Wide(u"3"));
    config->save();
    // Not even the parent folder may appear: save does not create a missing program directory.
    EXPECT_FALSE(std::filesystem::exists(root_ + "/missing"));
    // The value set before the failed save stays usable in memory.
    EXPECT_EQ(Value(config->getUIN()), Text(u"3"));
}

}  // namespace
}  // namespace vastren
