/*
 * Drives a single socket handler over a real loopback connection and checks what it reports to its
 * owner. The recording owner keeps each report as text under a mutex and wakes waiting tests,
 * since reports can arrive while the test thread goes on. A typical test connects, writes or
 * closes on one side, waits for a number of reports, and then compares the whole list. Two rules
 * run through the tests: "connected" comes first, and a connection that was once up ends with
 * exactly one closed report, whichever side ended it.
 */
#include "network/socket_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "loopback.h"
#include "platform/random.h"
#include "protocol/flap.h"

namespace vastren {
namespace {

using testing::Bytes;
using testing::FrameBytes;
using testing::LoopbackPeer;
using testing::RawFrame;

// Records the reports of one connection.
class RecordingOwner : public ISocketOwner {
public:
    void OnConnected(SocketHandler&) override { Add("connected"); }
    void OnConnectFailed(SocketHandler&) override { Add("failed"); }
    void OnClosed(SocketHandler&, bool closedLocally) override {
        Add(closedLocally ? "closed:1" : "closed:0");
    }
    void OnFrameSent(SocketHandler&, int32_t serial) override {
        Add("sent:" + std::to_string(serial));
    }
    void OnFrameReceived(SocketHandler&, t_ptr<FLAP> frame) override {
        {
            // The frame is stored before its report is added, so a test that has waited for n
            // "frame" reports finds at least n frames. The guard must end before Add, which locks
            // the same non-recursive mutex.
            const std::lock_guard guard(mutex_);
            frames_.push_back(frame);
        }
        Add("frame");
    }

    // Waits up to ten seconds for at least n reports and gives false on a timeout. A surplus goes
    // unnoticed here, so tests for an exact number count again afterwards.
    bool WaitCount(const std::string& what, size_t n) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return CountLocked(what) >= n; });
    }
    size_t Count(const std::string& what) {
        const std::lock_guard guard(mutex_);
        return CountLocked(what);
    }
    // Takes the lock twice, so the sum is not one snapshot. The tests call it after the handler
    // has been destroyed.
    size_t ClosedCount() { return Count("closed:0") + Count("closed:1"); }
    // Returns a copy made under the lock, so the caller can go through it while further reports
    // arrive.
    std::vector<std::string> Reports() {
        const std::lock_guard guard(mutex_);
        return reports_;
    }
    std::vector<t_ptr<FLAP>> Frames() {
        const std::lock_guard guard(mutex_);
        return frames_;
    }

private:
    void Add(std::string what) {
        {
            const std::lock_guard guard(mutex_);
            reports_.push_back(std::move(what));
        }
        cv_.notify_all();
    }
    // The caller must hold the mutex. Locking here would deadlock, because both callers already
    // have it.
    size_t CountLocked(const std::string& what) const {
        return static_cast<size_t>(std::count(reports_.begin(), reports_.end(), what));
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> reports_;
    std::vector<t_ptr<FLAP>> frames_;
};

Bytes PayloadOf(const t_ptr<FLAP>& f) {
    const auto& p = f->receivedPayload();
    if (!p) {
        return {};
    }
    const auto* b = reinterpret_cast<const uint8_t*>(p->data());
    return Bytes(b, b + p->length());
}

class SocketHandlerTest : public ::testing::Test {
protected:
    // With an empty function the handler picks its own first sequence number; tests that compare
    // exact numbers pass a fixed one.
    std::unique_ptr<SocketHandler> Make(std::function<uint16_t()> initial = {}) {
        return std::make_unique<SocketHandler>(owner, kBOSConnection, u"BOS1", std::move(initial));
    }

    // Connects a handler to the peer and accepts it there.
    std::unique_ptr<SocketHandler> Connected(std::function<uint16_t()> initial = {}) {
        auto handler = Make(std::move(initial));
        // Connect can succeed before Accept is called, because the kernel completes the handshake
        // for a listening socket. EXPECT is used because ASSERT cannot leave a function that
        // returns a value.
        EXPECT_TRUE(handler->Connect(peer.address()));
        EXPECT_TRUE(peer.Accept());
        return handler;
    }

    // Reads one frame the handler wrote: header then payload.
    Bytes ReadFrame() {
        Bytes header = peer.Read(6);
        if (header.size() != 6) {
            return {};
        }
        // The length is high byte first: 0xEA and 0x60 give 60000. If the payload then fails to
        // arrive, only the header is returned, and a comparison with the full frame fails.
        const size_t length = (size_t{header[4]} << 8) | header[5];
        const Bytes payload = peer.Read(length);
        header.insert(header.end(), payload.begin(), payload.end());
        return header;
    }

    // Handlers report to this owner, so they must go first; the tests hold them in local
    // variables, which end before the fixture does.
    RecordingOwner owner;
    LoopbackPeer peer;
};

TEST_F(SocketHandlerTest, ConnectReportsConnectedBeforeAnythingElse) {
    auto handler = Connected();
    EXPECT_TRUE(handler->active());
    // There is no wait here: the report must already be in when Connect returns.
    EXPECT_EQ(owner.Reports(), std::vector<std::string>{"connected"});
    EXPECT_EQ(handler->name(), u"BOS1");
    EXPECT_EQ(handler->kind(), kBOSConnection);
}

TEST_F(SocketHandlerTest, RefusedConnectReportsFailureOnly) {
    auto handler = Make();
    EXPECT_FALSE(handler->Connect(testing::DeadAddress()));
    EXPECT_EQ(owner.Reports(), std::vector<std::string>{"failed"});
    EXPECT_FALSE(handler->active());
    EXPECT_TRUE(handler->finished());
    // After a failed connect, neither closing nor destroying the handler may add a closed report.
    handler->Close();  // never active: nothing
    handler.reset();
    EXPECT_EQ(owner.Reports(), std::vector<std::string>{"failed"});
}

TEST_F(SocketHandlerTest, FramesArrivingInPiecesAreCutAndPostedInOrder) {
    auto handler = Connected();
    const Bytes first = FrameBytes(2, 10, {1, 2, 3});
    const Bytes second = FrameBytes(4, 11, testing::Filled(9000, 1));  // more than one receive
    Bytes stream = first;
    stream.insert(stream.end(), second.begin(), second.end());
    // The first frame is 9 bytes long. The cut at 4 falls inside its header, and the cut at 20
    // falls five bytes into the second frame's payload.
    peer.Write({stream.begin(), stream.begin() + 4});
    peer.Write({stream.begin() + 4, stream.begin() + 20});
    peer.Write({stream.begin() + 20, stream.end()});
    peer.Write(FrameBytes(1, 12, {0, 0, 0, 1}));
    ASSERT_TRUE(owner.WaitCount("frame", 3));
    const auto frames = owner.Frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0]->channel(), 2);
    EXPECT_EQ(PayloadOf(frames[0]), (Bytes{1, 2, 3}));
    EXPECT_EQ(frames[1]->sequence(), 11);
    EXPECT_EQ(PayloadOf(frames[1]), testing::Filled(9000, 1));
    EXPECT_EQ(frames[2]->channel(), 1);
}

TEST_F(SocketHandlerTest, SequenceStartsAtTheSeedAndWrapsWithinFifteenBits) {
    auto handler = Connected([] { return uint16_t{0x7FFE}; });
    for (int i = 0; i < 3; ++i) {
        handler->Send(make_t<RawFrame>(2, Bytes{static_cast<uint8_t>(i)}));
    }
    // The number after 0x7FFF is 0 and not 0x8000, so the top bit is never set.
    const uint16_t expected[] = {0x7FFE, 0x7FFF, 0x0000};
    for (uint16_t sequence : expected) {
        const Bytes frame = ReadFrame();
        ASSERT_EQ(frame.size(), 7u);
        EXPECT_EQ((frame[2] << 8) | frame[3], sequence);
    }
}

TEST_F(SocketHandlerTest, DefaultSequenceComesFromTheSeededGenerator) {
    auto handler = Connected();
    handler->Send(make_t<RawFrame>(2, Bytes{}));
    handler->Send(make_t<RawFrame>(2, Bytes{}));
    const Bytes a = ReadFrame();
    const Bytes b = ReadFrame();
    ASSERT_EQ(a.size(), 6u);
    ASSERT_EQ(b.size(), 6u);
    const int first = (a[2] << 8) | a[3];
    EXPECT_LE(first, 0x7FFF);
    // The start is not known in advance, so only its range and its successor are checked. The mask
    // covers a start of 0x7FFF, which 0 follows.
    EXPECT_EQ((b[2] << 8) | b[3], (first + 1) & 0x7FFF);
}

TEST_F(SocketHandlerTest, LargeFramesReachThePeerWholeAndInOrderDespiteShortWrites) {
    // Set before connecting, because an accepted socket takes its buffer size from the listener.
    peer.UseSmallReceiveBuffer();
    auto handler = Make([] { return uint16_t{1}; });
    ASSERT_TRUE(handler->Connect(peer.address()));
    ASSERT_TRUE(peer.Accept());
    std::vector<t_ptr<RawFrame>> sent;
    for (uint8_t i = 0; i < 6; ++i) {
        // Frames with odd numbers carry 60000 bytes and the others 10, so small frames have to
        // wait behind large ones that are only partly written.
        sent.push_back(make_t<RawFrame>(2, testing::Filled(i % 2 ? 60000 : 10, i)));
        handler->Send(sent.back());
    }
    // The peer reads only now, so the socket buffers fill and sends come back short.
    for (uint8_t i = 0; i < 6; ++i) {
        const Bytes frame = ReadFrame();
        EXPECT_EQ(frame, FrameBytes(2, static_cast<uint16_t>(1 + i),
                                    testing::Filled(i % 2 ? 60000 : 10, i)))
            << "frame " << int{i};
    }
    // The last frame's report is awaited first; the full list then shows one report for each
    // frame, in the order of sending.
    ASSERT_TRUE(owner.WaitCount("sent:" + std::to_string(sent.back()->serial()), 1));
    std::vector<std::string> expected{"connected"};
    for (const auto& f : sent) {
        expected.push_back("sent:" + std::to_string(f->serial()));
    }
    EXPECT_EQ(owner.Reports(), expected);
}

TEST_F(SocketHandlerTest, SerialisedBytesAreZeroedOnceWritten) {
    auto handler = Connected();
    auto frame = make_t<RawFrame>(1, Bytes{0x50, 0x41, 0x53, 0x53});
    handler->Send(frame);
    ASSERT_FALSE(ReadFrame().empty());
    // Having read the bytes at the peer is not enough, as they can arrive before the handler has
    // wiped its buffer. The sent report marks the point from which the buffer must be zero.
    ASSERT_TRUE(owner.WaitCount("sent:" + std::to_string(frame->serial()), 1));
    // This is the very buffer that encode handed to the handler, not a copy, so the wipe is
    // visible here.
    ASSERT_TRUE(frame->encoded);
    const auto* bytes = frame->encoded->data();
    EXPECT_TRUE(
        std::all_of(bytes, bytes + frame->encoded->length(), [](char c) { return c == 0; }));
}

TEST_F(SocketHandlerTest, PeerCloseGivesExactlyOneClosedReport) {
    auto handler = Connected();
    peer.Close();
    ASSERT_TRUE(owner.WaitCount("closed:0", 1));
    // Closing, sending and destroying after the peer's close must all stay without a further
    // report.
    handler->Close();
    handler->Send(make_t<RawFrame>(2, Bytes{1}));
    handler.reset();
    EXPECT_EQ(owner.ClosedCount(), 1u);
}

TEST_F(SocketHandlerTest, BareSignOffHeadBeforeThePeersCloseArrivesAsAnEmptySignOffFrame) {
    auto handler = Connected();
    peer.Write(FrameBytes(2, 10, {1}));
    // The marker, channel 4 and sequence 0x000B, which is 11, with no length field after them.
    peer.Write({0x2A, 0x04, 0x00, 0x0B});
    peer.Close();
    ASSERT_TRUE(owner.WaitCount("closed:0", 1));
    const std::vector<std::string> reports = owner.Reports();
    // These are "connected", two times "frame", and "closed:0".
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[2], "frame") << "the sign-off comes before the close";
    const auto frames = owner.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1]->channel(), kChannelSignOff);
    EXPECT_EQ(frames[1]->sequence(), 11);
    EXPECT_TRUE(PayloadOf(frames[1]).empty());
}

TEST_F(SocketHandlerTest, OnTheLoginConnectionFourSuchBytesAreOnlyACutFrame) {
    SocketHandler login(owner, kLoginConnection, u"Login", [] { return uint16_t{1}; });
    ASSERT_TRUE(login.Connect(peer.address()));
    ASSERT_TRUE(peer.Accept());
    // The same four bytes that count as a sign-off on a BOS connection; here they are dropped when
    // the peer closes.
    peer.Write({0x2A, 0x04, 0x00, 0x0B});
    peer.Close();
    ASSERT_TRUE(owner.WaitCount("closed:0", 1));
    EXPECT_TRUE(owner.Frames().empty());
}

TEST_F(SocketHandlerTest, ConnectionResetGivesExactlyOneClosedReport) {
    auto handler = Connected();
    // A reset makes the handler's read fail with an error instead of giving an end of stream, and
    // must lead to the same single report.
    peer.Reset();
    ASSERT_TRUE(owner.WaitCount("closed:0", 1));
    handler.reset();
    EXPECT_EQ(owner.ClosedCount(), 1u);
}

TEST_F(SocketHandlerTest, LocalCloseGivesExactlyOneLocallyClosedReport) {
    auto handler = Connected();
    handler->Close();
    // The handler is inactive as soon as Close returns, while the closed report may come later.
    EXPECT_FALSE(handler->active());
    handler->Close();
    ASSERT_TRUE(owner.WaitCount("closed:1", 1));
    EXPECT_TRUE(peer.SeesEnd());
    handler.reset();
    EXPECT_EQ(owner.ClosedCount(), 1u);
}

TEST_F(SocketHandlerTest, FramesSentAfterCloseAreDropped) {
    auto handler = Connected();
    handler->Close();
    handler->Send(make_t<RawFrame>(2, Bytes{1}));
    ASSERT_TRUE(owner.WaitCount("closed:1", 1));
    handler.reset();
    for (const auto& r : owner.Reports()) {
        // Searching backwards from position 0 can match only at the start, so this checks that no
        // report begins with "sent:".
        EXPECT_EQ(r.rfind("sent:", 0), std::string::npos);
    }
}

TEST_F(SocketHandlerTest, StreamOutOfStepEndsTheConnection) {
    auto handler = Connected();
    peer.Write(FrameBytes(2, 1, {5}));
    // The first byte is not the frame marker. The whole frame before it still counts, and the end
    // is reported as not closed locally, although the handler is the one that gives up.
    peer.Write({0x47, 0x45, 0x54, 0x20});
    ASSERT_TRUE(owner.WaitCount("closed:0", 1));
    EXPECT_EQ(owner.Count("frame"), 1u);
    EXPECT_TRUE(peer.SeesEnd());
}

}  // namespace
}  // namespace vastren
