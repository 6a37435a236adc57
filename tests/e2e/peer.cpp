/*
 * Plays one side of a conversation over a raw client connection. There is no reading thread:
 * frames are taken from the connection while a wait or forgetPresence runs, and their SNACs
 * collect in one queue in arrival order. Both kinds of wait go through take, which searches the
 * queue before it reads more, so a notice that came during an earlier wait for something else is
 * still found.
 */
#include "peer.h"

#include "protocol/family03.h"
#include "protocol/family04.h"

#include <thread>

namespace vastren::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Widens character by character, which is right for ASCII such as the digits of a UIN, but not for
// UTF-8.
std::u16string Wide(const std::string& digits) {
    return {digits.begin(), digits.end()};
}

// Never returns less than 1 ms, so a deadline that has just passed does not turn into a zero or
// negative time-out.
Milliseconds Left(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
    return std::max(left, Milliseconds(1));
}

}  // namespace

Peer::Peer(std::string uin, std::string password)
    : uin_(std::move(uin)), password_(std::move(password)) {}

bool Peer::signOn(uint16_t loginPort, uint16_t bosPort) {
    client_.close();
    // Leftovers of an earlier session must not satisfy a wait in the new one.
    received_.clear();
    return client_.signOn(loginPort, bosPort, uin_, password_);
}

bool Peer::sendText(const std::string& to, const std::u16string& text) {
    // The counter goes on across sign-ons, so this peer does not reuse a cookie.
    FLAP_GENERAL frame(SNAC_04_06_CLI_SEND_ICBM_CH1::Create(nextCookie_++, Wide(to), text, true));
    return client_.send(frame);
}

t_ptr<SNAC> Peer::take(const std::function<bool(const SNAC&)>& match, Milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    // Kept across rounds, so each queued SNAC is shown to match once per call and later rounds
    // look just at new arrivals.
    size_t looked = 0;
    do {
        for (; looked < received_.size(); ++looked) {
            if (match(*received_[looked])) {
                // Takes its own reference before the erase removes the one in the queue.
                t_ptr<SNAC> found = received_[looked];
                received_.erase(received_.begin() + static_cast<std::ptrdiff_t>(looked));
                return found;
            }
        }
        const t_ptr<FLAP> frame = client_.receive(Left(deadline));
        if (!frame) {
            // Without this pause a closed connection, whose receive may return at once, would keep
            // the loop spinning until the deadline.
            std::this_thread::sleep_for(20ms);  // closed: nothing more will come
        } else {
            keep(*frame);
        }
    } while (Clock::now() < deadline);
    return nullptr;
}

void Peer::keep(const FLAP& frame) {
    // Frames on other channels, or without a SNAC as their first item, are dropped here.
    if (frame.channel() == 2 && frame.items() && !frame.items()->empty()) {
        if (t_ptr<SNAC> snac = t_ptr_cast<SNAC>(frame.items()->front())) {
            received_.push_back(snac);
        }
    }
}

void Peer::forgetPresence() {
    // What is already on its way is read first; a short quiet time ends it.
    for (int frames = 0; frames < 1000; ++frames) {
        // The 100 ms start anew with each frame, and the limit of 1000 frames ends the loop even
        // if the stream never pauses.
        const t_ptr<FLAP> frame = client_.receive(100ms);
        if (!frame) {
            break;
        }
        keep(*frame);
    }
    // Removes online and offline notices alike; messages stay queued.
    std::erase_if(received_, [](const t_ptr<SNAC>& snac) { return snac->family() == 0x03; });
}

bool Peer::waitForPresence(const std::string& uin, bool online, Milliseconds timeout) {
    const std::u16string wanted = Wide(uin);
    return static_cast<bool>(take(
        [&](const SNAC& snac) {
            if (online) {
                const auto* notice = dynamic_cast<const SNAC_03_0B_SRV_USER_ONLINE*>(&snac);
                return notice && notice->uin() == wanted;
            }
            const auto* notice = dynamic_cast<const SNAC_03_0C_SRV_USER_OFFLINE*>(&snac);
            return notice && notice->uin() == wanted;
        },
        timeout));
}

std::optional<std::u16string> Peer::waitForMessage(const std::string& from, Milliseconds timeout) {
    const std::u16string sender = Wide(from);
    t_ptr<ICQMessage> message;
    const t_ptr<SNAC> incoming = take(
        [&](const SNAC& snac) {
            const auto* icbm = dynamic_cast<const SNAC_04_07_SRV_CLIENT_ICBM*>(&snac);
            // Overwritten on each call, and the accepted SNAC is the last one shown, so message
            // belongs to incoming afterwards.
            message = icbm ? icbm->readMessage() : nullptr;
            return message && message->senderUin == sender;
        },
        timeout);
    if (!incoming) {
        return std::nullopt;
    }
    // The cast to a reference cannot throw, because match accepted nothing but this type.
    FLAP_GENERAL ack(
        BuildAcknowledgement(dynamic_cast<const SNAC_04_07_SRV_CLIENT_ICBM&>(*incoming)));
    client_.send(ack);
    return message->text;
}

}  // namespace vastren::e2e
