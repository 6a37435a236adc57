/*
 * Decides where each posted event goes, by a table indexed with the type number, and holds the
 * event members that cannot be inline. RouteOf turns a table entry into the two flags that
 * GoesToEngine and GoesToUI read. The table is built at compile time and never changes, so lookups
 * need no lock. The frame and message events are defined here because their payload classes are
 * incomplete in the header.
 */
#include "engine/events.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "protocol/family04.h"
#include "protocol/flap.h"

namespace vastren {
namespace {

// E = handler chain only, U = windows only, EU = both; unassigned numbers have neither.
enum class Route : uint8_t { None, E, U, EU };

// The highest assigned type number. It sizes the table and bounds RouteOf, so an event with a
// higher number goes nowhere until this is raised and a route is added.
constexpr int32_t kLastType = 41;

constexpr std::array<Route, kLastType + 1> MakeRoutes() {
    // Value-initialised, so every entry starts as Route::None; the gaps 0, 25, 28 and 34 keep that
    // value.
    std::array<Route, kLastType + 1> r{};
    const Route e = Route::E;
    const Route u = Route::U;
    const Route eu = Route::EU;
    r[1] = e;    // UserChangedDesiredStatus
    r[2] = e;    // NeedConnect
    r[3] = e;    // Disconnect
    r[4] = eu;   // NetworkConnecting
    r[5] = eu;   // NetworkConnected
    r[6] = eu;   // NetworkDisconnected
    r[7] = e;    // BeginLogin
    r[8] = u;    // LoggingOn
    r[9] = e;    // ConnectedLogin
    r[10] = e;   // ConnectedBOS
    r[11] = eu;  // DisconnectedLogin
    r[12] = eu;  // DisconnectedBOS
    r[13] = eu;  // LoginConnectionFailed
    r[14] = eu;  // BOSConnectionFailed
    r[15] = e;   // InputFLAPLogin
    r[16] = e;   // InputFLAPBOS
    r[17] = e;   // OutputFLAPLogin
    r[18] = e;   // OutputFLAPBOS
    r[19] = e;   // FLAPSentLogin
    r[20] = e;   // FLAPSentBOS
    r[21] = e;   // ProtocolNegotiationComplete
    r[22] = eu;  // Online
    r[23] = u;   // StatusOnServer
    r[24] = eu;  // Offline
    r[26] = u;   // ContactListUpdated
    r[27] = u;   // IncomingMessage
    r[29] = u;   // MessageSent
    r[30] = u;   // MessageNotSent
    r[31] = eu;  // ConfigChanged
    r[32] = eu;  // AuthorizerConnectionRejected
    r[33] = eu;  // AccountChanged
    r[35] = u;   // BasicInfoReceived
    r[36] = u;   // MoreInfoReceived
    r[37] = u;   // NotesInfoReceived
    r[38] = eu;  // ICQErrorReceived
    r[39] = eu;  // TypingNotificationReceived
    r[40] = u;   // RetryScheduled
    r[41] = e;   // AnswerOverdue
    return r;
}

// Being constexpr, an index past the end in MakeRoutes fails the build instead of writing outside
// the array.
constexpr auto kRoutes = MakeRoutes();

}  // namespace

Event::~Event() = default;

// Prints the type the event really has, not the one the caller asked for, and aborts whether or
// not assertions are compiled in.
void Event::FailAs(int32_t type) {
    std::fprintf(stderr, "event of type %d read as a class of another type\n",
                 static_cast<int>(type));
    std::abort();
}

EventInputFLAP::EventInputFLAP(int32_t type, t_ptr<FLAP> frame)
    : Event(type), frame_(std::move(frame)) {}
EventInputFLAP::~EventInputFLAP() = default;
EventInputFLAPLogin::EventInputFLAPLogin(t_ptr<FLAP> frame)
    : EventInputFLAP(kType, std::move(frame)) {}
EventInputFLAPBOS::EventInputFLAPBOS(t_ptr<FLAP> frame) : EventInputFLAP(kType, std::move(frame)) {}

EventOutputFLAP::EventOutputFLAP(int32_t type, t_ptr<FLAP> frame)
    : Event(type), frame_(std::move(frame)) {}
EventOutputFLAP::~EventOutputFLAP() = default;
EventOutputFLAPLogin::EventOutputFLAPLogin(t_ptr<FLAP> frame)
    : EventOutputFLAP(kType, std::move(frame)) {}
EventOutputFLAPBOS::EventOutputFLAPBOS(t_ptr<FLAP> frame)
    : EventOutputFLAP(kType, std::move(frame)) {}

EventIncomingMessage::EventIncomingMessage(t_ptr<ICQMessage> message, uint64_t storedAs)
    : Event(kType), message_(std::move(message)), storedAs_(storedAs) {}
EventIncomingMessage::~EventIncomingMessage() = default;

EventRoute RouteOf(int32_t type) {
    // Tested before the cast, since a negative number would become a huge index. Unknown types get
    // both flags false.
    if (type < 0 || type > kLastType) {
        return {};
    }
    const Route r = kRoutes[static_cast<size_t>(type)];
    // EU sets both flags: type 11 gives {true, true}, type 8 gives {false, true} and the
    // unassigned 25 gives {false, false}.
    return {r == Route::E || r == Route::EU, r == Route::U || r == Route::EU};
}

}  // namespace vastren
