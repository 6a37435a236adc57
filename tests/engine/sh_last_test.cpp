/*
 * Feeds SHLast one output event for each connection and three unrelated ones, then checks that the
 * FakeEngine received just the two frames, each on its own connection.
 */
#include <gtest/gtest.h>

#include "engine/sh_last.h"
#include "fake_engine.h"

namespace vastren {
namespace {

TEST(SHLast, QueuesOutputFramesOnTheirConnection) {
    testing::FakeEngine engine;
    // Both must be open: the fake drops frames for a closed connection, which would leave
    // sentLogin and sentBOS empty.
    engine.loginOpen = engine.bosOpen = true;
    SHLast last(&engine);
    auto loginFrame = make_t<FLAP>(kChannelLogin);
    auto bosFrame = make_t<FLAP>(kChannelSnac);
    last.Handle(make_t<EventOutputFLAPLogin>(loginFrame));
    last.Handle(make_t<EventOutputFLAPBOS>(bosFrame));
    // Frames arriving or written, and everything else, are not its business.
    last.Handle(make_t<EventInputFLAPBOS>(make_t<FLAP>(kChannelSnac)));
    last.Handle(make_t<EventFLAPSentBOS>(1));
    last.Handle(make_t<EventOnline>());
    ASSERT_EQ(engine.sentLogin.size(), 1u);
    ASSERT_EQ(engine.sentBOS.size(), 1u);
    EXPECT_EQ(engine.sentLogin[0], loginFrame);
    EXPECT_EQ(engine.sentBOS[0], bosFrame);
    EXPECT_TRUE(engine.posted.empty());
    EXPECT_EQ(last.Name(), "");
}

}  // namespace
}  // namespace vastren
