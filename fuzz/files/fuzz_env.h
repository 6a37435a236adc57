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

namespace vastren::fuzzing {

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vastren-fuzz-XXXXXX");
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern + "/";
        for (const char* sub : {"home", "cfg", "data", "prog"}) {
            std::filesystem::create_directories(path_ + sub);
        }
        setenv("HOME", (path_ + "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path_ + "cfg").c_str(), 1);
        setenv("XDG_DATA_HOME", (path_ + "data").c_str(), 1);
        setenv("VASTREN_HOME", (path_ + "prog").c_str(), 1);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Ends in "/".
    const std::string& path() const { return path_; }
    std::string programDirectory() const { return path_ + "prog/"; }

private:
    std::string path_;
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
