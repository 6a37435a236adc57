// The whole conversation as a user has it: the client on its own display, keys only,
// against the test server program, with a scripted peer on the other side. What the
// client did is read where it leaves traces: at the peer and in the history files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "display.h"
#include "history_files.h"
#include "peer.h"
#include "programs.h"
#include "screen_image.h"

namespace vastren::e2e {
namespace {

constexpr char kOwner[] = "400100";
constexpr char kPeer[] = "400200";
// The peer is the owner's only contact, so the first row of the list is the peer.
constexpr char kAccounts[] =
    "account 400100 owner\n"
    "nick Owner\n"
    "group 1 Friends\n"
    "contact 400200 1 11 Peer\n"
    "account 400200 peer\n"
    "nick Peer\n"
    "group 1 Friends\n"
    "contact 400100 1 21 Owner\n"
    "account 400300 newbie\n"
    "nick Newbie\n";
// An account as a new user has it: no group at all.
constexpr char kNewbie[] = "400300";

constexpr Milliseconds kLong = 30000ms;
// The status icon of the contact list's first row, in the window at scale 2 below the
// title bar: the peer's, green while the client has it online, else red or not drawn.
constexpr Area kFirstIcon{2, 38, 34, 30};
constexpr int kIconGreen = 30;
// The connector's retries after the server went away take their time.
constexpr Milliseconds kReconnect = 90000ms;

// Run against each behaviour profile of the server: the one the client was first built
// against and the one today's revival servers follow.
class Scenario : public ::testing::TestWithParam<std::string> {
protected:
    static std::string ArtifactsName() {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        return "scenario-" + name;
    }

    void SetUp() override {
        if (const std::string missing = MissingDisplayTools(); !missing.empty()) {
            GTEST_SKIP() << missing << " not installed";
        }
        std::string why;
        display = VirtualDisplay::Start(artifacts + "/xvfb.log", why);
        ASSERT_TRUE(display) << why;
        desktop = std::make_unique<Desktop>(*display);
        ASSERT_TRUE(WriteFile(accounts, kAccounts));
        startServer(0);
        home.directory = dir.path() + "/home";
        home.uin = kOwner;
        home.password = "owner";
        home.loginPort = server->loginPort();
        ASSERT_TRUE(home.writeSettings());
    }

    void TearDown() override {
        if (client && client->running()) {
            shot("left-running");
        }
    }

    void startServer(uint16_t loginPort) {
        server =
            ServerProcess::Start(accounts, artifacts + "/server.log", loginPort, 0, GetParam());
        ASSERT_TRUE(server) << ReadFile(artifacts + "/server.log");
    }

    void startClient() {
        client = StartClient(home, display->environment(), artifacts + "/client.log");
        ASSERT_TRUE(client->started());
        const std::optional<std::string> found = desktop->waitForWindow(client->pid(), kLong);
        ASSERT_TRUE(found) << ReadFile(artifacts + "/client.log");
        window = *found;
        ASSERT_TRUE(desktop->focus(window));
    }

    // Menu > Status > Online (the first item) or Offline (the last).
    void chooseStatus(bool online) {
        ASSERT_TRUE(desktop->focus(window));
        ASSERT_TRUE(desktop->keys({"F2", "Up", "Right"}));
        if (!online) {
            ASSERT_TRUE(desktop->key("Up"));
        }
        shot(online ? "menu-online" : "menu-offline");
        peer.forgetPresence();
        ASSERT_TRUE(desktop->key("Return"));
    }

    void shot(const std::string& name) {
        ++shots;
        const std::string number = (shots < 10 ? "0" : "") + std::to_string(shots);
        desktop->screenshot(artifacts + "/" + number + "-" + name + ".png");
    }

    void signOnPeer() {
        ASSERT_TRUE(WaitUntil([&] { return peer.signOn(server->loginPort(), server->bosPort()); },
                              kLong, 200ms));
    }

    // The history of the conversation with the peer holds exactly these messages.
    void expectHistory(const std::vector<ExpectedMessage>& messages) {
        const HistoryPaths paths = HistoryFilesOf(home.directory, kOwner, kPeer);
        std::string difference;
        WaitUntil([&] { return (difference = CheckHistoryFiles(paths, messages)).empty(); }, kLong,
                  100ms);
        EXPECT_EQ(difference, "");
    }

    // Waits until the list shows the peer online, or no more.
    void expectPeerShown(bool online) {
        const std::string probe = artifacts + "/probe.png";
        const bool held = WaitUntil(
            [&] {
                return desktop->screenshot(probe, window) &&
                       (CountPixels(probe, kFirstIcon, Greenish) > kIconGreen) == online;
            },
            kLong, 200ms);
        EXPECT_TRUE(held) << "the peer is not shown " << (online ? "online" : "offline");
    }

    // The peer's row is the list's only one; Return opens its chat window.
    void openChat() {
        ASSERT_TRUE(desktop->focus(window));
        ASSERT_TRUE(desktop->keys({"Down", "Return"}));
    }

    // Typed into the chat window's text box; sent with the left soft key.
    void type(const std::string& text) {
        ASSERT_TRUE(desktop->type(text));
    }

    void send(const std::string& text) {
        const std::time_t before = std::time(nullptr);
        ASSERT_TRUE(desktop->key("F1"));
        const std::optional<std::u16string> got = peer.waitForMessage(kOwner, kLong);
        const std::u16string wide(text.begin(), text.end());
        ASSERT_EQ(got, wide);
        history.push_back({false, wide, before, before + 60});
    }

    // Left soft key on an empty text box: back to the main window.
    void closeChat() {
        ASSERT_TRUE(desktop->key("F1"));
    }

    void quit() {
        peer.forgetPresence();
        ASSERT_TRUE(desktop->focus(window));
        ASSERT_TRUE(desktop->key("F1"));
        shot("quit-question");
        ASSERT_TRUE(desktop->key("Return"));
        EXPECT_EQ(client->wait(kLong), 0) << ReadFile(artifacts + "/client.log");
    }

    void receive(const std::u16string& text, bool live = true) {
        const std::time_t before = std::time(nullptr);
        ASSERT_TRUE(peer.sendText(kOwner, text));
        // An offline message carries the server's own date, which may be any.
        history.push_back({true, text, live ? before : 0, live ? before + 60 : 0});
    }

    // One folder per test and profile: the tests run side by side.
    const std::string artifacts = ArtifactsDir(ArtifactsName());
    TempDir dir{"vastren-e2e"};
    const std::string accounts = dir.path() + "/accounts";
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<ServerProcess> server;
    ClientHome home;
    std::unique_ptr<Process> client;
    std::string window;
    Peer peer{kPeer, "peer"};
    std::vector<ExpectedMessage> history;
    int shots = 0;
};

TEST_P(Scenario, OnlineChatOfflineAndBack) {
    signOnPeer();
    startClient();
    shot("started");

    // Online: the peer sees the client come, the client lists the peer.
    chooseStatus(true);
    ASSERT_TRUE(peer.waitForPresence(kOwner, true, kLong));
    expectPeerShown(true);
    shot("online");

    // A message from the peer lands in the history as received; one typed in the chat
    // window reaches the peer and lands there as sent.
    openChat();
    shot("chat");
    receive(u"Hello from the peer \u00e9");
    expectHistory(history);
    shot("received");
    type("Hi, peer");
    shot("typed");
    send("Hi, peer");
    expectHistory(history);
    shot("sent");
    closeChat();

    // Offline: the peer sees the client go; what it sends now waits at the server.
    chooseStatus(false);
    ASSERT_TRUE(peer.waitForPresence(kOwner, false, kLong));
    expectPeerShown(false);
    shot("offline");
    receive(u"Sent while you were away", false);
    if (GetParam() == "revival") {
        // This server keeps Unicode offline texts and hands them out as UTF-8.
        receive(u"\u041f\u0440\u0438\u0432\u0435\u0442", false);
    }

    // Back online: the waiting message arrives.
    chooseStatus(true);
    ASSERT_TRUE(peer.waitForPresence(kOwner, true, kLong));
    expectHistory(history);
    shot("offline-message");

    // The server dies while the client is online and comes back on the same port: the
    // client signs on again by itself; what was typed meanwhile is sent afterwards and
    // nothing sent to it is lost.
    openChat();
    server->process().kill();
    type("Typed while the server was away");
    shot("server-gone");
    startServer(home.loginPort);
    signOnPeer();
    ASSERT_TRUE(peer.waitForPresence(kOwner, true, kReconnect));
    shot("reconnected");
    send("Typed while the server was away");
    shot("sent-after-restart");
    receive(u"After the restart");
    expectHistory(history);
    closeChat();

    // Quit? OK.
    quit();
    ASSERT_TRUE(peer.waitForPresence(kOwner, false, kLong));
    expectHistory(history);

    // What the peer sends while the program is closed arrives at its next login, after
    // the history it wrote before.
    receive(u"Sent while the program was closed", false);
    startClient();
    shot("started-again");
    chooseStatus(true);
    ASSERT_TRUE(peer.waitForPresence(kOwner, true, kLong));
    expectHistory(history);
    shot("offline-message-after-restart");

    // A second copy signs on with the same UIN: this one stops and stays stopped, so the
    // second keeps its session instead of the two signing each other off.
    Peer second{kOwner, "owner"};
    ASSERT_TRUE(second.signOn(server->loginPort(), server->bosPort()));
    expectPeerShown(false);
    shot("signed-on-elsewhere");
    EXPECT_FALSE(second.signedOffWithin(5000ms)) << "the first copy took the session back";
    expectHistory(history);
    quit();
}

// The groups and contacts of the client's contact cache (UTF-16LE XML on one line), as
// "Group" and "UIN@Group" ("UIN@" in no group), in file order. Only ASCII is kept.
std::vector<std::string> CachedList(const std::string& path) {
    const std::string bytes = ReadFile(path);
    std::string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<unsigned>(static_cast<unsigned char>(bytes[i]) |
                                                static_cast<unsigned char>(bytes[i + 1]) << 8);
        text += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    const auto attribute = [](const std::string& tag, const std::string& name) {
        const size_t at = tag.find(" " + name + "=\"");
        if (at == std::string::npos) {
            return std::string();
        }
        const size_t from = at + name.size() + 3;
        return tag.substr(from, tag.find('"', from) - from);
    };
    std::vector<std::string> items;
    std::string group;
    std::istringstream in(text);
    for (std::string tag; std::getline(in, tag, '<');) {
        if (tag.rfind("Group ", 0) == 0) {
            group = attribute(tag, "Name");
            items.push_back(group);
            if (tag.find("/>") != std::string::npos) {
                group.clear();
            }
        } else if (tag.rfind("/Group", 0) == 0) {
            group.clear();
        } else if (tag.rfind("Contact ", 0) == 0) {
            items.push_back(attribute(tag, "UIN") + "@" + group);
        }
    }
    return items;
}

// A new user's list by keys alone: the first contact (found by UIN) brings a group, a
// group of one's own, a move there and a delete; after a login without the contact
// cache the server gives the same list back.
TEST_P(Scenario, ANewAccountBuildsItsListByKeys) {
    home.uin = kNewbie;
    home.password = "newbie";
    ASSERT_TRUE(home.writeSettings());
    const std::string cache = home.directory + "/" + kNewbie + ".xml";
    signOnPeer();  // online, so the list shows the contact's row
    const auto expectCache = [&](const std::vector<std::string>& expected) {
        std::vector<std::string> got;
        const bool met =
            WaitUntil([&] { return (got = CachedList(cache)) == expected; }, kLong, 100ms);
        EXPECT_TRUE(met) << ::testing::PrintToString(got);
    };
    startClient();
    chooseStatus(true);
    // Online once the server's (empty) list was saved.
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(cache).empty(); }, kLong, 100ms));
    expectCache({});

    // Menu > User > Find user... (the last item); the UIN box has the focus.
    ASSERT_TRUE(desktop->keys({"F2", "Down", "Right", "Up", "Return"}));
    ASSERT_TRUE(desktop->type(kPeer));
    shot("find-user");
    // Menu > Add to group > General, the one group a new list offers.
    ASSERT_TRUE(desktop->keys({"F2", "Down", "Down", "Right", "Return"}));
    expectCache({"General", std::string(kPeer) + "@General"});
    shot("added");

    // Menu > Groups > New group...
    ASSERT_TRUE(desktop->focus(window));
    ASSERT_TRUE(desktop->keys({"F2", "Up", "Up", "Right", "Return"}));
    ASSERT_TRUE(desktop->type("Pals"));
    ASSERT_TRUE(desktop->key("F1"));
    expectCache({"General", std::string(kPeer) + "@General", "Pals"});

    // The contact's row, then Menu > User > Move to group > Pals.
    expectPeerShown(true);
    ASSERT_TRUE(desktop->focus(window));
    ASSERT_TRUE(
        desktop->keys({"Down", "F2", "Down", "Right", "Down", "Down", "Right", "Down", "Return"}));
    expectCache({"General", "Pals", std::string(kPeer) + "@Pals"});
    shot("moved");
    const std::vector<std::string> before = CachedList(cache);

    // Signed on again without the cache: the server's list is the same.
    quit();
    ASSERT_EQ(std::remove(cache.c_str()), 0);
    startClient();
    chooseStatus(true);
    expectCache(before);
    expectPeerShown(true);

    // Menu > User > Delete (up from Chat past Find user...), and OK.
    ASSERT_TRUE(desktop->keys({"Down", "F2", "Down", "Right", "Up", "Up", "Return"}));
    shot("delete-question");
    ASSERT_TRUE(desktop->key("Return"));
    expectCache({"General", "Pals"});
    quit();
}

INSTANTIATE_TEST_SUITE_P(Profiles, Scenario, ::testing::Values("default", "revival"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace vastren::e2e
