/*
 * Tests the startup steps that guard stored secrets: narrowing file modes, encrypting a password
 * typed into the settings by hand, and turning core dumps off. The file tests put settings into a
 * temporary program directory, run one step and compare modes or bytes afterwards. The core dump
 * test works in a child process and reports through its exit status.
 */
#include "config/startup_security.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "config/config.h"
#include "config/password_protection.h"
#include "platform/process_limits.h"
#include "test_env.h"

namespace vastren {
namespace {

using testing::TempHomeTest;
using StartupSecurityTest = TempHomeTest;

TEST_F(StartupSecurityTest, ModesAreTightenedNeverLoosened) {
    WriteFile(settingsPath(), "UIN=1\r\n");
    ::chmod(settingsPath().c_str(), 0644);
    ::chmod(programDir().c_str(), 0755);
    EXPECT_TRUE(TightenProgramFileModes());
    EXPECT_EQ(Mode(settingsPath()), 0600u);
    EXPECT_EQ(Mode(programDir()), 0700u);

    ::chmod(settingsPath().c_str(), 0400);
    ::chmod(programDir().c_str(), 0500);
    // Modes already narrower than the target keep their bits: 0400 must not become 0600, nor 0500
    // become 0700.
    EXPECT_TRUE(TightenProgramFileModes());
    EXPECT_EQ(Mode(settingsPath()), 0400u);
    EXPECT_EQ(Mode(programDir()), 0500u);
    ::chmod(programDir().c_str(), 0700);
}

TEST_F(StartupSecurityTest, HandTypedPasswordIsProtectedAtOnce) {
    WriteFile(settingsPath(), "UIN=7\r\nPASSWORD=typed by hand\r\nSOUND=False\r\n");
    EXPECT_TRUE(ProtectClearPassword());
    const std::string saved = ReadFile(settingsPath());
    EXPECT_EQ(saved.find("typed by hand"), std::string::npos) << saved;
    EXPECT_NE(saved.find("PASSWORD=ENC1:"), std::string::npos) << saved;
    // A new Config reads the rewritten file, which proves that the encrypted form decrypts to the
    // typed text and that the other settings survived.
    const t_ptr<Config> config = make_t<Config>();
    EXPECT_EQ(*config->getPassword(), u"typed by hand");
    EXPECT_FALSE(config->sound);
    EXPECT_FALSE(config->passwordInClear());
}

TEST_F(StartupSecurityTest, WithoutAKeyTheTypedPasswordStaysRatherThanVanishing) {
    const std::string text = "UIN=7\r\nPASSWORD=typed\r\n";
    WriteFile(settingsPath(), text);
    // A file where the key's folder should be: no key can be made.
    std::filesystem::create_directories(root_ + "/cfg");
    WriteFile(root_ + "/cfg/vastren", "not a folder");
    EXPECT_FALSE(ProtectClearPassword());
    // On failure the file keeps its bytes, so the user's only copy of the password is not lost.
    EXPECT_EQ(ReadFile(settingsPath()), text);
}

TEST_F(StartupSecurityTest, ProtectedOrAbsentPasswordNeedsNoSave) {
    WriteFile(settingsPath(), "UIN=7\r\nunknown=kept\r\n");
    EXPECT_TRUE(ProtectClearPassword());
    // The unknown line would be at risk in a rewrite; identical bytes show that nothing was
    // changed.
    EXPECT_EQ(ReadFile(settingsPath()), "UIN=7\r\nunknown=kept\r\n");
}

// In a child, so the test runner keeps its own limits.
TEST(ProcessLimitsTest, CoreDumpsAreOff) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // A failed gtest check here would not reach the parent's results, so the verdict travels as
    // the exit status. Using _exit skips the exit handlers and buffered output inherited from the
    // runner.
    if (child == 0) {
        rlimit limit{};
        const bool ok = DisableCoreDumps() && ::getrlimit(RLIMIT_CORE, &limit) == 0 &&
                        limit.rlim_cur == 0 && ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has meaning only after a normal exit, so that is tested first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace vastren
