// Temporary program and key folders for config tests, so nothing touches the real home.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "common/scoped_env.h"
#include "config/program_directory.h"

namespace vastren::testing {

inline std::string MakeTempDir() {
    char pattern[] = "/tmp/vastren-config-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? std::string(dir) : std::string();
}

// A program directory, a home and a config home inside one temporary folder.
class TempHomeTest : public ::testing::Test {
protected:
    TempHomeTest()
        : root_(MakeTempDir()),
          home_("HOME", root_ + "/home"),
          configHome_("XDG_CONFIG_HOME", root_ + "/cfg"),
          dataHome_("XDG_DATA_HOME", root_ + "/data"),
          vastrenHome_("VASTREN_HOME", std::nullopt),
          codePage_("VASTREN_CODEPAGE", "1251") {
        std::filesystem::create_directories(root_ + "/prog");
        SetProgramDirectory(root_ + "/prog");
    }
    ~TempHomeTest() override {
        SetProgramDirectory("");
        std::filesystem::remove_all(root_);
    }

    std::string programDir() const { return root_ + "/prog/"; }
    std::string settingsPath() const { return programDir() + "Vastren.config"; }
    std::string keyPath() const { return root_ + "/cfg/vastren/key"; }

    static void WriteFile(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static mode_t Mode(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    std::string root_;

private:
    ScopedEnv home_;
    ScopedEnv configHome_;
    ScopedEnv dataHome_;
    ScopedEnv vastrenHome_;
    ScopedEnv codePage_;
};

}  // namespace vastren::testing
