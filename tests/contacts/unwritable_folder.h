// A folder that stops taking writes for a while, in one of the ways a user meets: a file
// where the folder belongs, a read-only folder, a full disk. Put back when it goes.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace vastren::testing {

enum class Unwritable { FileInTheWay, ReadOnly, FullDisk };

inline const char* NameOf(Unwritable how) {
    switch (how) {
        case Unwritable::FileInTheWay:
            return "FileInTheWay";
        case Unwritable::ReadOnly:
            return "ReadOnly";
        case Unwritable::FullDisk:
            return "FullDisk";
    }
    return "?";
}

class UnwritableFolder {
public:
    UnwritableFolder() = default;
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;
    ~UnwritableFolder() {
        Unblock();
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }

    // False when this way cannot be set up here: root writes into read-only folders, and
    // a tiny file system needs the right to mount one.
    bool Block(const std::string& folder, Unwritable how) {
        folder_ = folder;
        how_ = how;
        std::error_code ignored;
        switch (how) {
            case Unwritable::FileInTheWay:
                std::ofstream(folder) << "in the way";
                return std::filesystem::is_regular_file(folder);
            case Unwritable::ReadOnly:
                std::filesystem::create_directories(folder, ignored);
                return ::geteuid() != 0 && ::chmod(folder.c_str(), 0500) == 0;
            case Unwritable::FullDisk:
                std::filesystem::create_directories(folder, ignored);
                mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0;
                return mounted_ && Fill();
        }
        return false;
    }

    // Writes are taken again; what was written meanwhile stays.
    void Unblock() {
        std::error_code ignored;
        switch (how_) {
            case Unwritable::FileInTheWay:
                std::filesystem::remove(folder_, ignored);
                break;
            case Unwritable::ReadOnly:
                ::chmod(folder_.c_str(), 0700);
                break;
            case Unwritable::FullDisk:
                std::filesystem::remove(folder_ + "/filler", ignored);
                break;
        }
    }

private:
    bool Fill() const {
        std::ofstream filler(folder_ + "/filler", std::ios::binary);
        const std::vector<char> block(4096, 'x');
        for (int i = 0; i < 1024 && filler.write(block.data(), block.size()).flush(); ++i) {
        }
        return !filler.good();  // the disk is full
    }

    std::string folder_;
    Unwritable how_ = Unwritable::FileInTheWay;
    bool mounted_ = false;
};

}  // namespace vastren::testing
