// What the server answers, per connection and command.
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "server_impl.h"

namespace vastren::testserver {

namespace {

// Refusal codes handed back by loginRefusal. There 0 stands for "no refusal", so a code added here
// must be non-zero or decideLogin would take it as an accepted login.
constexpr uint16_t kRefusedUnknown = 0x0001;
constexpr uint16_t kRefusedRateLimit = 0x0018;
// Length of the sliding window in loginRefusal. An attempt exactly one minute old already counts
// as expired, because the comparison there is >=.
constexpr auto kLoginRateWindow = std::chrono::minutes(1);
constexpr uint16_t kInvisible = 0x0100;
// Has the same value as kRefusedUnknown but belongs to another payload: this one goes into a
// channel-4 disconnect on a BOS connection, the other into a login refusal. Keep them apart when
// changing either.
constexpr uint16_t kSignedOnElsewhere = 0x0001;
// The caps bound memory when a test client runs wild, and reaching one has a different effect in
// each place. Too many received frames abort the connection, while further sent frames merely go
// unrecorded. Surplus errors and offline messages are dropped, a cookie evicts another one, and a
// full contact list answers the add with 0x000C.
constexpr size_t kMaxFramesPerConnection = 10000;
constexpr size_t kMaxErrors = 1000;
constexpr size_t kMaxOffline = 1000;
constexpr size_t kMaxCookies = 1000;
constexpr size_t kMaxListItems = 5000;

Bytes Hello() {
    return Bytes{0x00, 0x00, 0x00, 0x01};
}

// Needs at least the four bytes it indexes unconditionally. The SNAC fields are filled in only on
// channel 2 and from 16 bytes up, which is the 6-byte frame header plus the 10-byte SNAC header
// (2+2+2+4). A shorter channel-2 frame keeps isSnac false, and onBosFrame reports it. Sequence
// bytes 0x12 0x34 give 0x1234.
RecordedFrame Describe(const Bytes& bytes) {
    RecordedFrame frame;
    frame.bytes = bytes;
    frame.channel = bytes[1];
    frame.sequence = static_cast<uint16_t>((bytes[2] << 8) | bytes[3]);
    if (frame.channel == 2 && bytes.size() >= 16) {
        SpanReader reader(std::span<const uint8_t>(bytes).subspan(6));
        frame.family = reader.u16();
        frame.subtype = reader.u16();
        frame.flags = reader.u16();
        frame.requestId = reader.u32();
        frame.isSnac = true;
    }
    return frame;
}

// Pads to two digits but does not cut longer values: 0x0007 becomes "07" and 0x07D0 becomes "7D0".
// Four digits plus the terminator fit the buffer.
std::string Hex16(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

std::string SnacName(const RecordedFrame& frame) {
    return Hex16(frame.family) + "/" + Hex16(frame.subtype);
}

std::string UinText(uint32_t uin) {
    return std::to_string(uin);
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// Step added without a name. The "?" after it is reached only by a value outside the enumerators
// listed.
std::string_view StepName(Step step) {
    switch (step) {
        case Step::LoginAccepted:
            return "login accepted";
        case Step::LoginIdent:
            return "login identification";
        case Step::LoginReplySent:
            return "login reply sent";
        case Step::BosAccepted:
            return "BOS accepted";
        case Step::BosCookie:
            return "BOS cookie";
        case Step::FamilyVersions:
            return "family versions";
        case Step::RatesRequest:
            return "rates request";
        case Step::SelfInfoRequest:
            return "self info request";
        case Step::ListRequest:
            return "list request";
        case Step::OfflineRequest:
            return "offline messages request";
        case Step::Online:
            return "online";
        case Step::MessageSent:
            return "message sent";
    }
    return "?";
}

std::ostream& operator<<(std::ostream& out, Step step) {
    return out << StepName(step);
}

// ---- Helpers ----

ConnectionRecord& TestServer::Impl::record(const Link& link) {
    return records[static_cast<size_t>(link.id - 1)];
}

// Notes a protocol violation for the test to inspect and leaves the link as it is. Whether the
// connection goes on is the caller's decision: some handlers return after it, others carry on. An
// entry reads like "BOS connection 2: unknown cookie".
void TestServer::Impl::error(const Link& link, const std::string& message) {
    if (errors.size() >= kMaxErrors) {
        return;
    }
    const char* kind = link.kind == ConnectionKind::Login ? "login" : "BOS";
    errors.push_back(std::string(kind) + " connection " + std::to_string(link.id) + ": " + message);
}

// Queues bytes exactly as given, without a frame header and without advancing link.sequence. The
// record holds only the bytes, with no call to Describe, because garbage may be shorter than a
// header.
void TestServer::Impl::sendRaw(Link& link, const Bytes& bytes) {
    if (link.closed || link.abort) {
        return;
    }
    link.output.insert(link.output.end(), bytes.begin(), bytes.end());
    ConnectionRecord& entry = record(link);
    if (entry.sent.size() < kMaxFramesPerConnection) {
        RecordedFrame raw;
        raw.bytes = bytes;
        entry.sent.push_back(std::move(raw));
    }
}

// Queues one framed payload and records it in parsed form. The size check comes before
// link.sequence++, so a payload over 65535 bytes is reported without leaving a gap in the sequence
// numbers. On a closed or aborted link nothing is queued, recorded or counted.
void TestServer::Impl::sendFrame(Link& link, uint8_t channel, const Bytes& payload) {
    if (link.closed || link.abort) {
        return;
    }
    if (payload.size() > 0xFFFF) {
        error(link, "a frame too large to send; split the list into more parts");
        return;
    }
    const Bytes frame = EncodeFrame(channel, link.sequence++, payload);
    link.output.insert(link.output.end(), frame.begin(), frame.end());
    ConnectionRecord& entry = record(link);
    if (entry.sent.size() < kMaxFramesPerConnection) {
        entry.sent.push_back(Describe(frame));
    }
}

void TestServer::Impl::sendSnac(Link& link, uint16_t family, uint16_t subtype, uint32_t requestId,
                                const Bytes& body, uint16_t flags) {
    sendFrame(link, 2, EncodeSnac(family, subtype, flags, requestId, body));
}

// Sets a mark and nothing more. sendRaw and sendFrame test closed and abort, not this mark, so
// frames may still be queued after the call.
void TestServer::Impl::closeAfterFlush(Link& link) {
    link.closeAfterFlush = true;
}

// Resolves in two steps, from uin to link id in sessions and from id to Link in links, and yields
// null if either is missing. A link enters sessions in onClientReady, so a client that has sent
// its cookie but not yet 01/02 is not found here. The pointer refers to the entry inside links.
Link* TestServer::Impl::session(const std::string& uin) {
    const auto it = sessions.find(uin);
    if (it == sessions.end()) {
        return nullptr;
    }
    const auto link = links.find(it->second);
    return link == links.end() ? nullptr : &link->second;
}

const Link* TestServer::Impl::session(const std::string& uin) const {
    // The cast only reuses the lookup above, which changes nothing.
    return const_cast<Impl*>(this)->session(uin);
}

// Applies the fault a test has set for this step, if there is one. Proceed means the caller should
// answer normally, Stop that it should send nothing more, and Refuse that it should turn the
// client down. Callers that only compare with Proceed treat Refuse like silence; decideLogin and
// onCookie are the ones that answer it with a refusal.
Strike TestServer::Impl::strike(Link& link, Step step) {
    const auto it = faults.find(step);
    if (it == faults.end()) {
        return Strike::Proceed;
    }
    // A copy, since the entry may be erased just below while its action, delay and bytes are still
    // needed. With times = 2 the first strike leaves 1, the second reaches 0 and erases the fault,
    // and a third finds none. A count of 0 or less is never decremented, so that fault keeps
    // firing.
    const Fault fault = it->second;
    if (fault.times > 0 && --it->second.times == 0) {
        faults.erase(it);
    }
    if (fired.size() < kMaxErrors) {
        fired.push_back(step);
    }
    switch (fault.action) {
        case Action::Close:
            closeAfterFlush(link);
            return Strike::Stop;
        case Action::Drop:
            // After the reply of an after-step, the reply still leaves before the reset.
            if (step == Step::LoginReplySent || step == Step::Online) {
                link.abortAfterFlush = true;
            } else {
                link.abort = true;
            }
            return Strike::Stop;
        case Action::Delay:
            // The later of the two moments wins, so a second delay cannot shorten a hold already
            // in force. Proceed lets the caller queue its reply as usual.
            link.holdUntil = std::max(link.holdUntil, Clock::now() + fault.delay);
            return Strike::Proceed;
        case Action::Garbage:
            sendRaw(link, fault.bytes.empty() ? ToBytes("garbage\xff\x00") : fault.bytes);
            return Strike::Stop;
        case Action::Refuse:
            return Strike::Refuse;
        case Action::Disconnect:
            sendFrame(link, 4, DisconnectPayload(1));
            closeAfterFlush(link);
            return Strike::Stop;
        case Action::Silence:
            return Strike::Stop;
        case Action::EndlessList:
            // The request id has to be in link.listRequestId by now, which is why sendList stores
            // it before striking. At another step this action is plain silence.
            if (step == Step::ListRequest) {
                link.endlessList = link.listRequestId;
            }
            return Strike::Stop;
    }
    return Strike::Stop;
}

// ---- Connections ----

void TestServer::Impl::onAccepted(Link& link) {
    const Step step = link.kind == ConnectionKind::Login ? Step::LoginAccepted : Step::BosAccepted;
    if (strike(link, step) == Strike::Proceed) {
        sendFrame(link, 1, Hello());
    }
}

// Entry point for each received frame. It is recorded before dispatch, so tests also see frames
// that are rejected or ignored. On a link in state Refused, recording is all that happens, so a
// client still talking after a bad cookie causes no further errors.
void TestServer::Impl::onFrame(Link& link, const Bytes& frameBytes) {
    const RecordedFrame frame = Describe(frameBytes);
    ConnectionRecord& entry = record(link);
    if (entry.received.size() >= kMaxFramesPerConnection) {
        error(link, "too many frames");
        link.abort = true;
        return;
    }
    entry.received.push_back(frame);
    if (link.state == LinkState::Refused) {
        return;
    }
    if (link.kind == ConnectionKind::Login) {
        onLoginFrame(link, frame);
    } else {
        onBosFrame(link, frame);
    }
}

// Ends the session belonging to a closed BOS link. The id comparison matters after a second login
// of the same account: sessions then points to the newer link, and closing the old one must
// neither remove that entry nor tell contacts that the account went offline.
void TestServer::Impl::onClosed(Link& link) {
    if (link.kind != ConnectionKind::Bos || link.uin.empty()) {
        return;
    }
    const auto it = sessions.find(link.uin);
    if (it != sessions.end() && it->second == link.id) {
        sessions.erase(it);
        if (link.online) {
            announceOffline(link.uin);
        }
    }
}

// ---- Login ----

void TestServer::Impl::onLoginFrame(Link& link, const RecordedFrame& frame) {
    const bool versionOnly = frame.channel == 1 && frame.payload().size() == 4;
    if (link.state == LinkState::AwaitIdent && versionOnly) {
        link.state = LinkState::AwaitKeyRequest;  // the challenge login follows on channel 2
    } else if (link.state == LinkState::AwaitIdent && frame.channel == 1) {
        onIdent(link, frame);
    } else if (link.state == LinkState::AwaitKeyRequest && frame.is(0x17, 0x06)) {
        onKeyRequest(link, frame);
    } else if (link.state == LinkState::AwaitHash && frame.is(0x17, 0x02)) {
        onHashLogin(link, frame);
    } else if (link.state == LinkState::LoginDone && frame.channel == 1 &&
               frame.bytes.size() == 6) {
        // The client's empty acknowledgement of the reply.
    } else if (frame.channel == 4) {
        // The client signs off.
    } else {
        error(link, "unexpected frame on channel " + std::to_string(frame.channel));
    }
}

// Login with the password inside the identification; the reply travels on channel 4. An unreadable
// frame leaves the state at AwaitIdent, so a later valid one is still accepted.
void TestServer::Impl::onIdent(Link& link, const RecordedFrame& frame) {
    const std::optional<Ident> ident = ReadIdent(frame.payload());
    if (!ident) {
        error(link, "channel-1 frame that is no identification");
        return;
    }
    const auto account = accounts.find(ident->uin);
    // An unknown account also gives false here; loginRefusal looks the account up again to tell
    // the two cases apart.
    const bool passwordOk =
        account != accounts.end() && account->second.password == ident->password;
    const std::optional<Bytes> reply = decideLogin(link, ident->uin, passwordOk);
    if (reply) {
        sendFrame(link, 4, *reply);
        afterLoginReply(link);
    }
}

// First half of the challenge login: hands out the key that the client mixes into its password
// hash. Accounts are not looked up here, so an unknown name gets a key as well and is turned down
// after the hash arrives.
void TestServer::Impl::onKeyRequest(Link& link, const RecordedFrame& frame) {
    const Bytes body = frame.body();
    SpanReader reader(body);
    const TlvMap tlvs = ReadTlvMap(reader);
    const std::optional<Bytes> uin = Find(tlvs, 0x0001);
    if (!uin) {
        error(link, "key request without a screen name");
        return;
    }
    link.uin = ToString(*uin);
    record(link).uin = link.uin;
    // Derived from the cookie counter, so keys are reproducible from run to run. A counter of 2
    // gives 1000000000 + 15838, the text "1000015838", sent after its length 10. onHashLogin needs
    // the very same text, hence the copy in the link.
    link.authKey = std::to_string(1000000000u + nextCookie * 7919u);
    link.state = LinkState::AwaitHash;
    sendSnac(link, 0x17, 0x07, frame.requestId,
             Builder().u16(static_cast<uint16_t>(link.authKey.size())).text(link.authKey).take());
}

// Second half of the challenge login: recomputes the hash from link.authKey and the stored
// password and compares it with the client's. The presence of TLV 0x004C, whatever its content,
// selects the strong variant. The reply is 17/03 under the client's request id, not a channel-4
// frame as in onIdent.
void TestServer::Impl::onHashLogin(Link& link, const RecordedFrame& frame) {
    const Bytes body = frame.body();
    SpanReader reader(body);
    const TlvMap tlvs = ReadTlvMap(reader);
    const std::optional<Bytes> uin = Find(tlvs, 0x0001);
    const std::optional<Bytes> hash = Find(tlvs, 0x0025);
    if (!uin || !hash) {
        error(link, "MD5 login without a screen name or hash");
        return;
    }
    // Reported for the test to notice, but the login still goes ahead and is judged by the hash
    // alone.
    if (Find(tlvs, 0x0002)) {
        error(link, "MD5 login that also carries the password");
    }
    const auto account = accounts.find(ToString(*uin));
    const bool strong = Find(tlvs, 0x004C).has_value();
    const bool passwordOk = account != accounts.end() &&
                            *hash == LoginHash(link.authKey, account->second.password, strong);
    const std::optional<Bytes> reply = decideLogin(link, ToString(*uin), passwordOk);
    if (reply) {
        sendSnac(link, 0x17, 0x03, frame.requestId, *reply);
        afterLoginReply(link);
    }
}

// Common end of both login styles: builds the reply payload and leaves it to the caller to wrap
// it. An empty result means a fault has taken over, so the caller sends nothing and skips
// afterLoginReply.
std::optional<Bytes> TestServer::Impl::decideLogin(Link& link, const std::string& uin,
                                                   bool passwordOk) {
    link.uin = uin;
    record(link).uin = uin;
    // Set before the strike, so the login counts as done even if a fault swallows the reply, and a
    // repeated identification is then an unexpected frame.
    link.state = LinkState::LoginDone;
    const Strike struck = strike(link, Step::LoginIdent);
    if (struck == Strike::Stop) {
        return std::nullopt;
    }
    if (const uint16_t refusal = loginRefusal(link, uin, passwordOk, struck == Strike::Refuse)) {
        return LoginRefusalPayload(uin, refusal);
    }
    Builder cookie;
    // The counter makes each cookie distinct, even for repeated logins of one account. The uin
    // stored under it is how onCookie later learns who is connecting, since the two connections
    // share nothing else.
    cookie.text("cookie-").u32(nextCookie++).text(uin);
    const Bytes bytes = cookie.take();
    // Makes room by dropping whichever entry the container orders first; a client holding that
    // cookie will be refused as unknown.
    if (cookies.size() >= kMaxCookies) {
        cookies.erase(cookies.begin());
    }
    cookies[bytes] = uin;
    const std::string address = options.bosAddress.empty()
                                    ? options.host + ":" + std::to_string(bosPort)
                                    : options.bosAddress;
    return LoginAcceptPayload(uin, address, bytes);
}

void TestServer::Impl::afterLoginReply(Link& link) {
    if (options.closeLoginAfterReply) {
        closeAfterFlush(link);
    }
    // Runs after the reply is queued, so the result is ignored: nothing is left to withhold. The
    // fault works through its side effects, such as a reset once the reply has left.
    strike(link, Step::LoginReplySent);
}

// Returns 0 to let the login through, otherwise the refusal code. The order decides which code
// wins: rate limit first, even with a correct password, then unknown account, then wrong password.
// A forced refusal of an unknown account therefore still reports kRefusedUnknown.
uint16_t TestServer::Impl::loginRefusal(const Link& link, const std::string& uin, bool passwordOk,
                                        bool forcedRefusal) {
    const int limit = options.behaviour.loginsPerMinute;
    // Counts attempts per peer, good or bad; a limit of 0 or less turns this off. With a limit of
    // 2, attempts at 0 s and 10 s are recorded and one at 20 s is refused. The refused one is not
    // recorded, so it does not prolong the wait: at 60 s the first has expired and a new attempt
    // passes.
    if (limit > 0) {
        std::vector<Clock::time_point>& recent = loginTimes[link.peer];
        const Clock::time_point now = Clock::now();
        std::erase_if(recent, [&](Clock::time_point at) { return now - at >= kLoginRateWindow; });
        if (recent.size() >= static_cast<size_t>(limit)) {
            return kRefusedRateLimit;
        }
        recent.push_back(now);
    }
    if (accounts.find(uin) == accounts.end()) {
        return kRefusedUnknown;
    }
    if (forcedRefusal || !passwordOk) {
        return options.behaviour.wrongPasswordCode;
    }
    return 0;
}

// ---- BOS ----

void TestServer::Impl::onBosFrame(Link& link, const RecordedFrame& frame) {
    switch (frame.channel) {
        case 1:
            if (link.state == LinkState::AwaitCookie) {
                onCookie(link, frame);
            } else {
                error(link, "unexpected channel-1 frame");
            }
            return;
        case 2:
            if (link.state == LinkState::AwaitCookie) {
                error(link, "SNAC before the cookie");
            } else if (!frame.isSnac) {
                error(link, "channel-2 frame without a SNAC header");
            } else {
                onSnac(link, frame);
            }
            return;
        case 4:
        case 5:  // sign-off and keep-alive need no answer
            return;
        default:
            error(link, "unexpected frame on channel " + std::to_string(frame.channel));
    }
}

// Ties a BOS connection to the account that logged in. An unreadable cookie is treated like an
// unknown one. The strike comes before the verdict, so a fault set for this step fires for an
// unknown cookie too.
void TestServer::Impl::onCookie(Link& link, const RecordedFrame& frame) {
    const std::optional<Bytes> cookie = ReadCookie(frame.payload());
    const auto known = cookie ? cookies.find(*cookie) : cookies.end();
    const Strike struck = strike(link, Step::BosCookie);
    if (struck == Strike::Stop) {
        return;
    }
    if (known == cookies.end() || struck == Strike::Refuse) {
        if (known == cookies.end()) {
            error(link, "unknown cookie");
        }
        link.state = LinkState::Refused;
        sendFrame(link, 4, DisconnectPayload(0x0005));
        closeAfterFlush(link);
        return;
    }
    // The uin is copied out before the erase, which invalidates the iterator. Erasing makes a
    // cookie good for one connection; a refusal forced by a fault returns earlier and leaves the
    // cookie usable for another try.
    link.uin = known->second;
    record(link).uin = link.uin;
    cookies.erase(known);
    link.state = LinkState::AwaitFamilyVersions;
    sendSnac(link, 0x0001, 0x0003, 0, FamiliesBody());
}

// Offers the SNAC to three handlers in turn, each returning false for one it does not know.
// Negotiation comes first because it checks the state itself. The other two are reached only once
// the rates have been sent, and a SNAC none of them claims is reported.
void TestServer::Impl::onSnac(Link& link, const RecordedFrame& frame) {
    if (onNegotiationSnac(link, frame)) {
        return;
    }
    if (link.state != LinkState::Negotiated) {
        error(link, "SNAC " + SnacName(frame) + " before the rates were negotiated");
        return;
    }
    if (!onStartupSnac(link, frame) && !onSessionSnac(link, frame)) {
        error(link, "unexpected SNAC " + SnacName(frame));
    }
}

// Walks the link from AwaitFamilyVersions through AwaitRatesRequest to Negotiated, with 01/17
// answered by 01/18 and 01/06 by 01/07. Out-of-turn requests also return true, otherwise onSnac
// would report them a second time. When a fault withholds the answer the state stays put, so a
// repeated request is still in turn.
bool TestServer::Impl::onNegotiationSnac(Link& link, const RecordedFrame& frame) {
    if (frame.is(0x0001, 0x0017)) {
        if (link.state != LinkState::AwaitFamilyVersions) {
            error(link, "01/17 out of turn");
        } else if (strike(link, Step::FamilyVersions) == Strike::Proceed) {
            link.state = LinkState::AwaitRatesRequest;
            sendSnac(link, 0x0001, 0x0018, frame.requestId, FamilyVersionsBody());
        }
        return true;
    }
    if (frame.is(0x0001, 0x0006)) {
        if (link.state != LinkState::AwaitRatesRequest) {
            error(link, "01/06 out of turn");
        } else if (strike(link, Step::RatesRequest) == Strike::Proceed) {
            link.state = LinkState::Negotiated;
            sendSnac(link, 0x0001, 0x0007, frame.requestId, RateInfoBody(options.rateClasses));
        }
        return true;
    }
    if (frame.is(0x0001, 0x0008)) {
        // The acknowledgement is expected once, after the rates, and only if there were rate
        // classes to acknowledge. It does not move the state, so later SNACs are served even if it
        // never comes.
        if (link.state != LinkState::Negotiated || link.ratesAcked || options.rateClasses == 0) {
            error(link, "01/08 out of turn");
        }
        link.ratesAcked = true;
        return true;
    }
    return false;
}

// Answers the requests a client makes while starting up, in whatever order they come. They remain
// available after 01/02, so a status change during the session also passes through here.
bool TestServer::Impl::onStartupSnac(Link& link, const RecordedFrame& frame) {
    const uint32_t id = frame.requestId;
    if (frame.is(0x0001, 0x000E)) {
        sendSelfInfo(link, id);
    } else if (frame.is(0x0013, 0x0002)) {
        sendSnac(link, 0x0013, 0x0003, id, SsiRightsBody());
    } else if (frame.is(0x0013, 0x0005)) {
        sendList(link, id);
    } else if (frame.is(0x0002, 0x0002)) {
        sendSnac(link, 0x0002, 0x0003, id, LocationRightsBody());
    } else if (frame.is(0x0003, 0x0002)) {
        sendSnac(link, 0x0003, 0x0003, id, BuddyRightsBody());
    } else if (frame.is(0x0004, 0x0004)) {
        sendSnac(link, 0x0004, 0x0005, id, IcbmParamsBody());
    } else if (frame.is(0x0009, 0x0002)) {
        sendSnac(link, 0x0009, 0x0003, id, PrivacyRightsBody());
    } else if (frame.is(0x0015, 0x0002)) {
        onMetaRequest(link, frame);
    } else if (frame.is(0x0002, 0x0004)) {
        const Bytes body = frame.body();
        SpanReader reader(body);
        // A client that sends 02/04 without TLV 0x0005 clears the capabilities it set before.
        link.capabilities = Find(ReadTlvMap(reader), 0x0005).value_or(Bytes{});
    } else if (frame.is(0x0001, 0x001E)) {
        onSetStatus(link, frame);
    } else if (frame.is(0x0001, 0x0002)) {
        onClientReady(link);
    } else if (!frame.is(0x0013, 0x0007) && !frame.is(0x0004, 0x0002) &&
               !frame.is(0x0001, 0x0011)) {
        return false;  // 13/07, 04/02 and 01/11 need no answer
    }
    return true;
}

void TestServer::Impl::sendSelfInfo(Link& link, uint32_t requestId) {
    if (strike(link, Step::SelfInfoRequest) == Strike::Proceed) {
        sendSnac(link, 0x0001, 0x000F, requestId, UserInfoBlock(link.uin, link.status, {}));
    }
}

void TestServer::Impl::sendList(Link& link, uint32_t requestId) {
    // Must precede the strike, which copies this id into link.endlessList when the endless-list
    // fault is set.
    link.listRequestId = requestId;
    if (strike(link, Step::ListRequest) != Strike::Proceed) {
        return;
    }
    // Without an account the reply is one empty part, so the client still gets an answer. Flag
    // 0x0001 marks a part that has a successor: three parts carry 1, 1, 0, all under the same
    // request id.
    const auto account = accounts.find(link.uin);
    const std::vector<std::vector<SsiItem>> parts = account == accounts.end()
                                                        ? std::vector<std::vector<SsiItem>>{{}}
                                                        : account->second.listInParts();
    for (size_t i = 0; i < parts.size(); ++i) {
        const uint16_t flags = i + 1 < parts.size() ? 0x0001 : 0x0000;
        sendSnac(link, 0x0013, 0x0006, requestId, SsiReplyBody(parts[i]), flags);
    }
}

// Requires link.endlessList to be set, as it is dereferenced unchecked. Each call sends the same
// 3000 items, ids 1 to 3000 and names "9000000" to "9002999", always flagged as having a
// successor. sendFrame rejects payloads above 65535 bytes, so items may average no more than 21
// bytes; mind that before lengthening names or raising the count.
void TestServer::Impl::sendEndlessListPart(Link& link) {
    // As many short contacts as one frame holds, so a bound on items is reached soon.
    std::vector<SsiItem> items(3'000);
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].name = std::to_string(9'000'000 + i);
        items[i].groupId = 1;
        items[i].itemId = static_cast<uint16_t>(i + 1);
    }
    sendSnac(link, 0x0013, 0x0006, *link.endlessList, SsiReplyBody(items), 0x0001);
}

void TestServer::Impl::onSetStatus(Link& link, const RecordedFrame& frame) {
    const Bytes body = frame.body();
    SpanReader reader(body);
    const std::optional<Bytes> value = Find(ReadTlvMap(reader), 0x0006);
    if (!value || value->size() < 4) {
        error(link, "01/1E without a status");
        return;
    }
    // The status is the low half of a 4-byte value: 00 00 01 00 gives 0x0100, which is kInvisible.
    // Before 01/02 it is only stored, and onClientReady announces it.
    link.status = static_cast<uint16_t>(((*value)[2] << 8) | (*value)[3]);
    if (link.online) {
        announce(link);
    }
}

// Turns a negotiated link into the account's live session. The previous session is looked up and
// signed off before sessions is overwritten, since afterwards it could no longer be found by uin.
// Watchers are then told, the client gets the presence of its contacts, and authorization requests
// follow in a loop of their own so that they come after all presences.
void TestServer::Impl::onClientReady(Link& link) {
    if (link.online) {
        error(link, "01/02 a second time");
        return;
    }
    if (Link* previous = session(link.uin)) {
        signOffPrevious(*previous);
    }
    link.online = true;
    sessions[link.uin] = link.id;
    announce(link);
    const auto account = accounts.find(link.uin);
    if (account != accounts.end()) {
        const std::vector<std::string> contacts = account->second.contactUins();
        for (const std::string& contact : contacts) {
            sendPresenceOf(link, contact);
        }
        for (const std::string& contact : contacts) {
            askAuthorization(link, contact);
        }
    }
    // Last on purpose: everything above is already queued when the fault acts, and no answer
    // remains to be withheld.
    strike(link, Step::Online);
}

// A second login of the same account pushes the first one out.
void TestServer::Impl::signOffPrevious(Link& previous) {
    if (options.behaviour.shortSignOff) {
        // A channel-4 header cut off after the sequence number, with no length field. sendFrame
        // cannot produce that, so the sequence is written and advanced by hand.
        sendRaw(previous, Bytes{0x2A, 0x04, static_cast<uint8_t>(previous.sequence >> 8),
                                static_cast<uint8_t>(previous.sequence & 0xFF)});
        ++previous.sequence;
    } else {
        sendFrame(previous, 4, DisconnectPayload(kSignedOnElsewhere));
    }
    closeAfterFlush(previous);
    // While the old link drains its output, this keeps it out of presence announcements, list
    // pushes and message delivery.
    previous.online = false;
}

// ---- Family 0x15 ----

void TestServer::Impl::onMetaRequest(Link& link, const RecordedFrame& frame) {
    const std::optional<MetaRequest> request = ReadMetaRequest(frame.body());
    if (!request) {
        error(link, "unreadable 15/02");
        return;
    }
    if (UinText(request->owner) != link.uin) {
        error(link, "15/02 for another owner " + UinText(request->owner));
    }
    if (options.behaviour.metaOnlyWhenReady && !link.online) {
        return;  // no session to answer to yet
    }
    if (request->type == 0x003C) {
        sendOfflineMessages(link, *request, frame.requestId);
    } else if (request->type == 0x003E) {
        // Stored messages go away here, on the client's explicit request, and not when they are
        // sent. A client that fetches them without this step gets them again next time.
        offline.erase(link.uin);
    } else if (request->type == 0x07D0 &&
               (request->subtype == 0x04B2 || request->subtype == 0x04D0)) {
        sendUserInfo(link, *request, frame.requestId);
    } else {
        error(link, "unexpected 15/02 request type " + Hex16(request->type));
    }
}

// Sends one 0x0041 reply per stored message and then a closing 0x0042, which is sent even when
// nothing was stored because it tells the client that the list is over. Two messages give 41, 41,
// 42 with flags 1, 1, 0.
void TestServer::Impl::sendOfflineMessages(Link& link, const MetaRequest& request,
                                           uint32_t requestId) {
    if (strike(link, Step::OfflineRequest) != Strike::Proceed) {
        return;
    }
    const auto stored = offline.find(link.uin);
    if (stored != offline.end()) {
        for (const OfflineMessage& message : stored->second) {
            sendSnac(
                link, 0x0015, 0x0003, requestId,
                MetaReplyBody(request.owner, 0x0041, request.sequence, OfflineMessageData(message)),
                0x0001);
        }
    }
    sendSnac(link, 0x0015, 0x0003, requestId,
             MetaReplyBody(request.owner, 0x0042, request.sequence, Bytes{0x00}));
}

// Answers one query with four replies under the same request id and sequence, flagged 1, 1, 1, 0.
// For an unknown target, the configured behaviour chooses between an error reply and dropping the
// whole connection.
void TestServer::Impl::sendUserInfo(Link& link, const MetaRequest& request, uint32_t requestId) {
    const auto account = accounts.find(UinText(request.target));
    if (account == accounts.end()) {
        if (options.behaviour.unknownInfoEndsSession) {
            link.abort = true;
        } else {
            sendSnac(link, 0x0015, 0x0001, requestId, MetaErrorBody(0x0014));
        }
        return;
    }
    const UserInfo& info = account->second.info;
    const Bytes replies[] = {BasicInfoData(info), WorkInfoData(info), MoreInfoData(info),
                             NotesInfoData(info)};
    for (size_t i = 0; i < std::size(replies); ++i) {
        const uint16_t flags = i + 1 < std::size(replies) ? 0x0001 : 0x0000;
        sendSnac(link, 0x0015, 0x0003, requestId,
                 MetaReplyBody(request.owner, 0x07DA, request.sequence, replies[i]), flags);
    }
}

// ---- Presence ----

bool TestServer::Impl::isPresent(const std::string& uin) const {
    const auto account = accounts.find(uin);
    if (account != accounts.end() && account->second.present()) {
        return true;
    }
    const Link* link = session(uin);
    return link && link->online;
}

// A contact may be watched through 03/04, kept in the link, or through the account's stored list.
// Either is enough to receive presence.
bool TestServer::Impl::watches(const Link& link, const std::string& uin) const {
    if (link.watched.count(uin) != 0) {
        return true;
    }
    const auto account = accounts.find(link.uin);
    return account != accounts.end() && account->second.lists(uin);
}

void TestServer::Impl::sendPresenceOf(Link& to, const std::string& uin) {
    if (!isPresent(uin)) {
        return;
    }
    // A real session takes precedence over the account's preset status and capabilities. Without a
    // session, isPresent can have been true only through the account, so at() finds it.
    const Link* subject = session(uin);
    if (subject) {
        sendSnac(to, 0x0003, 0x000B, 0, UserInfoBlock(uin, subject->status, subject->capabilities));
    } else {
        const Account& account = accounts.at(uin);
        sendSnac(to, 0x0003, 0x000B, 0, UserInfoBlock(uin, account.status, account.capabilities));
    }
}

void TestServer::Impl::askAuthorization(Link& to, const std::string& uin) {
    const auto account = accounts.find(uin);
    if (account != accounts.end() && !account->second.asksAuthorization.empty()) {
        sendSnac(to, 0x0013, 0x0019, 0, AuthRequestBody(uin, account->second.asksAuthorization));
    }
}

// Tells the other online links that watch the subject about its current status. An invisible
// subject is reported as offline, so going invisible looks to watchers like signing off.
void TestServer::Impl::announce(const Link& subject) {
    for (auto& [id, link] : links) {
        if (link.online && link.id != subject.id && watches(link, subject.uin)) {
            if (subject.status == kInvisible) {
                sendSnac(link, 0x0003, 0x000C, 0, UserOfflineBody(subject.uin));
            } else {
                sendSnac(link, 0x0003, 0x000B, 0,
                         UserInfoBlock(subject.uin, subject.status, subject.capabilities));
            }
        }
    }
}

// Takes the uin rather than the link, so the sender is excluded by name and not by id as in
// announce. onClosed removes the session entry before calling this.
void TestServer::Impl::announceOffline(const std::string& uin) {
    for (auto& [id, link] : links) {
        if (link.online && link.uin != uin && watches(link, uin)) {
            sendSnac(link, 0x0003, 0x000C, 0, UserOfflineBody(uin));
        }
    }
}

// ---- Session commands ----

bool TestServer::Impl::onSessionSnac(Link& link, const RecordedFrame& frame) {
    if (frame.is(0x0004, 0x0006)) {
        onSendMessage(link, frame);
    } else if (frame.is(0x0004, 0x000B)) {
        onClientAck(link, frame);
    } else if (frame.is(0x0004, 0x0014)) {
        onTyping(link, frame);
    } else if (frame.is(0x0013, 0x0008) || frame.is(0x0013, 0x0009) || frame.is(0x0013, 0x000A)) {
        onSsiEdit(link, frame);
    } else if (frame.is(0x0013, 0x0018)) {
        onAuthRequest(link, frame);
    } else if (frame.is(0x0013, 0x001A)) {
        onAuthReply(link, frame);
    } else if (frame.is(0x0003, 0x0004)) {
        onBuddyAdd(link, frame);
    } else if (!frame.is(0x0013, 0x0011) && !frame.is(0x0013, 0x0012)) {
        return false;  // edit begin and end need no answer
    }
    return true;
}

void TestServer::Impl::onSendMessage(Link& link, const RecordedFrame& frame) {
    const std::optional<OutgoingMessage> message = ReadOutgoingMessage(frame.body());
    if (!message) {
        error(link, "unreadable 04/06");
        return;
    }
    if (message->channel != 1) {
        error(link, "04/06 on channel " + std::to_string(message->channel));
        return;
    }
    // deliverMessage and echoMessage dereference this TLV without a test and rely on this check.
    // All the checks come before the strike, so a malformed message does not use up a fault.
    if (!Find(message->tlvs, 0x0002)) {
        error(link, "04/06 without a message TLV");
        return;
    }
    if (strike(link, Step::MessageSent) != Strike::Proceed) {
        return;
    }
    deliverMessage(link, *message, frame.requestId);
}

// A recipient with a live session gets the message. One that is merely preset as present gets
// nothing, yet the sender sees success. For an absent one the message is stored, or answered with
// an 04/01 error if storing was not asked for, the account is unknown or the text is unreadable.
// That error returns early, so neither acknowledgement nor echo follows it.
void TestServer::Impl::deliverMessage(Link& link, const OutgoingMessage& message,
                                      uint32_t requestId) {
    const Bytes fragments = *Find(message.tlvs, 0x0002);
    const auto account = accounts.find(message.recipient);
    const bool echo = account != accounts.end() && account->second.echo;
    const bool present = account != accounts.end() && account->second.present();
    Link* recipient = session(message.recipient);
    if (recipient && recipient->online) {
        sendSnac(*recipient, 0x0004, 0x0007, 0,
                 Channel1MessageBody(message.cookie, link.uin, link.status, fragments));
    } else if (!present) {
        const std::optional<MessageText> text = ReadMessageText(fragments);
        if (!message.storeIfOffline() || account == accounts.end() || !text) {
            sendSnac(link, 0x0004, 0x0001, requestId, IcbmErrorBody(0x0004));
            return;
        }
        std::vector<OfflineMessage>& store = offline[message.recipient];
        // The limit holds per recipient. A message beyond it is dropped, but the sender is still
        // acknowledged as if it had been stored.
        if (store.size() < kMaxOffline) {
            store.push_back(OfflineMessage{
                link.uin, options.behaviour.offlineAsUtf8 ? Utf8Text(*text) : NarrowText(*text)});
        }
    }
    if (message.wantsAck()) {
        sendSnac(link, 0x0004, 0x000C, requestId,
                 ServerAckBody(message.cookie, 1, message.recipient));
    }
    if (echo) {
        echoMessage(link, message);
    }
}

// Returns the same fragments as though the recipient had written them. The cookie is raised by
// one, so 41 comes back as 42 and the client can tell the echo from its own message.
void TestServer::Impl::echoMessage(Link& link, const OutgoingMessage& message) {
    sendSnac(
        link, 0x0004, 0x0007, 0,
        Channel1MessageBody(message.cookie + 1, message.recipient, 0, *Find(message.tlvs, 0x0002)));
}

// The uin in the notice names the sender of the original message. It is replaced by the
// acknowledging client's own uin on the way, so that the sender learns who confirmed; the cookie
// and the rest pass unchanged. Without a session for the sender the notice is dropped.
void TestServer::Impl::onClientAck(Link& link, const RecordedFrame& frame) {
    const std::optional<UinNotice> ack = ReadIcbmNotice(frame.body());
    if (!ack) {
        error(link, "unreadable 04/0B");
        return;
    }
    if (Link* sender = session(ack->uin)) {
        Builder body;
        body.u64(ack->cookie).u16(ack->channel).uin(link.uin).bytes(ack->rest);
        sendSnac(*sender, 0x0004, 0x000B, 0, body.take());
    }
}

void TestServer::Impl::onTyping(Link& link, const RecordedFrame& frame) {
    const std::optional<UinNotice> typing = ReadIcbmNotice(frame.body());
    if (!typing || typing->rest.size() < 2) {
        error(link, "unreadable 04/14");
        return;
    }
    // Big-endian: bytes 00 02 give state 2. A live session receives the notice; failing that, an
    // account set to type back mirrors the same state to the client.
    const uint16_t state = static_cast<uint16_t>((typing->rest[0] << 8) | typing->rest[1]);
    if (Link* to = session(typing->uin)) {
        sendSnac(*to, 0x0004, 0x0014, 0, TypingBody(link.uin, state));
        return;
    }
    const auto account = accounts.find(typing->uin);
    if (account != accounts.end() && account->second.typesBack) {
        sendSnac(link, 0x0004, 0x0014, 0, TypingBody(typing->uin, state));
    }
}

void TestServer::Impl::onSsiEdit(Link& link, const RecordedFrame& frame) {
    const std::optional<std::vector<SsiItem>> items = ReadSsiItems(frame.body());
    // The account check is needed as well as the parse, because applyListEdit uses accounts.at,
    // which throws for an unknown uin.
    if (!items || accounts.find(link.uin) == accounts.end()) {
        error(link, "unreadable " + SnacName(frame));
        return;
    }
    std::vector<SsiItem> accepted;
    const std::vector<uint16_t> results = applyListEdit(link.uin, frame.subtype, *items, accepted);
    sendSnac(link, 0x0013, 0x000E, frame.requestId, SsiModAckBody(results));
    if (options.behaviour.pushListEdits) {
        pushListEdit(link.uin, frame.subtype, accepted, link.id);
    }
}

// Applies the edits one by one and returns a result code per item, in request order; items with
// result 0 are also appended to accepted. Later items see the effect of earlier ones, so adding
// the same item twice in one request yields 0 and then 0x000A. Subtype 0x0008 adds, 0x0009
// updates, and whatever else arrives deletes.
std::vector<uint16_t> TestServer::Impl::applyListEdit(const std::string& uin, uint16_t subtype,
                                                      const std::vector<SsiItem>& items,
                                                      std::vector<SsiItem>& accepted) {
    std::vector<SsiItem>& list = accounts.at(uin).list;
    std::vector<uint16_t> results;
    for (const SsiItem& item : items) {
        // Items are keyed by group and item id (and kind).
        const auto same = std::find_if(list.begin(), list.end(),
                                       [&](const SsiItem& held) { return held.sameItem(item); });
        // An update of a missing item becomes an add if the behaviour allows it, and then the size
        // limit and the notice to the added contact apply to it too. Otherwise it falls through to
        // "not found".
        const bool adds = subtype == 0x0008 || (subtype == 0x0009 && same == list.end() &&
                                                options.behaviour.updateAddsMissingItems);
        uint16_t result = 0;
        if (adds) {
            if (same != list.end()) {
                result = 0x000A;  // already there
            } else if (list.size() >= kMaxListItems) {
                result = 0x000C;  // limit reached
            } else {
                list.push_back(item);
                if (item.type == kItemContact) {
                    if (Link* added = session(item.name)) {
                        sendSnac(*added, 0x0013, 0x001C, 0, YouWereAddedBody(uin));
                    }
                }
            }
        } else if (same == list.end()) {
            result = 0x0002;  // not found
        } else if (subtype == 0x0009) {
            *same = item;
        } else {
            list.erase(same);
        }
        if (result == 0) {
            accepted.push_back(item);
        }
        results.push_back(result);
    }
    return results;
}

// Repeats accepted edits to other online connections of the same account, using the subtype of the
// original edit. The link that made the edit is left out, as it has its 13/0E acknowledgement.
void TestServer::Impl::pushListEdit(const std::string& uin, uint16_t subtype,
                                    const std::vector<SsiItem>& accepted, int exceptLink) {
    if (accepted.empty()) {
        return;
    }
    Builder body;
    for (const SsiItem& item : accepted) {
        WriteSsiItem(body, item);
    }
    const Bytes bytes = body.take();
    for (auto& [id, other] : links) {
        if (id != exceptLink && other.kind == ConnectionKind::Bos && other.online &&
            other.uin == uin) {
            sendSnac(other, 0x0013, subtype, 0, bytes);
        }
    }
}

// Passes a 13/18 on as 13/19, exchanging the target's uin for the requester's so the target knows
// whom to answer. Nothing is stored: without a session for the target the request is lost.
void TestServer::Impl::onAuthRequest(Link& link, const RecordedFrame& frame) {
    const std::optional<AuthNotice> request = ReadAuthRequest(frame.body());
    if (!request) {
        error(link, "unreadable 13/18");
        return;
    }
    if (Link* to = session(request->uin)) {
        sendSnac(*to, 0x0013, 0x0019, 0, AuthRequestBody(link.uin, request->reason));
    }
}

void TestServer::Impl::onAuthReply(Link& link, const RecordedFrame& frame) {
    const std::optional<AuthNotice> reply = ReadAuthReply(frame.body());
    if (!reply) {
        error(link, "unreadable 13/1A");
        return;
    }
    if (Link* to = session(reply->uin)) {
        sendSnac(*to, 0x0013, 0x001B, 0, AuthReplyBody(link.uin, reply->granted, reply->reason));
    }
}

void TestServer::Impl::onBuddyAdd(Link& link, const RecordedFrame& frame) {
    for (const std::string& uin : ReadBuddyAdd(frame.body())) {
        // The order of the tests matters. The insertion happens before online is looked at, so
        // contacts added ahead of 01/02 are remembered and watches finds them later. A uin already
        // in the set fails the insertion and triggers no second presence.
        if (link.watched.size() < 1000 && link.watched.insert(uin).second && link.online) {
            sendPresenceOf(link, uin);
        }
    }
}

}  // namespace vastren::testserver
