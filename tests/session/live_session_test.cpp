// Logins over loopback TCP against the test server: the wire sequences, and the faults
// a client meets in the field.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "contacts/contact_list_cache.h"
#include "contacts/contact_list_factory.h"
#include "live_fixture.h"
#include "protocol/family01.h"
#include "raw_client.h"
#include "wire_sequences.h"

namespace vastren::testing {
namespace {

// Walks the chain entry by entry: a big-endian type, a big-endian length, then that many bytes of
// value. The first entry of the wanted type wins. For type 6 in 00 01 00 02 41 42 00 06 00 01 7F,
// the entry at 0 is type 1 with length 2, so i moves to 6, where type 6 yields 7F. A missing type
// and an empty value both come back as empty Bytes, so callers cannot tell them apart.
Bytes TlvValue(const Bytes& chain, uint16_t type) {
    size_t i = 0;
    while (i + 4 <= chain.size()) {
        const uint16_t t = static_cast<uint16_t>(chain[i] << 8 | chain[i + 1]);
        const size_t length = static_cast<size_t>(chain[i + 2] << 8 | chain[i + 3]);
        // A length that runs past the end stops the walk before any iterator is formed beyond the
        // chain.
        if (i + 4 + length > chain.size()) {
            break;
        }
        if (t == type) {
            return Bytes(chain.begin() + static_cast<ptrdiff_t>(i + 4),
                         chain.begin() + static_cast<ptrdiff_t>(i + 4 + length));
        }
        i += 4 + length;
    }
    return {};
}

// Each frame a marker, its channel, its true length and the next sequence number.
void ExpectWellFramed(const std::vector<ts::RecordedFrame>& frames) {
    for (size_t i = 0; i < frames.size(); ++i) {
        const Bytes& bytes = frames[i].bytes;
        // The header bytes are indexed below, so a short frame has to stop here. ASSERT leaves
        // this helper only: the calling test carries on.
        ASSERT_GE(bytes.size(), kFlapHeaderSize) << i;
        EXPECT_EQ(bytes[0], kFlapMarker) << i;
        EXPECT_EQ(bytes[1], frames[i].channel) << i;
        // The length field sits big-endian at offsets 4 and 5 and counts the payload without the
        // header.
        EXPECT_EQ(static_cast<size_t>(bytes[4] << 8 | bytes[5]), bytes.size() - kFlapHeaderSize)
            << i;
        if (i > 0) {
            // Sequence numbers are 15 bits wide: after 0x7FFF, adding 1 gives 0x8000 and the mask
            // brings it back to 0. The first frame may start anywhere, as the starting number is
            // the sender's choice.
            EXPECT_EQ(frames[i].sequence, (frames[i - 1].sequence + 1) & 0x7FFF) << i;
        }
    }
}

// Reduces a recorded frame to the fields an expected SNAC has, so whole lists compare with one
// EXPECT_EQ. Channel and flags are dropped here, which is why the login test checks them frame by
// frame.
SentSnac AsSent(const ts::RecordedFrame& frame) {
    return {frame.family, frame.subtype, frame.requestId, frame.body()};
}

TEST_F(LiveSessionTest, LogsInThroughBothConnectionsWithTheDesignedBytes) {
    StartServer();
    StartClient();
    Choose(kStatusAway);
    ExpectOnline(1);

    const auto login = server->received(ts::ConnectionKind::Login);
    ASSERT_EQ(login.size(), 2u);
    ExpectWellFramed(login);
    EXPECT_EQ(login[0].channel, kChannelLogin);
    EXPECT_EQ(HexBytes(login[0].payload()), HexBytes(ExpectedIdentPayload(kUin, kPassword)));
    EXPECT_EQ(login[1].channel, kChannelLogin);
    EXPECT_TRUE(login[1].payload().empty());

    // The cookie is issued by the server at run time, so the test reads it from the sign-off frame
    // of the login reply and then demands the same bytes in the first BOS frame.
    const auto loginReply = server->connections(ts::ConnectionKind::Login)[0].sent;
    Bytes cookie;
    for (const auto& frame : loginReply) {
        if (frame.channel == kChannelSignOff) {
            cookie = TlvValue(frame.payload(), 0x0006);
        }
    }
    ASSERT_FALSE(cookie.empty());

    const auto bos = server->received(ts::ConnectionKind::Bos);
    ExpectWellFramed(bos);
    // 21 frames: the cookie frame and the three SNACs listed below make 4, the first burst 7 and
    // the final burst 10. It is an ASSERT because bos[0] is read next.
    ASSERT_EQ(bos.size(), 4u + 7u + 10u);
    EXPECT_EQ(bos[0].channel, kChannelLogin);
    EXPECT_EQ(HexBytes(bos[0].payload()), HexBytes(Concat({Hex("00 00 00 01"), Tlv(6, cookie)})));

    Bytes familyTable;
    for (const FamilyVersion& fv : FamilyTable()) {
        familyTable = Concat({familyTable, Be16(fv.family), Be16(fv.version)});
    }
    // The rate acknowledgement has to name the groups the server offered, so the expected bytes
    // are built from its 01/07 reply and not from a fixed list.
    std::vector<uint16_t> groups;
    const auto bosReplies = server->connections(ts::ConnectionKind::Bos)[0].sent;
    for (const auto& frame : bosReplies) {
        if (frame.is(0x01, 0x07)) {
            groups = ReadRateGroupIds(*Buffer(frame.body()));
        }
    }
    std::vector<SentSnac> expected = {
        {0x01, 0x17, 0, familyTable},
        {0x01, 0x06, 6, {}},
        Sent(SNAC_01_08_CLI_RATES_ACK(groups)),
    };
    expected.insert(expected.end(), FirstBurst().begin(), FirstBurst().end());
    // Kept in a local so that begin and end in the insert below belong to the same container.
    const auto final = FinalBurst(u"123456", kStatusAway);
    expected.insert(expected.end(), final.begin(), final.end());
    std::vector<SentSnac> actual;
    // Starts at 1 because frame 0 is the cookie frame on the login channel, which has no SNAC
    // header to compare.
    for (size_t i = 1; i < bos.size(); ++i) {
        EXPECT_EQ(bos[i].channel, kChannelSnac) << i;
        EXPECT_EQ(bos[i].flags, 0) << i;
        actual.push_back(AsSent(bos[i]));
    }
    expected[0].requestId = actual.empty() ? 0 : actual[0].requestId;  // the codec's choice
    EXPECT_EQ(actual, expected);

    // The server list is applied and cached; the server's own-status reply reached the UI.
    const t_ptr<ContactList> list = ContactListOf(*core);
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->FindContact(u"1001"));
    EXPECT_EQ(*list->FindContact(u"1001")->Name(), u"Alice");
    EXPECT_TRUE(list->FindContact(u"1002"));
    EXPECT_TRUE(list->FindContact(u"2001"));
    EXPECT_TRUE(std::filesystem::exists(ContactListCachePath(home.directory(), u"123456")));
    EXPECT_GE(ui.Count(EventStatusOnServer::kType), 1);
    EXPECT_EQ(server->status(kUin), std::optional<uint16_t>(kStatusAway));
    EXPECT_TRUE(server->errors().empty()) << ::testing::PrintToString(server->errors());
}

TEST_F(LiveSessionTest, ServerClosingTheLoginConnectionAfterItsReplyStillGetsOnline) {
    ts::ServerOptions options;
    options.closeLoginAfterReply = true;
    StartServer(options);
    StartClient();
    Choose(kStatusOnline);
    ExpectOnline(1);
    // A single login connection shows that the server hanging up first was not taken for a lost
    // login and retried.
    EXPECT_EQ(LoginConnections(), 1u);
    EXPECT_EQ(server->received(ts::ConnectionKind::Bos).size(), 4u + 7u + 10u);
}

// The challenge login: the server hands out a key, the password never crosses the wire.
TEST_F(LiveSessionTest, MD5LoginGetsOnlineWithoutThePasswordOnTheWire) {
    StartServer();
    StartClient([](Config& c) { c.loginMD5 = true; });
    Choose(kStatusOnline);
    ExpectOnline(1);
    const std::vector<ts::RecordedFrame> login = server->received(ts::ConnectionKind::Login);
    // The next three checks index frames 0 to 2, so fewer frames must end the test here, with the
    // server's own errors as the explanation.
    ASSERT_GE(login.size(), 3u) << ::testing::PrintToString(server->errors());
    // The opening frame carries the four version bytes alone: neither UIN nor password goes out
    // before the key exchange in the next two frames.
    EXPECT_EQ(HexBytes(login[0].payload()), "00 00 00 01");
    EXPECT_TRUE(login[1].is(0x17, 0x06));
    EXPECT_TRUE(login[2].is(0x17, 0x02));
    const std::string password = kPassword;
    // Searches the raw bytes of each login frame, header included, for the plain password.
    // std::search returns the end iterator when there is no match, hence the comparison with
    // end().
    for (const ts::RecordedFrame& frame : login) {
        EXPECT_EQ(
            std::search(frame.bytes.begin(), frame.bytes.end(), password.begin(), password.end()),
            frame.bytes.end());
    }
    EXPECT_TRUE(server->errors().empty()) << ::testing::PrintToString(server->errors());
}

TEST_F(LiveSessionTest, MD5LoginWithAWrongPasswordIsRefused) {
    StartServer();
    clientPassword = u"wrong";
    StartClient([](Config& c) { c.loginMD5 = true; });
    Choose(kStatusOnline);
    ASSERT_TRUE(probe->WaitForCount(EventAuthorizerConnectionRejected::kType, 1));
    Drain();
    // A refusal resets the desired status itself, and that is what keeps the client from trying
    // the same wrong password again.
    EXPECT_EQ(core->GetDesiredStatus(), kStatusOffline);
    EXPECT_FALSE(server->isOnline(kUin));
    EXPECT_TRUE(server->errors().empty()) << ::testing::PrintToString(server->errors());
}

TEST_F(LiveSessionTest, RefusedLoginStopsTryingUntilTheUserChoosesAgain) {
    StartServer();
    server->setFault(ts::Step::LoginIdent, ts::Action::Refuse);
    StartClient();
    Choose(kStatusOnline);
    ASSERT_TRUE(probe->WaitForCount(EventAuthorizerConnectionRejected::kType, 1));
    ASSERT_TRUE(probe->WaitForCount(EventNetworkDisconnected::kType, 1));
    Drain();
    EXPECT_EQ(core->GetDesiredStatus(), kStatusOffline);
    ExpectCleanChain(false);
    EXPECT_TRUE(core->NoConnections());

    // Firing whatever timers exist is the real proof: a retry still waiting somewhere would open a
    // second login connection here and raise the count above 1.
    timers->FireAll();
    Drain();
    EXPECT_EQ(LoginConnections(), 1u);

    Choose(kStatusOnline);
    ExpectOnline(1);
}

struct LiveRefusalCase {
    const char* name;
    ts::Profile profile;
    const char16_t* password;
    int earlierLogins;  // from the same address, just before
    // A view, so it must point at text that outlives the case. The string literals used below do.
    std::u16string_view text;
};

class LiveRefusalTest : public LiveSessionTest,
                        public ::testing::WithParamInterface<LiveRefusalCase> {};

TEST_P(LiveRefusalTest, TheServersReasonIsReadAndNothingIsRetried) {
    StartServer(ts::ServerOptions::For(GetParam().profile));
    // Uses up the server's allowance with real logins before the client starts. In the too-many
    // case ten go through, and the client's own attempt is the eleventh, refused for the count and
    // not for its password.
    for (int i = 0; i < GetParam().earlierLogins; ++i) {
        ts::RawClient other;
        Bytes cookie;
        std::string address;
        ASSERT_TRUE(other.login(loginPort, kUin, kPassword, cookie, address));
    }
    clientPassword = GetParam().password;
    StartClient();
    Choose(kStatusOnline);
    ASSERT_TRUE(probe->WaitForCount(EventAuthorizerConnectionRejected::kType, 1));
    ASSERT_TRUE(probe->WaitForCount(EventNetworkDisconnected::kType, 1));
    Drain();
    const t_ptr<Event> refusal = probe->Last(EventAuthorizerConnectionRejected::kType);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(LoginRefusalText(refusal->As<EventAuthorizerConnectionRejected>().code()),
              GetParam().text);
    EXPECT_EQ(core->GetDesiredStatus(), kStatusOffline);
    timers->FireAll();
    Drain();
    // The server counts the preparatory logins too: with ten of them the total must be 11, and 12
    // would mean the client had retried.
    EXPECT_EQ(LoginConnections(), static_cast<size_t>(GetParam().earlierLogins) + 1);
}

// The lambda turns each case name into part of the test name, so names must be unique and hold
// nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LiveRefusalTest,
    ::testing::Values(LiveRefusalCase{"WrongPasswordDefault", ts::Profile::Default, u"wrong", 0,
                                      u"Wrong password"},
                      LiveRefusalCase{"WrongPasswordRevival", ts::Profile::Revival, u"wrong", 0,
                                      u"Wrong password"},
                      LiveRefusalCase{"TooManyLoginsRevival", ts::Profile::Revival, u"secret", 10,
                                      u"Too many logins: wait a few minutes, then try again"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveSessionTest, ServerNotListeningIsRetriedWithGrowingWaitsUntilItIsBack) {
    // Nothing listens on this port yet, so connecting fails. The number is kept because the server
    // is later started on the same port, where the client is still knocking.
    loginPort = ts::TestServer::UnusedPort();
    StartClient();
    Choose(kStatusOnline);
    ASSERT_TRUE(probe->WaitForCount(EventLoginConnectionFailed::kType, 1));
    Drain();
    // Delays() keeps the waits in the order they were asked for, so it grows as the test goes on:
    // one failure gives 1000, the second adds 2000.
    EXPECT_EQ(timers->Delays(), (std::vector<uint32_t>{1000}));
    // Nothing more happens until the wait is over: no busy loop.
    Drain();
    EXPECT_EQ(probe->Count(EventLoginConnectionFailed::kType), 1);

    timers->FireAll();
    ASSERT_TRUE(probe->WaitForCount(EventLoginConnectionFailed::kType, 2));
    Drain();
    EXPECT_EQ(timers->Delays(), (std::vector<uint32_t>{1000, 2000}));
    ExpectCleanChain(false);

    ts::ServerOptions options;
    options.loginPort = loginPort;
    StartServer(options);
    timers->FireAll();
    ExpectOnline(1);
}

struct FaultCase {
    const char* name;
    ts::Step step;
    ts::Fault fault;
    // The event that tells the test the client has noticed this fault. It differs by case, since a
    // fault can hit the login connection, the BOS connection or the start-up on top of it.
    int32_t lossEvent;
};

class LiveFaultTest : public LiveSessionTest, public ::testing::WithParamInterface<FaultCase> {};

// Entries of a /proc/self folder: open descriptors or running threads.
size_t CountEntries(const char* folder) {
    size_t n = 0;
    // While this loop runs, the iterator itself holds a descriptor open on the folder, so a count
    // of /proc/self/fd includes it. Both counts that the test compares carry the same extra one,
    // so it cancels out.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++n;
    }
    return n;
}

TEST_P(LiveFaultTest, LostConnectionIsRetriedAfterAWaitAndGetsOnline) {
    StartServer();
    server->setFault(GetParam().step, GetParam().fault);
    // The baseline is taken with the server up and the client not yet started, so the server's own
    // sockets and threads are part of it and any surplus at the end comes from the connections.
    const size_t descriptors = CountEntries("/proc/self/fd");
    const size_t threads = CountEntries("/proc/self/task");
    StartClient();
    Choose(kStatusOnline);
    ASSERT_TRUE(probe->WaitForCount(GetParam().lossEvent, 1));
    Drain();
    EXPECT_FALSE(Online());
    ExpectCleanChain(false);
    const auto delays = timers->Delays();
    ASSERT_FALSE(delays.empty());
    // Checks the last wait rather than the whole list, because one fault can lead to more than one
    // request for a wait. The pacing must still be at its first step.
    EXPECT_EQ(delays.back(), 1000u);
    // Draining without firing a timer must not change the number of attempts; a rise would mean
    // the client reconnects without waiting.
    const size_t attempts = LoginConnections();
    Drain();
    EXPECT_EQ(LoginConnections(), attempts);

    timers->FireAll();
    ExpectOnline(1);

    // Neither the failed attempt nor the good one leaves a socket or a thread behind.
    core->Shutdown();
    // The client has to be gone before the counts are compared, or its own threads and descriptors
    // would look like leaks.
    core.reset();
    const auto allClosed = [&](ts::ConnectionKind kind) {
        const auto list = server->connections(kind);
        return std::none_of(list.begin(), list.end(), [](const auto& c) { return c.open; });
    };
    // The server closes its side once it sees ours go.
    ASSERT_TRUE(server->waitFor([&] {
        return allClosed(ts::ConnectionKind::Login) && allClosed(ts::ConnectionKind::Bos);
    }));
    EXPECT_EQ(CountEntries("/proc/self/fd"), descriptors);
    EXPECT_EQ(CountEntries("/proc/self/task"), threads);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LiveFaultTest,
    ::testing::Values(FaultCase{"LoginDropsBeforeReply", ts::Step::LoginIdent,
                                ts::Fault(ts::Action::Drop), EventDisconnectedLogin::kType},
                      FaultCase{"LoginGarbage", ts::Step::LoginIdent,
                                ts::Fault(ts::Action::Garbage), EventDisconnectedLogin::kType},
                      FaultCase{"BOSGarbage", ts::Step::BosCookie,
                                ts::Fault::Junk(Hex("00 01 02 03 04 05 06")),
                                EventDisconnectedBOS::kType},
                      FaultCase{"BOSDropsDuringStartUp", ts::Step::ListRequest,
                                ts::Fault(ts::Action::Drop), EventDisconnectedBOS::kType},
                      FaultCase{"BOSClosesDuringNegotiation", ts::Step::RatesRequest,
                                ts::Fault(ts::Action::Close), EventDisconnectedBOS::kType},
                      FaultCase{"EndlessServerList", ts::Step::ListRequest,
                                ts::Fault(ts::Action::EndlessList),
                                EventBOSConnectionFailed::kType}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveSessionTest, BOSConnectionLostWhileOnlineComesBackOnline) {
    StartServer();
    StartClient();
    Choose(kStatusOnline);
    ExpectOnline(1);
    // Clears the waits recorded so far, so that the exact comparison below sees just those caused
    // by this loss.
    timers->ForgetDelays();

    ASSERT_TRUE(server->closeSession(kUin, true));
    ASSERT_TRUE(probe->WaitForCount(EventDisconnectedBOS::kType, 1));
    Drain();
    EXPECT_FALSE(Online());
    ExpectCleanChain(false);
    // Online reset the pacing: the first wait again.
    EXPECT_EQ(timers->Delays(), (std::vector<uint32_t>{1000}));

    timers->FireAll();
    // The argument counts the times online since the client started, so 2 means that it came back
    // after the loss.
    ExpectOnline(2);
    EXPECT_EQ(LoginConnections(), 2u);
}

constexpr char16_t kElsewhereNotice[] =
    u"Signed off: this UIN was signed on elsewhere. Choose a status to sign on here again";

TEST_F(LiveSessionTest, ServerSignOffForAnotherReasonIsRetriedAfterAWait) {
    StartServer();
    StartClient();
    Choose(kStatusOnline);
    ExpectOnline(1);

    // EventOffline may already have been seen before this point, so the test waits for one more
    // than the count taken here. Waiting for a fixed count could succeed on an old event.
    const int offlineBefore = probe->Count(EventOffline::kType);
    timers->ForgetDelays();
    ASSERT_TRUE(server->disconnect(kUin, 0x0002));
    ASSERT_TRUE(probe->WaitForCount(EventOffline::kType, offlineBefore + 1));
    Drain();
    // The user's choice survives this kind of sign-off, unlike a sign-on from elsewhere, and that
    // is why firing the timers brings the client back.
    EXPECT_EQ(core->GetDesiredStatus(), kStatusOnline);
    const auto notice = ContactListOf(*core)->Notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice, u"You have been disconnected by ICQ server");
    EXPECT_EQ(LoginConnections(), 1u) << "not at once";
    ASSERT_FALSE(timers->Delays().empty());

    timers->FireAll();
    ExpectOnline(2);
}

// A second copy of the client signs on with the same UIN: the first stops for good with
// the reason, whichever form of sign-off the server uses.
class LiveSecondLoginTest : public LiveSessionTest,
                            public ::testing::WithParamInterface<ts::Profile> {};

TEST_P(LiveSecondLoginTest, FirstCopyStopsWithTheReasonAndStaysStopped) {
    StartServer(ts::ServerOptions::For(GetParam()));
    StartClient();
    Choose(kStatusOnline);
    ExpectOnline(1);

    const int offlineBefore = probe->Count(EventOffline::kType);
    ts::RawClient second;
    ASSERT_TRUE(second.signOn(server->loginPort(), server->bosPort(), kUin, kPassword));
    // Two things are awaited before looking at the state: the client going offline and the close
    // of its BOS connection. A check between them could see a session half taken down.
    ASSERT_TRUE(probe->WaitForCount(EventOffline::kType, offlineBefore + 1));
    ASSERT_TRUE(probe->WaitForCount(EventDisconnectedBOS::kType, 1));
    Drain();
    EXPECT_FALSE(Online());
    EXPECT_EQ(core->GetDesiredStatus(), kStatusOffline);
    const auto notice = ContactListOf(*core)->Notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice, kElsewhereNotice);

    timers->FireAll();
    Drain();
    // One login is the client's and one is the raw client's. A third would mean the two copies
    // were throwing each other off in turn.
    EXPECT_EQ(LoginConnections(), 2u) << "only the two sign-ons, no attempt to take over again";
    ASSERT_TRUE(server->waitFor([&] { return server->isOnline(kUin); }));
    ExpectCleanChain(false);
    EXPECT_TRUE(server->errors().empty()) << ::testing::PrintToString(server->errors());
}

INSTANTIATE_TEST_SUITE_P(Profiles, LiveSecondLoginTest,
                         ::testing::Values(ts::Profile::Default, ts::Profile::Revival),
                         [](const auto& info) { return std::string(ts::ProfileName(info.param)); });

// Holds the I/O thread of one connection as it starts, so the close of that connection
// is reported only once the gate opens.
class ConnectionGate {
public:
    // The argument is the place, counted from 1, of the call to Pass() that is to be held: with 2,
    // the first call goes straight through and the second blocks.
    explicit ConnectionGate(int held) : held_(held) {}

    // Runs on the I/O thread through the initialSequence option. The 0 it returns is the
    // connection's starting sequence number, so holding the thread here stops it before it has a
    // number to send with.
    uint16_t Pass() {
        std::unique_lock lock(mutex_);
        if (++started_ == held_) {
            holding_ = true;
            changed_.notify_all();
            // Waiting releases the mutex, so the other methods can still get in. There is no time
            // limit: the thread stays here until somebody opens the gate. If it is open already,
            // the call does not block at all.
            changed_.wait(lock, [this] { return open_; });
        }
        return 0;
    }
    bool WaitUntilHolding() {
        std::unique_lock lock(mutex_);
        // Returns the predicate's value, so false means that the limit passed with no thread held.
        // Because holding_ is never cleared, the answer stays true even after the gate has opened.
        return changed_.wait_for(lock, kWaitLimit, [this] { return holding_; });
    }
    // Does nothing until a thread is being held. The first login begins with no one at the gate,
    // so it stays shut; the second login finds the BOS thread of the first attempt waiting and
    // lets it go.
    void OpenIfHolding() {
        const std::lock_guard guard(mutex_);
        open_ = open_ || holding_;
        changed_.notify_all();
    }
    void Open() {
        const std::lock_guard guard(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    const int held_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    bool holding_ = false;
    bool open_ = false;
};

// Ahead of the connector: opens the gate as a login begins.
class OpenGateOnLogin : public SequenceHandler {
public:
    explicit OpenGateOnLogin(std::shared_ptr<ConnectionGate> gate) : gate_(std::move(gate)) {}
    void Handle(t_ptr<Event> event) override {
        if (event->type() == EventBeginLogin::kType) {
            gate_->OpenIfHolding();
        }
    }

private:
    std::shared_ptr<ConnectionGate> gate_;
};

TEST_F(LiveSessionTest, LateCloseReportOfTheLastAttemptDoesNotEndTheNextLogin) {
    // The second I/O thread is the first attempt's BOS connection.
    const auto gate = std::make_shared<ConnectionGate>(2);
    // Opens the gate on every way out, including an ASSERT that returns early. Without it the held
    // I/O thread would wait for ever.
    const struct OpenAtEnd {
        std::shared_ptr<ConnectionGate> gate;
        ~OpenAtEnd() { gate->Open(); }
    } openAtEnd{gate};
    adjustClient = [gate](ClientCoreOptions& options) {
        options.initialSequence = [gate] { return gate->Pass(); };
        // Wraps the handler factory already in the options: the old one is moved into the capture
        // before the new one replaces it, then called to build its handlers. The gate handler goes
        // in front so that it sees EventBeginLogin before the others.
        options.chainHandlers = [gate, session = std::move(options.chainHandlers)](IEngine& e) {
            auto handlers = session(e);
            handlers.insert(handlers.begin(), std::make_unique<OpenGateOnLogin>(gate));
            return handlers;
        };
    };
    StartServer();
    StartClient();
    Choose(kStatusOnline);
    ASSERT_TRUE(gate->WaitUntilHolding());
    // Going offline while the BOS thread is held leaves its close report outstanding, which is the
    // situation the next login has to survive.
    Choose(kStatusOffline);
    ASSERT_TRUE(probe->WaitForCount(EventNetworkDisconnected::kType, 1));
    Drain();

    // The held connection reports its close while the next login begins.
    Choose(kStatusOnline);
    ExpectOnline(1);
    EXPECT_EQ(LoginConnections(), 2u);
}

// A desktop-like bearer: it keeps every request and tells each of them when the network
// goes away and comes back.
class ReportingBearer : public IBearerService {
public:
    // Handles start at 1, so 0 is not given out. The status is posted after the lock is released,
    // since a receiver that called Release() from within the post would otherwise block on the
    // same mutex.
    uintptr_t Establish(StatusPoster post) override {
        uintptr_t handle = 0;
        {
            const std::lock_guard guard(mutex_);
            handle = ++next_;
            held_[handle] = post;
        }
        post(kBearerStatusWaitingConnection);
        if (online_) {
            post(kBearerStatusConnected);
        }
        return handle;
    }
    // False for a handle that is unknown or was released before.
    bool Release(uintptr_t handle) override {
        const std::lock_guard guard(mutex_);
        return held_.erase(handle) == 1;
    }
    void SetOnline(bool online) {
        // Set before the list is copied, so no request misses the change: one registered before
        // the copy is in it, and a later one reads the new value in Establish(). One that comes in
        // between may be told twice.
        online_ = online;
        std::vector<StatusPoster> posters;
        {
            const std::lock_guard guard(mutex_);
            for (const auto& [handle, post] : held_) {
                posters.push_back(post);
            }
        }
        // Posts from a copy with the mutex free, because a receiver may establish or release a
        // request in answer, which needs the mutex and changes the map.
        for (const auto& post : posters) {
            post(online ? kBearerStatusConnected : kBearerStatusDisconnected);
        }
    }
    size_t Held() const {
        const std::lock_guard guard(mutex_);
        return held_.size();
    }

private:
    mutable std::mutex mutex_;
    std::map<uintptr_t, StatusPoster> held_;
    uintptr_t next_ = 0;
    std::atomic<bool> online_{true};
};

TEST_F(LiveSessionTest, OfflineAlwaysEndsTheSessionAfterTheNetworkCameAndWent) {
    StartServer();
    ReportingBearer bearer;
    adjustClient = [&bearer](ClientCoreOptions& options) { options.bearer = &bearer; };
    StartClient();
    // Locals are destroyed in reverse order, so this one resets the core before the bearer goes.
    // The core holds a plain pointer to the bearer, and an early return from an ASSERT must keep
    // that order too.
    const struct StopFirst {
        std::unique_ptr<ClientCore>& core;
        ~StopFirst() { core.reset(); }
    } stopFirst{core};
    Choose(kStatusOnline);
    ExpectOnline(1);

    // The network goes down; the retry asks for the bearer again.
    bearer.SetOnline(false);
    ASSERT_TRUE(probe->WaitForCount(EventNetworkDisconnected::kType, 1));
    timers->FireAll();
    Drain();
    // Exactly one: the retry's request. A second would be the lost attempt's, never released, and
    // it would go on reporting to the client.
    EXPECT_EQ(bearer.Held(), 1u);
    Choose(kStatusOffline);
    Drain();  // the choice posts the disconnect behind this marker
    Drain();
    EXPECT_EQ(bearer.Held(), 0u);

    // Back again, a left-over request must not bring the bearer up behind the user's back.
    bearer.SetOnline(true);
    Choose(kStatusOnline);
    ExpectOnline(2);
    Choose(kStatusOffline);
    ASSERT_TRUE(server->waitFor([&] { return !server->isOnline(kUin); }));
    Drain();
    EXPECT_FALSE(Online());
    EXPECT_TRUE(core->NoConnections());
    EXPECT_EQ(bearer.Held(), 0u);
}

TEST_F(LiveSessionTest, AStartUpStepUnansweredFor30sFailsTheAttemptAndIsRetried) {
    StartServer();
    server->setFault(ts::Step::ListRequest, ts::Action::Silence);
    connectorClock = &manualClock;
    StartClient();
    Choose(kStatusOnline);
    // The clock may move only once the list request has reached the server; before that the
    // start-up would not yet be at the step that goes unanswered.
    ASSERT_TRUE(server->waitFor([&] {
        const auto bos = server->received(ts::ConnectionKind::Bos, 0);
        return std::any_of(bos.begin(), bos.end(), [](const auto& f) { return f.is(0x13, 0x05); });
    }));
    // Each move of the clock gives 30 s; answers still arriving when it moves count, so
    // the attempt fails at the first move after the last of them.
    int overdue = 0;
    // Each round waits for its own overdue report, since the counter rises with it, so the outcome
    // of one move is in before the next. The limit of five keeps a client that does not give up
    // from looping for ever.
    while (ui.Count(EventRetryScheduled::kType) == 0 && overdue < 5) {
        manualClock.advance(30000);
        timers->FireAll();
        ASSERT_TRUE(probe->WaitForCount(EventAnswerOverdue::kType, ++overdue)) << probe->Trace();
    }
    ASSERT_EQ(ui.Count(EventRetryScheduled::kType), 1);
    ASSERT_TRUE(probe->WaitForCount(EventDisconnectedBOS::kType, 1)) << probe->Trace();

    // The retry meets a server that answers again (the silence struck once).
    timers->FireAll();
    ExpectOnline(1);
    EXPECT_EQ(LoginConnections(), 2u);
}

TEST_F(LiveSessionTest, GoingOfflineWhileStartingUpLeavesNoStartUpHandler) {
    StartServer();
    server->setFault(ts::Step::ListRequest, ts::Action::Silence);
    StartClient();
    Choose(kStatusOnline);
    // Waits until start-up is under way, then leaves it stuck on the silent list request, so that
    // going offline has something to clean up.
    ASSERT_TRUE(probe->WaitForCount(EventProtocolNegotiationComplete::kType, 1));
    Choose(kStatusOffline);
    ASSERT_TRUE(probe->WaitForCount(EventDisconnectedBOS::kType, 1));
    Drain();
    ExpectCleanChain(false);
    EXPECT_TRUE(core->NoConnections());

    // Going offline can come before the list request was sent, which would leave the fault armed
    // for the second login.
    server->clearFaults();
    Choose(kStatusOnline);
    ExpectOnline(1);
    // One start-up handler only: the first burst went out once on the new connection.
    const auto bos = server->received(ts::ConnectionKind::Bos, 1);
    EXPECT_EQ(std::count_if(bos.begin(), bos.end(), [](const auto& f) { return f.is(1, 0x0E); }),
              1);
}

}  // namespace
}  // namespace vastren::testing

namespace vastren::testing {
namespace {

TEST_F(LiveSessionTest, BOSServerNotListeningIsRetriedWithGrowingWaits) {
    // The dead port must not be one the server itself goes on to bind.
    for (int tries = 0; tries < 5; ++tries) {
        const uint16_t dead = ts::TestServer::UnusedPort();
        ts::ServerOptions options;
        options.bosAddress = "127.0.0.1:" + std::to_string(dead);
        StartServer(options);
        // An unused port is merely free at the moment of asking, and the server picks its own
        // ports afterwards. If it took the dead one, the client would find a listener there, so
        // the server is stopped and another port tried.
        if (server->loginPort() != dead && server->bosPort() != dead) {
            break;
        }
        server->stop();
    }
    StartClient();
    Choose(kStatusOnline);
    ASSERT_TRUE(probe->WaitForCount(EventBOSConnectionFailed::kType, 1)) << probe->Trace();
    // The login connection, closed at the hand-over, reports in its own time and asks for
    // the wait afresh; fired before that, its wake-up could be left unfired.
    ASSERT_TRUE(probe->WaitForCount(EventDisconnectedLogin::kType, 1));
    Drain();
    ExpectCleanChain(false);
    // The BOS failure and the close of the login connection can each ask for a wait, so the last
    // entry is compared and not the whole list.
    EXPECT_EQ(timers->Delays().back(), 1000u);

    timers->FireAll();
    ASSERT_TRUE(probe->WaitForCount(EventBOSConnectionFailed::kType, 2));
    Drain();
    ExpectCleanChain(false);
    EXPECT_EQ(timers->Delays().back(), 2000u);
    EXPECT_EQ(LoginConnections(), 2u);
}

}  // namespace
}  // namespace vastren::testing

namespace vastren::testing {
namespace {

TEST_F(LiveSessionTest, AccountChangeLogsInWithTheNewAccountAndAFreshList) {
    StartServer();
    server->addAccount(ts::Account("654321", "other").group(3, "Club").contact("3001", 3, 30));
    StartClient();
    Choose(kStatusOnline);
    ExpectOnline(1);
    const t_ptr<ContactList> before = ContactListOf(*core);

    // The new account is stored before the event is posted, so that it is in place by the time the
    // core handles the change.
    home.SetAccount(u"654321", u"other");
    core->Post(make_t<EventAccountChanged>());
    ASSERT_TRUE(probe->WaitForCount(EventNetworkDisconnected::kType, 1));
    Drain();
    const t_ptr<ContactList> after = ContactListOf(*core);
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_EQ(*after->OwnUin(), u"654321");
    ExpectCleanChain(false);

    timers->FireAll();
    ASSERT_TRUE(probe->WaitForCount(EventOnline::kType, 2));
    // Asks for the new UIN by name: a second EventOnline alone would also fit a login with the old
    // account.
    ASSERT_TRUE(server->waitFor([&] { return server->isOnline("654321"); }));
    Drain();
    ExpectCleanChain(false);
    // This is the same list object that was fetched before the login, so the new account's
    // contacts must have arrived in the list created at the change. Contact 1001 belongs to the
    // first account and must not have come along.
    EXPECT_TRUE(after->FindContact(u"3001"));
    EXPECT_FALSE(after->FindContact(u"1001"));
}

}  // namespace
}  // namespace vastren::testing

namespace vastren::testing {
namespace {

TEST_F(LiveSessionTest, SignOffOnTheBOSConnectionDuringLoginIsRetriedAfterAWait) {
    StartServer();
    server->setFault(ts::Step::BosCookie, ts::Action::Refuse);
    StartClient();
    Choose(kStatusOnline);
    ASSERT_TRUE(probe->WaitForCount(EventDisconnectedBOS::kType, 1));
    Drain();
    // The same refusal on the login connection would set the desired status to offline. Here the
    // login itself succeeded, so the user's choice stands and a second attempt follows once the
    // wait is over.
    EXPECT_EQ(core->GetDesiredStatus(), kStatusOnline);
    const auto notice = ContactListOf(*core)->Notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice, u"You have been disconnected by ICQ server");
    EXPECT_EQ(LoginConnections(), 1u);

    timers->FireAll();
    ExpectOnline(1);
    EXPECT_EQ(LoginConnections(), 2u);
}

}  // namespace
}  // namespace vastren::testing
