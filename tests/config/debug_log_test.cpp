/*
 * Drives the optional debug log from its switch in the settings file to the bytes on disk. Each
 * fixture test writes settings into a temporary program directory, calls InitDebugLog and checks
 * the enabled flag, the path and the folder. InitDebugLog reads the switch afresh on each call, so
 * the settings must be written before it.
 */
#include "config/debug_log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/hidden_texts.h"
#include "foundation/text.h"
#include "test_env.h"

namespace vastren {
namespace {

using testing::TempHomeTest;

TEST(HiddenTextsTest, DecodeToTheirTexts) {
    EXPECT_EQ(DebugSwitchKey(), "VXDBG");
    EXPECT_EQ(DebugSwitchLine(), "VXDBG=True");
    EXPECT_EQ(DebugLogFileName(), u"Debug/vast.log");
}

class DebugLogTest : public TempHomeTest {};

TEST_F(DebugLogTest, SwitchOffCreatesNothing) {
    InitDebugLog();
    EXPECT_FALSE(DebugLogEnabled());
    EXPECT_FALSE(std::filesystem::exists(programDir() + "Debug"));
    WriteFile(settingsPath(), "UIN=1\r\nVXDBG=False\r\n");
    InitDebugLog();
    EXPECT_FALSE(DebugLogEnabled());
    EXPECT_FALSE(std::filesystem::exists(programDir() + "Debug"));
}

TEST_F(DebugLogTest, SwitchOnCreatesAnEmptyLog) {
    // A lower-case key, spaces around the equals sign and a lower-case value still turn the switch
    // on.
    WriteFile(settingsPath(), "vxdbg = true\r\n");
    InitDebugLog();
    EXPECT_TRUE(DebugLogEnabled());
    EXPECT_EQ(DebugLogPath(), programDir() + "Debug/vast.log");
    EXPECT_EQ(ReadFile(DebugLogPath()), "");

    // A second start empties the old log.
    WriteFile(programDir() + "Debug/vast.log", "old");
    InitDebugLog();
    EXPECT_TRUE(DebugLogEnabled());
    EXPECT_EQ(ReadFile(programDir() + "Debug/vast.log"), "");
    // Directory order is unspecified, so this holds reliably only while the log is the folder's
    // sole entry.
    EXPECT_EQ(std::filesystem::directory_iterator(programDir() + "Debug")->path().filename(),
              "vast.log");
}

TEST_F(DebugLogTest, LinesGoToTheLogOnlyWhileItIsOn) {
    InitDebugLog();
    // The line is dropped, not kept for later: the final read finds just the two later lines.
    WriteDebugLog("while off");
    EXPECT_FALSE(std::filesystem::exists(programDir() + "Debug"));
    WriteFile(settingsPath(), "VXDBG=True\r\n");
    InitDebugLog();
    WriteDebugLog("first");
    WriteDebugLog("second");
    EXPECT_EQ(ReadFile(DebugLogPath()), "first\nsecond\n");
}

TEST_F(DebugLogTest, BlockedFolderLeavesTheLogDisabled) {
    WriteFile(settingsPath(), "VXDBG=TRUE");
    // A plain file holds the name the folder needs, so no log can be opened.
    WriteFile(programDir() + "Debug", "a file in the way");
    InitDebugLog();
    EXPECT_FALSE(DebugLogEnabled());
    EXPECT_EQ(DebugLogPath(), "");
}

}  // namespace
}  // namespace vastren
