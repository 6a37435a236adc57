// A fresh folder below the system's temporary one (TMPDIR when set) for one test, removed
// with everything in it afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace vastren::testing {

// A fresh folder, or an empty string when none could be made.
inline std::string MakeTempDir(const std::string& prefix) {
    std::string pattern = std::filesystem::temp_directory_path() / (prefix + "-XXXXXX");
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

class TempDir {
public:
    explicit TempDir(const std::string& prefix) : path_(MakeTempDir(prefix)) {}
    ~TempDir() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Empty when the folder could not be made.
    const std::string& path() const { return path_; }
    // The path with a separator after it, as the program's directory settings take it.
    std::string slashed() const { return path_.empty() ? path_ : path_ + "/"; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace vastren::testing
