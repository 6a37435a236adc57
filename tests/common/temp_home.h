// A temporary folder that stands in for the user's home for one test: HOME and the XDG
// folders point into it, VASTREN_HOME is unset, the ANSI page is fixed, and the program
// directory is its "prog" folder. Everything is put back and removed afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "common/scoped_env.h"
#include "config/program_directory.h"

namespace vastren::testing {

// A fresh folder below the system's temporary one, or an empty string.
inline std::string MakeTempDir(const std::string& prefix) {
    std::string pattern = std::filesystem::temp_directory_path() / (prefix + "-XXXXXX");
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

class TempHome {
public:
    TempHome(const std::string& prefix, const char* codePage)
        : root_(MakeTempDir(prefix)),
          home_("HOME", root_ + "/home"),
          configHome_("XDG_CONFIG_HOME", root_ + "/cfg"),
          dataHome_("XDG_DATA_HOME", root_ + "/data"),
          vastrenHome_("VASTREN_HOME", nullptr),
          codePage_("VASTREN_CODEPAGE", codePage) {
        std::filesystem::create_directories(root_ + "/prog");
        SetProgramDirectory(root_ + "/prog");
    }
    ~TempHome() {
        SetProgramDirectory("");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& root() const { return root_; }

private:
    std::string root_;
    ScopedEnv home_;
    ScopedEnv configHome_;
    ScopedEnv dataHome_;
    ScopedEnv vastrenHome_;
    ScopedEnv codePage_;
};

}  // namespace vastren::testing
