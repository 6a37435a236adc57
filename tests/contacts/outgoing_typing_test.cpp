// The typing notices a chat window sends, driven by a manual clock.
#include "contacts/outgoing_typing.h"

#include <gtest/gtest.h>

#include "messaging_fixture.h"

namespace vastren::testing::messaging {
namespace {

using testserver::ReadIcbmNotice;

class OutgoingTypingTest : public ::testing::Test {
protected:
    // (time since start, state) of every notice collected so far.
    std::vector<std::pair<uint32_t, uint16_t>> Notices() const { return sent; }

    // Reads the notices sent since the last call, stamped with the clock's time now.
    void Collect() {
        const std::vector<SentSnac> snacs = SentSnacs(engine);
        for (size_t i = seen; i < snacs.size(); ++i) {
            EXPECT_TRUE(snacs[i].is(0x04, 0x14));
            const auto notice = ReadIcbmNotice(snacs[i].body);
            ASSERT_TRUE(notice);
            EXPECT_EQ(notice->uin, "2000");
            EXPECT_EQ(notice->channel, 1);
            ASSERT_EQ(notice->rest.size(), 2U);
            sent.emplace_back(clock.tickCount() - kStart,
                              static_cast<uint16_t>(notice->rest[0] << 8 | notice->rest[1]));
        }
        seen = snacs.size();
    }

    // Runs for ms in 100 ms steps: a key every keyEvery ms (0: none) and the window's
    // timer every 1000 ms.
    void Run(uint32_t ms, uint32_t keyEvery) {
        for (uint32_t t = 100; t <= ms; t += 100) {
            clock.advance(100);
            if (keyEvery != 0 && t % keyEvery == 0) {
                typing.InputChanged(false);
            }
            if ((clock.tickCount() - kStart) % kTypingTickMs == 0) {
                typing.Tick();
            }
            Collect();
        }
    }

    static constexpr uint32_t kStart = 50000;
    FakeEngine engine;
    ManualClock clock{kStart};
    OutgoingTyping typing{&engine, u"2000", clock};
    std::vector<std::pair<uint32_t, uint16_t>> sent;
    size_t seen = 0;
};

TEST_F(OutgoingTypingTest, TwentySecondsOfTypingThenNineOfSilence) {
    typing.InputChanged(false);
    Collect();
    Run(20000, 300);
    const uint32_t lastKey = 19800;  // the last multiple of 300 up to 20000
    Run(9000, 0);
    using Notice = std::pair<uint32_t, uint16_t>;
    // Begun at once and again each time 7001 ms of typing have gathered (seen at the
    // next tick); ended at the first tick more than 8000 ms after the last key.
    const std::vector<Notice> expected = {{0, 2}, {8000, 2}, {15000, 2}, {28000, 1}};
    EXPECT_EQ(Notices(), expected);
    EXPECT_GT(28000 - lastKey, kTypingIdleMs);
    EXPECT_FALSE(typing.typing());
}

TEST_F(OutgoingTypingTest, ClearingTheInputEndsTypingOnce) {
    typing.InputChanged(true);  // nothing typed yet: nothing to end
    typing.InputChanged(false);
    typing.InputChanged(false);
    typing.InputChanged(true);
    typing.InputChanged(true);
    Collect();
    EXPECT_EQ(Notices(), (std::vector<std::pair<uint32_t, uint16_t>>{{0, 2}, {0, 1}}));
}

TEST_F(OutgoingTypingTest, StopEndsTypingOnlyWhileTyping) {
    typing.Stop();
    typing.Tick();
    Collect();
    EXPECT_TRUE(Notices().empty());
    typing.InputChanged(false);
    Collect();
    clock.advance(500);
    typing.Stop();
    typing.Stop();
    Collect();
    EXPECT_EQ(Notices(), (std::vector<std::pair<uint32_t, uint16_t>>{{0, 2}, {500, 1}}));
}

TEST_F(OutgoingTypingTest, IdleLimitIsStrictlyMoreThanEightSeconds) {
    typing.InputChanged(false);
    clock.advance(kTypingIdleMs);
    typing.Tick();
    EXPECT_TRUE(typing.typing());
    clock.advance(1);
    typing.Tick();
    EXPECT_FALSE(typing.typing());
}

TEST_F(OutgoingTypingTest, TickCountWrapKeepsTheTimings) {
    ManualClock nearWrap{UINT32_MAX - 3000};
    OutgoingTyping wrapped{&engine, u"2000", nearWrap};
    wrapped.InputChanged(false);
    nearWrap.advance(6000);  // past the wrap
    wrapped.Tick();
    EXPECT_TRUE(wrapped.typing());
    nearWrap.advance(2001);
    wrapped.Tick();
    EXPECT_FALSE(wrapped.typing());
}

}  // namespace
}  // namespace vastren::testing::messaging
