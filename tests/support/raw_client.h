// A scripted client on a plain socket: drives the test server in its own tests, and
// serves integration tests as a peer of the real client. Frames are built with the
// codec where it has the class, else from raw SNAC bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "protocol/flap.h"
#include "wire.h"

namespace vastren::testserver {

class RawClient {
public:
    RawClient() = default;
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connect(uint16_t port, const std::string& host = "127.0.0.1");
    void close();

    // Sends the frame with the next sequence number.
    bool send(FLAP& frame);
    bool sendSnac(uint16_t family, uint16_t subtype, uint32_t requestId, const Bytes& body);
    bool sendBytes(const Bytes& bytes);

    // The next frame, or nothing when none comes within the time-out or the peer closed.
    t_ptr<FLAP> receive(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The next channel-2 frame carrying family/subtype; skips others.
    t_ptr<SNAC> receiveSnac(uint16_t family, uint16_t subtype,
                            std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Exactly n raw bytes, or fewer when the stream ends or the time-out passes first.
    Bytes receiveRaw(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Frames returned by receive since the last connect.
    size_t framesReceived() const { return framesReceived_; }
    // True once the server has closed (end of stream or reset) within the time-out.
    bool waitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // The login server's part: hello, identification, reply. True with cookie and
    // address filled when the reply carried both.
    bool login(uint16_t port, const std::string& uin, const std::string& password, Bytes& cookie,
               std::string& bosAddress);
    // The BOS part up to the rate acknowledgement: hello, cookie, 01/03, 01/17, 01/18,
    // 01/06, 01/07, 01/08.
    bool negotiate(uint16_t port, const Bytes& cookie);
    // The start-up requests and the final burst, up to 01/02; true when the list and
    // the self info came.
    bool startUp(const std::string& ownUin);
    // All three: logged in and online.
    bool signOn(uint16_t loginPort, uint16_t bosPort, const std::string& uin,
                const std::string& password);

private:
    bool sendAll(std::initializer_list<t_ptr<SNAC>> snacs);
    bool fill(std::chrono::milliseconds timeout);

    int fd_ = -1;
    uint16_t sequence_ = 0x2000;
    Bytes input_;
    bool peerClosed_ = false;
    size_t framesReceived_ = 0;
};

}  // namespace vastren::testserver
