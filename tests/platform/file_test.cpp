/*
 * Exercises File::open with its access, share and create modes, then reading, writing, seeking and
 * truncating, and CreateDirectory. Each test works on names in a fresh temporary folder, so no
 * file exists until the test makes it. A failed open gives back a File that is not open and puts
 * the reason in the optional last argument.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/temp_dir.h"

namespace vastren {
namespace {

class FileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
    std::string path(const char* name) const { return dir_.file(name); }
    const testing::TempDir dir_{"vastren-file"};
};

TEST_F(FileTest, MissingFileIsNotFound) {
    FileError err = FileError::None;
    File f =
        File::open(path("none"), FileAccess::Read, FileShare::None, FileCreate::OpenExisting, &err);
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(err, FileError::NotFound);
}

TEST_F(FileTest, ExclusiveOpenIsASharingViolationAndDoesNotTruncate) {
    File first =
        File::open(path("a"), FileAccess::ReadWrite, FileShare::None, FileCreate::CreateAlways);
    ASSERT_TRUE(first.isOpen());
    ASSERT_TRUE(first.write("data", 4));
    FileError err = FileError::None;
    // CreateAlways would empty the file if the open went ahead; a size still at 4 shows that the
    // refusal came before any truncation.
    File second =
        File::open(path("a"), FileAccess::Write, FileShare::None, FileCreate::CreateAlways, &err);
    EXPECT_FALSE(second.isOpen());
    EXPECT_EQ(err, FileError::SharingViolation);
    EXPECT_EQ(first.size(), 4);
}

TEST_F(FileTest, SharedReadersCoexistButBlockAWriter) {
    {
        // Scoped so that this exclusive writer is gone before the readers open the same file.
        File w = File::open(path("b"), FileAccess::Write, FileShare::None, FileCreate::CreateNew);
        ASSERT_TRUE(w.write("xyz", 3));
    }
    File r1 = File::open(path("b"), FileAccess::Read, FileShare::Read, FileCreate::OpenExisting);
    File r2 = File::open(path("b"), FileAccess::Read, FileShare::Read, FileCreate::OpenExisting);
    EXPECT_TRUE(r1.isOpen());
    EXPECT_TRUE(r2.isOpen());
    FileError err = FileError::None;
    File w =
        File::open(path("b"), FileAccess::Write, FileShare::None, FileCreate::OpenExisting, &err);
    EXPECT_EQ(err, FileError::SharingViolation);
    char buf[8] = {};
    // Asks for 8 bytes where the file has 3: a short read returns the count it got.
    EXPECT_EQ(r1.read(buf, 8), 3);
}

TEST_F(FileTest, SeekTruncateAndDirectories) {
    File f = File::open(path("c"), FileAccess::ReadWrite, FileShare::None, FileCreate::OpenAlways);
    ASSERT_TRUE(f.write("0123456789", 10));
    ASSERT_TRUE(f.seek(4));
    // Cuts at the current position, so after seek(4) the 10 bytes become 4.
    ASSERT_TRUE(f.truncateHere());
    EXPECT_EQ(f.size(), 4);
    EXPECT_EQ(CreateDirectory(path("d")), DirResult::Created);
    EXPECT_EQ(CreateDirectory(path("d")), DirResult::AlreadyExists);
    // Here "c" is a regular file, which must not pass for an existing directory.
    EXPECT_EQ(CreateDirectory(path("c")), DirResult::Failed);
}

}  // namespace
}  // namespace vastren
