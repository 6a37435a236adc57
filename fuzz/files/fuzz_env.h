// A private scratch folder for one fuzzing process, and the environment pointed at it
// so that nothing a target does reaches the real home or the repository.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "common/temp_dir.h"

namespace vastren::fuzzing {

class ScratchDir {
public:
    ScratchDir() {
        if (path_.empty()) {
            std::perror("mkdtemp");
            std::abort();
        }
        for (const char* sub : {"home", "cfg", "data", "prog"}) {
            std::filesystem::create_directories(path_ + sub);
        }
        setenv("HOME", (path_ + "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path_ + "cfg").c_str(), 1);
        setenv("XDG_DATA_HOME", (path_ + "data").c_str(), 1);
        setenv("VASTREN_HOME", (path_ + "prog").c_str(), 1);
    }

    // Ends in "/".
    const std::string& path() const { return path_; }
    std::string programDirectory() const { return path_ + "prog/"; }

private:
    const testing::TempDir dir_{"vastren-fuzz"};
    const std::string path_ = dir_.slashed();
};

// One per process, made on first use and removed at exit.
inline const ScratchDir& Scratch() {
    static const ScratchDir dir;
    return dir;
}

inline void WriteBytes(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace vastren::fuzzing
