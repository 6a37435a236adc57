/*
 * Drives the handler that ContactList places in the engine's chain through online, offline,
 * disconnect, config and detach events. After each it checks the online bit in the engine state,
 * the length of the chain, the contact and the posted events. The fixture builds the list with a
 * factory whose callback makes a do-nothing online handler and counts its calls. Its contact
 * starts out away and typing, so a reset shows up. One separate test runs the factory with no
 * callback.
 */
#include "session/sh_internal_contact_list_handler.h"

#include <gtest/gtest.h>

#include "session_fixture.h"

namespace vastren::testing {
namespace {

// Ignores its events, so the changes a test sees come from the handler under test.
class StandInOnlineHandler : public SequenceHandler {
public:
    void Handle(t_ptr<Event>) override {}
};

class SHInternalContactListHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ContactListOptions options;
        options.directory = home.directory();
        options.makeHandler = InternalContactListHandlerFactory(
            [this](IChainHost*, ContactList* l) -> std::unique_ptr<SequenceHandler> {
                ++onlineHandlersMade;
                madeFor = l;
                return std::make_unique<StandInOnlineHandler>();
            });
        engine.contactList = ContactList::Create(&engine, make_s<std::u16string>(u"123"), options);
        list = engine.contactList;
        ASSERT_EQ(engine.handlers.size(), 1u);
        handler = dynamic_cast<SHInternalContactListHandler*>(engine.handlers[0]);
        ASSERT_NE(handler, nullptr);
        // Both values differ from what the end of a session leaves behind (-1 and not typing),
        // which lets a test tell a reset contact from an untouched one.
        contact = list->FindOrCreateContact(u"1001");
        contact->SetStatus(kStatusAway);
        contact->SetTyping(true);
        // Drops what the set-up itself posted; the tests count events from here on.
        engine.posted.clear();
    }

    void Handle(t_ptr<Event> event) { handler->Handle(std::move(event)); }
    bool OnlineBit() const { return (engine.state & kStateOnline) != 0; }
    int Updates() const {
        const auto types = engine.postedTypes();
        return static_cast<int>(std::count(types.begin(), types.end(), 26));
    }

    SessionHome home;
    SessionFakeEngine engine;
    t_ptr<ContactList> list;
    t_ptr<Buddy> contact;
    SHInternalContactListHandler* handler = nullptr;
    int onlineHandlersMade = 0;
    ContactList* madeFor = nullptr;
};

TEST_F(SHInternalContactListHandlerTest, OnlineSetsTheBitAndAppendsTheOnlineHandlerOnce) {
    Handle(make_t<EventOnline>());
    // A repeated online event must find the handler already in place, or the count would be 2 and
    // the chain would hold three entries.
    Handle(make_t<EventOnline>());
    EXPECT_TRUE(OnlineBit());
    EXPECT_EQ(onlineHandlersMade, 1);
    EXPECT_EQ(madeFor, list.get());
    ASSERT_EQ(engine.handlers.size(), 2u);
    EXPECT_EQ(engine.handlers[1], handler->onlineHandler());
}

// True ends the session by a lost BOS connection, false by an offline event; the results must be
// the same.
class SHInternalLeavingTest : public SHInternalContactListHandlerTest,
                              public ::testing::WithParamInterface<bool> {};

TEST_P(SHInternalLeavingTest, EndOfTheSessionTakesTheHandlerOutAndContactsOffline) {
    Handle(make_t<EventOnline>());
    engine.posted.clear();
    if (GetParam()) {
        Handle(make_t<EventDisconnectedBOS>(0));
    } else {
        Handle(make_t<EventOffline>());
    }
    EXPECT_FALSE(OnlineBit());
    EXPECT_EQ(engine.handlers.size(), 1u);
    EXPECT_EQ(handler->onlineHandler(), nullptr);
    EXPECT_EQ(contact->Status(), -1);
    EXPECT_FALSE(contact->Typing());
    // One update covers both the status and the typing change.
    EXPECT_EQ(Updates(), 1);
}

INSTANTIATE_TEST_SUITE_P(Events, SHInternalLeavingTest, ::testing::Bool());

// The contact is reset only when a session was really online, so it keeps its away status here.
TEST_F(SHInternalContactListHandlerTest, OfflineWhileOfflineTouchesNothing) {
    Handle(make_t<EventOffline>());
    Handle(make_t<EventDisconnectedBOS>(1));
    EXPECT_TRUE(engine.posted.empty());
    EXPECT_EQ(contact->Status(), kStatusAway);
    EXPECT_TRUE(contact->Typing());
}

TEST_F(SHInternalContactListHandlerTest, ConfigChangeAlwaysAsksForARedraw) {
    Handle(make_t<EventConfigChanged>());
    EXPECT_EQ(engine.postedTypes(), (std::vector<int32_t>{EventContactListUpdated::kType}));
}

TEST_F(SHInternalContactListHandlerTest, DetachingTheListEndsTheOnlineState) {
    Handle(make_t<EventOnline>());
    list->Detach();
    EXPECT_FALSE(OnlineBit());
    // Detaching removes both handlers, where going offline leaves the list's own one in the chain.
    EXPECT_TRUE(engine.handlers.empty());
    EXPECT_EQ(contact->Status(), -1);
}

TEST(SHInternalWithoutOnlineHandler, StillKeepsTheOnlineBitInStep) {
    SessionHome home;
    SessionFakeEngine engine;
    ContactListOptions options;
    options.directory = home.directory();
    options.makeHandler = InternalContactListHandlerFactory();
    const auto list = ContactList::Create(&engine, make_s<std::u16string>(u"123"), options);
    ASSERT_EQ(engine.handlers.size(), 1u);
    engine.handlers[0]->Handle(make_t<EventOnline>());
    // Without a callback there is nothing to append, yet the bit must still follow both events.
    EXPECT_EQ(engine.handlers.size(), 1u);
    EXPECT_NE(engine.state & kStateOnline, 0u);
    engine.handlers[0]->Handle(make_t<EventOffline>());
    EXPECT_EQ(engine.state & kStateOnline, 0u);
}

}  // namespace
}  // namespace vastren::testing
