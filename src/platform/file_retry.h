// Opening a file whose lock another open may hold for a moment: a sharing violation
// waits and tries again, a bounded number of times so a stuck holder cannot hang us.
#pragma once

#include <chrono>
#include <string>

#include "platform/file.h"

namespace vastren {

struct SharingRetry {
    // About ten seconds at the designed 100 ms pace: far longer than any of our own
    // opens holds a lock, short enough that a foreign holder does not freeze a thread.
    int attempts = 100;
    std::chrono::milliseconds delay{100};
};

// Like File::open, retrying while the result is a sharing violation. After the last
// attempt the file is closed and error says SharingViolation.
File OpenRetrying(const std::string& path, FileAccess access, FileShare share, FileCreate create,
                  FileError* error, const SharingRetry& retry = {});

// Takes the lock of an open file again, retrying the same way; false once the attempts
// are used up or on another error.
bool LockRetrying(File& file, FileShare share, FileError* error, const SharingRetry& retry = {});

}  // namespace vastren
