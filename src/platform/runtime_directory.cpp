#include "platform/runtime_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vastren {

bool EnsureRuntimeDirectory(const std::string& base) {
    const char* set = std::getenv("XDG_RUNTIME_DIR");
    if (set && *set) {
        return true;
    }
    const std::string dir = base + "/vastren-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    // Opened without following a link, so a folder planted by someone else, or a link to
    // one, is never taken for ours.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    const bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
                      ((st.st_mode & 0777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return ours && ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1) == 0;
}

}  // namespace vastren
