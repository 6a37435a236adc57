#include "config/startup_security.h"

#include <sys/stat.h>

#include <string>

#include "config/config.h"
#include "config/password_protection.h"
#include "config/program_directory.h"

namespace vastren {
namespace {

// Clears the given permission bits; a missing path needs nothing.
bool ClearModeBits(const std::string& path, mode_t bits) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
        return true;
    }
    const mode_t mode = st.st_mode & 07777;
    return (mode & bits) == 0 || ::chmod(path.c_str(), mode & ~bits) == 0;
}

}  // namespace

bool TightenProgramFileModes() {
    const std::string& dir = ProgramDirectory();
    const bool dirDone = dir.empty() || ClearModeBits(dir, 0077);
    return ClearModeBits(Config::filePath(), 0177) && dirDone;
}

bool ProtectClearPassword() {
    const t_ptr<Config> config = make_t<Config>();
    if (!config->passwordInClear()) {
        return true;
    }
    // Without a usable key a save would drop the password; it stays as typed until then.
    const s_ptr<std::u16string> password = config->getPassword();
    if (!password || !ProtectPassword(*password)) {
        return false;
    }
    config->save();
    return !make_t<Config>()->passwordInClear();
}

}  // namespace vastren
