/*
 * Plays the client side of a FLAP/SNAC session over one TCP socket, step by step on the caller's
 * thread. Outgoing frames end in sendBytes; send and sendSnac number them from one shared counter.
 * Incoming bytes are appended by fill to input_, from which receive cuts whole frames and
 * receiveRaw takes plain bytes, so whatever one call leaves there the next one sees. login,
 * negotiate and startUp must run in that order, as signOn does: login yields the cookie that
 * negotiate presents on a second connection, and startUp goes on over that connection.
 */
#include "raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/family01.h"
#include "protocol/family02.h"
#include "protocol/family03.h"
#include "protocol/family04.h"
#include "protocol/family09.h"
#include "protocol/family13.h"
#include "protocol/family15.h"

namespace vastren::testserver {

namespace {

using Clock = std::chrono::steady_clock;

// Widens uin and password char by char, one UTF-16 unit for each byte, so both are expected to be
// ASCII; a multi-byte UTF-8 letter would turn into several wrong units.
t_ptr<FLAP> MakeIdent(const std::string& uin, const std::string& password) {
    const std::u16string wideUin(uin.begin(), uin.end());
    const std::u16string widePassword(password.begin(), password.end());
    TLVVector tlvs{MakeTextTLV(0x0001, wideUin), MakePasswordTLV(widePassword),
                   MakeTextTLV(0x0003, u"raw test client"), MakeTLV16(0x0016, 0x010A),
                   MakeTLV32(0x0014, 0x55)};
    return make_t<FLAP_CLI_IDENT>(tlvs);
}

t_ptr<charvector> ToBuffer(const Bytes& bytes) {
    return make_t<charvector>(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<int32_t>(bytes.size()));
}

}  // namespace

// The socket belongs to this object alone, which is why copying is deleted: two copies would close
// the same descriptor twice.
RawClient::~RawClient() {
    close();
}

// Drops an earlier connection first, so one object can serve for login and BOS in turn. host must
// be a numeric IPv4 or IPv6 address, since inet_pton resolves no names: "::1" works, "localhost"
// returns false before a socket is opened.
bool RawClient::connect(uint16_t port, const std::string& host) {
    close();
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    const sockaddr* address = nullptr;
    socklen_t length = 0;
    if (::inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        address = reinterpret_cast<const sockaddr*>(&v4);
        length = sizeof v4;
    } else if (::inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        address = reinterpret_cast<const sockaddr*>(&v6);
        length = sizeof v6;
    } else {
        return false;
    }
    // The family comes from whichever address parsed above. SOCK_CLOEXEC keeps the descriptor out
    // of programs the test process may start.
    fd_ = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || ::connect(fd_, address, length) != 0) {
        close();
        return false;
    }
    // Without TCP_NODELAY, small frames could be held back until the peer acknowledges earlier
    // data, which would slow down these short exchanges.
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
}

// Also clears the state left by the old connection, so stale bytes or an old end of stream cannot
// leak into the next one. sequence_ is left alone: numbering runs on across connections. Calling
// it twice does no harm, as fd_ is -1 after the first.
void RawClient::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    input_.clear();
    peerClosed_ = false;
    framesReceived_ = 0;
}

// The kernel may take only part of the data, so this loops from done until the rest is out.
// Returns false when no socket is open, even for empty bytes.
bool RawClient::sendBytes(const Bytes& bytes) {
    size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the whole test process.
        const ssize_t sent = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        done += static_cast<size_t>(sent);
    }
    return fd_ >= 0;
}

// Writes the number into the caller's frame, hence the non-const reference, and must do so before
// encode. The counter advances even if sending then fails, and wraps from 0xFFFF to 0.
bool RawClient::send(FLAP& frame) {
    frame.setSequence(sequence_++);
    const t_ptr<charvector> bytes = frame.encode();
    return sendBytes(Bytes(bytes->bytes(), bytes->bytes() + bytes->length()));
}

// For bodies given as raw bytes, valid or not: they are wrapped in a SNAC header with flags 0 and
// a channel-2 frame, numbered from the same counter as send.
bool RawClient::sendSnac(uint16_t family, uint16_t subtype, uint32_t requestId, const Bytes& body) {
    return sendBytes(EncodeFrame(2, sequence_++, EncodeSnac(family, subtype, 0, requestId, body)));
}

// Waits for one readable event and does one read of up to 8192 bytes, which may hold part of a
// frame or several. False means either a time-out or the end of the connection; only the latter
// sets peerClosed_, so callers that care must look at that flag.
bool RawClient::fill(std::chrono::milliseconds timeout) {
    if (fd_ < 0 || peerClosed_) {
        return false;
    }
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0) {
        return false;
    }
    uint8_t chunk[8192];
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) {
        peerClosed_ = true;
        return false;
    }
    input_.insert(input_.end(), chunk, chunk + got);
    return true;
}

// Looks in input_ before it looks at the clock, so a frame already buffered is returned even with
// a zero time-out or after the peer closed.
t_ptr<FLAP> RawClient::receive(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (true) {
        size_t position = 0;
        if (t_ptr<FLAP> frame = ExtractFLAP(std::span<const uint8_t>(input_), position)) {
            // ExtractFLAP has moved position past the frame; bytes behind it stay as the start of
            // the next one.
            input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(position));
            ++framesReceived_;
            return frame;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !fill(left)) {
            return nullptr;
        }
    }
}

// Frames that do not match are consumed, so a later call cannot find them. Only the first item of
// a frame is compared.
t_ptr<SNAC> RawClient::receiveSnac(uint16_t family, uint16_t subtype,
                                   std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    // One deadline covers all frames, but receive still hands out buffered ones once it has
    // passed; the limit of 1000 ends the search even if unwanted frames keep coming.
    for (int frames = 0; frames < 1000; ++frames) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const t_ptr<FLAP> frame = receive(std::max(left, std::chrono::milliseconds(0)));
        if (!frame) {
            return nullptr;
        }
        if (frame->channel() == 2 && frame->items() && !frame->items()->empty()) {
            t_ptr<SNAC> snac = t_ptr_cast<SNAC>(frame->items()->front());
            if (snac && snac->family() == family && snac->subtype() == subtype) {
                return snac;
            }
        }
    }
    return nullptr;
}

// Reads from the same buffer as receive, without looking at frame borders. If 10 bytes are
// buffered and n is 6, the other 4 remain for the next call.
Bytes RawClient::receiveRaw(size_t n, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (input_.size() < n) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !fill(left)) {
            break;
        }
    }
    const size_t count = std::min(n, input_.size());
    Bytes bytes(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(count));
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(count));
    return bytes;
}

bool RawClient::waitClosed(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!peerClosed_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        // The result is ignored because false may be just a time-out; the loop conditions tell the
        // two apart. Input that arrives meanwhile is thrown away, so read wanted frames before
        // waiting.
        fill(left);
        input_.clear();
    }
    return true;
}

// The first receive takes the server's hello without checking it. Each failure returns before the
// outputs are written, so cookie and bosAddress then keep their old values.
bool RawClient::login(uint16_t port, const std::string& uin, const std::string& password,
                      Bytes& cookie, std::string& bosAddress) {
    if (!connect(port) || !receive()) {
        return false;
    }
    t_ptr<FLAP> ident = MakeIdent(uin, password);
    if (!send(*ident)) {
        return false;
    }
    const t_ptr<FLAP> reply = receive();
    if (!reply || reply->channel() != 4) {
        return false;
    }
    const t_ptr<TLV> address = FindTLV(*reply, 0x0005);
    const t_ptr<TLV> cookieTlv = FindTLV(*reply, 0x0006);
    if (!address || !cookieTlv) {
        return false;
    }
    bosAddress = ToString(address->valueBytes());
    const std::span<const uint8_t> value = cookieTlv->valueBytes();
    cookie.assign(value.begin(), value.end());
    // The cookie is already in hand, so the result of this last send does not matter.
    FLAP_CLI_EMPTY_LOGIN_ACK ack;
    send(ack);
    close();
    return true;
}

// Each request waits for its answer before the next goes out, because the server moves through its
// states in the same order. The frames are named variables since send needs an lvalue to number.
bool RawClient::negotiate(uint16_t port, const Bytes& cookie) {
    if (!connect(port) || !receive()) {
        return false;
    }
    FLAP_CLI_COOKIE cookieFrame(ToBuffer(cookie));
    if (!send(cookieFrame) || !receiveSnac(0x0001, 0x0003)) {
        return false;
    }
    FLAP_GENERAL versions(make_t<SNAC_01_17_CLI_FAMILIES_VERSIONS>(FamilyTable()));
    if (!send(versions) || !receiveSnac(0x0001, 0x0018)) {
        return false;
    }
    FLAP_GENERAL rates(make_t<SNAC_01_06_CLI_RATES_REQUEST>());
    if (!send(rates)) {
        return false;
    }
    const t_ptr<SNAC> info = receiveSnac(0x0001, 0x0007);
    if (!info) {
        return false;
    }
    const std::vector<uint16_t> groups = ReadRateGroupIds(*info->body());
    // With no rate groups there is nothing to acknowledge, and the negotiation counts as done.
    if (groups.empty()) {
        return true;
    }
    FLAP_GENERAL ack(make_t<SNAC_01_08_CLI_RATES_ACK>(groups));
    return send(ack);
}

// Puts each SNAC in a frame of its own and stops at the first failure; those before it have
// already gone out.
bool RawClient::sendAll(std::initializer_list<t_ptr<SNAC>> snacs) {
    for (const t_ptr<SNAC>& snac : snacs) {
        FLAP_GENERAL frame(snac);
        if (!send(frame)) {
            return false;
        }
    }
    return true;
}

bool RawClient::startUp(const std::string& ownUin) {
    const std::u16string uin(ownUin.begin(), ownUin.end());
    if (!sendAll(
            {make_t<SNAC_01_0E_CLI_REQ_SELFINFO>(), make_t<SNAC_13_02_CLI_SSI_RIGHTS_REQUEST>(),
             make_t<SNAC_13_05_CLI_SSI_CHECKOUT>(), make_t<SNAC_02_02_CLI_LOCATION_RIGHTS_REQ>(),
             make_t<SNAC_03_02_CLI_BUDDYLIST_RIGHTS_REQ>(), make_t<SNAC_04_04_CLI_ICBM_PARAM_REQ>(),
             make_t<SNAC_09_02_CLI_PRIVACY_RIGHTS_REQ>()})) {
        return false;
    }
    bool gotInfo = false;
    bool gotList = false;
    // The two replies may come in either order, among others that are dropped. The list can span
    // several parts: of three, the first two carry the more-replies flag and only the third sets
    // gotList. The limit of 100 frames stops a list that does not end.
    for (int frames = 0; frames < 100 && !(gotInfo && gotList); ++frames) {
        const t_ptr<FLAP> frame = receive();
        if (!frame) {
            return false;
        }
        gotInfo = gotInfo || FindSNAC(*frame, SNAC_01_0F_SRV_ONLINExINFO::kIndex);
        const t_ptr<SNAC> part = FindSNAC(*frame, SNAC_13_06_SRV_SSI_REPLY::kIndex);
        gotList = gotList || (part && (part->flags() & kSnacFlagMoreReplies) == 0);
    }
    // The loop may also have ended on its limit, so both flags are checked before the final burst.
    if (!gotInfo || !gotList ||
        !sendAll({make_t<SNAC_13_07_CLI_SSI_ACTIVATE>(), make_t<SNAC_02_04_CLI_SET_LOCATION_INFO>(),
                  make_t<SNAC_04_02_CLI_SET_ICBM_PARAMS>(1, 0x0B),
                  make_t<SNAC_04_02_CLI_SET_ICBM_PARAMS>(2, 3),
                  make_t<SNAC_04_02_CLI_SET_ICBM_PARAMS>(4, 3),
                  make_t<SNAC_01_1E_CLI_SET_STATUS>(0), make_t<SNAC_01_11_CLI_SET_IDLE_TIME>(),
                  make_t<SNAC_01_02_CLI_READY>()})) {
        return false;
    }
    // Servers answer family 0x15 only to a session that is ready. One may already be
    // ending the session by now, so these need not get through.
    sendAll({make_t<SNAC_15_02_CLI_OFFLINE_MESSAGE_REQ>(uin),
             make_t<SNAC_15_02_07D0_04D0_CLI_FULLINFO_REQUEST2>(uin, uin)});
    return true;
}

bool RawClient::signOn(uint16_t loginPort, uint16_t bosPort, const std::string& uin,
                       const std::string& password) {
    Bytes cookie;
    std::string address;
    // The && chain fixes the order and stops at the first failure. The second connection goes to
    // bosPort, not to the address in the login reply.
    return login(loginPort, uin, password, cookie, address) && negotiate(bosPort, cookie) &&
           startUp(uin);
}

}  // namespace vastren::testserver
