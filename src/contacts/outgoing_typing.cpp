/*
 * Turns input changes and timer ticks into typing notices: InputChanged records key times and
 * begins or ends typing, Tick repeats or ends it by those times, and Stop ends it at once. They
 * share typing_, so an end is sent only after a begin.
 */
#include "contacts/outgoing_typing.h"

#include "engine/events.h"
#include "protocol/family04.h"
#include "protocol/flap.h"

namespace vastren {

OutgoingTyping::OutgoingTyping(IEventPoster* engine, std::u16string uin, const IClock& clock)
    : engine_(engine), uin_(std::move(uin)), clock_(clock) {}

void OutgoingTyping::InputChanged(bool inputEmpty) {
    const uint32_t now = clock_.tickCount();
    if (!inputEmpty) {
        lastKeyTime_ = now;
        if (!typing_) {
            typing_ = true;
            startTime_ = now;
            Send(kTypingBegun);
        }
    } else if (typing_) {
        typing_ = false;
        Send(kTypingTextTyped);
    }
}

void OutgoingTyping::Tick() {
    if (!typing_) {
        return;
    }
    // Unsigned differences stay right across a wrap of the tick count.
    const uint32_t now = clock_.tickCount();
    // Keys from 0 to 7001 ms repeat the notice and restart the count at 7001; a lone key at 0 ends
    // typing at the first tick past 8000.
    if (lastKeyTime_ - startTime_ >= kTypingRepeatMs) {
        startTime_ = lastKeyTime_;
        Send(kTypingBegun);
    } else if (now - lastKeyTime_ > kTypingIdleMs) {
        typing_ = false;
        Send(kTypingTextTyped);
    }
}

void OutgoingTyping::Stop() {
    if (typing_) {
        typing_ = false;
        Send(kTypingTextTyped);
    }
}

void OutgoingTyping::Send(uint16_t state) const {
    if (engine_) {
        engine_->Post(make_t<EventOutputFLAPBOS>(
            make_t<FLAP_GENERAL>(make_t<SNAC_04_14_TYPING_NOTIFICATION>(uin_, state))));
    }
}

}  // namespace vastren
