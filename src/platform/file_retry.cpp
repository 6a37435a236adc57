/*
 * Repeats File::open or File::lock while another holder has the file, sleeping on the calling
 * thread between attempts; any other result, good or bad, ends the loop at once.
 */
#include "platform/file_retry.h"

#include <thread>

namespace vastren {
namespace {

// Runs attempt() until it gives anything but a sharing violation, or the attempts are
// used up; what the last one gave.
template <typename Attempt>
FileError Retrying(const SharingRetry& retry, Attempt&& attempt) {
    FileError err = FileError::None;
    for (int tries = 0;; ++tries) {
        err = attempt();
        // With attempts at 3 it tries three times and sleeps twice; zero or less still gives one
        // try.
        if (err != FileError::SharingViolation || tries + 1 >= retry.attempts) {
            return err;
        }
        std::this_thread::sleep_for(retry.delay);
    }
}

}  // namespace

File OpenRetrying(const std::string& path, FileAccess access, FileShare share, FileCreate create,
                  FileError* error, const SharingRetry& retry) {
    File file;
    const FileError err = Retrying(retry, [&] {
        FileError result = FileError::None;
        // A failed attempt assigns a closed File, so that is what the caller gets after the last
        // one.
        file = File::open(path, access, share, create, &result);
        return result;
    });
    if (error) {
        *error = err;
    }
    return file;
}

bool LockRetrying(File& file, FileShare share, FileError* error, const SharingRetry& retry) {
    const FileError err = Retrying(retry, [&] {
        FileError result = FileError::None;
        file.lock(share, &result);
        return result;
    });
    if (error) {
        *error = err;
    }
    return err == FileError::None;
}

}  // namespace vastren
