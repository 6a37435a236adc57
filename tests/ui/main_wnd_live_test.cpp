// The main window against the loopback server: choosing Online walks the status line to
// "Online" and draws the server's contacts; a missing server, a refused login and a lost
// connection show in the window, which keeps answering.
#include <algorithm>

#include "resources/menus.h"
#include "test_server.h"
#include "ui_fixture.h"

namespace vastren::testing {
namespace {

namespace ts = testserver;
namespace cmd = resources::cmd;

// Every status text the main window showed, in order.
class StatusRecorder : public IUIHandler {
public:
    // The recorder keeps a reference to the window, so it is made after the window and must go
    // before it.
    explicit StatusRecorder(MainWnd& main) : main_(main) { RegisterUIHandler(this); }
    ~StatusRecorder() override { UnregisterUIHandler(this); }
    void Handle(t_ptr<Event>) override {
        // Any event is a reason to read the text, whatever its type, and repeats are folded: "A",
        // "A", "B" is kept as "A", "B". A text set between events is seen only if it still stands
        // when the next one arrives.
        if (texts.empty() || texts.back() != main_.StatusText()) {
            texts.push_back(main_.StatusText());
        }
    }
    bool Saw(const std::u16string& text) const {
        return std::ranges::find(texts, text) != texts.end();
    }
    std::vector<std::u16string> texts;

private:
    MainWnd& main_;
};

// Joins a real client engine to a server in the same process. A test starts the server if it needs
// one, opens the window against a port, then chooses a status and pumps until the result shows.
class MainWndLiveTest : public UiFixture {
protected:
    static constexpr char kPassword[] = "secret";

    ~MainWndLiveTest() override {
        // The recorder goes first, so it is no longer registered when stopping the server breaks
        // the connection.
        recorder_.reset();
        server_.stop();
    }

    void StartServer() {
        // The first six characters of kOwnUin are narrowed to a plain string, the "123456" that
        // the tests ask the server about. The second contact gets no nick.
        ts::Account account(std::string(kOwnUin, kOwnUin + 6), kPassword);
        account.group(1, "Friends").contact("1001", 1, 10, "Alice").contact("1002", 1, 11);
        server_.addAccount(std::move(account));
        // A fatal assertion leaves only this helper; the test that called it runs on.
        ASSERT_TRUE(server_.start());
    }

    void OpenAgainst(uint16_t port, const std::u16string& password = u"secret") {
        // The account must be stored before the window and its engine are made. The server's
        // contacts are offline, so without showOffline there would be no rows to look at.
        WriteConfig([&](Config& c) {
            c.setPassword(make_s<std::u16string>(password));
            c.showOffline = true;
        });
        ClientCoreOptions options = DefaultEngineOptions();
        // The port is captured by value because the engine calls this after OpenAgainst has
        // returned.
        options.loginServer = [port] { return LoginServer{"127.0.0.1", port}; };
        OpenMain(std::move(options));
        recorder_ = std::make_unique<StatusRecorder>(Main());
    }

    void Choose(UINT command) {
        // Only sends the command and does not pump, so the caller has to wait for the effect with
        // PumpUntil.
        SendMessage(Main().GetHandle(), WM_COMMAND, MAKELONG(static_cast<WORD>(command), 0), 0);
    }

    // Status texts in this order, others between them allowed.
    bool SawInOrder(std::initializer_list<std::u16string> wanted) const {
        // Each search starts at the place of the last match, so a text seen only before that place
        // does not count.
        auto at = recorder_->texts.begin();
        for (const std::u16string& text : wanted) {
            at = std::find(at, recorder_->texts.end(), text);
            if (at == recorder_->texts.end()) {
                return false;
            }
        }
        return true;
    }

    ts::TestServer server_;
    std::unique_ptr<StatusRecorder> recorder_;
};

TEST_F(MainWndLiveTest, OnlineWalksTheStatusLineAndDrawsTheContacts) {
    StartServer();
    OpenAgainst(server_.loginPort());
    // Opening the window connects nothing; the status command does.
    EXPECT_EQ(Main().StatusText(), u"Disconnected");
    Choose(cmd::kStatusOnline);
    ASSERT_TRUE(PumpUntil([&] { return Main().StatusText() == u"Online"; }))
        << ::testing::PrintToString(server_.errors());
    EXPECT_TRUE(SawInOrder({u"Connecting to network...", u"Logging on...", u"Online"}));
    // The server keeps its own view of who is online, so it is waited for separately from the text
    // in the window.
    EXPECT_TRUE(server_.waitFor([&] { return server_.isOnline("123456"); }));

    // Both contacts of the server list, offline: red names with the offline icon.
    ASSERT_TRUE(PumpUntil([&] {
        // A new picture is taken on each try, since the contacts may be drawn some time after
        // "Online" shows.
        const ScreenImage s = Grab();
        return IconAt(s, resources::icon::kOffline, 1, kClientTop + 1) &&
               IconAt(s, resources::icon::kOffline, 1, kClientTop + 18);
    }));
    const ScreenImage screen = Grab();
    EXPECT_LT(Distance(InkOf(screen, Area(18, kClientTop + 1, 60, 16)), RgbOf(RGB(220, 0, 0))), 90);
    EXPECT_FALSE(HasInk(screen, Area(0, kClientTop + 34, 176, 130), kBackgroundRgb));

    Choose(cmd::kStatusOffline);
    EXPECT_TRUE(PumpUntil([&] { return Main().StatusText() != u"Online"; }));
    EXPECT_TRUE(server_.waitFor([&] { return !server_.isOnline("123456"); }));
}

TEST_F(MainWndLiveTest, NoServerSaysConnectionFailedAndTheWindowKeepsAnswering) {
    // Nothing listens on this port, so the connection attempt itself fails and no login is
    // reached.
    OpenAgainst(ts::TestServer::UnusedPort());
    Choose(cmd::kStatusOnline);
    // The recorder is asked, not the window, because the count down to the next attempt may soon
    // replace this text.
    ASSERT_TRUE(PumpUntil([&] { return recorder_->Saw(u"Connection failed"); }));
    // Still answering keys and commands.
    Press(PhoneKey::Down);
    Choose(cmd::kStatusOffline);
    EXPECT_TRUE(IsWindow(Main().GetHandle()));
    EXPECT_EQ(phone().TopWindow(), Main().GetHandle());
}

TEST_F(MainWndLiveTest, RefusedLoginShowsTheReasonInTheNoticeRow) {
    StartServer();
    OpenAgainst(server_.loginPort(), u"wrong");
    Choose(cmd::kStatusOnline);
    ASSERT_TRUE(PumpUntil([&] {
        const s_ptr<std::u16string> notice = Contacts().Notice();
        // There is no notice until the refusal arrives, so the pointer is tested before the text
        // is read.
        return notice && *notice == u"Wrong password";
    }));
    EXPECT_TRUE(
        PumpUntil([&] { return IconAt(Grab(), resources::icon::kNotice, 1, kClientTop + 1); }));
    Choose(cmd::kStatusOffline);
}

TEST_F(MainWndLiveTest, LostConnectionLeavesOnlineAndKeepsTheContacts) {
    StartServer();
    OpenAgainst(server_.loginPort());
    Choose(cmd::kStatusOnline);
    ASSERT_TRUE(PumpUntil([&] { return Main().StatusText() == u"Online"; }));
    // The status text alone does not prove that the contact list has arrived, and the test needs a
    // contact to lose.
    ASSERT_TRUE(PumpUntil([&] { return Contacts().FindContact(u"1001") != nullptr; }));
    server_.stop();
    EXPECT_TRUE(PumpUntil([&] { return Main().StatusText() != u"Online"; }));
    EXPECT_TRUE(Contacts().FindContact(u"1001"));
    EXPECT_TRUE(
        PumpUntil([&] { return IconAt(Grab(), resources::icon::kOffline, 1, kClientTop + 1); }));
    // A failed attempt ends in the count down to the next one, not in Offline.
    ASSERT_TRUE(PumpUntil([&] { return recorder_->Saw(u"Reconnecting in 2 s"); }));
    // This text comes from a timer tick, so it is read from the window itself and not from the
    // recorder.
    EXPECT_TRUE(PumpUntil([&] { return Main().StatusText() == u"Reconnecting in 1 s"; }));
    // Ends the wait for another attempt, which would otherwise still be running when the test is
    // taken down.
    Choose(cmd::kStatusOffline);
}

}  // namespace
}  // namespace vastren::testing
