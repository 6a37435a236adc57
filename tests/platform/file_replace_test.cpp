/*
 * Checks that a file's content is replaced whole or, on failure, not at all. Each test gets its
 * own temporary folder and one target path inside it; put() sets the old state, ReplaceFileContent
 * works on the path, and content() and entries() read the outcome back from disk. Since the target
 * alone counts as one entry, a temporary file left behind would show up as a second.
 */
#include "platform/file_replace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/temp_dir.h"

namespace vastren {
namespace {

class ReplaceFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }

    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the next call.
    void put(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }
    std::string content() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    size_t entries() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_)) {
            ++n;
        }
        return n;
    }

    // Must stay the first member: dir_ and path_ are initialised from it, in declaration order.
    const testing::TempDir temp_{"vastren-replace"};
    const std::string dir_ = temp_.path();
    const std::string path_ = temp_.file("cache.xml");
};

TEST_F(ReplaceFileTest, ReplacesALongerFileWholeAndLeavesNoTemporary) {
    put("a much longer old content");
    ASSERT_TRUE(ReplaceFileContent(path_, "new", 3, 0600));
    EXPECT_EQ(content(), "new");
    EXPECT_EQ(entries(), 1u);
    EXPECT_EQ(std::filesystem::status(path_).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(ReplaceFileTest, CreatesAMissingFile) {
    ASSERT_TRUE(ReplaceFileContent(path_, "x", 1, 0600));
    EXPECT_EQ(content(), "x");
}

TEST_F(ReplaceFileTest, AFileOpenElsewhereIsLeftAsItWas) {
    put("old");
    // Stays open to the end of the test, so the plain attempt and the retried one both meet it.
    const File holder =
        File::open(path_, FileAccess::Read, FileShare::None, FileCreate::OpenExisting);
    ASSERT_TRUE(holder.isOpen());
    EXPECT_FALSE(ReplaceFileContent(path_, "new", 3, 0600));
    EXPECT_FALSE(
        ReplaceFileContent(path_, "new", 3, 0600, SharingRetry{2, std::chrono::milliseconds(1)}));
    EXPECT_EQ(content(), "old");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(ReplaceFileTest, AFolderThatIsGoneFailsCleanly) {
    EXPECT_FALSE(ReplaceFileContent(dir_ + "/missing/cache.xml", "x", 1, 0600));
}

}  // namespace
}  // namespace vastren
