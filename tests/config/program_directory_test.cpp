/*
 * Checks how the program directory is chosen, created, compared and locked. The --home option
 * outranks VASTREN_HOME, which outranks XDG_DATA_HOME, and the last resort lies under the home
 * folder. InitProgramDirectory applies that choice and creates the folder, while ProgramDirectory
 * returns the process-wide result. RealDirectory reduces different spellings to one text, and the
 * lock tests expect one holder per folder however its path is written.
 */
#include "config/program_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "config/program_directory_lock.h"
#include "test_env.h"

namespace vastren {
namespace {

using testing::ScopedEnv;
using testing::TempHomeTest;

TEST(HomeOptionTest, Table) {
    const struct {
        std::vector<const char*> args;
        // Empty when no usable value was given: a trailing --home, an empty --home= and the longer
        // word --homes all count as no option. With both /a and /c given, the later /c wins.
        std::optional<std::string> home;
    } cases[] = {
        {{"vastren"}, std::nullopt},
        {{"vastren", "--home", "/a"}, "/a"},
        {{"vastren", "--home=/b"}, "/b"},
        {{"vastren", "--home", "/a", "--home=/c"}, "/c"},
        {{"vastren", "--home"}, std::nullopt},
        {{"vastren", "--home="}, std::nullopt},
        {{"vastren", "--homes", "/a"}, std::nullopt},
        {{"vastren", "--scale", "2", "--home", "rel/dir"}, "rel/dir"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HomeOption(static_cast<int>(c.args.size()), c.args.data()), c.home)
            << c.args.size();
    }
    // With a count of zero the null array must not be read.
    EXPECT_EQ(HomeOption(0, nullptr), std::nullopt);
}

class ProgramDirectoryTest : public TempHomeTest {};

TEST_F(ProgramDirectoryTest, DefaultFollowsTheEnvironment) {
    EXPECT_EQ(DefaultProgramDirectory(), root_ + "/data/vastren/");
    {
        // A relative path is ignored as if the variable were unset, so the result falls back to
        // the home folder.
        ScopedEnv relative("XDG_DATA_HOME", "rel");
        EXPECT_EQ(DefaultProgramDirectory(), root_ + "/home/.local/share/vastren/");
    }
    {
        ScopedEnv unset("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(DefaultProgramDirectory(), root_ + "/home/.local/share/vastren/");
    }
    // This folder is used as it stands, with no vastren part added, although XDG_DATA_HOME is set
    // again by now.
    ScopedEnv home("VASTREN_HOME", root_ + "/vh");
    EXPECT_EQ(DefaultProgramDirectory(), root_ + "/vh/");
}

TEST_F(ProgramDirectoryTest, InitPrefersTheOptionAndCreatesThePrivateFolder) {
    ScopedEnv home("VASTREN_HOME", root_ + "/vh");
    const std::string option = root_ + "/opt/deep/dir";
    const char* args[] = {"vastren", "--home", option.c_str()};
    ASSERT_TRUE(InitProgramDirectory(3, args));
    EXPECT_EQ(ProgramDirectory(), option + "/");
    EXPECT_EQ(Mode(option), 0700u);
    // Parents made on the way are private too, not just the last folder.
    EXPECT_EQ(Mode(root_ + "/opt"), 0700u);
    // The folder that lost to the option must not be created as a side effect.
    EXPECT_FALSE(std::filesystem::exists(root_ + "/vh"));

    const char* none[] = {"vastren"};
    ASSERT_TRUE(InitProgramDirectory(1, none));
    EXPECT_EQ(ProgramDirectory(), root_ + "/vh/");
    EXPECT_EQ(Mode(root_ + "/vh"), 0700u);
}

TEST_F(ProgramDirectoryTest, InitFailsWhereAFileBlocksTheFolder) {
    WriteFile(root_ + "/file", "x");
    const std::string blocked = root_ + "/file/sub";
    const char* args[] = {"vastren", "--home", blocked.c_str()};
    EXPECT_FALSE(InitProgramDirectory(3, args));
    // The path is set even on failure, so callers must go by the returned flag and not by a
    // non-empty path.
    EXPECT_EQ(ProgramDirectory(), blocked + "/");
}

// Every spelling of one folder, as a user or a launcher might type it.
std::vector<std::string> Spellings(const std::string& root) {
    std::filesystem::create_directories(root + "/home");
    // Throws if the link exists, so this helper can run once per temporary root.
    std::filesystem::create_symlink(root + "/home", root + "/link");
    return {root + "/home/",        root + "//home", root + "/./home/",
            root + "/home/../home", root + "/link",  root + "/link/"};
}

TEST_F(ProgramDirectoryTest, RealDirectoryIsOneTextForEverySpelling) {
    const std::vector<std::string> spellings = Spellings(root_);
    const std::string real = RealDirectory(root_ + "/home");
    for (const std::string& spelling : spellings) {
        EXPECT_EQ(RealDirectory(spelling), real) << spelling;
    }
    EXPECT_EQ(real.back(), '/');
    // A folder that does not exist comes back unchanged, without the closing slash that a real one
    // gets.
    EXPECT_EQ(RealDirectory(root_ + "/missing"), root_ + "/missing");
}

TEST_F(ProgramDirectoryTest, OneLockHolderPerFolderWhateverTheSpelling) {
    const std::vector<std::string> spellings = Spellings(root_);
    {
        // The inner block bounds this lock's life; the check after it relies on the release at the
        // closing brace.
        const ProgramDirectoryLock first = ProgramDirectoryLock::Take(spellings[0]);
        ASSERT_TRUE(first.held());
        // The list includes the holder's own spelling, so a second take within one process must
        // fail as well.
        for (const std::string& spelling : spellings) {
            const ProgramDirectoryLock second = ProgramDirectoryLock::Take(spelling);
            EXPECT_FALSE(second.held()) << spelling;
            EXPECT_TRUE(second.busy()) << spelling;
        }
        // A folder where no lock can be made is not taken for a busy one.
        const ProgramDirectoryLock missing = ProgramDirectoryLock::Take(root_ + "/missing");
        EXPECT_FALSE(missing.held());
        EXPECT_FALSE(missing.busy());
    }
    // The holder's end frees the folder.
    EXPECT_TRUE(ProgramDirectoryLock::Take(spellings[4]).held());
}

TEST(SetProgramDirectoryTest, AddsTheSlashOnce) {
    SetProgramDirectory("/x");
    EXPECT_EQ(ProgramDirectory(), "/x/");
    SetProgramDirectory("/y/");
    EXPECT_EQ(ProgramDirectory(), "/y/");
    // Empty stays empty instead of becoming "/", the root of the file system.
    SetProgramDirectory("");
    EXPECT_EQ(ProgramDirectory(), "");
}

}  // namespace
}  // namespace vastren
