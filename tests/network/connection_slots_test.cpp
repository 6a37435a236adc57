/*
 * Runs a real client core against loopback TCP peers and checks how its login and BOS connection
 * slots are filled, emptied and reported. Events handled by the chain and events posted to the UI
 * go into one journal, as "e:" and "u:" entries, and the tests compare it with what they did to
 * the core. Entries arrive asynchronously, so a test waits for a particular entry, or posts a
 * marker event and waits for that, before it reads the journal. Host names go to a resolver that
 * counts its calls, so a test can also tell whether a lookup took place.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/client_core.h"
#include "journal.h"
#include "loopback.h"

namespace vastren {
namespace {

using testing::Bytes;
using testing::Journal;
using testing::LoopbackPeer;
using testing::RawFrame;

class CountingResolver : public INameResolver {
public:
    std::optional<in_addr> Resolve(const std::string& host) override {
        ++calls;
        lastHost = host;
        if (host == "login.test" || host == "bos.test") {
            in_addr a{};
            a.s_addr = htonl(INADDR_LOOPBACK);
            return a;
        }
        return std::nullopt;
    }
    std::atomic<int> calls{0};
    // This string has no lock, unlike the atomic counter, so read it only after the call that
    // caused the lookup has returned.
    std::string lastHost;
};

// Records the chain's and the windows' events, with payload detail where it matters.
class Recorder : public SequenceHandler, public IUIQueue {
public:
    explicit Recorder(Journal& journal) : journal_(journal) {}
    void Handle(t_ptr<Event> event) override { journal_.Add("e:" + Describe(*event)); }
    // One event type can reach both the chain and the UI, and the prefix keeps the two apart: a
    // refused login connect leaves both "e:13" and "u:13".
    void PostToUI(t_ptr<Event> event) override { journal_.Add("u:" + Describe(*event)); }

private:
    // The text is the type number in decimal. A disconnect event adds a flag in brackets, 1 if
    // this side closed the connection and 0 if not, so a BOS connection dropped by the peer reads
    // "12(0)".
    static std::string Describe(const Event& e) {
        std::string text = std::to_string(e.type());
        if (e.Is<EventDisconnected>()) {
            text += "(" + std::to_string(e.As<EventDisconnected>().closedLocally()) + ")";
        }
        return text;
    }
    Journal& journal_;
};

class ConnectionSlotsTest : public ::testing::Test {
protected:
    ConnectionSlotsTest() : recorder(journal) { MakeCore({}); }

    // Replaces the core. The fixture's UI, resolver and login server override whatever the caller
    // set in those fields; other options, such as the reading limits, pass through.
    void MakeCore(ClientCoreOptions options) {
        // The old core must be gone before the new one is built. The assignment below would
        // destroy it only after the new one exists, and both would then share the recorder.
        core.reset();
        options.ui = &recorder;
        options.resolver = &resolver;
        options.bearerStatusDirect = true;
        // The lambda reads loginHost each time it is called, which lets a test change the name
        // between two login attempts.
        options.loginServer = [this] { return LoginServer{loginHost, peer.port()}; };
        core = std::make_unique<ClientCore>(std::move(options));
        core->AddHandler(&recorder);
    }
    // The core goes while the recorder, resolver and journal it uses still exist.
    ~ConnectionSlotsTest() override { core.reset(); }

    // Waits until the chain has handled everything posted so far.
    void Drain() {
        // Count before posting. If the marker were handled before the count was taken, the wait
        // would be for one marker too many and would time out.
        const size_t before = journal.Count("e:21");
        core->Post(make_t<EventProtocolNegotiationComplete>());
        ASSERT_TRUE(journal.WaitForCount("e:21", before + 1));
    }
    // Leaves out the markers that Drain adds, so an expected list does not depend on how often a
    // test drained.
    std::vector<std::string> Seen() {
        std::vector<std::string> out;
        for (const auto& e : journal.Entries()) {
            if (e != "e:21") {
                out.push_back(e);
            }
        }
        return out;
    }

    // Order matters here: the recorder is built with a reference to the journal, and the core,
    // declared last, would be destroyed first.
    Journal journal;
    Recorder recorder;
    CountingResolver resolver;
    LoopbackPeer peer;
    std::string loginHost = "login.test";
    std::unique_ptr<ClientCore> core;
};

using Entries = std::vector<std::string>;

TEST_F(ConnectionSlotsTest, SlotNamesCountPerKind) {
    EXPECT_EQ(core->GetLoginConnection()->name(), u"Login1");
    EXPECT_EQ(core->GetLoginConnection()->name(), u"Login1");  // same slot
    EXPECT_EQ(core->GetBOSConnection()->name(), u"BOS1");
    core->CloseLogin();
    EXPECT_EQ(core->GetLoginConnection()->name(), u"Login2");
    core->CloseBOS();
    // Closing an empty slot must not use up a number, so the next name is BOS2 and not BOS3.
    core->CloseBOS();
    EXPECT_EQ(core->GetBOSConnection()->name(), u"BOS2");
    EXPECT_EQ(core->GetBOSConnection()->kind(), kBOSConnection);
    EXPECT_EQ(core->GetLoginConnection()->kind(), kLoginConnection);
}

TEST_F(ConnectionSlotsTest, EachLoginAttemptLooksUpTheServerAgain) {
    ASSERT_TRUE(core->StartLogin());
    ASSERT_TRUE(peer.Accept());
    EXPECT_EQ(resolver.calls, 1);
    EXPECT_EQ(core->loginAddress().sin_family, AF_INET);
    EXPECT_EQ(ntohs(core->loginAddress().sin_port), peer.port());
    EXPECT_FALSE(core->NoConnections());
    Drain();
    // The UI hears of the login attempt before the connection itself is reported.
    EXPECT_EQ(Seen(), (Entries{"u:8", "e:9"}));

    // A changed host name (or DNS entry) counts from the next attempt, without a restart.
    core->CloseLogin();
    loginHost = "bos.test";
    ASSERT_TRUE(core->StartLogin());
    ASSERT_TRUE(peer.Accept());
    EXPECT_EQ(resolver.calls, 2);
    EXPECT_EQ(resolver.lastHost, "bos.test");

    // A name that no longer resolves fails the attempt instead of reusing the old address.
    core->CloseLogin();
    loginHost = "nowhere.test";
    EXPECT_FALSE(core->StartLogin());
    EXPECT_EQ(resolver.calls, 3);
}

TEST_F(ConnectionSlotsTest, UnresolvableLoginServerFailsAfterLoggingOn) {
    loginHost = "nowhere.test";
    EXPECT_FALSE(core->StartLogin());
    Drain();
    EXPECT_EQ(Seen(), (Entries{"u:8", "e:13", "u:13"}));
    // A family of 0 shows that the failed lookup left no address behind.
    EXPECT_EQ(core->loginAddress().sin_family, 0);
    EXPECT_TRUE(core->NoConnections());
}

TEST_F(ConnectionSlotsTest, RefusedLoginConnectEmptiesTheSlot) {
    // Connecting the handler directly bypasses StartLogin, so no "u:8" entry is expected below.
    EXPECT_FALSE(core->GetLoginConnection()->Connect(testing::DeadAddress()));
    EXPECT_TRUE(core->NoConnections());
    Drain();
    EXPECT_EQ(Seen(), (Entries{"e:13", "u:13"}));
}

TEST_F(ConnectionSlotsTest, RefusedBOSConnectClosesBothSlots) {
    ASSERT_TRUE(core->StartLogin());
    ASSERT_TRUE(peer.Accept());
    // The login connection is live at this point, so the failure of the BOS connect has to empty a
    // slot other than its own.
    core->GetBOSConnection()->Connect(testing::DeadAddress());
    EXPECT_TRUE(core->NoConnections());
    Drain();
    const Entries seen = Seen();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "e:14"), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "u:14"), 1);
}

TEST_F(ConnectionSlotsTest, ConnectBOSTakesDottedAddressesWithoutLookup) {
    ASSERT_TRUE(core->ConnectBOS("127.0.0.1", peer.port()));
    ASSERT_TRUE(peer.Accept());
    EXPECT_EQ(resolver.calls, 0);
    Drain();
    EXPECT_EQ(Seen(), (Entries{"e:10"}));
}

TEST_F(ConnectionSlotsTest, ConnectBOSResolvesNamesAndFailsSilently) {
    ASSERT_TRUE(core->ConnectBOS("bos.test", peer.port()));
    ASSERT_TRUE(peer.Accept());
    EXPECT_EQ(resolver.lastHost, "bos.test");
    core->CloseBOS();
    EXPECT_FALSE(core->ConnectBOS("unknown.test", peer.port()));
    Drain();
    const Entries seen = Seen();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "e:10"), 1);
    // Unlike a failed login lookup, which leaves "e:13", a failed BOS lookup shows only in the
    // return value.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "e:14"), 0);
}

TEST_F(ConnectionSlotsTest, LostBOSConnectionClearsBothSlotsAndReportsOnce) {
    // A peer holds one accepted socket, and accepting again closes the one before, so two live
    // connections need two peers.
    LoopbackPeer loginPeer;
    loginHost = "login.test";
    ASSERT_TRUE(core->GetLoginConnection()->Connect(loginPeer.address()));
    ASSERT_TRUE(loginPeer.Accept());
    ASSERT_TRUE(core->ConnectBOS("127.0.0.1", peer.port()));
    ASSERT_TRUE(peer.Accept());
    peer.Close();
    ASSERT_TRUE(journal.WaitFor("e:12(0)"));
    // Checked straight after the chain's entry, without draining: the slots must already be empty
    // when the chain handles the disconnect.
    EXPECT_TRUE(core->NoConnections());
    EXPECT_TRUE(loginPeer.SeesEnd());  // the login connection went with it
    Drain();
    const Entries seen = Seen();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "e:12(0)"), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "u:12(0)"), 1);
}

TEST_F(ConnectionSlotsTest, FramesTravelBothWaysAsEvents) {
    ASSERT_TRUE(core->ConnectBOS("127.0.0.1", peer.port()));
    ASSERT_TRUE(peer.Accept());
    auto frame = make_t<RawFrame>(2, Bytes{1, 2});
    core->Post(make_t<EventOutputFLAPBOS>(frame));  // SHLast queues it
    // Six header bytes plus the two of the payload.
    EXPECT_EQ(peer.Read(8).size(), 8u);
    peer.Write(testing::FrameBytes(2, 3, {9}));
    ASSERT_TRUE(journal.WaitFor("e:16"));
    ASSERT_TRUE(journal.WaitFor("e:20"));
}

// Keeps the number each BOS frame carries in its first payload bytes; the first frame
// waits at the gate, as a chain that has fallen behind.
class FloodCounter : public SequenceHandler {
public:
    void Handle(t_ptr<Event> event) override {
        if (event->type() != EventInputFLAPBOS::kType) {
            return;
        }
        const auto& payload = event->As<EventInputFLAP>().frame()->receivedPayload();
        const uint8_t* b = payload->bytes();
        // Wait before taking the mutex; otherwise a frame held at the gate would also block
        // WaitForCount.
        gate.Wait();
        const std::lock_guard guard(mutex);
        // High byte first: bytes 1 and 44 give 1 * 256 + 44 = 300.
        numbers.push_back(uint32_t{b[0]} << 8 | b[1]);
        changed.notify_all();
    }
    bool WaitForCount(size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60),
                                [&] { return numbers.size() >= count; });
    }
    testing::Gate gate;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint32_t> numbers;
};

TEST_F(ConnectionSlotsTest, AFloodWaitsInTheKernelWhileTheChainIsBehindAndNothingIsLost) {
    ClientCoreOptions options;
    options.pauseReadingAbove = 64;
    options.resumeReadingAt = 16;
    MakeCore(std::move(options));
    FloodCounter counter;
    core->AddHandler(&counter);
    // The engine goes before the counter it calls, however the test ends.
    const struct StopFirst {
        // Refers to the fixture's pointer. Being declared after the counter, this object is
        // destroyed before it.
        std::unique_ptr<ClientCore>& core;
        ~StopFirst() { core.reset(); }
    } stopFirst{core};
    ASSERT_TRUE(core->ConnectBOS("127.0.0.1", peer.port()));
    ASSERT_TRUE(peer.Accept());

    // Far more than the kernel's buffers hold: without back-pressure all of it would be
    // read into the engine's queue.
    constexpr size_t kFrames = 4096;
    Bytes flood;
    for (size_t i = 0; i < kFrames; ++i) {
        Bytes payload = testing::Filled(8000, static_cast<uint8_t>(i));
        // The frame's number replaces the first two filler bytes, for the counter to read back.
        payload[0] = static_cast<uint8_t>(i >> 8);
        payload[1] = static_cast<uint8_t>(i);
        const Bytes frame = testing::FrameBytes(5, static_cast<uint16_t>(i), payload);
        flood.insert(flood.end(), frame.begin(), frame.end());
    }
    const size_t written = peer.WriteUntilStalled(flood, 1000);
    EXPECT_LT(written, flood.size());
    // The frames of the read that crossed the bound still count; nothing more is read.
    EXPECT_LE(core->PendingEvents(), 64u + 3u);

    // Write blocks until the core reads again, so it needs its own thread while this one opens the
    // gate. It goes on from the exact byte where the stall came, even inside a frame, so the
    // stream stays whole.
    std::thread rest(
        [&] { peer.Write(Bytes(flood.begin() + static_cast<ptrdiff_t>(written), flood.end())); });
    counter.gate.Open();
    ASSERT_TRUE(counter.WaitForCount(kFrames));
    rest.join();
    const std::lock_guard guard(counter.mutex);
    for (size_t i = 0; i < kFrames; ++i) {
        // The number equals its position, so no frame was lost, doubled or reordered.
        ASSERT_EQ(counter.numbers[i], i);
    }
}

TEST_F(ConnectionSlotsTest, SendingWithoutAConnectionDropsTheFrame) {
    auto frame = make_t<RawFrame>(2, Bytes{1});
    core->SendBOS(frame);
    core->SendLogin(frame);
    // Only the test's own reference is left: neither send kept the frame.
    EXPECT_EQ(frame->refCount(), 1);
    Drain();
    EXPECT_TRUE(Seen().empty());
}

TEST_F(ConnectionSlotsTest, LateReportOfAClosedLoginLeavesItsSuccessorAlone) {
    ASSERT_TRUE(core->StartLogin());
    ASSERT_TRUE(peer.Accept());
    core->CloseLogin();
    ASSERT_TRUE(core->StartLogin());
    SocketHandler* successor = core->GetLoginConnection();
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(journal.WaitFor("e:11(1)"));
    Drain();
    // Had the late report emptied the slot, this call would have made a new connection instead of
    // returning the same one.
    EXPECT_EQ(core->GetLoginConnection(), successor);
    EXPECT_TRUE(successor->active());
}

TEST_F(ConnectionSlotsTest, ShutdownClosesBothConnections) {
    LoopbackPeer loginPeer;
    ASSERT_TRUE(core->GetLoginConnection()->Connect(loginPeer.address()));
    ASSERT_TRUE(loginPeer.Accept());
    ASSERT_TRUE(core->ConnectBOS("127.0.0.1", peer.port()));
    ASSERT_TRUE(peer.Accept());
    core->Shutdown();
    EXPECT_TRUE(core->NoConnections());
    EXPECT_TRUE(peer.SeesEnd());
    EXPECT_TRUE(loginPeer.SeesEnd());
}

}  // namespace
}  // namespace vastren
