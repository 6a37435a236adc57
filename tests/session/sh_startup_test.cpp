/*
 * Drives the start-up handler through a fake engine with hand-built server frames and compares
 * what it posts with the expected wire sequences. A negotiation event releases the first burst;
 * the handler then waits for two independent answers, the complete server list and the self info,
 * and sends the final burst once both are in. List parts flagged "more to come" are held back
 * until an unflagged part arrives. The fixture keeps one engine, contact list and handler per
 * test, and most tests call Begin first so that the recorded events start after the first burst.
 */
#include "session/sh_startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/debug_log.h"
#include "contacts/contact_list_cache.h"
#include "protocol/family01.h"
#include "protocol/family02.h"
#include "protocol/family04.h"
#include "protocol/family13.h"
#include "session/startup_requests.h"
#include "session_fixture.h"
#include "wire_sequences.h"

namespace vastren::testing {
namespace {

// The engine owns the handler after AdoptHandler; startup is a plain pointer kept for feeding
// events directly and for asking InChain whether the handler is still registered.
class SHStartupTest : public ::testing::Test {
protected:
    SHStartupTest() {
        ContactListOptions options;
        options.directory = home.directory();
        // The contact list is in place before the handler is created, and its directory is the
        // test's own home, so the cache file checked later ends up there.
        engine.contactList = ContactList::Create(&engine, make_s<std::u16string>(u"123"), options);
        auto handler = std::make_unique<SHStartup>(&engine);
        startup = handler.get();
        engine.AdoptHandler(std::move(handler));
        engine.desiredStatus = kStatusOnline;
    }

    // Swaps in a handler with small bounds. The old one leaves the chain first, and startup is
    // repointed. Call it before Begin, because the new handler has seen no negotiation event.
    void UseLimits(ServerListLimits limits) {
        engine.RemoveHandler(startup);
        auto handler = std::make_unique<SHStartup>(&engine, limits);
        startup = handler.get();
        engine.AdoptHandler(std::move(handler));
    }
    void Begin() {
        startup->Handle(make_t<EventProtocolNegotiationComplete>());
        // Drops the seven frames of the first burst, so later expectations count just what the
        // following frames cause.
        engine.posted.clear();
    }
    void BOS(t_ptr<FLAP> frame) { startup->Handle(make_t<EventInputFLAPBOS>(std::move(frame))); }
    std::vector<std::u16string> ContactUins() const {
        std::vector<std::u16string> uins;
        const auto all = engine.contactList->AllContacts();
        for (int32_t i = 0; i < all->Count(); ++i) {
            uins.push_back(all->At(i)->UinText());
        }
        return uins;
    }

    SessionHome home;
    SessionFakeEngine engine;
    SHStartup* startup = nullptr;
};

// Comparing the full type list with seven output frames also proves that no other event is posted
// at this stage.
TEST_F(SHStartupTest, NegotiationCompleteSendsTheFirstBurstInOrder) {
    startup->Handle(make_t<EventProtocolNegotiationComplete>());
    EXPECT_EQ(engine.SentBOSSnacs(), FirstBurst());
    EXPECT_EQ(engine.postedTypes(), std::vector<int32_t>(7, EventOutputFLAPBOS::kType));
}

TEST_F(SHStartupTest, ListInThreePartsIsAppliedOnceThenTheFinalBurstFollowsSelfInfo) {
    Begin();
    BOS(SsiReply({SsiItem("Friends", 1, 0, kSsiTypeGroup)}, kSnacFlagMoreReplies));
    BOS(SsiReply({SsiItem("1001", 1, 5, kSsiTypeContact)}, kSnacFlagMoreReplies));
    // Two parts have arrived, but both carry the "more" flag, so no contact may be visible yet.
    // The unflagged third part applies the three together.
    EXPECT_TRUE(ContactUins().empty());
    BOS(SsiReply({SsiItem("1002", 1, 6, kSsiTypeContact, Tlv(0x0131, Ascii("Bob")))}, 0));

    EXPECT_EQ(ContactUins(), (std::vector<std::u16string>{u"1001", u"1002"}));
    EXPECT_EQ(*engine.contactList->FindContact(u"1002")->Name(), u"Bob");
    EXPECT_TRUE(std::filesystem::exists(ContactListCachePath(home.directory(), u"123")));
    // The finished list alone must not release the final burst: the handler stays in the chain,
    // waiting for self info.
    EXPECT_TRUE(engine.SentBOSSnacs().empty());
    EXPECT_TRUE(engine.InChain(startup));

    engine.posted.clear();
    BOS(SelfInfo());
    EXPECT_EQ(engine.SentBOSSnacs(), FinalBurst(u"123", 0));
    // All ten frames leave before EventOnline, then the desired status follows.
    std::vector<int32_t> expected(10, EventOutputFLAPBOS::kType);
    expected.push_back(EventOnline::kType);
    expected.push_back(EventUserChangedDesiredStatus::kType);
    EXPECT_EQ(engine.postedTypes(), expected);
    EXPECT_EQ(engine.PostedOf<EventUserChangedDesiredStatus>()[0]->status(), kStatusOnline);
    EXPECT_FALSE(engine.InChain(startup));
}

// The reverse order of arrival: self info is remembered, and the burst goes out when the list
// completes.
TEST_F(SHStartupTest, SelfInfoFirstWaitsForTheList) {
    Begin();
    BOS(SelfInfo());
    BOS(SnacFrame(0x13, 0x0F));  // up to date does not complete the list
    EXPECT_TRUE(engine.posted.empty());
    BOS(SsiReply({}, 0));  // an empty last part still completes it
    EXPECT_EQ(engine.SentBOSSnacs().size(), 10u);
}

// Without self info the handler keeps listening, so a second unflagged list counts as a new
// complete list and is not added to the first. Contact 1001 stays in the local list but its item
// id falls back to 0, while 1002 takes id 6.
TEST_F(SHStartupTest, ALaterListBeforeSelfInfoIsAppliedOnItsOwn) {
    Begin();
    BOS(SsiReply({SsiItem("1001", 0, 5, kSsiTypeContact)}, 0));
    BOS(SsiReply({SsiItem("1002", 0, 6, kSsiTypeContact)}, 0));
    // 1001 is no longer on the server list: it keeps no server item.
    const t_ptr<Buddy> first = engine.contactList->FindContact(u"1001");
    const t_ptr<Buddy> second = engine.contactList->FindContact(u"1002");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->ItemId(), 0);
    EXPECT_EQ(second->ItemId(), 6);
}

// Once both answers are in, start-up is over: repeated self info must not send a second burst, and
// a late list must not reach the contacts.
TEST_F(SHStartupTest, FramesAfterTheFinalBurstAreIgnored) {
    Begin();
    BOS(SsiReply({}, 0));
    BOS(SelfInfo());
    engine.posted.clear();
    BOS(SelfInfo());
    BOS(SsiReply({SsiItem("1001", 0, 5, kSsiTypeContact)}, 0));
    EXPECT_TRUE(engine.posted.empty());
    EXPECT_TRUE(ContactUins().empty());
}

// Pairs the status the user wants with the 16-bit value expected in the set-status frame.
struct StatusCase {
    int32_t desired;
    uint16_t onWire;
};

class SHStartupStatusTest : public SHStartupTest,
                            public ::testing::WithParamInterface<StatusCase> {};

// The sixth frame of the final burst sets the status. Its first eight bytes are type 0x0006,
// length 4, a fixed upper half 0x0100 and the status, so away gives 00 06 00 04 01 00 00 01.
// Offline is sent with the same value as invisible, yet the event posted afterwards still carries
// the status that was asked for.
TEST_P(SHStartupStatusTest, SetStatusCarriesTheDesiredStatus) {
    engine.desiredStatus = GetParam().desired;
    Begin();
    BOS(SelfInfo());
    BOS(SsiReply({}, 0));
    const auto sent = engine.SentBOSSnacs();
    ASSERT_EQ(sent.size(), 10u);
    ASSERT_EQ(sent[5].family, 0x01);
    ASSERT_EQ(sent[5].subtype, 0x1E);
    EXPECT_EQ(HexBytes({sent[5].body.data(), 8}),
              HexBytes(Concat({Hex("00 06 00 04 01 00"), Be16(GetParam().onWire)})));
    EXPECT_EQ(engine.PostedOf<EventUserChangedDesiredStatus>()[0]->status(), GetParam().desired);
}

INSTANTIATE_TEST_SUITE_P(Statuses, SHStartupStatusTest,
                         ::testing::Values(StatusCase{kStatusAway, 0x0001},
                                           StatusCase{kStatusOffline, 0x0100},
                                           StatusCase{kStatusInvisible, 0x0100},
                                           StatusCase{kStatusFreeForChat, 0x0020}));

// Both halves of the waiting state must be reset: the stored list part and the self info already
// received. If the old self info survived, the new list alone would release the final burst.
TEST_F(SHStartupTest, ASecondNegotiationStartsOver) {
    Begin();
    BOS(SelfInfo());
    BOS(SsiReply({SsiItem("1001", 0, 5, kSsiTypeContact)}, kSnacFlagMoreReplies));
    startup->Handle(make_t<EventProtocolNegotiationComplete>());
    EXPECT_EQ(engine.SentBOSSnacs(), FirstBurst());

    engine.posted.clear();
    BOS(SsiReply({SsiItem("1002", 0, 6, kSsiTypeContact)}, 0));
    // The part received before the restart was dropped with the pending list.
    EXPECT_EQ(ContactUins(), (std::vector<std::u16string>{u"1002"}));
    EXPECT_TRUE(engine.SentBOSSnacs().empty());  // self info is asked for again
    BOS(SelfInfo());
    EXPECT_EQ(engine.SentBOSSnacs().size(), 10u);
}

// None of these frames may end the wait for self info or crash the handler, the null frame
// included. The truncated 13/06 announces five items but breaks off inside the first; it still
// completes the list, which is why self info alone then triggers the burst.
TEST_F(SHStartupTest, NonSnacFramesAndUnrelatedSnacsAreIgnored) {
    Begin();
    BOS(Received(kChannelSignOff, {}));
    BOS(Received(kChannelLogin, Hex("00 00 00 01")));
    BOS(SnacFrame(0x13, 0x03));
    BOS(SnacFrame(0x13, 0x06, Hex("00 00 05 00 01 41")));  // items cut short; still the last
    startup->Handle(make_t<EventInputFLAPBOS>(nullptr));
    EXPECT_TRUE(engine.SentBOSSnacs().empty());
    BOS(SelfInfo());
    EXPECT_EQ(engine.SentBOSSnacs().size(), 10u);
}

struct ListBoundCase {
    const char* name;
    ServerListLimits limits;
    // Number of the part that crosses the bound. With 4 items allowed the running count goes 2, 4,
    // 6, so part 3 fails; with 69 bytes it goes 35, 70, so part 2 fails. When both bounds are
    // crossed at once, the item message is the one logged.
    int partsTaken;  // parts of two small items each, all flagged "more to come"
    const char* logged;
};

class SHStartupListBoundTest : public SHStartupTest,
                               public ::testing::WithParamInterface<ListBoundCase> {};

TEST_P(SHStartupListBoundTest, AListBeyondTheBoundFailsTheStartUp) {
    // The temporary stream closes at the end of this statement, so the setting is on disk before
    // InitDebugLog runs.
    std::ofstream(ProgramDirectory() + "Vastren.config") << "VXDBG=True\r\n";
    InitDebugLog();
    UseLimits(GetParam().limits);
    Begin();
    // With self info already in, the list is the one thing missing, so the failure is seen at the
    // point where success would have sent the final burst.
    BOS(SelfInfo());
    const auto part = [] {
        return SsiReply({SsiItem("1001", 0, 5, kSsiTypeContact), SsiItem("1002", 0, 6, 0)},
                        kSnacFlagMoreReplies);
    };
    // Counting from 1 sends one part fewer than partsTaken, and the handler must survive each of
    // them. For a value of 1 the loop does not run and the part below is the first.
    for (int i = 1; i < GetParam().partsTaken; ++i) {
        BOS(part());
        ASSERT_TRUE(engine.InChain(startup)) << "part " << i;
    }
    BOS(part());
    EXPECT_FALSE(engine.InChain(startup));
    // Exactly one failure event and one close of the connection; no final burst, no online event
    // and no contact from the parts gathered so far.
    EXPECT_EQ(engine.postedTypes(), std::vector<int32_t>{EventBOSConnectionFailed::kType});
    EXPECT_EQ(engine.closeBOSCalls, 1);
    EXPECT_TRUE(ContactUins().empty());
    std::stringstream log;
    log << std::ifstream(DebugLogPath()).rdbuf();
    EXPECT_NE(log.str().find(GetParam().logged), std::string::npos) << log.str();
    InitDebugLog();  // off again for the tests that follow
}

// A part of two items has a 35-byte body.
INSTANTIATE_TEST_SUITE_P(Bounds, SHStartupListBoundTest,
                         ::testing::Values(ListBoundCase{"Items", {4, 1000}, 3, "passed 4 items"},
                                           ListBoundCase{"Bytes", {1000, 69}, 2, "passed 69 bytes"},
                                           ListBoundCase{
                                               "BothAtOnce", {1, 10}, 1, "passed 1 items"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SHStartupTest, ContactsNamedWithControlCharactersAreLeftOut) {
    std::ofstream(ProgramDirectory() + "Vastren.config") << "VXDBG=True\r\n";
    InitDebugLog();
    Begin();
    // The explicit length 8 keeps the zero byte and the digits behind it; built from the literal
    // alone, the string would end at 1001.
    BOS(SsiReply({SsiItem("Friends", 1, 0, kSsiTypeGroup),
                  SsiItem(std::string("1001\0"
                                      "999",
                                      8),
                          1, 5, kSsiTypeContact),
                  SsiItem("1002\t", 1, 6, kSsiTypeContact), SsiItem("1003", 1, 7, kSsiTypeContact)},
                 0));
    EXPECT_EQ(ContactUins(), std::vector<std::u16string>{u"1003"});
    std::stringstream log;
    log << std::ifstream(DebugLogPath()).rdbuf();
    // The whole log is compared, so the group and contact 1003 must not add lines. Refusals appear
    // in list order, with the control characters written as escapes to keep them readable.
    EXPECT_EQ(log.str(),
              "13/06: name with a control character refused: \"1001\\u0000999\"\n"
              "13/06: name with a control character refused: \"1002\\u0009\"\n");
    InitDebugLog();  // off again for the tests that follow
}

// The bounds are inclusive. Two items take 1 + 2 bytes of header, 2 x 14 bytes of items and a
// 4-byte time, 35 in all, which equals both limits and must pass.
TEST_F(SHStartupTest, AListRightAtTheBoundIsApplied) {
    UseLimits({2, 35});
    Begin();
    BOS(SsiReply({SsiItem("1001", 0, 5, kSsiTypeContact), SsiItem("1002", 0, 6, 0)}, 0));
    EXPECT_EQ(ContactUins(), (std::vector<std::u16string>{u"1001", u"1002"}));
}

// The parameter is a factory, so the event is created inside the running test and not while the
// suite is being registered.
class SHStartupEndingTest : public SHStartupTest,
                            public ::testing::WithParamInterface<std::function<t_ptr<Event>()>> {};

// A list part is pending when the connection event arrives. The handler has to leave the chain
// without applying it and without posting anything of its own.
TEST_P(SHStartupEndingTest, ConnectionEventsEndTheHandler) {
    Begin();
    BOS(SsiReply({SsiItem("1001", 0, 5, kSsiTypeContact)}, kSnacFlagMoreReplies));
    startup->Handle(GetParam()());
    EXPECT_FALSE(engine.InChain(startup));
    EXPECT_TRUE(engine.posted.empty());
}

// Every lambda converts its result to the base event pointer, since the concrete event types
// differ and the parameter type is a single function signature.
INSTANTIATE_TEST_SUITE_P(
    Events, SHStartupEndingTest,
    ::testing::Values([] { return t_ptr<Event>(make_t<EventLoginConnectionFailed>()); },
                      [] { return t_ptr<Event>(make_t<EventBOSConnectionFailed>()); },
                      [] { return t_ptr<Event>(make_t<EventDisconnectedLogin>(0)); },
                      [] { return t_ptr<Event>(make_t<EventDisconnectedBOS>(0)); },
                      // Our own close, too: no stale handler meets the next login.
                      [] { return t_ptr<Event>(make_t<EventDisconnectedLogin>(1)); },
                      [] { return t_ptr<Event>(make_t<EventDisconnectedBOS>(1)); }));

// The login connection is closed on purpose when the client moves on to BOS, and that report can
// arrive after start-up has begun. Reason 1 is therefore ignored while BOS is open, whereas reason
// 0 ends the handler even then.
TEST_F(SHStartupTest, LateReportOfOurOwnLoginCloseKeepsItWhileTheBOSConnectionLives) {
    engine.bosOpen = true;
    Begin();
    startup->Handle(make_t<EventDisconnectedLogin>(1));
    EXPECT_TRUE(engine.InChain(startup));
    startup->Handle(make_t<EventDisconnectedLogin>(0));
    EXPECT_FALSE(engine.InChain(startup));
}

// These two events are not among those that end the handler, so it must still be registered after
// both.
TEST_F(SHStartupTest, NetworkAndOfflineEventsLeaveItWaiting) {
    Begin();
    startup->Handle(make_t<EventNetworkDisconnected>());
    startup->Handle(make_t<EventOffline>());
    EXPECT_TRUE(engine.InChain(startup));
}

}  // namespace
}  // namespace vastren::testing
