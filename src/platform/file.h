// Files with the device's share modes: "without sharing" takes an exclusive flock,
// "sharing reads" a shared one; a lock held elsewhere is a sharing violation.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace vastren {

enum class FileAccess { Read, Write, ReadWrite };
enum class FileShare { None, Read };
enum class FileCreate { CreateAlways, CreateNew, OpenExisting, OpenAlways, TruncateExisting };
enum class FileError { None, NotFound, SharingViolation, AlreadyExists, Other };

class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    // A closed File on failure; error (when given) says why.
    static File open(const std::string& path, FileAccess access, FileShare share, FileCreate create,
                     FileError* error = nullptr, mode_t mode = 0600);

    bool isOpen() const { return fd_ >= 0; }
    // Reads up to n bytes (fewer only at end of file); -1 on error.
    int64_t read(void* buffer, int64_t n);
    // Writes all n bytes; false on error.
    bool write(const void* buffer, int64_t n);
    bool seek(int64_t offset);
    bool seekToEnd();
    // Writes all n bytes at offset without moving the position; false on error.
    bool writeAt(int64_t offset, const void* buffer, int64_t n);
    int64_t position() const;
    int64_t size() const;
    // Cuts the file at the current position.
    bool truncateHere();
    bool flush();
    void close();

    // The share-mode lock of an open file taken again after unlock(): None exclusive,
    // Read shared; false with SharingViolation (when given) while another holds it.
    bool lock(FileShare share, FileError* error = nullptr);
    void unlock();
    // The size of an open file that still has a name; -1 once it was removed, or replaced
    // by another file renamed over it, and on error. One look answers both.
    int64_t linkedSize() const;

private:
    explicit File(int fd) : fd_(fd) {}
    int fd_ = -1;
};

enum class DirResult { Created, AlreadyExists, Failed };
DirResult CreateDirectory(const std::string& path, mode_t mode = 0700);
bool PathExists(const std::string& path);
bool RemoveFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);

}  // namespace vastren
