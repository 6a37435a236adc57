/*
 * Feeds hand-made byte streams to the frame assembler and checks which frames reach the sink and
 * which bytes stay buffered. The tests vary where a stream is cut into pieces, how far the buffer
 * grows, and what happens to bytes that cannot start a frame. A frame here is the marker 0x2A, a
 * channel, a 16-bit sequence and a 16-bit length, both high byte first, then the payload.
 */
#include "network/frame_assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "loopback.h"
#include "protocol/flap.h"

namespace vastren {
namespace {

using testing::Bytes;
using testing::Concat;
using testing::FrameBytes;

struct Cut {
    uint8_t channel;
    uint16_t sequence;
    Bytes payload;
};

// A frame without a payload object and one with a payload of length zero both come out with empty
// bytes, so the tests need not tell them apart.
Cut Describe(const t_ptr<FLAP>& f) {
    Bytes payload;
    if (const auto& p = f->receivedPayload()) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(p->data());
        payload.assign(bytes, bytes + p->length());
    }
    return {f->channel(), f->sequence(), payload};
}

class FrameAssemblerTest : public ::testing::Test {
protected:
    // Frames cut before a refusal stay in the list, so a test can check both the false result and
    // what came before it.
    bool Feed(const Bytes& bytes) {
        return assembler.Append(bytes, [this](t_ptr<FLAP> f) { cut.push_back(Describe(f)); });
    }

    FrameAssembler assembler;
    std::vector<Cut> cut;
};

TEST_F(FrameAssemblerTest, EverySplitOfAStreamGivesTheSameFrames) {
    const Bytes stream = Concat({FrameBytes(1, 5, {0, 0, 0, 1}), FrameBytes(2, 6, {}),
                                 FrameBytes(4, 0x7FFF, testing::Filled(300, 3))});
    // The stream is 10 + 6 + 306 = 322 bytes. Splits 0 and 322 are included, so an empty append
    // must succeed too.
    for (size_t split = 0; split <= stream.size(); ++split) {
        FrameAssembler fresh;
        std::vector<Cut> frames;
        auto sink = [&](t_ptr<FLAP> f) { frames.push_back(Describe(f)); };
        ASSERT_TRUE(fresh.Append({stream.data(), split}, sink));
        ASSERT_TRUE(fresh.Append({stream.data() + split, stream.size() - split}, sink));
        ASSERT_EQ(frames.size(), 3u) << "split at " << split;
        EXPECT_EQ(frames[0].channel, 1);
        EXPECT_EQ(frames[0].sequence, 5);
        EXPECT_EQ(frames[1].channel, 2);
        EXPECT_TRUE(frames[1].payload.empty());
        EXPECT_EQ(frames[2].sequence, 0x7FFF);
        EXPECT_EQ(frames[2].payload, testing::Filled(300, 3));
        EXPECT_TRUE(fresh.buffered().empty());
    }
}

TEST_F(FrameAssemblerTest, FrameSplitAfterFourBytesIsCutOnceAfterTheRest) {
    const Bytes frame = FrameBytes(2, 9, {0xAA, 0xBB, 0xCC});
    // Four bytes end just before the length field, so the size of the frame is not yet known.
    ASSERT_TRUE(Feed({frame.begin(), frame.begin() + 4}));
    EXPECT_TRUE(cut.empty());
    ASSERT_TRUE(Feed({frame.begin() + 4, frame.end()}));
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].payload, (Bytes{0xAA, 0xBB, 0xCC}));
}

TEST_F(FrameAssemblerTest, OnlyABareChannelFourHeadIsTakenAsASignOff) {
    const struct {
        const char* name;
        Bytes tail;
        bool signOff;
    } cases[] = {
        {"bare head", {0x2A, 0x04, 0x12, 0x34}, true},
        {"other channel", {0x2A, 0x02, 0x12, 0x34}, false},
        {"shorter", {0x2A, 0x04, 0x12}, false},
        {"head with length", {0x2A, 0x04, 0x12, 0x34, 0x00}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        FrameAssembler fresh;
        // None of these tails is a whole frame, so a call to the sink is already a failure.
        ASSERT_TRUE(fresh.Append(c.tail, [](t_ptr<FLAP>) { FAIL(); }));
        const t_ptr<FLAP> frame = fresh.TakeBareSignOff();
        ASSERT_EQ(frame != nullptr, c.signOff) << c.name;
        if (frame) {
            EXPECT_EQ(frame->channel(), kChannelSignOff);
            EXPECT_EQ(frame->sequence(), 0x1234);
            EXPECT_TRUE(fresh.buffered().empty());
        }
    }
}

TEST_F(FrameAssemblerTest, PartialTailStaysAtTheFrontOfTheBuffer) {
    const Bytes next = FrameBytes(2, 2, {1, 2, 3, 4});
    // Seven bytes are the header and one of four payload bytes: the length is known, but the frame
    // is not complete.
    const Bytes tail(next.begin(), next.begin() + 7);
    ASSERT_TRUE(Feed(Concat({FrameBytes(2, 1, {9}), tail})));
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(Bytes(assembler.buffered().begin(), assembler.buffered().end()), tail);
}

TEST_F(FrameAssemblerTest, BufferGrowsInStepsOfSixteenAndKeepsItsCapacity) {
    const Bytes frame = FrameBytes(2, 1, testing::Filled(40, 1));  // 46 bytes
    ASSERT_TRUE(Feed({frame.begin(), frame.begin() + 5}));
    EXPECT_EQ(assembler.capacity(), 5u);  // the first receive exactly
    ASSERT_TRUE(Feed({frame.begin() + 5, frame.begin() + 30}));
    // Thirty bytes are needed, rounded up to 2 * 16 = 32; below, 46 bytes round up to 48.
    EXPECT_EQ(assembler.capacity(), 32u);
    ASSERT_TRUE(Feed({frame.begin() + 30, frame.end()}));
    EXPECT_EQ(assembler.capacity(), 48u);
    EXPECT_TRUE(assembler.buffered().empty());
    EXPECT_EQ(assembler.capacity(), 48u);
}

TEST_F(FrameAssemblerTest, StreamOutOfStepIsRefused) {
    // Refused on the first byte, without waiting for a full header.
    EXPECT_FALSE(Feed({0x41, 0x42, 0x43}));
    EXPECT_TRUE(cut.empty());
}

TEST_F(FrameAssemblerTest, GarbageAfterAWholeFrameIsRefusedAfterTheFrame) {
    // The 0x2A after the stray zero is not searched for: the assembler does not try to get back in
    // step.
    EXPECT_FALSE(Feed(Concat({FrameBytes(2, 1, {7}), Bytes{0x00, 0x2A}})));
    EXPECT_EQ(cut.size(), 1u);
}

TEST_F(FrameAssemblerTest, LargestFrameFitsAndTheBoundHolds) {
    // 0xFFFF is the largest length the 16-bit field can carry, which makes 65,541 bytes with the
    // header.
    const Bytes big = FrameBytes(2, 1, testing::Filled(0xFFFF, 5));
    for (size_t at = 0; at < big.size(); at += FrameAssembler::kMaxReceive) {
        const size_t n = std::min(FrameAssembler::kMaxReceive, big.size() - at);
        ASSERT_TRUE(Feed({big.begin() + static_cast<ptrdiff_t>(at),
                          big.begin() + static_cast<ptrdiff_t>(at + n)}));
    }
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].payload.size(), 0xFFFFu);
    EXPECT_LE(assembler.capacity(), FrameAssembler::kMaxBuffered);
    // No stream can push the buffer past its bound.
    FrameAssembler other;
    // Filled with the marker byte, so that the size is what gets refused and not a wrong frame
    // start.
    const Bytes huge(FrameAssembler::kMaxBuffered + 1, 0x2A);
    EXPECT_FALSE(other.Append(huge, [](t_ptr<FLAP>) {}));
}

}  // namespace
}  // namespace vastren
