#include "platform/file_retry.h"

#include <thread>

namespace vastren {

File OpenRetrying(const std::string& path, FileAccess access, FileShare share, FileCreate create,
                  FileError* error, const SharingRetry& retry) {
    FileError err = FileError::None;
    File file;
    for (int attempt = 0;; ++attempt) {
        file = File::open(path, access, share, create, &err);
        if (err != FileError::SharingViolation || attempt + 1 >= retry.attempts) {
            break;
        }
        std::this_thread::sleep_for(retry.delay);
    }
    if (error) {
        *error = err;
    }
    return file;
}

}  // namespace vastren
