// An OSCAR login and BOS server on loopback for integration tests. It answers the
// client per command, records every frame each connection sent, reports commands it did
// not expect as errors, and injects faults at chosen steps. One thread serves both ports
// with poll; every public operation is safe to call from any thread.
//
//   TestServer server;
//   server.addAccount(Account("1234", "secret").group(1, "Friends").contact("5678", 1, 1));
//   server.setFault(Step::LoginReplySent, Action::Close);
//   ASSERT_TRUE(server.start());
//   ... point the client at 127.0.0.1:server.loginPort() ...
//   ASSERT_TRUE(server.waitFor([&] { return server.isOnline("1234"); }));
//   EXPECT_TRUE(server.errors().empty());
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts.h"
#include "faults.h"
#include "protocol/flap.h"
#include "wire.h"

namespace vastren::testserver {

enum class ConnectionKind { Login, Bos };

struct RecordedFrame {
    uint8_t channel = 0;
    uint16_t sequence = 0;
    Bytes bytes;  // the whole frame, header included, exactly as it travelled
    bool isSnac = false;
    uint16_t family = 0;
    uint16_t subtype = 0;
    uint16_t flags = 0;
    uint32_t requestId = 0;

    Bytes payload() const;
    Bytes body() const;  // the SNAC body (after any skipped block); empty for other frames
    // The frame as the codec reads it (client-to-server kinds read as SNAC_UNKNOWN).
    t_ptr<FLAP> flap() const;
    bool is(uint16_t snacFamily, uint16_t snacSubtype) const {
        return isSnac && family == snacFamily && subtype == snacSubtype;
    }
};

struct ConnectionRecord {
    int id = 0;
    ConnectionKind kind = ConnectionKind::Login;
    std::string uin;  // once the identification or the cookie named it
    bool open = true;
    std::vector<RecordedFrame> received;  // from the client, in order
    std::vector<RecordedFrame> sent;      // by the server, in order (garbage as channel 0)
};

// What the server does where OSCAR servers differ. The defaults are the server the client
// was first built against; Revival() is the open server that today's networks run.
struct ServerBehaviour {
    // 15/02 requests that come before 01/02 are dropped without an answer.
    bool metaOnlyWhenReady = false;
    // A second login of the same UIN ends the first with a bare 4-byte channel-4 frame
    // (no length field) instead of a disconnect notice.
    bool shortSignOff = false;
    // An information request for a UIN without an account ends the whole session.
    bool unknownInfoEndsSession = false;
    // Stored messages keep their Unicode text and are served as UTF-8 bytes.
    bool offlineAsUtf8 = false;
    // The TLV 0x0008 code of a refused login with a wrong password.
    uint16_t wrongPasswordCode = 0x0005;
    // More logins than this from one address within a minute are refused (0x0018);
    // 0: no limit.
    int loginsPerMinute = 0;
    // A 13/09 for an item (group id, item id) the list does not hold adds it, so an
    // update that names another group leaves the old item where it was.
    bool updateAddsMissingItems = false;
    // List edits of one session reach the account's other sessions as 13/08, 13/09 and
    // 13/0A.
    bool pushListEdits = false;

    static ServerBehaviour Revival();
};

enum class Profile { Default, Revival };

struct ServerOptions {
    uint16_t loginPort = 0;  // 0: ephemeral
    uint16_t bosPort = 0;
    std::string host = "127.0.0.1";
    // Replaces "<host>:<bosPort>" in the login reply, e.g. to point at a dead port.
    std::string bosAddress;
    // Close the login connection as soon as the reply is out, as live servers do.
    bool closeLoginAfterReply = false;
    int rateClasses = 1;
    ServerBehaviour behaviour;

    // The options of a profile: behaviour and the login close that goes with it.
    static ServerOptions For(Profile profile);
};

// "default" or "revival"; nothing for any other name.
std::optional<Profile> ParseProfile(std::string_view name);
std::string_view ProfileName(Profile profile);

class TestServer {
public:
    explicit TestServer(ServerOptions options = {});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Binds both ports and starts serving; false (with errors() saying why) on failure.
    bool start();
    // Stops the thread and closes every descriptor; idempotent.
    void stop();
    uint16_t loginPort() const;
    uint16_t bosPort() const;
    // A loopback port with nothing listening behind it.
    static uint16_t UnusedPort();

    // ---- Set-up (any time) ----
    void addAccount(Account account);
    void setFault(Step step, Fault fault);
    void clearFaults();
    // A message waiting in the offline store of `to`.
    void storeOfflineMessage(const std::string& to, OfflineMessage message);

    // ---- Observation ----
    std::vector<ConnectionRecord> connections() const;
    std::vector<ConnectionRecord> connections(ConnectionKind kind) const;
    // The frames of the index-th connection of a kind (in accept order); empty if none.
    std::vector<RecordedFrame> received(ConnectionKind kind, size_t index = 0) const;
    std::vector<std::string> errors() const;
    // The steps at which faults struck, in order.
    std::vector<Step> faultsFired() const;
    bool isOnline(const std::string& uin) const;
    std::optional<uint16_t> status(const std::string& uin) const;
    std::vector<SsiItem> serverList(const std::string& uin) const;
    std::vector<OfflineMessage> offlineMessages(const std::string& uin) const;
    // Waits until condition() holds or the time-out passes, re-checking whenever the
    // server's state changes; returns the last result. The condition may call any of
    // the observers above.
    bool waitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // The first frame a client sent on a connection of that kind that matches, once it
    // has arrived; nothing after the time-out.
    std::optional<RecordedFrame> waitForFrame(
        ConnectionKind kind, const std::function<bool(const RecordedFrame&)>& match,
        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    std::optional<RecordedFrame> waitForSnac(
        uint16_t family, uint16_t subtype,
        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // ---- Actions on a logged-in user's BOS connection; false when not online ----
    bool sendChannel1(const std::string& to, const std::string& from, const std::string& text,
                      bool unicode = false, uint64_t cookie = 1);
    bool sendChannel2(const std::string& to, const std::string& from, const std::string& text,
                      bool utf8 = false, uint64_t cookie = 2);
    bool sendChannel4(const std::string& to, const std::string& from, const std::string& text,
                      uint8_t messageType = 1, uint64_t cookie = 4);
    bool sendUserOnline(const std::string& to, const std::string& uin, uint16_t status,
                        bool utf8Capable);
    bool sendUserOffline(const std::string& to, const std::string& uin);
    bool sendTyping(const std::string& to, const std::string& from, uint16_t state);
    bool sendAuthRequest(const std::string& to, const std::string& from,
                         const std::string& reason = {});
    bool sendAuthReply(const std::string& to, const std::string& from, bool granted);
    bool sendYouWereAdded(const std::string& to, const std::string& from);
    // An edit of uin's list made elsewhere (another session, the account's web page):
    // applied as a client's 13/08, 13/09 or 13/0A would be and sent to the account's
    // online session. False when the account is unknown or the subtype is none of those.
    bool editList(const std::string& uin, uint16_t subtype, const std::vector<SsiItem>& items);
    bool sendSnac(const std::string& to, uint16_t family, uint16_t subtype, uint16_t flags,
                  uint32_t requestId, const Bytes& body);
    bool sendRaw(const std::string& to, const Bytes& bytes);
    // Channel-4 notice, then close.
    bool disconnect(const std::string& uin, uint16_t reason = 1);
    // Close (after sending what is queued) or, with abort, reset at once.
    bool closeSession(const std::string& uin, bool abort = false);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vastren::testserver
