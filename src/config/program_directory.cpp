/*
 * Chooses the directory the program's files live in, stores it for the whole process and creates
 * it. InitProgramDirectory prefers the command line, then the environment, then the home folder,
 * and stores the choice before it tries to create it. The stored string has no lock and is handed
 * out by reference, so it must be set before other threads read it.
 */
#include "config/program_directory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace vastren {
namespace {

std::string& StoredDirectory() {
    static std::string dir;
    return dir;
}

std::string WithSlash(std::string dir) {
    // An empty text means the working directory; a slash added to it would name the root instead.
    if (!dir.empty() && dir.back() != '/') {
        dir.push_back('/');
    }
    return dir;
}

// XDG paths count only when absolute.
std::string AbsoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] == '/' ? std::string(v) : std::string();
}

}  // namespace

const std::string& ProgramDirectory() {
    return StoredDirectory();
}

void SetProgramDirectory(std::string dir) {
    StoredDirectory() = WithSlash(std::move(dir));
}

// A bare "--home" takes the next argument whatever it looks like. Since the last option wins even
// when empty, "--home /a --home=" gives no directory at all.
std::optional<std::string> HomeOption(int argc, const char* const* argv) {
    std::optional<std::string> home;
    constexpr std::string_view kOption = "--home";
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        const std::string_view arg = argv[i];
        if (arg == kOption && i + 1 < argc && argv[i + 1]) {
            home = argv[++i];
        } else if (arg.size() > kOption.size() && arg.substr(0, kOption.size() + 1) == "--home=") {
            home = std::string(arg.substr(kOption.size() + 1));
        }
    }
    if (home && home->empty()) {
        home.reset();
    }
    return home;
}

std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
        return home;
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may return -1 for "no fixed limit"; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, leaving found null, so both are
    // tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return found->pw_dir;
    }
    return {};
}

std::string DefaultProgramDirectory() {
    // Unlike the XDG variable below, this one may be relative and gets no "vastren/" appended.
    if (const char* home = std::getenv("VASTREN_HOME"); home && home[0] != '\0') {
        return WithSlash(home);
    }
    std::string data = AbsoluteEnv("XDG_DATA_HOME");
    if (data.empty()) {
        const std::string home = HomeDirectory();
        data = (home.empty() ? std::string(".") : home) + "/.local/share";
    }
    return WithSlash(data) + "vastren/";
}

// For "/a/b/" this tries "/a", "/a/b" and then "/a/b/"; the search starts at 1 to skip the root
// slash.
bool CreateDirectories(const std::string& dir) {
    if (dir.empty()) {
        return true;
    }
    // Every prefix ending before a "/" is a parent; the whole path comes last.
    for (size_t pos = dir.find('/', 1); pos != std::string::npos; pos = dir.find('/', pos + 1)) {
        // A parent that cannot be created but is already there does not stop the walk.
        if (CreateDirectory(dir.substr(0, pos)) == DirResult::Failed &&
            !PathExists(dir.substr(0, pos))) {
            return false;
        }
    }
    return CreateDirectory(dir) != DirResult::Failed;
}

std::string RealDirectory(const std::string& dir) {
    // realpath allocates the result with malloc when given no buffer, so it is released with free.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(dir.c_str(), nullptr), &std::free);
    return real ? WithSlash(real.get()) : dir;
}

bool InitProgramDirectory(int argc, const char* const* argv) {
    const std::optional<std::string> home = HomeOption(argc, argv);
    SetProgramDirectory(home ? *home : DefaultProgramDirectory());
    return CreateDirectories(ProgramDirectory());
}

}  // namespace vastren
