// Bytes as the settings file: load, save, load again. The second load must give what
// the first gave, as far as the ANSI code page can carry the texts.
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>

#include "config/config.h"
#include "config/program_directory.h"
#include "foundation/text.h"
#include "fuzz_env.h"

namespace vastren::fuzzing {
namespace {

// The first input byte picks the page, so single-byte, multi-byte and UTF-8 all run.
constexpr std::array<const char*, 4> kCodePages = {"1252", "1251", "932", "65001"};

// Absent and empty texts are both written as an empty value.
std::u16string TextOf(const s_ptr<std::u16string>& text) {
    return text ? *text : std::u16string();
}

// What a text becomes once written in the ANSI page and read back.
std::u16string ThroughFile(const std::u16string& text) {
    const t_ptr<charvector> bytes = WideToAnsiBytes(text);
    const s_ptr<std::u16string> back =
        CodePageToWide(CP_ACP, bytes->bytes(), 0, static_cast<int32_t>(bytes->length()));
    return TextOf(back);
}

struct Values {
    std::u16string uin;
    std::u16string password;
    std::u16string loginHost;
    uint32_t loginPort;
    std::array<bool, 7> switches;

    bool operator==(const Values&) const = default;
};

Values Read(Config& config) {
    return {TextOf(config.getUIN()),
            TextOf(config.getPassword()),
            TextOf(config.getLoginHost()),
            config.loginPort,
            {config.debugSwitch, config.sound, config.vibro, config.showOffline, config.showDT,
             config.showNames, config.sendingAck}};
}

Values ThroughFile(Values v) {
    v.uin = ThroughFile(v.uin);
    v.loginHost = ThroughFile(v.loginHost);
    return v;
}

// Saves what config holds and reads it back with a fresh object.
std::optional<Values> SaveAndReload(Config& config) {
    config.save();
    Config again;
    again.load();
    if (!again.isLoaded()) {
        return std::nullopt;
    }
    return Read(again);
}

}  // namespace
}  // namespace vastren::fuzzing

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vastren::SetProgramDirectory(vastren::fuzzing::Scratch().programDirectory());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vastren;
    using namespace vastren::fuzzing;
    if (size == 0) {
        return 0;
    }
    setenv("VASTREN_CODEPAGE", kCodePages[data[0] % kCodePages.size()], 1);
    WriteBytes(Config::filePath(), std::span<const uint8_t>(data + 1, size - 1));

    Config first;
    first.load();
    if (!first.isLoaded()) {
        return 0;  // empty, or nothing before a NUL
    }
    const Values loaded = Read(first);
    const std::optional<Values> second = SaveAndReload(first);
    if (!second) {
        Fail("a saved settings file does not load");
    }
    // The password goes through its protected form, which keeps every code unit.
    if (*second != ThroughFile(loaded)) {
        Fail("a saved and reloaded setting differs from the loaded one");
    }
    Config third;
    third.load();
    const std::optional<Values> fourth = SaveAndReload(third);
    if (!fourth || *fourth != *second) {
        Fail("saving a reloaded file changes it again");
    }
    return 0;
}
