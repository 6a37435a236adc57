// Faults the test server injects at given steps of the login and the session.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "wire.h"

namespace vastren::testserver {

// The moments at which a fault can strike. The "before" steps fire where the server would
// answer, in place of the answer; LoginReplySent and Online fire right after the event.
enum class Step {
    LoginAccepted,    // a login connection came in; before the hello
    LoginIdent,       // the identification arrived; before the login reply
    LoginReplySent,   // the login reply was queued
    BosAccepted,      // a BOS connection came in; before the hello
    BosCookie,        // the cookie arrived; before 01/03
    FamilyVersions,   // 01/17 arrived; before 01/18
    RatesRequest,     // 01/06 arrived; before 01/07
    SelfInfoRequest,  // 01/0E arrived; before 01/0F
    ListRequest,      // 13/05 arrived; before the 13/06 parts
    OfflineRequest,   // 15/02 offline messages request arrived; before the replies
    Online,           // 01/02 arrived: the client is online
    MessageSent,      // a 04/06 message arrived; before its delivery and acknowledgement
};

enum class Action {
    Close,        // send what is queued, then close
    Drop,         // abort at once (reset), nothing more is sent
    Delay,        // hold back everything this connection sends for `delay`, then go on
    Garbage,      // send `bytes` (junk by default) instead of the answer; stay open
    Refuse,       // LoginIdent: a refusal reply; BosCookie: a channel-4 notice and close;
                  // elsewhere the same as Silence
    Disconnect,   // a channel-4 disconnect notice, then close
    Silence,      // no answer; the connection stays open
    EndlessList,  // ListRequest: 13/06 parts flagged "more to come", one after another for
                  // as long as the client reads them
};

struct Fault {
    Action action = Action::Close;
    std::chrono::milliseconds delay{0};
    Bytes bytes;    // for Garbage; empty: a few bytes that are no frame
    int times = 1;  // how often it fires; 0: every time

    Fault(Action faultAction = Action::Close) : action(faultAction) {}  // NOLINT: implicit
    static Fault Delayed(std::chrono::milliseconds wait) {
        Fault fault(Action::Delay);
        fault.delay = wait;
        return fault;
    }
    static Fault Junk(Bytes junk) {
        Fault fault(Action::Garbage);
        fault.bytes = std::move(junk);
        return fault;
    }
    Fault every() const {
        Fault fault = *this;
        fault.times = 0;
        return fault;
    }
};

std::string_view StepName(Step step);
std::ostream& operator<<(std::ostream& out, Step step);

}  // namespace vastren::testserver
