// The test server's inside: the poll loop and sockets (test_server.cpp) and the protocol
// it speaks per connection (server_session.cpp). Everything here runs under `mutex`.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_server.h"

namespace vastren::testserver {

using Clock = std::chrono::steady_clock;

enum class LinkState {
    AwaitIdent,           // login: hello sent
    AwaitKeyRequest,      // login: the client sent the version alone, 17/06 comes next
    AwaitHash,            // login: 17/07 key sent
    LoginDone,            // login: reply sent, only the empty ack may follow
    AwaitCookie,          // BOS: hello sent
    AwaitFamilyVersions,  // BOS: 01/03 sent
    AwaitRatesRequest,    // BOS: 01/18 sent
    Negotiated,           // BOS: 01/07 sent; start-up and session commands
    Refused,              // anything further is ignored
};

enum class Strike { Proceed, Stop, Refuse };

// One live connection.
struct Link {
    int id = 0;
    int fd = -1;
    ConnectionKind kind = ConnectionKind::Login;
    LinkState state = LinkState::AwaitIdent;
    Bytes input;
    Bytes output;
    Clock::time_point holdUntil{};
    bool closeAfterFlush = false;
    uint32_t listRequestId = 0;
    std::optional<uint32_t> endlessList;  // set: the 13/05 with this id is answered for ever
    bool abortAfterFlush = false;
    bool abort = false;
    bool closed = false;
    uint16_t sequence = 0x1000;
    std::string authKey;  // login: the key of the challenge login
    // BOS session
    std::string uin;
    bool online = false;
    bool ratesAcked = false;
    uint16_t status = 0;
    Bytes capabilities;
    std::set<std::string> watched;  // added with 03/04 for this session
    std::string peer;               // the client's address, for the login rate limit
};

struct TestServer::Impl {
    explicit Impl(ServerOptions serverOptions) : options(std::move(serverOptions)) {}

    // ---- Network (test_server.cpp) ----
    bool listen();
    void run();
    void wake() const;
    void acceptOn(int listener, ConnectionKind kind);
    void readFrom(Link& link);
    void flush(Link& link);
    void reap();
    void closeDescriptors();
    int pollTimeout() const;
    void changed();

    // ---- Protocol (server_session.cpp) ----
    void onAccepted(Link& link);
    void onFrame(Link& link, const Bytes& frameBytes);
    void onClosed(Link& link);

    void onLoginFrame(Link& link, const RecordedFrame& frame);
    void onIdent(Link& link, const RecordedFrame& frame);
    void onKeyRequest(Link& link, const RecordedFrame& frame);
    void onHashLogin(Link& link, const RecordedFrame& frame);
    // The reply TLVs (accept or refusal) for a login, or nothing when a fault stopped it.
    std::optional<Bytes> decideLogin(Link& link, const std::string& uin, bool passwordOk);
    void afterLoginReply(Link& link);
    void onBosFrame(Link& link, const RecordedFrame& frame);
    void onCookie(Link& link, const RecordedFrame& frame);
    void onSnac(Link& link, const RecordedFrame& frame);
    bool onNegotiationSnac(Link& link, const RecordedFrame& frame);
    bool onStartupSnac(Link& link, const RecordedFrame& frame);
    bool onSessionSnac(Link& link, const RecordedFrame& frame);
    void sendList(Link& link, uint32_t requestId);
    void sendEndlessListPart(Link& link);
    void sendSelfInfo(Link& link, uint32_t requestId);
    void onMetaRequest(Link& link, const RecordedFrame& frame);
    void sendOfflineMessages(Link& link, const MetaRequest& request, uint32_t requestId);
    void sendUserInfo(Link& link, const MetaRequest& request, uint32_t requestId);
    void onClientReady(Link& link);
    void onSetStatus(Link& link, const RecordedFrame& frame);
    void onSendMessage(Link& link, const RecordedFrame& frame);
    void deliverMessage(Link& link, const OutgoingMessage& message, uint32_t requestId);
    void echoMessage(Link& link, const OutgoingMessage& message);
    void onClientAck(Link& link, const RecordedFrame& frame);
    void onTyping(Link& link, const RecordedFrame& frame);
    // The authorization request of a scripted contact, sent at the lister's login.
    void askAuthorization(Link& to, const std::string& uin);
    void onSsiEdit(Link& link, const RecordedFrame& frame);
    // Applies an edit to the account's list: a result code per item, and the items it
    // took into accepted.
    std::vector<uint16_t> applyListEdit(const std::string& uin, uint16_t subtype,
                                        const std::vector<SsiItem>& items,
                                        std::vector<SsiItem>& accepted);
    // The accepted items to every online session of the account but the one it came on.
    void pushListEdit(const std::string& uin, uint16_t subtype,
                      const std::vector<SsiItem>& accepted, int exceptLink);
    void onAuthRequest(Link& link, const RecordedFrame& frame);
    void onAuthReply(Link& link, const RecordedFrame& frame);
    void onBuddyAdd(Link& link, const RecordedFrame& frame);
    // Refusal code for a login, or 0 to accept it.
    uint16_t loginRefusal(const Link& link, const std::string& uin, bool passwordOk,
                          bool forcedRefusal);
    void signOffPrevious(Link& previous);

    // Presence
    bool isPresent(const std::string& uin) const;
    bool watches(const Link& link, const std::string& uin) const;
    void announce(const Link& subject);
    void announceOffline(const std::string& uin);
    void sendPresenceOf(Link& to, const std::string& uin);

    Strike strike(Link& link, Step step);
    void error(const Link& link, const std::string& message);
    void sendFrame(Link& link, uint8_t channel, const Bytes& payload);
    void sendSnac(Link& link, uint16_t family, uint16_t subtype, uint32_t requestId,
                  const Bytes& body, uint16_t flags = 0);
    void sendRaw(Link& link, const Bytes& bytes);
    void closeAfterFlush(Link& link);
    Link* session(const std::string& uin);
    const Link* session(const std::string& uin) const;
    ConnectionRecord& record(const Link& link);

    const ServerOptions options;

    mutable std::mutex mutex;
    mutable std::condition_variable changedSignal;
    uint64_t generation = 0;

    std::thread thread;
    bool stopping = false;
    bool started = false;
    int wakeFd = -1;
    int loginListener = -1;
    int bosListener = -1;
    // Out of descriptors: listeners leave the poll set until a connection closes, since
    // a listener that cannot accept stays readable.
    bool acceptPaused = false;
    uint16_t loginPort = 0;
    uint16_t bosPort = 0;

    std::map<std::string, Account> accounts;
    std::map<Step, Fault> faults;
    std::vector<Step> fired;
    std::vector<std::string> errors;
    std::vector<ConnectionRecord> records;  // index = id - 1
    std::map<int, Link> links;
    std::map<Bytes, std::string> cookies;  // cookie -> UIN, used once
    std::map<std::string, std::vector<OfflineMessage>> offline;
    std::map<std::string, int> sessions;  // UIN -> online BOS link
    uint32_t nextCookie = 1;
    std::map<std::string, std::vector<Clock::time_point>> loginTimes;  // address -> recent
};

}  // namespace vastren::testserver
