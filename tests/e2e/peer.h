// The scripted second party of a conversation: a raw client signed on to the test server
// program, reading what reaches it with the client's own codec.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "process.h"
#include "raw_client.h"

namespace vastren::e2e {

class Peer {
public:
    Peer(std::string uin, std::string password);

    bool signOn(uint16_t loginPort, uint16_t bosPort);
    void signOff() { client_.close(); }
    // True when the server ends this session within the time-out.
    bool signedOffWithin(Milliseconds timeout) { return client_.waitClosed(timeout); }
    bool sendText(const std::string& to, const std::u16string& text);
    // Drops the presence notices that came so far, so the next wait sees only new ones.
    void forgetPresence();
    // Waits for the presence notice of that UIN: online, or gone when online is false.
    bool waitForPresence(const std::string& uin, bool online, Milliseconds timeout);
    // The text of the next message from that UIN (acknowledged as a client would).
    std::optional<std::u16string> waitForMessage(const std::string& from, Milliseconds timeout);

private:
    // The first SNAC, in arrival order, that match accepts; what it passes over is kept
    // for later waits.
    t_ptr<SNAC> take(const std::function<bool(const SNAC&)>& match, Milliseconds timeout);

    void keep(const FLAP& frame);

    std::deque<t_ptr<SNAC>> received_;
    std::string uin_;
    std::string password_;
    uint64_t nextCookie_ = 0x5645000000000001;
    testserver::RawClient client_;
};

}  // namespace vastren::e2e
