// The pieces the end-to-end scenario stands on: the process runner, the test server
// program with a scripted peer, and the client on a virtual display with keys and
// screenshots.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "display.h"
#include "peer.h"
#include "programs.h"
#include "screen_image.h"
#include "test_server.h"

namespace vastren::e2e {
namespace {

// The two accounts list each other as contacts, and their passwords are the ones the peers and the
// display client sign on with below.
constexpr char kAccounts[] =
    "account 300100 first\n"
    "nick First\n"
    "group 1 Friends\n"
    "contact 300200 1 11 Second\n"
    "account 300200 second\n"
    "nick Second\n"
    "group 1 Friends\n"
    "contact 300100 1 21 First\n";

TEST(ProcessRunner, ReportsExitCodesAndOutput) {
    // Both echoes write to one file opened for appending, so the output keeps the order in which
    // they ran.
    const RunResult ok = RunCommand({"sh", "-c", "echo out; echo err >&2"});
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(ok.output, "out\nerr\n");
    EXPECT_EQ(RunCommand({"sh", "-c", "exit 3"}).exitCode, 3);
    // A name not found in PATH leaves the process unstarted and exitCode empty; an empty optional
    // does not equal 0, so ok() is false.
    EXPECT_FALSE(RunCommand({"no-such-program-here"}).ok());
}

TEST(ProcessRunner, KillsWhatOverrunsItsTimeOut) {
    const RunResult result = RunCommand({"sleep", "60"}, {}, 200ms);
    // RunCommand drops the code that kill() collects, so a command that ran out of time does not
    // look like one that failed by itself.
    EXPECT_FALSE(result.exitCode);
}

TEST(ProcessRunner, StopTakesTheWholeGroupAlong) {
    const TempDir dir{"vastren-e2e"};
    const std::string pidFile = dir.path() + "/child";
    pid_t grandchild = 0;
    {
        // The background sleep stays in the shell's process group, and the wait keeps the shell
        // alive as group leader until stop() is called.
        Process process({{"sh", "-c", "sleep 60 & echo $! > " + pidFile + "; wait"}, {}, {}, -1});
        // The shell creates the file before echo fills it; waiting for the newline keeps stoi from
        // meeting an empty text.
        ASSERT_TRUE(
            WaitUntil([&] { return ReadFile(pidFile).find('\n') != std::string::npos; }, 10000ms));
        grandchild = std::stoi(ReadFile(pidFile));
        EXPECT_TRUE(process.running());
        // The shell dies of the signal itself, which gives 128 + 15 = 143.
        EXPECT_EQ(process.stop(), 128 + SIGTERM);
    }
    // Signal 0 delivers nothing and fails once the process is gone. A killed orphan still counts
    // as existing until its new parent reaps it, hence the polling.
    EXPECT_TRUE(WaitUntil([&] { return ::kill(grandchild, 0) != 0; }, 10000ms));
}

TEST(ProcessRunner, PassesTheEnvironment) {
    const RunResult result =
        RunCommand({"sh", "-c", "echo $VASTREN_E2E_PROBE"}, {{"VASTREN_E2E_PROBE", "x1"}});
    EXPECT_EQ(result.output, "x1\n");
}

// Runs a server on kAccounts for each test, with a log directory named after the test. The member
// order matters: accounts is built from dir, and server comes last so that it is destroyed before
// the directory.
class ServerProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteFile(accounts, kAccounts));
        server = ServerProcess::Start(accounts, log);
        ASSERT_TRUE(server) << ReadFile(log);
    }

    TempDir dir{"vastren-e2e"};
    const std::string accounts = dir.path() + "/accounts";
    const std::string log =
        ArtifactsDir(std::string("server-program-") +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
        "/server.log";
    std::unique_ptr<ServerProcess> server;
};

TEST_F(ServerProgram, RelaysPresenceAndMessagesBetweenPeers) {
    Peer first("300100", "first");
    Peer second("300200", "second");
    ASSERT_TRUE(first.signOn(server->loginPort(), server->bosPort()));
    ASSERT_TRUE(second.signOn(server->loginPort(), server->bosPort()));
    EXPECT_TRUE(first.waitForPresence("300200", true, 10000ms));
    // The Cyrillic letter lies outside Latin-1, so the text arrives intact only if the whole way
    // handles wide characters.
    ASSERT_TRUE(second.sendText("300100", u"hello \u0416"));
    EXPECT_EQ(first.waitForMessage("300200", 10000ms), u"hello \u0416");
    second.signOff();
    EXPECT_TRUE(first.waitForPresence("300200", false, 10000ms));
}

TEST_F(ServerProgram, ComesBackOnTheSamePortAfterBeingKilled) {
    const uint16_t port = server->loginPort();
    // kill() returns after the process has been collected, so it is gone when its successor asks
    // for the same port. Start runs before the assignment drops the old object.
    server->process().kill();
    server = ServerProcess::Start(accounts, log, port);
    ASSERT_TRUE(server) << ReadFile(log);
    EXPECT_EQ(server->loginPort(), port);
    Peer first("300100", "first");
    EXPECT_TRUE(first.signOn(server->loginPort(), server->bosPort()));
}

// The client on a display of its own; skipped where Xvfb or xdotool are missing.
class ClientOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so the body may count on
        // display and desktop being set.
        if (const std::string missing = MissingDisplayTools(); !missing.empty()) {
            GTEST_SKIP() << missing << " not installed";
        }
        std::string why;
        display = VirtualDisplay::Start(artifacts + "/xvfb.log", why);
        ASSERT_TRUE(display) << why;
        desktop = std::make_unique<Desktop>(*display);
        home.directory = dir.path() + "/home";
        home.uin = "300100";
        home.password = "first";
        // This fixture starts no server, so the client stays offline, as the check for green
        // pixels expects.
        home.loginPort = TestServerUnusedPort();
        ASSERT_TRUE(home.writeSettings());
    }

    static uint16_t TestServerUnusedPort() { return testserver::TestServer::UnusedPort(); }

    const std::string artifacts = ArtifactsDir("client-on-display");
    TempDir dir{"vastren-e2e"};
    ClientHome home;
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<Desktop> desktop;
};

TEST_F(ClientOnDisplay, ShowsItsWindowTakesScreenshotsAndQuitsOnTheSoftKey) {
    const auto client = StartClient(home, display->environment(), artifacts + "/client.log");
    ASSERT_TRUE(client->started());
    const std::optional<std::string> window = desktop->waitForWindow(client->pid(), 20000ms);
    ASSERT_TRUE(window) << ReadFile(artifacts + "/client.log");
    ASSERT_TRUE(desktop->focus(*window));

    const std::string shot = artifacts + "/started.png";
    ASSERT_TRUE(desktop->screenshot(shot));
    EXPECT_EQ(ReadFile(shot).substr(0, 8), "\x89PNG\r\n\x1A\n");
    // The window's own picture: the phone screen's pale list area, no online icon yet.
    const std::string own = artifacts + "/window.png";
    ASSERT_TRUE(desktop->screenshot(own, *window));
    // The area has 340 * 200 = 68000 pixels, and more than 61200 of them must be pale.
    const Area list{0, 40, 340, 200};
    const int pale = CountPixels(own, list, [](int red, int green, int blue) {
        return red > 220 && green > 230 && blue > 240;
    });
    EXPECT_GT(pale, list.width * list.height * 9 / 10);
    EXPECT_EQ(CountPixels(own, list, Greenish), 0);

    // Quit? OK.
    ASSERT_TRUE(desktop->key("F1"));
    // The result is ignored: this picture is kept for people to look at and decides nothing.
    desktop->screenshot(artifacts + "/quit-question.png");
    ASSERT_TRUE(desktop->key("Return"));
    EXPECT_EQ(client->wait(20000ms), 0) << ReadFile(artifacts + "/client.log");
}

}  // namespace
}  // namespace vastren::e2e
