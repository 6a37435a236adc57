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

#include "common/temp_home.h"
#include "config/program_directory.h"

namespace vastren::testing {

// A program directory, a home and a config home inside one temporary folder.
class TempHomeTest : public ::testing::Test {
protected:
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

private:
    TempHome home_{"vastren-config", "1251"};

protected:
    const std::string root_ = home_.root();
};

}  // namespace vastren::testing
