/*
 * Checks how EnsureRuntimeDirectory settles XDG_RUNTIME_DIR. The fixture clears the variable and
 * offers a temporary root, under which the folder is expected at the path Own() builds from the
 * user id. Each test prepares what stands at that path, makes the call, then compares the variable
 * and the permission bits.
 */
#include "platform/runtime_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/scoped_env.h"
#include "common/temp_dir.h"

namespace vastren::testing {
namespace {

// Uses lstat, so a link is judged itself and not by its target. A path that cannot be read gives
// 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

class RuntimeDirectoryTest : public ::testing::Test {
protected:
    std::string Own() const { return Root() + "/vastren-" + std::to_string(::getuid()); }
    static std::string Current() {
        const char* value = std::getenv("XDG_RUNTIME_DIR");
        return value ? value : "";
    }

    const std::string& Root() const { return root_.path(); }

    const TempDir root_{"vastren-runtime"};
    ScopedEnv unset_{"XDG_RUNTIME_DIR", nullptr};
};

TEST_F(RuntimeDirectoryTest, APrivateFolderIsMadeWhenNoneIsSet) {
    ASSERT_TRUE(EnsureRuntimeDirectory(Root()));
    EXPECT_EQ(Current(), Own());
    EXPECT_EQ(ModeOf(Own()), 0700u);
}

TEST_F(RuntimeDirectoryTest, AFolderOfOursLeftOpenIsClosedAgain) {
    // The mode is set by chmod afterwards because the one given at creation depends on the umask.
    std::filesystem::create_directory(Own());
    ::chmod(Own().c_str(), 0755);
    ASSERT_TRUE(EnsureRuntimeDirectory(Root()));
    EXPECT_EQ(ModeOf(Own()), 0700u);
}

TEST_F(RuntimeDirectoryTest, ALinkInItsPlaceIsNeverFollowed) {
    const std::string elsewhere = Root() + "/elsewhere";
    std::filesystem::create_directory(elsewhere);
    ::chmod(elsewhere.c_str(), 0755);
    std::filesystem::create_directory_symlink(elsewhere, Own());
    EXPECT_FALSE(EnsureRuntimeDirectory(Root()));
    EXPECT_EQ(Current(), "");
    // Tightening through the link would have turned this into 0700.
    EXPECT_EQ(ModeOf(elsewhere), 0755u);
}

TEST_F(RuntimeDirectoryTest, ASetFolderIsLeftAlone) {
    const ScopedEnv set("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_TRUE(EnsureRuntimeDirectory(Root()));
    EXPECT_EQ(Current(), "/run/user/4242");
    EXPECT_FALSE(std::filesystem::exists(Own()));
}

}  // namespace
}  // namespace vastren::testing
