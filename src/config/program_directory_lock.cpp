#include "config/program_directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vastren {

ProgramDirectoryLock ProgramDirectoryLock::Take(const std::string& dir) {
    std::string path = dir.empty() ? std::string(".") : dir;
    if (path.back() != '/') {
        path.push_back('/');
    }
    path += "Vastren.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return {-1, false};
    }
    // flock belongs to the open file, not the process: a second open in this process is
    // refused like another process's, and the kernel lets go when the holder dies.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return {-1, busy};
    }
    return {fd, false};
}

ProgramDirectoryLock::ProgramDirectoryLock(ProgramDirectoryLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), busy_(other.busy_) {}

ProgramDirectoryLock::~ProgramDirectoryLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace vastren
