#include "config/program_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "test_env.h"

namespace vastren {
namespace {

using testing::ScopedEnv;
using testing::TempHomeTest;

TEST(HomeOptionTest, Table) {
    const struct {
        std::vector<const char*> args;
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
    EXPECT_EQ(HomeOption(0, nullptr), std::nullopt);
}

class ProgramDirectoryTest : public TempHomeTest {};

TEST_F(ProgramDirectoryTest, DefaultFollowsTheEnvironment) {
    EXPECT_EQ(DefaultProgramDirectory(), root_ + "/data/vastren/");
    {
        ScopedEnv relative("XDG_DATA_HOME", "rel");
        EXPECT_EQ(DefaultProgramDirectory(), root_ + "/home/.local/share/vastren/");
    }
    {
        ScopedEnv unset("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(DefaultProgramDirectory(), root_ + "/home/.local/share/vastren/");
    }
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
    EXPECT_EQ(Mode(root_ + "/opt"), 0700u);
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
    EXPECT_EQ(ProgramDirectory(), blocked + "/");
}

TEST(SetProgramDirectoryTest, AddsTheSlashOnce) {
    SetProgramDirectory("/x");
    EXPECT_EQ(ProgramDirectory(), "/x/");
    SetProgramDirectory("/y/");
    EXPECT_EQ(ProgramDirectory(), "/y/");
    SetProgramDirectory("");
    EXPECT_EQ(ProgramDirectory(), "");
}

}  // namespace
}  // namespace vastren
