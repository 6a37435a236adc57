/*
 * Wraps a POSIX descriptor in a move-only owner, with an flock standing in for the share mode.
 * File::open turns the access and create modes into open flags, takes the lock without waiting,
 * and only then empties the file if asked; a failure at any of these steps gives back a closed
 * File and a FileError. Reads and writes go straight to the descriptor and loop over short
 * transfers and signals. The lock lasts until unlock() or close(), and -1 in fd_ marks a closed
 * File.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace vastren {
namespace {

int OpenFlags(FileAccess access, FileCreate create) {
    int flags = O_CLOEXEC;
    switch (access) {
        case FileAccess::Read:
            flags |= O_RDONLY;
            break;
        case FileAccess::Write:
            flags |= O_WRONLY;
            break;
        case FileAccess::ReadWrite:
            flags |= O_RDWR;
            break;
    }
    switch (create) {
        case FileCreate::CreateAlways:
        case FileCreate::OpenAlways:
            flags |= O_CREAT;
            break;
        case FileCreate::CreateNew:
            flags |= O_CREAT | O_EXCL;
            break;
        case FileCreate::OpenExisting:
        case FileCreate::TruncateExisting:
            break;
    }
    return flags;
}

FileError FromErrno(int err) {
    switch (err) {
        case ENOENT:
        // A parent in the path is a plain file, so the target cannot exist either.
        case ENOTDIR:
            return FileError::NotFound;
        case EEXIST:
            return FileError::AlreadyExists;
        case EWOULDBLOCK:
            return FileError::SharingViolation;
        default:
            return FileError::Other;
    }
}

// Asks only for what the caller needs, never the times: once a file's times were read,
// its next write must stamp a finer time, an inode update on every append of a burst.
bool Look(int fd, unsigned int mask, struct statx& status) {
    if (fd < 0) {
        return false;
    }
    if (::statx(fd, "", AT_EMPTY_PATH, mask, &status) == 0) {
        return true;
    }
    // A sandbox that refuses statx still allows fstat.
    struct stat st {};
    if ((errno != ENOSYS && errno != EPERM) || ::fstat(fd, &st) != 0) {
        return false;
    }
    // The fallback fills just the two fields that size() and linkedSize() read; a caller that
    // needs another must have it added here.
    status.stx_nlink = static_cast<uint32_t>(st.st_nlink);
    status.stx_size = static_cast<uint64_t>(st.st_size);
    return true;
}

}  // namespace

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

File::~File() {
    close();
}

File File::open(const std::string& path, FileAccess access, FileShare share, FileCreate create,
                FileError* error, mode_t mode) {
    auto fail = [error](FileError e) {
        if (error) {
            *error = e;
        }
        return File();
    };
    const int fd = ::open(path.c_str(), OpenFlags(access, create), mode);
    if (fd < 0) {
        return fail(FromErrno(errno));
    }
    // From here on a failed return closes fd through this object, after errno has been read.
    File file(fd);
    // Truncation waits for the lock, so a refused open never empties the file.
    const int lock = share == FileShare::None ? LOCK_EX : LOCK_SH;
    if (::flock(fd, lock | LOCK_NB) != 0) {
        return fail(errno == EWOULDBLOCK ? FileError::SharingViolation : FileError::Other);
    }
    if (create == FileCreate::CreateAlways || create == FileCreate::TruncateExisting) {
        if (::ftruncate(fd, 0) != 0) {
            return fail(FileError::Other);
        }
    }
    if (error) {
        *error = FileError::None;
    }
    return file;
}

// A short read is not taken for the end; a zero-byte read is. Asked for 10 bytes with 6 left, it
// gets 6, then 0, and returns 6. An error after some bytes gives -1, though the position has
// already moved past them.
int64_t File::read(void* buffer, int64_t n) {
    int64_t done = 0;
    while (done < n) {
        const ssize_t got =
            ::read(fd_, static_cast<char*>(buffer) + done, static_cast<size_t>(n - done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

bool File::write(const void* buffer, int64_t n) {
    int64_t done = 0;
    while (done < n) {
        const ssize_t put =
            ::write(fd_, static_cast<const char*>(buffer) + done, static_cast<size_t>(n - done));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Bytes from earlier passes stay written, so false can mean a partly written file.
            return false;
        }
        done += put;
    }
    return true;
}

bool File::seek(int64_t offset) {
    return ::lseek(fd_, offset, SEEK_SET) >= 0;
}

bool File::seekToEnd() {
    return ::lseek(fd_, 0, SEEK_END) >= 0;
}

// Adds done to the offset as well as to the buffer: 10 bytes at offset 100 that stop after 6 go on
// with 4 at 106.
bool File::writeAt(int64_t offset, const void* buffer, int64_t n) {
    int64_t done = 0;
    while (done < n) {
        const ssize_t put = ::pwrite(fd_, static_cast<const char*>(buffer) + done,
                                     static_cast<size_t>(n - done), offset + done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += put;
    }
    return true;
}

int64_t File::position() const {
    return ::lseek(fd_, 0, SEEK_CUR);
}

int64_t File::size() const {
    struct statx status {};
    return Look(fd_, STATX_SIZE, status) ? static_cast<int64_t>(status.stx_size) : -1;
}

// Position 40 in a 100-byte file leaves 40 bytes; a position past the end lengthens the file with
// zeros instead.
bool File::truncateHere() {
    const int64_t pos = position();
    return pos >= 0 && ::ftruncate(fd_, pos) == 0;
}

bool File::flush() {
    return ::fsync(fd_) == 0;
}

// Forgets the descriptor number as it closes it, so a second close or the destructor cannot close
// a number the system has since given to another file.
void File::close() {
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
}

bool File::lock(FileShare share, FileError* error) {
    const int lock = share == FileShare::None ? LOCK_EX : LOCK_SH;
    const bool locked = fd_ >= 0 && ::flock(fd_, lock | LOCK_NB) == 0;
    // errno belongs to flock just when the file is open; for a closed one it may be left from an
    // unrelated call, hence Other.
    if (error) {
        *error = locked ? FileError::None
                        : (fd_ >= 0 && errno == EWOULDBLOCK ? FileError::SharingViolation
                                                            : FileError::Other);
    }
    return locked;
}

void File::unlock() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
    }
}

// An unlinked file stays readable through its descriptor, but its link count is 0. An empty file
// that still has its name gives 0, not -1.
int64_t File::linkedSize() const {
    struct statx status {};
    return Look(fd_, STATX_NLINK | STATX_SIZE, status) && status.stx_nlink > 0
               ? static_cast<int64_t>(status.stx_size)
               : -1;
}

DirResult CreateDirectory(const std::string& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) == 0) {
        return DirResult::Created;
    }
    if (errno == EEXIST) {
        // EEXIST is also reported for a plain file, so the type decides; stat follows links, and a
        // link to a folder counts as one.
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            return DirResult::AlreadyExists;
        }
    }
    return DirResult::Failed;
}

// Follows links, so a dangling one counts as absent, as does a path that may not be searched.
bool PathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace vastren
