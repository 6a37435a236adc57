// The typing notices a chat window sends for its contact: "begun" when typing starts
// and again every 7 s of typing, "text typed" after 8 s without a key or when the input
// is cleared, sent or left. The window calls these on the user-interface thread and
// ticks it from its 1000 ms timer.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "platform/clock.h"

namespace vastren {

constexpr uint32_t kTypingRepeatMs = 7001;  // typing for this long sends "begun" again
constexpr uint32_t kTypingIdleMs = 8000;    // longer than this without a key ends typing
constexpr uint32_t kTypingTickMs = 1000;    // the window's timer period

class OutgoingTyping {
public:
    // The engine and the clock outlive this object.
    OutgoingTyping(IEventPoster* engine, std::u16string uin, const IClock& clock);

    void InputChanged(bool inputEmpty);
    void Tick();
    // The window lost activation, the text is being sent, or the window closes.
    void Stop();

    bool typing() const { return typing_; }

private:
    void Send(uint16_t state) const;

    IEventPoster* const engine_;
    const std::u16string uin_;
    const IClock& clock_;
    bool typing_ = false;
    uint32_t startTime_ = 0;
    uint32_t lastKeyTime_ = 0;
};

}  // namespace vastren
