// Two real clients on loopback against the test server: presence, messages both ways in
// both encodings, confirmation and time-out, offline messages, typing, list edits and
// authorization.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "contacts/contact_list_factory.h"
#include "contacts/outgoing_typing.h"
#include "foundation/text.h"
#include "history/history.h"
#include "live_fixture.h"
#include "platform/clock.h"
#include "protocol/family04.h"
#include "session/sh_online_contact_list_handler.h"

namespace vastren::testing {
namespace {

// Each number exists in two forms: the narrow one is for the test server, the wide one for the
// clients. Both must name the same account.
constexpr char kAnn[] = "100001";
constexpr char kBob[] = "100002";
constexpr char16_t kAnnW[] = u"100001";
constexpr char16_t kBobW[] = u"100002";
constexpr char kCarl[] = "100009";
constexpr char16_t kCarlW[] = u"100009";
// SignOn spells this password again as a wide literal, so the two have to be changed together.
constexpr char kPassword[] = "pw";

// Keeps every event that reaches the windows and wakes waiters on each.
class WindowEvents : public IUIQueue {
public:
    void PostToUI(t_ptr<Event> event) override {
        {
            const std::lock_guard guard(mutex_);
            events_.push_back(std::move(event));
        }
        // The lock is already released here, so a woken waiter can take it without first blocking
        // on this thread.
        changed_.notify_all();
    }
    // Returns the events of one type in order of arrival. The plain pointers stay usable as long
    // as this object lives, because events_ keeps its reference to each event and nothing removes
    // one.
    template <typename T>
    std::vector<const T*> Of() const {
        const std::lock_guard guard(mutex_);
        std::vector<const T*> found;
        for (const auto& e : events_) {
            if (e->Is<T>()) {
                found.push_back(&e->As<T>());
            }
        }
        return found;
    }
    // Waits (bounded) until condition holds, looking again after every event.
    template <typename Condition>
    bool WaitFor(Condition condition) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWaitLimit, [&] {
            // Conditions usually call Of, which takes the same mutex, and std::mutex cannot be
            // locked twice by one thread. So the lock is given up while the condition runs and
            // taken back before returning, as the condition variable expects.
            lock.unlock();
            const bool met = condition();
            lock.lock();
            return met;
        });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<t_ptr<Event>> events_;
};

// The core holds a plain pointer to windows, so windows is declared first: members are destroyed
// in reverse order and the core goes before the queue it posts to. Both accessors need a core, so
// they may only be called after SignOn.
struct Client {
    WindowEvents windows;
    std::shared_ptr<TimerBox> retries = std::make_shared<TimerBox>();
    std::unique_ptr<ClientCore> core;

    t_ptr<ContactList> list() const { return ContactListOf(*core); }
    // Null when the list has no such contact; some tests wait for exactly that after a delete.
    t_ptr<Buddy> contact(const std::u16string& uin) const { return list()->FindContact(uin); }
};

// Each case runs against both behaviour profiles of the server.
class LiveMessagingTest : public ::testing::TestWithParam<ts::Profile> {
protected:
    void SetUp() override {
        server = std::make_unique<ts::TestServer>(ts::ServerOptions::For(GetParam()));
        ts::Account ann(kAnn, kPassword);
        // Ann and Bob are on each other's lists, which the presence tests need. Work starts empty
        // and is the target when a contact is moved to group 2.
        ann.group(1, "Friends").group(2, "Work").contact(kBob, 1, 10, "Bob").privacy(5, 4);
        ts::Account bob(kBob, kPassword);
        bob.group(1, "Friends").contact(kAnn, 1, 10, "Ann");
        server->addAccount(ann);
        server->addAccount(bob);
        server->addAccount(ts::Account(kCarl, kPassword));  // new: no group at all
        ASSERT_TRUE(server->start()) << ::testing::PrintToString(server->errors());
    }

    void TearDown() override {
        // The clients are shut down before the server stops. A slot without a core is passed over:
        // the test never signed it on, or has already reset it.
        for (Client* client : {&carl, &bob, &ann}) {
            if (client->core) {
                client->core->Shutdown();
                client->core.reset();
            }
        }
        server->stop();
        // Makes every test also fail on an error the server recorded, even when the test's own
        // checks passed.
        EXPECT_TRUE(server->errors().empty()) << ::testing::PrintToString(server->errors());
    }

    // The login reads the configured account, so clients sign on one after the other.
    void SignOn(Client& client, const std::u16string& uin) {
        home.SetAccount(uin, u"pw");
        ClientCoreOptions options;
        options.ui = &client.windows;
        options.bearerStatusDirect = true;
        // The port is copied into the lambda, which outlives this function inside the client's
        // options.
        const uint16_t port = server->loginPort();
        options.loginServer = [port] { return LoginServer{"127.0.0.1", port}; };
        SessionOptions session;
        // BoxTimer only stores the wake-up in the box, so a retry happens when a test calls
        // FireAll and not by the passing of time.
        session.makeRetryTimer = [box = client.retries] { return std::make_unique<BoxTimer>(box); };
        // The live session fixture installs no handler for this stage; here the real one is
        // needed, since the tests look at what happens after login.
        session.onlineHandler = MakeOnlineContactListHandler;
        AddSessionHandlers(options, std::move(session));
        client.core = std::make_unique<ClientCore>(std::move(options));
        // Set before the login is posted, so that the list's time-outs are measured on the test's
        // clock from the start and move only when a test advances it.
        ASSERT_TRUE(client.list()->SetTimeOutClock(&clock));
        client.core->Post(make_t<EventUserChangedDesiredStatus>(kStatusOnline));
        // Copying character by character is enough because the numbers are plain digits.
        const std::string narrow(uin.begin(), uin.end());
        // The server and the client reach the online state separately, so both are waited for.
        // Either one alone could leave the test acting on a half-finished login.
        ASSERT_TRUE(server->waitFor([&] { return server->isOnline(narrow); }))
            << ::testing::PrintToString(server->errors());
        ASSERT_TRUE(
            client.windows.WaitFor([&] { return (client.core->GetState() & kStateOnline) != 0; }));
    }

    // Ann signs on first, so her BOS connection has index 0 and Bob's has index 1. Tests that pass
    // an index to SentCharsets depend on this order.
    void SignOnBoth() {
        SignOn(ann, kAnnW);
        SignOn(bob, kBobW);
        // Being online on the server does not yet mean that the presence notice has reached the
        // other client, so each side is checked for its view of the peer.
        ASSERT_TRUE(ann.windows.WaitFor([&] { return ann.contact(kBobW)->IsOnline(); }));
        ASSERT_TRUE(bob.windows.WaitFor([&] { return bob.contact(kAnnW)->IsOnline(); }));
    }

    // Makes the peer's capability on the client's side settle at unicode: the server
    // announces the opposite and then the wanted value, so every earlier presence notice
    // has been applied once the second one shows.
    void AnnouncePeer(Client& client, const std::string& clientUin, const std::string& peer,
                      bool unicode) {
        const std::u16string peerW(peer.begin(), peer.end());
        // Each notice also changes the status, so that it wakes the windows.
        for (const auto& [value, status] : {std::pair{!unicode, kStatusAway}, {unicode, 0}}) {
            ASSERT_TRUE(
                server->sendUserOnline(clientUin, peer, static_cast<uint16_t>(status), value));
            // With unicode true this waits first for false with the away status, then for true
            // with status 0. Status and capability are compared together, so a half-matching state
            // left by an earlier notice does not pass.
            ASSERT_TRUE(client.windows.WaitFor([&] {
                const t_ptr<Buddy> contact = client.contact(peerW);
                return contact->UnicodeCapable() == value && contact->Status() == status;
            }));
        }
    }

    // What the chat window does on its send command.
    static void Send(Client& from, const std::u16string& to, const std::u16string& text) {
        // Creates the contact if needed, so a message can also go to a number that is not on the
        // list, such as 424242 below.
        const t_ptr<Buddy> contact = from.list()->FindOrCreateContact(to);
        contact->SetOutgoingText(make_s<std::u16string>(text));
        // The text and the sending flag are set first because SendMessage is given nothing but the
        // contact.
        contact->SetSending(true);
        from.list()->SendMessage(contact);
    }

    // Gives the stored texts oldest first by walking the records backwards; the offline test
    // relies on this when it expects first, second, third. A missing contact or missing records
    // give an empty list, and one read asks for no more than 100 records.
    static std::vector<std::u16string> Texts(const Client& client, const std::u16string& uin) {
        std::vector<std::u16string> texts;
        const t_ptr<Buddy> contact = client.contact(uin);
        const s_ptr<HistoryRecordList> records =
            contact ? contact->GetHistory()->read(0, 100) : nullptr;
        if (records) {
            for (auto it = records->rbegin(); it != records->rend(); ++it) {
                texts.push_back(*(*it)->text);
            }
        }
        return texts;
    }

    // Charsets of the channel-1 messages a client's BOS connection sent, in order.
    std::vector<uint16_t> SentCharsets(size_t connection) const {
        // The connection index counts BOS connections on the server over all clients, in order of
        // sign-on, and is not tied to a given client.
        std::vector<uint16_t> charsets;
        for (const ts::RecordedFrame& frame :
             server->received(ts::ConnectionKind::Bos, connection)) {
            if (frame.is(0x04, 0x06)) {
                const auto message = ts::ReadOutgoingMessage(frame.body());
                const auto text =
                    message ? ts::ReadMessageText(*ts::Find(message->tlvs, 2)) : std::nullopt;
                // A message whose text cannot be read is entered as 0xFFFF instead of being left
                // out, so it shows in the comparison and does not shift the entries after it.
                charsets.push_back(text ? text->charset : 0xFFFF);
            }
        }
        return charsets;
    }

    // Delete requests for the offline store on a BOS connection.
    size_t Deletes(size_t connection) const {
        size_t deletes = 0;
        for (const ts::RecordedFrame& frame :
             server->received(ts::ConnectionKind::Bos, connection)) {
            const auto request =
                frame.is(0x15, 0x02) ? ts::ReadMetaRequest(frame.body()) : std::nullopt;
            // Adds 1 for a readable request of type 0x003E. For any other frame request is empty,
            // and 0 is added.
            deletes += request && request->type == 0x003E;
        }
        return deletes;
    }

    SessionHome home;
    // Declared before the clients and therefore destroyed after them, since their contact lists
    // are given a pointer to it.
    ManualClock clock;
    std::unique_ptr<ts::TestServer> server;
    Client ann;
    Client bob;
    Client carl;
};

TEST_P(LiveMessagingTest, PresenceReachesBothSides) {
    SignOnBoth();
    EXPECT_EQ(ann.contact(kBobW)->Status(), kStatusOnline);
    EXPECT_EQ(bob.contact(kAnnW)->Status(), kStatusOnline);
    // Only the status changes here, without a new login, and the peer must still hear of it.
    bob.core->Post(make_t<EventUserChangedDesiredStatus>(kStatusAway));
    EXPECT_TRUE(ann.windows.WaitFor([&] { return ann.contact(kBobW)->Status() == kStatusAway; }));
}

TEST_P(LiveMessagingTest, MessagesBothWaysInBothEncodingsAreStoredAfterConfirmation) {
    SignOnBoth();
    struct Case {
        Client* from;
        Client* to;
        const char* fromNarrow;
        const char* toNarrow;
        std::u16string toUin;
        std::u16string fromUin;
        bool unicode;
        std::u16string text;
    };
    // The texts marked false have letters beyond ASCII that still fit in a single-byte Western
    // page; those marked true have characters that do not. Each sender has one of each, which
    // gives the charset lists checked at the end.
    const Case cases[] = {
        {&ann, &bob, kAnn, kBob, kBobW, kAnnW, false, u"Grüße, Bob"},
        {&ann, &bob, kAnn, kBob, kBobW, kAnnW, true, u"Привет ✓"},
        {&bob, &ann, kBob, kAnn, kAnnW, kBobW, false, u"Olá, Ann"},
        {&bob, &ann, kBob, kAnn, kAnnW, kBobW, true, u"日本語 ok"},
    };
    for (const Case& c : cases) {
        // Sets what the sender believes about the recipient, because that belief decides the
        // encoding of the next message.
        AnnouncePeer(*c.from, c.fromNarrow, c.toNarrow, c.unicode);
        // The event lists keep growing from case to case, so each wait is for more than the count
        // taken before sending. Waiting for a non-empty list would succeed at once from a sender's
        // second case on.
        const size_t sentBefore = c.from->windows.Of<EventMessageSent>().size();
        const size_t gotBefore = c.to->windows.Of<EventIncomingMessage>().size();
        Send(*c.from, c.toUin, c.text);
        ASSERT_TRUE(c.from->windows.WaitFor(
            [&] { return c.from->windows.Of<EventMessageSent>().size() > sentBefore; }));
        // Confirmation and delivery arrive at different clients in no fixed order, so neither wait
        // can stand in for the other.
        ASSERT_TRUE(c.to->windows.WaitFor(
            [&] { return c.to->windows.Of<EventIncomingMessage>().size() > gotBefore; }));
        EXPECT_EQ(c.to->windows.Of<EventIncomingMessage>().back()->message()->text, c.text);
        EXPECT_EQ(*c.from->windows.Of<EventMessageSent>().back()->line(), c.text);
        EXPECT_EQ(Texts(*c.from, c.toUin).back(), c.text) << "the sender's history";
        EXPECT_EQ(Texts(*c.to, c.fromUin).back(), c.text) << "the recipient's history";
        EXPECT_TRUE(IsEmptyText(c.from->contact(c.toUin)->OutgoingText()));
        EXPECT_TRUE(c.to->contact(c.fromUin)->Unread());
    }
    // Index 0 is Ann and 1 is Bob, by the order in SignOnBoth. Each sent charset 0 to a peer
    // without unicode and then 2 to one with it.
    EXPECT_EQ(SentCharsets(0), (std::vector<uint16_t>{0, 2}));
    EXPECT_EQ(SentCharsets(1), (std::vector<uint16_t>{0, 2}));
}

TEST_P(LiveMessagingTest, SenderNamesWithControlCharactersReachNoContact) {
    SignOn(ann, kAnnW);
    // Cut at the NUL or stripped of the control character, each would be Bob.
    for (const std::string& impostor :
         {std::string(kBob) + std::string(1, '\0') + "666", std::string(kBob) + "\x01"}) {
        ASSERT_TRUE(server->sendChannel1(kAnn, impostor, "intruder"));
    }
    // Sent last on the same connection, so once this message shows, the two before it have been
    // dealt with and the count of one below is conclusive.
    ASSERT_TRUE(server->sendChannel1(kAnn, kBob, "sentinel"));
    ASSERT_TRUE(
        ann.windows.WaitFor([&] { return !ann.windows.Of<EventIncomingMessage>().empty(); }));
    EXPECT_EQ(ann.windows.Of<EventIncomingMessage>().size(), 1U);
    EXPECT_EQ(Texts(ann, kBobW), std::vector<std::u16string>{u"sentinel"});
    // The one contact is Bob from the account's list; the rejected names must not have created
    // others.
    EXPECT_EQ(ann.list()->AllContacts()->Count(), 1);
}

TEST_P(LiveMessagingTest, MessageToAnUnknownUinEndsNotSentAtOnceWithTheReason) {
    SignOn(ann, kAnnW);
    // Nobody has this number: the server answers with 04/01, never with an ack.
    Send(ann, u"424242", u"anyone?");
    ASSERT_TRUE(server->waitForSnac(0x04, 0x06));
    // The manual clock has not moved since sign-on, so the time-out cannot be what produced this
    // event.
    ASSERT_TRUE(ann.windows.WaitFor([&] { return !ann.windows.Of<EventMessageNotSent>().empty(); }))
        << "without waiting for the time-out";
    const auto notSent = ann.windows.Of<EventMessageNotSent>()[0];
    EXPECT_EQ(*notSent->uin(), u"424242");
    EXPECT_EQ(notSent->reason(), u"the contact is unknown or cannot get messages now");
    EXPECT_FALSE(ann.contact(u"424242")->Sending());
    // The unsent text stays with the contact, so the user can send it again, and it is kept out of
    // the history.
    EXPECT_EQ(*ann.contact(u"424242")->OutgoingText(), u"anyone?");
    EXPECT_TRUE(Texts(ann, u"424242").empty());
    EXPECT_TRUE(ann.windows.Of<EventMessageSent>().empty());

    // Moves the clock on by the acknowledgement time-out and has the timers looked at. Had the
    // refused message still been waiting for its ack, this would report it a second time.
    clock.advance(kAckTimeoutMs);
    ann.list()->FlushTimers();
    EXPECT_EQ(ann.windows.Of<EventMessageNotSent>().size(), 1u) << "reported once";
}

TEST_P(LiveMessagingTest, ThreeOfflineMessagesArriveOnceInOrderAndAreDeleted) {
    for (const char* text : {"first", "second", "third"}) {
        server->storeOfflineMessage(kAnn, ts::OfflineMessage{kBob, text, 2025, 3, 4, 5, 6, 1});
    }
    SignOn(ann, kAnnW);
    // The store empties when the client asks for the delete, which can happen before or after the
    // windows have seen the messages, so both are waited for.
    ASSERT_TRUE(server->waitFor([&] { return server->offlineMessages(kAnn).empty(); }));
    ASSERT_TRUE(
        ann.windows.WaitFor([&] { return ann.windows.Of<EventIncomingMessage>().size() >= 3; }));
    const auto incoming = ann.windows.Of<EventIncomingMessage>();
    ASSERT_EQ(incoming.size(), 3U);
    EXPECT_EQ(incoming[0]->message()->text, u"first");
    EXPECT_EQ(incoming[2]->message()->text, u"third");
    EXPECT_EQ(Texts(ann, kBobW), (std::vector<std::u16string>{u"first", u"second", u"third"}));
    // One request covers the three messages together.
    EXPECT_EQ(Deletes(0), 1U);

    // Signing on again brings nothing a second time.
    ann.core->Post(make_t<EventUserChangedDesiredStatus>(kStatusOffline));
    // The new status is posted only after the server has dropped the session; otherwise the old
    // session could be taken for the new login.
    ASSERT_TRUE(server->waitFor([&] { return !server->isOnline(kAnn); }));
    ann.core->Post(make_t<EventUserChangedDesiredStatus>(kStatusOnline));
    // The old connection may still be closing when the new status arrives; the connector
    // then tries again on its retry wake-up, which this test fires by hand.
    bool deleted = false;
    // Up to 50 rounds of 200 ms, 10 seconds in all, the same as kWaitLimit. Index 1 is the
    // connection of the second login. Firing an empty box does nothing, so a round in which no
    // retry is due is harmless.
    for (int attempt = 0; attempt < 50 && !deleted; ++attempt) {
        deleted = server->waitFor([&] { return Deletes(1) == 1; }, std::chrono::milliseconds(200));
        if (!deleted) {
            ann.retries->FireAll();
        }
    }
    ASSERT_TRUE(deleted);
    ASSERT_TRUE(ann.windows.WaitFor([&] { return (ann.core->GetState() & kStateOnline) != 0; }));
    // The delete request on the new connection shows that the client has gone through the offline
    // step again, so a repeated message would be counted by now.
    EXPECT_EQ(ann.windows.Of<EventIncomingMessage>().size(), 3U);
    EXPECT_EQ(Texts(ann, kBobW).size(), 3U);
}

TEST_P(LiveMessagingTest, TextBeyondTheCodePageSentToAnOfflineContactArrivesWhole) {
    if (GetParam() == ts::Profile::Default) {
        GTEST_SKIP() << "this server keeps stored texts in single bytes";
    }
    SignOn(bob, kBobW);
    // Ann is offline and the page is 1252: the text still goes as UTF-16.
    Send(bob, kAnnW, u"Привет, Ann");
    ASSERT_TRUE(server->waitFor([&] { return server->offlineMessages(kAnn).size() == 1; }));
    // Bob is the only client signed on so far, so index 0 is his connection here, unlike in the
    // tests that use SignOnBoth.
    EXPECT_EQ(SentCharsets(0), std::vector<uint16_t>{2});

    SignOn(ann, kAnnW);
    ASSERT_TRUE(
        ann.windows.WaitFor([&] { return !ann.windows.Of<EventIncomingMessage>().empty(); }));
    EXPECT_EQ(ann.windows.Of<EventIncomingMessage>()[0]->message()->text, u"Привет, Ann");
    EXPECT_EQ(Texts(ann, kBobW), std::vector<std::u16string>{u"Привет, Ann"});
}

TEST_P(LiveMessagingTest, TypingNoticesTravelToThePeer) {
    SignOnBoth();
    OutgoingTyping typing(ann.core.get(), kBobW, clock);
    const auto noticesSeen = [&](size_t count) {
        return bob.windows.WaitFor(
            [&] { return bob.windows.Of<EventTypingNotificationReceived>().size() >= count; });
    };
    typing.InputChanged(false);
    // Waits for the first notice before stopping; otherwise the second could overtake this check
    // and Typing would already be false.
    ASSERT_TRUE(noticesSeen(1));
    EXPECT_TRUE(bob.contact(kAnnW)->Typing());
    typing.Stop();
    ASSERT_TRUE(noticesSeen(2));
    EXPECT_FALSE(bob.contact(kAnnW)->Typing());
    const auto notices = bob.windows.Of<EventTypingNotificationReceived>();
    ASSERT_EQ(notices.size(), 2U);
    // State 2 is the notice that switched Typing on, and state 1 is the one from Stop that
    // switched it off.
    EXPECT_EQ(notices[0]->state(), 2);
    EXPECT_EQ(notices[1]->state(), 1);
}

TEST_P(LiveMessagingTest, ListEditsReachTheServerList) {
    SignOn(ann, kAnnW);
    // Looks the contact up in the server's own list. Type 0 limits the search to contacts, so a
    // group of the same name is not mistaken for one.
    const auto item = [&](const std::string& uin) -> std::optional<ts::SsiItem> {
        for (const ts::SsiItem& held : server->serverList(kAnn)) {
            if (held.type == 0 && held.name == uin) {
                return held;
            }
        }
        return std::nullopt;
    };
    ann.list()->AddNewContact(u"100003", make_s<std::u16string>(u"Cy"), 1, true);
    ASSERT_TRUE(server->waitFor([&] { return item("100003").has_value(); }));
    // The server's list changes before the client has handled the answer, so the client's model is
    // waited for separately.
    ASSERT_TRUE(ann.windows.WaitFor([&] { return ann.contact(u"100003") != nullptr; }));
    EXPECT_EQ(item("100003")->groupId, 1);
    EXPECT_TRUE(item("100003")->hasTlv(0x0066));

    ann.list()->DeleteContact(u"100003");
    ASSERT_TRUE(server->waitFor([&] { return !item("100003").has_value(); }));
    ASSERT_TRUE(ann.windows.WaitFor([&] { return ann.contact(u"100003") == nullptr; }));

    // This server keys items by group as well: the move is a new item in the new group,
    // then the old one goes, and the model follows the answers.
    ann.list()->AddNewContact(u"100004", nullptr, 1, false);
    ASSERT_TRUE(server->waitFor([&] { return item("100004").has_value(); }));
    ASSERT_TRUE(ann.windows.WaitFor([&] { return ann.contact(u"100004") != nullptr; }));
    ann.list()->MoveContact(u"100004", 2);
    ASSERT_TRUE(ann.windows.WaitFor([&] { return ann.contact(u"100004")->GroupId() == 2; }));
    // During the move the server can hold the contact twice, once in each group. A count of one
    // shows that the old item is gone, and the group id shows that the remaining item is the new
    // one.
    ASSERT_TRUE(server->waitFor([&] {
        const std::vector<ts::SsiItem> list = server->serverList(kAnn);
        return std::count_if(list.begin(), list.end(),
                             [](const ts::SsiItem& held) { return held.name == "100004"; }) == 1 &&
               item("100004")->groupId == 2;
    }));
}

// A new user's first hour: the first contact brings a group, a group of one's own, a
// move, a rename and a delete; a later login, even from a fresh program directory, shows
// the same list, and a change made elsewhere shows at once.
TEST_P(LiveMessagingTest, ANewAccountBuildsItsListAndFindsItAgain) {
    SignOn(carl, kCarlW);
    // Writes each server item as name@group, with =nick added only when a non-empty TLV 0x0131 is
    // present. A contact in group 2 becomes 100002@2=Bobby, while a group has no nick part.
    // Sorting removes any dependence on the server's order.
    const auto listed = [&] {
        std::vector<std::string> items;
        for (const ts::SsiItem& held : server->serverList(kCarl)) {
            std::string nick;
            for (const auto& [type, value] : held.tlvs) {
                if (type == 0x0131) {
                    nick.assign(value.begin(), value.end());
                }
            }
            items.push_back(held.name + "@" + std::to_string(held.groupId) +
                            (nick.empty() ? "" : "=" + nick));
        }
        std::sort(items.begin(), items.end());
        return items;
    };
    const auto model = [](const Client& client) {
        std::vector<std::string> items;
        const t_ptr<ContactList> list = client.list();
        // The engine can change the list while the test walks it, so the lock is held from the
        // first count to the last item.
        const auto guard = list->Lock();
        for (int32_t i = 0; i < list->Groups()->Count(); ++i) {
            const t_ptr<Group> group = list->Groups()->At(i);
            items.push_back(WideToUtf8(*group->Name()) + "@" + std::to_string(group->Id()));
        }
        for (int32_t i = 0; i < list->AllContacts()->Count(); ++i) {
            const t_ptr<Buddy> contact = list->AllContacts()->At(i);
            items.push_back(WideToUtf8(contact->UinText()) + "@" +
                            std::to_string(contact->GroupId()) + "=" +
                            WideToUtf8(contact->DisplayName()));
        }
        std::sort(items.begin(), items.end());
        return items;
    };

    carl.list()->AddNewContact(kBobW, make_s<std::u16string>(u"Bob"), 0, false);
    ASSERT_TRUE(carl.windows.WaitFor([&] { return carl.contact(kBobW) != nullptr; }));
    EXPECT_EQ(*carl.list()->Groups()->At(0)->Name(), u"General");
    carl.list()->CreateGroup(u"Pals");
    ASSERT_TRUE(carl.windows.WaitFor([&] { return carl.list()->Groups()->Count() == 2; }));
    // The id of the new group is read back from the list, so the test does not depend on how ids
    // are given out.
    const auto pals = static_cast<uint16_t>(carl.list()->Groups()->At(1)->Id());
    carl.list()->MoveContact(kBobW, pals);
    ASSERT_TRUE(carl.windows.WaitFor([&] { return carl.contact(kBobW)->GroupId() == pals; }));
    carl.list()->RenameContact(kBobW, make_s<std::u16string>(u"Bobby"));
    carl.list()->AddNewContact(kAnnW, nullptr, pals, false);
    ASSERT_TRUE(carl.windows.WaitFor([&] { return carl.contact(kAnnW) != nullptr; }));
    carl.list()->DeleteContact(kAnnW);
    ASSERT_TRUE(carl.windows.WaitFor([&] { return carl.contact(kAnnW) == nullptr; }));
    const std::string palsText = std::to_string(pals);
    // Listed in sorted order, digits before letters, to match what listed returns. Ann is absent
    // because she was added and deleted again.
    const std::vector<std::string> expected{"100002@" + palsText + "=Bobby", "General@1",
                                            "Pals@" + palsText};
    ASSERT_TRUE(server->waitFor([&] { return listed() == expected; }))
        << ::testing::PrintToString(listed());
    const std::vector<std::string> before = model(carl);

    // Signed on again with the contact cache gone.
    carl.core->Shutdown();
    // The path is read while the core still exists. The file is removed only after the core is
    // gone, so the finished client cannot write it again and the next login has to take the list
    // from the server.
    const std::string cache = carl.list()->CachePath();
    carl.core.reset();
    std::remove(cache.c_str());
    Client& again = bob;  // a fresh client in the slot this test leaves free
    SignOn(again, kCarlW);
    ASSERT_TRUE(again.windows.WaitFor([&] { return model(again) == before; }))
        << ::testing::PrintToString(model(again));

    // Another session of the account adds a contact.
    ASSERT_TRUE(server->editList(kCarl, 0x0008, {ts::SsiItem{"100007", pals, 70, 0, {}}}));
    // There is no new login in between, so the contact can only come from the server's notice. It
    // is null until that has been applied, hence the check before the group is read.
    ASSERT_TRUE(again.windows.WaitFor([&] {
        const t_ptr<Buddy> added = again.contact(u"100007");
        return added && added->GroupId() == pals;
    }));
}

TEST_P(LiveMessagingTest, AuthorizationRequestAndGrantRoundTrip) {
    SignOnBoth();
    // The flag is set by hand so that there is something for the grant to clear. Without it the
    // last wait of this test would succeed at once and prove nothing.
    ann.contact(kBobW)->SetAwaitingAuthorization(true);
    ann.list()->RequestAuthorization(kBobW);
    ASSERT_TRUE(bob.windows.WaitFor([&] { return bob.contact(kAnnW)->AuthRequested(); }));
    bob.list()->GrantAuthorization(kAnnW);
    // Checked without waiting, so GrantAuthorization has to clear the flag before it returns.
    EXPECT_FALSE(bob.contact(kAnnW)->AuthRequested());
    ASSERT_TRUE(ann.windows.WaitFor([&] { return !ann.contact(kBobW)->AwaitingAuthorization(); }));
}

TEST_P(LiveMessagingTest, GoingInvisibleSetsPrivacyFirst) {
    SignOn(ann, kAnnW);
    ann.core->Post(make_t<EventUserChangedDesiredStatus>(kStatusInvisible));
    // Once the server holds the new status it has received the status frame, so the recording read
    // below includes it.
    ASSERT_TRUE(server->waitFor([&] { return server->status(kAnn) == kStatusInvisible; }));
    std::vector<std::string> order;
    for (const ts::RecordedFrame& frame : server->received(ts::ConnectionKind::Bos)) {
        if (frame.is(0x13, 0x09)) {
            order.push_back("privacy");
        } else if (frame.is(0x01, 0x1E)) {
            order.push_back("status");
        }
    }
    ASSERT_GE(order.size(), 2U);
    // The login may send frames of the same kinds, so only the last two are compared. The size
    // check before this keeps end() - 2 inside the vector.
    EXPECT_EQ(std::vector<std::string>(order.end() - 2, order.end()),
              (std::vector<std::string>{"privacy", "status"}));
}

// Runs each test once for each profile and puts the profile's name in the test name, so a failure
// shows which behaviour it belongs to. GoogleTest accepts only letters, digits and underscores in
// such names.
INSTANTIATE_TEST_SUITE_P(Profiles, LiveMessagingTest,
                         ::testing::Values(ts::Profile::Default, ts::Profile::Revival),
                         [](const auto& info) { return std::string(ts::ProfileName(info.param)); });

}  // namespace
}  // namespace vastren::testing
