/*
 * Pins down the event catalogue the engine depends on: the type numbers of its classes, whether
 * RouteOf sends a number to the handler chain, to the windows, to both or nowhere, and which
 * classes an event may be read as. The rest checks payloads, whose frames and texts are held
 * through counted pointers, so those tests look at reference counts and at null pointers.
 */
#include "engine/events.h"

#include <gtest/gtest.h>

#include "protocol/family04.h"
#include "protocol/flap.h"

namespace vastren {
namespace {

// toEngine stands for the handler chain, toUI for the windows; both false means the event goes
// nowhere.
struct RouteRow {
    int32_t type;
    bool toEngine;
    bool toUI;
};

// The whole catalogue, plus unassigned and out-of-range numbers.
constexpr RouteRow kRoutes[] = {
    {1, true, false},     {2, true, false},   {3, true, false},   {4, true, true},
    {5, true, true},      {6, true, true},    {7, true, false},   {8, false, true},
    {9, true, false},     {10, true, false},  {11, true, true},   {12, true, true},
    {13, true, true},     {14, true, true},   {15, true, false},  {16, true, false},
    {17, true, false},    {18, true, false},  {19, true, false},  {20, true, false},
    {21, true, false},    {22, true, true},   {23, false, true},  {24, true, true},
    {25, false, false},   {26, false, true},  {27, false, true},  {28, false, false},
    {29, false, true},    {30, false, true},  {31, true, true},   {32, true, true},
    {33, true, true},     {34, false, false}, {35, false, true},  {36, false, true},
    {37, false, true},    {38, true, true},   {39, true, true},   {0, false, false},
    {40, false, true},    {41, true, false},  {42, false, false}, {-1, false, false},
    {1000, false, false},
};

TEST(EventRoutes, MatchTheCatalogue) {
    for (const RouteRow& row : kRoutes) {
        const EventRoute route = RouteOf(row.type);
        // An EXPECT does not stop the loop, so one run names every type whose route is off.
        EXPECT_EQ(route.toEngine, row.toEngine) << "type " << row.type;
        EXPECT_EQ(route.toUI, row.toUI) << "type " << row.type;
    }
}

TEST(Events, ClassesCarryTheirTypeNumbers) {
    EXPECT_EQ(make_t<EventUserChangedDesiredStatus>(5)->type(), 1);
    EXPECT_EQ(make_t<EventNeedConnect>()->type(), 2);
    EXPECT_EQ(make_t<EventLoggingOn>()->type(), 8);
    EXPECT_EQ(make_t<EventDisconnectedBOS>(1)->type(), 12);
    EXPECT_EQ(make_t<EventInputFLAPBOS>(nullptr)->type(), 16);
    EXPECT_EQ(make_t<EventOutputFLAPLogin>(nullptr)->type(), 17);
    EXPECT_EQ(make_t<EventFLAPSentBOS>(3)->type(), 20);
    EXPECT_EQ(make_t<EventOffline>()->type(), 24);
    EXPECT_EQ(make_t<EventContactListUpdated>()->type(), 26);
    EXPECT_EQ(make_t<EventMessageNotSent>(nullptr)->type(), 30);
    EXPECT_EQ(make_t<EventBasicInfoReceived>(true, BasicUserInfo{})->type(), 35);
    EXPECT_EQ(make_t<EventTypingNotificationReceived>(nullptr, 2)->type(), 39);
}

// Is does not ask for one exact class: type 12 answers to its own class and to the one it shares
// with login, but not to the login class.
TEST(Events, AsReadsTheClassesItsTypeStandsFor) {
    const t_ptr<Event> bos = make_t<EventDisconnectedBOS>(1);
    EXPECT_TRUE(bos->Is<EventDisconnectedBOS>());
    EXPECT_TRUE(bos->Is<EventDisconnected>()) << "the class shared by login and BOS";
    EXPECT_FALSE(bos->Is<EventDisconnectedLogin>());
    EXPECT_FALSE(bos->Is<EventFLAPSent>());
    EXPECT_TRUE(bos->As<EventDisconnected>().wasClosedLocally());

    const t_ptr<Event> sent = make_t<EventFLAPSentLogin>(7);
    EXPECT_EQ(sent->As<EventFLAPSent>().serial(), 7);
    EXPECT_FALSE(sent->Is<EventDisconnected>());
    EXPECT_FALSE(make_t<EventOnline>()->Is<EventOffline>());
}

TEST(EventsDeathTest, AsAnotherClassEndsTheProgram) {
    // Runs the child process as a fresh start of the test binary rather than a bare fork, which is
    // the dependable way once a program has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const t_ptr<Event> sent = make_t<EventFLAPSentBOS>(3);
    // Same layout of an int after the base: a bare cast would read it and go unnoticed.
    EXPECT_DEATH((void)sent->As<EventRetryScheduled>().delayMs(),
                 "read as a class of another type");
    EXPECT_DEATH((void)sent->As<EventDisconnected>(), "type 20");
}

// 0x100 has low byte 0x00 and reads as false, 0x101 has 0x01 and reads as true, so the higher bits
// have no say.
TEST(Events, ClosedLocallyReadsOnlyTheLowByte) {
    EXPECT_TRUE(EventDisconnectedLogin(1).wasClosedLocally());
    EXPECT_FALSE(EventDisconnectedLogin(0).wasClosedLocally());
    EXPECT_FALSE(EventDisconnectedBOS(0x100).wasClosedLocally());
    EXPECT_TRUE(EventDisconnectedBOS(0x101).wasClosedLocally());
}

TEST(Events, FrameEventsHoldTheirFrameUntilReleased) {
    auto frame = make_t<FLAP>(kChannelSnac);
    {
        auto event = make_t<EventOutputFLAPBOS>(frame);
        EXPECT_EQ(event->frame(), frame);
        // One reference is the local frame, the other the event's; the end of the block destroys
        // the event and gives its one back.
        EXPECT_EQ(frame->refCount(), 2);
    }
    EXPECT_EQ(frame->refCount(), 1);
}

TEST(Events, IncomingMessageHoldsItsMessage) {
    const EventIncomingMessage event(nullptr);
    EXPECT_EQ(event.type(), 27);
    EXPECT_FALSE(event.message());
}

TEST(Events, TextPayloadsKeepAbsentApartFromEmpty) {
    const EventMessageSent sent(make_s<std::u16string>(u"123"), nullptr);
    EXPECT_EQ(*sent.uin(), u"123");
    // The line was passed as null and stays null, which is how a missing text is told from one
    // that is present with no characters.
    EXPECT_FALSE(sent.line());
    const EventMessageNotSent empty(make_s<std::u16string>());
    ASSERT_TRUE(empty.uin());
    EXPECT_TRUE(empty.uin()->empty());
}

}  // namespace
}  // namespace vastren
