// A temporary folder that stands in for the user's home for one test: HOME and the XDG
// folders point into it, VASTREN_HOME is unset, the ANSI page is fixed, and the program
// directory is its "prog" folder. Everything is put back and removed afterwards.
#pragma once

#include <filesystem>
#include <string>

#include "common/scoped_env.h"
#include "common/temp_dir.h"
#include "config/program_directory.h"

namespace vastren::testing {

class TempHome {
public:
    TempHome(const std::string& prefix, const char* codePage)
        : dir_(prefix),
          home_("HOME", root() + "/home"),
          configHome_("XDG_CONFIG_HOME", root() + "/cfg"),
          dataHome_("XDG_DATA_HOME", root() + "/data"),
          vastrenHome_("VASTREN_HOME", nullptr),
          codePage_("VASTREN_CODEPAGE", codePage) {
        std::filesystem::create_directories(root() + "/prog");
        SetProgramDirectory(root() + "/prog");
    }
    ~TempHome() { SetProgramDirectory(""); }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& root() const { return dir_.path(); }

private:
    TempDir dir_;  // first, so that it goes last
    ScopedEnv home_;
    ScopedEnv configHome_;
    ScopedEnv dataHome_;
    ScopedEnv vastrenHome_;
    ScopedEnv codePage_;
};

}  // namespace vastren::testing
