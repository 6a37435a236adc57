/*
 * Saves a whole file by writing a temporary sibling and renaming it over the target. The lock on
 * the existing file comes first and is kept to the end, a missing file being the one open error
 * that lets the save go on. The new file gets the mode passed in, less the umask, not the old
 * file's.
 */
#include "platform/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <random>

namespace vastren {
namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// A hidden name beside the target; CreateNew makes a clash fail rather than overwrite.
std::string TempNameFor(const std::string& path) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device random;
    std::string suffix;
    for (int i = 0; i < 4; ++i) {
        const uint32_t bits = random();
        for (int shift = 0; shift < 32; shift += 4) {
            suffix += kHex[(bits >> shift) & 0xF];
        }
    }
    // "dir/a.txt" gives "dir/.a.txt." and 32 hex digits, eight from each of the four numbers.
    const size_t slash = path.rfind('/');
    const size_t cut = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, cut) + "." + path.substr(cut) + "." + suffix;
}

// Makes the rename itself durable. Nothing is reported on failure, as the new content is already
// in place by then.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool ReplaceFileContent(const std::string& path, const void* data, int64_t size, mode_t mode,
                        const std::optional<SharingRetry>& retry) {
    FileError error = FileError::None;
    // Held until the rename: an open elsewhere means "not now", as for any exclusive open.
    const File current = retry ? OpenRetrying(path, FileAccess::Write, FileShare::None,
                                              FileCreate::OpenExisting, &error, *retry)
                               : File::open(path, FileAccess::Write, FileShare::None,
                                            FileCreate::OpenExisting, &error);
    if (!current.isOpen() && error != FileError::NotFound) {
        return false;
    }
    const std::string temp = TempNameFor(path);
    File fresh =
        File::open(temp, FileAccess::Write, FileShare::None, FileCreate::CreateNew, nullptr, mode);
    if (!fresh.isOpen()) {
        return false;
    }
    // The flush must precede the rename, or a power loss could leave the target's name on bytes
    // that never reached the disk.
    if (!fresh.write(data, size) || !fresh.flush() || !RenameFile(temp, path)) {
        RemoveFile(temp);
        return false;
    }
    SyncFolder(FolderOf(path));
    return true;
}

}  // namespace vastren
