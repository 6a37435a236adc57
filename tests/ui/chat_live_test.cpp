// A chat against the test server over loopback: the typed message goes out through the
// real session, appears once the server has acknowledged it, and the contact's echo
// comes back into the same window.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "common/temp_home.h"
#include "config/config.h"
#include "config/program_directory.h"
#include "contacts/buddy.h"
#include "contacts/contact_list.h"
#include "contacts/contact_list_factory.h"
#include "engine/client_core.h"
#include "session/session_wiring.h"
#include "session/sh_online_contact_list_handler.h"
#include "test_server.h"
#include "ui/chat_window.h"
#include "ui/chat_window_factory.h"
#include "ui/qt/phone_driver.h"
#include "ui/user_info_window.h"

namespace vastren::testing {
namespace {

namespace ts = vastren::testserver;
using namespace std::chrono_literals;

// Runs a real ClientCore and its session handlers against a TestServer in the same process, with
// the windows on a PhoneDriver. SetUp registers two accounts, saves the credentials, starts the
// core and returns once both sides are online. The tests then act through the phone or a window
// and poll with WaitUntil, which is what carries engine events to the windows. Tear-down runs in a
// fixed order in the destructor.
constexpr char kAnn[] = "100001";
constexpr char kEcho[] = "100002";
// The same numbers as above in the client's UTF-16 form; both forms have to stay equal, or the
// login or the contact lookup fails.
constexpr char16_t kAnnW[] = u"100001";
constexpr char16_t kEchoW[] = u"100002";

class ChatLiveTest : public ::testing::Test {
protected:
    ChatLiveTest() : phone_(std::make_unique<PhoneDriver>(1)) {}

    // Called from SetUp and not from the constructor, where a virtual call would not reach the
    // override of a derived fixture.
    virtual ts::ServerOptions Options() const { return {}; }

    void SetUp() override {
        server_ = std::make_unique<ts::TestServer>(Options());
        ts::Account ann(kAnn, "pw");
        ann.group(1, "Friends").contact(kEcho, 1, 10, "Echo");
        ts::Account echo(kEcho, "pw");
        echo.echo = true;
        server_->addAccount(ann);
        server_->addAccount(echo);
        ASSERT_TRUE(server_->start()) << ::testing::PrintToString(server_->errors());

        // The account is saved before the core is made; the options handed to the core carry no
        // credentials.
        const auto config = make_t<Config>();
        config->load();
        config->setUIN(make_s<std::u16string>(kAnnW));
        config->setPassword(make_s<std::u16string>(u"pw"));
        config->save();

        ClientCoreOptions options;
        options.bearerStatusDirect = true;
        // Read after start() and captured by value, since the lambda outlives this function.
        const uint16_t port = server_->loginPort();
        options.loginServer = [port] { return LoginServer{"127.0.0.1", port}; };
        SessionOptions session;
        session.onlineHandler = MakeOnlineContactListHandler;
        AddSessionHandlers(options, std::move(session));
        core_ = std::make_unique<ClientCore>(std::move(options));
        factory_ = std::make_unique<ChatWindowFactory>(core_.get());
        ContactListOf(*core_)->SetChatWindowFactory(factory_.get());
        core_->Post(make_t<EventUserChangedDesiredStatus>(kStatusOnline));
        // Being online is not enough: the contact has to be in the list and online too, or a test
        // could open a chat with a null or offline buddy.
        ASSERT_TRUE(WaitUntil([&] {
            const t_ptr<Buddy> echo = Echo();
            return (core_->GetState() & kStateOnline) != 0 && echo && echo->IsOnline();
        }));
    }

    // The list holds a bare pointer to the factory, so that is cleared first. The windows go next,
    // while the core still exists, then the core, then events still queued, and the server last.
    // The null checks matter because a failed ASSERT in SetUp comes here with the core not yet
    // made.
    ~ChatLiveTest() override {
        if (core_ && ContactListOf(*core_)) {
            ContactListOf(*core_)->SetChatWindowFactory(nullptr);
        }
        phone_.reset();
        if (core_) {
            core_->Shutdown();
            core_.reset();
        }
        DispatchUIEvents();
        if (server_) {
            server_->stop();
        }
    }

    // Looks the contact up afresh on each call and gives null while there is no list.
    t_ptr<Buddy> Echo() const {
        const t_ptr<ContactList> list = ContactListOf(*core_);
        return list ? list->FindContact(kEchoW) : nullptr;
    }

    // Hands the engine's events to the windows until the condition holds (bounded).
    template <typename Condition>
    bool WaitUntil(Condition condition) {
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < limit) {
            // Engine events first, then the Qt work they cause, so the condition sees the result
            // of both in the same round.
            DispatchUIEvents();
            phone_->ProcessEvents();
            if (condition()) {
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    void Type(std::u16string_view text) {
        phone_->Type(text);
        phone_->ProcessEvents();
    }

    // Compares whole laid-out lines, so a text that wraps is not found.
    static bool Shows(const ChatWindow& chat, const std::u16string& line) {
        for (const auto& shown : chat.Lines()) {
            if (shown && *shown == line) {
                return true;
            }
        }
        return false;
    }

    // Declared first and so destroyed last, after the members that may use files in it.
    TempHome home_{"vastren-live", "1252"};
    std::unique_ptr<PhoneDriver> phone_;
    std::unique_ptr<ts::TestServer> server_;
    std::unique_ptr<ClientCore> core_;
    std::unique_ptr<ChatWindowFactory> factory_;
};

TEST_F(ChatLiveTest, AMessageSentOnlineAppearsAfterConfirmationAndTheEchoFollows) {
    const t_ptr<ContactList> list = ContactListOf(*core_);
    list->OpenChatWindow(Echo());
    auto* chat = dynamic_cast<ChatWindow*>(list->FindChatWindow(kEchoW));
    ASSERT_NE(chat, nullptr);
    // The confirmation is held back, so the sending state is seen however fast the machine.
    server_->setFault(ts::Step::MessageSent, ts::Fault::Delayed(std::chrono::milliseconds(800)));
    Type(u"hello");
    phone_->PressSoftKey(0);
    phone_->ProcessEvents();
    EXPECT_TRUE(Echo()->Sending());

    ASSERT_TRUE(WaitUntil([&] {
        // Paints in each round, before the lines are read.
        phone_->Grab();
        return Shows(*chat, u"You: hello") && Shows(*chat, u"Echo: hello");
    }));
    EXPECT_EQ(chat->TextBox()->Text(), u"");
    EXPECT_TRUE(IsWindowEnabled(chat->TextBox()->GetHandle()));
    EXPECT_FALSE(Echo()->Sending());
    ASSERT_TRUE(server_->waitForSnac(0x04, 0x06));
}

// Against the revival server, which ends the whole session on such a request.
class RevivalLiveTest : public ChatLiveTest {
protected:
    ts::ServerOptions Options() const override {
        return ts::ServerOptions::For(ts::Profile::Revival);
    }
};

// No account 999999 was added. The server's receipt of the request is awaited first, so that the
// text in the window is the outcome of a request that really went out.
TEST_F(RevivalLiveTest, SearchForAnUnknownUinEndsWithNoAnswerInTheWindow) {
    const t_ptr<UserInfoWindow> window = UserInfoWindow::OpenSearch(core_.get());
    ASSERT_TRUE(window);
    window->Box(UserInfoWindow::kUinBox)->SetText(u"999999");
    window->RequestInformation();
    ASSERT_TRUE(server_->waitForSnac(0x15, 0x02));
    EXPECT_TRUE(WaitUntil([&] { return window->Box(2)->Text() == u"No answer from the server"; }));
    DestroyWindow(window->GetHandle());
}

}  // namespace
}  // namespace vastren::testing
