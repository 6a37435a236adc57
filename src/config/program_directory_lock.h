// Held by the one running program of a program directory: an exclusive lock on a file in
// the directory itself, so no spelling of the path and no missing runtime folder lets a
// second copy share it. Released when the holder ends, however it ends.
#pragma once

#include <string>

namespace vastren {

class ProgramDirectoryLock {
public:
    // Tries once; the result tells whether it is held, or held by another.
    static ProgramDirectoryLock Take(const std::string& dir);
    ProgramDirectoryLock(ProgramDirectoryLock&& other) noexcept;
    ProgramDirectoryLock& operator=(ProgramDirectoryLock&&) = delete;
    ProgramDirectoryLock(const ProgramDirectoryLock&) = delete;
    ~ProgramDirectoryLock();

    bool held() const { return fd_ >= 0; }
    // Another holder has it. Neither held nor busy: the lock file cannot be made (a
    // read-only folder), and nothing can be told.
    bool busy() const { return busy_; }

private:
    ProgramDirectoryLock(int fd, bool busy) : fd_(fd), busy_(busy) {}
    int fd_;
    bool busy_;
};

}  // namespace vastren
