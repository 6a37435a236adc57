// The event catalogue: every happening in the client is one immutable, counted event
// with a type number. Receivers switch on type() and read the concrete class's fields
// through As<T>(), which checks that the type is one the class stands for.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "foundation/refcount.h"

namespace vastren {

class FLAP;
class ICQMessage;

using WideText = s_ptr<std::u16string>;

class Event : public BasePtr {
public:
    explicit Event(int32_t type) : type_(type) {}
    ~Event() override;

    int32_t type() const { return type_; }

    // True when the type is one that the class T stands for: its kType, or for a class
    // shared by the login and BOS variants, either of theirs.
    template <typename T>
    bool Is() const {
        static_assert(std::is_base_of_v<Event, T>);
        if constexpr (requires { T::kType; }) {
            return type_ == T::kType;
        } else {
            return T::HasType(type_);
        }
    }

    // The event as its class T. A type that T does not stand for ends the program in
    // every build, since reading another class's fields would read past this object.
    template <typename T>
    const T& As() const {
        if (!Is<T>()) [[unlikely]] {
            FailAs(type_);
        }
        return static_cast<const T&>(*this);
    }

private:
    [[noreturn]] static void FailAs(int32_t type);

    const int32_t type_;
};

// Where an event of a type goes when posted: the handler chain, the windows, both or
// neither.
struct EventRoute {
    bool toEngine = false;
    bool toUI = false;
};

EventRoute RouteOf(int32_t type);
inline bool GoesToEngine(int32_t type) {
    return RouteOf(type).toEngine;
}
inline bool GoesToUI(int32_t type) {
    return RouteOf(type).toUI;
}

// An event without payload; N is its type number.
template <int32_t N>
class SimpleEvent : public Event {
public:
    static constexpr int32_t kType = N;
    SimpleEvent() : Event(N) {}
};

class EventUserChangedDesiredStatus : public Event {
public:
    static constexpr int32_t kType = 1;
    explicit EventUserChangedDesiredStatus(int32_t status) : Event(kType), status_(status) {}
    int32_t status() const { return status_; }

private:
    const int32_t status_;
};

class EventNeedConnect : public SimpleEvent<2> {};
class EventDisconnect : public SimpleEvent<3> {};
class EventNetworkConnecting : public SimpleEvent<4> {};
class EventNetworkConnected : public SimpleEvent<5> {};
class EventNetworkDisconnected : public SimpleEvent<6> {};
class EventBeginLogin : public SimpleEvent<7> {};
class EventLoggingOn : public SimpleEvent<8> {};
class EventConnectedLogin : public SimpleEvent<9> {};
class EventConnectedBOS : public SimpleEvent<10> {};

// A connection ended; closedLocally is 1 when the client had asked for the close.
class EventDisconnected : public Event {
public:
    static constexpr bool HasType(int32_t type);
    int32_t closedLocally() const { return closedLocally_; }
    // Only the low byte carries the flag.
    bool wasClosedLocally() const { return (closedLocally_ & 0xFF) != 0; }

protected:
    EventDisconnected(int32_t type, int32_t closedLocally)
        : Event(type), closedLocally_(closedLocally) {}

private:
    const int32_t closedLocally_;
};

class EventDisconnectedLogin : public EventDisconnected {
public:
    static constexpr int32_t kType = 11;
    explicit EventDisconnectedLogin(int32_t closedLocally)
        : EventDisconnected(kType, closedLocally) {}
};

class EventDisconnectedBOS : public EventDisconnected {
public:
    static constexpr int32_t kType = 12;
    explicit EventDisconnectedBOS(int32_t closedLocally)
        : EventDisconnected(kType, closedLocally) {}
};

constexpr bool EventDisconnected::HasType(int32_t type) {
    return type == EventDisconnectedLogin::kType || type == EventDisconnectedBOS::kType;
}

class EventLoginConnectionFailed : public SimpleEvent<13> {};
class EventBOSConnectionFailed : public SimpleEvent<14> {};

// Frame-carrying events. FLAP stays incomplete here; the members that touch the
// counted frame live in events.cpp.
class EventInputFLAP : public Event {
public:
    static constexpr bool HasType(int32_t type);
    ~EventInputFLAP() override;
    const t_ptr<FLAP>& frame() const { return frame_; }

protected:
    EventInputFLAP(int32_t type, t_ptr<FLAP> frame);

private:
    t_ptr<FLAP> frame_;
};

class EventInputFLAPLogin : public EventInputFLAP {
public:
    static constexpr int32_t kType = 15;
    explicit EventInputFLAPLogin(t_ptr<FLAP> frame);
};

class EventInputFLAPBOS : public EventInputFLAP {
public:
    static constexpr int32_t kType = 16;
    explicit EventInputFLAPBOS(t_ptr<FLAP> frame);
};

constexpr bool EventInputFLAP::HasType(int32_t type) {
    return type == EventInputFLAPLogin::kType || type == EventInputFLAPBOS::kType;
}

class EventOutputFLAP : public Event {
public:
    static constexpr bool HasType(int32_t type);
    ~EventOutputFLAP() override;
    const t_ptr<FLAP>& frame() const { return frame_; }

protected:
    EventOutputFLAP(int32_t type, t_ptr<FLAP> frame);

private:
    t_ptr<FLAP> frame_;
};

class EventOutputFLAPLogin : public EventOutputFLAP {
public:
    static constexpr int32_t kType = 17;
    explicit EventOutputFLAPLogin(t_ptr<FLAP> frame);
};

class EventOutputFLAPBOS : public EventOutputFLAP {
public:
    static constexpr int32_t kType = 18;
    explicit EventOutputFLAPBOS(t_ptr<FLAP> frame);
};

constexpr bool EventOutputFLAP::HasType(int32_t type) {
    return type == EventOutputFLAPLogin::kType || type == EventOutputFLAPBOS::kType;
}

// A frame has been written; serial is the frame's own serial number.
class EventFLAPSent : public Event {
public:
    static constexpr bool HasType(int32_t type);
    int32_t serial() const { return serial_; }

protected:
    EventFLAPSent(int32_t type, int32_t serial) : Event(type), serial_(serial) {}

private:
    const int32_t serial_;
};

class EventFLAPSentLogin : public EventFLAPSent {
public:
    static constexpr int32_t kType = 19;
    explicit EventFLAPSentLogin(int32_t serial) : EventFLAPSent(kType, serial) {}
};

class EventFLAPSentBOS : public EventFLAPSent {
public:
    static constexpr int32_t kType = 20;
    explicit EventFLAPSentBOS(int32_t serial) : EventFLAPSent(kType, serial) {}
};

constexpr bool EventFLAPSent::HasType(int32_t type) {
    return type == EventFLAPSentLogin::kType || type == EventFLAPSentBOS::kType;
}

class EventProtocolNegotiationComplete : public SimpleEvent<21> {};
class EventOnline : public SimpleEvent<22> {};

class EventStatusOnServer : public Event {
public:
    static constexpr int32_t kType = 23;
    explicit EventStatusOnServer(uint16_t status) : Event(kType), status_(status) {}
    uint16_t status() const { return status_; }

private:
    const uint16_t status_;
};

class EventOffline : public SimpleEvent<24> {};
class EventContactListUpdated : public SimpleEvent<26> {};

class EventIncomingMessage : public Event {
public:
    static constexpr int32_t kType = 27;
    // storedAs: the contact's history append count once this message was written, or 0
    // when the history did not take it.
    explicit EventIncomingMessage(t_ptr<ICQMessage> message, uint64_t storedAs = 0);
    ~EventIncomingMessage() override;
    const t_ptr<ICQMessage>& message() const { return message_; }
    uint64_t storedAs() const { return storedAs_; }

private:
    t_ptr<ICQMessage> message_;
    const uint64_t storedAs_;
};

class EventMessageSent : public Event {
public:
    static constexpr int32_t kType = 29;
    // storedAs as for EventIncomingMessage.
    EventMessageSent(WideText uin, WideText line, uint64_t storedAs = 0)
        : Event(kType), uin_(std::move(uin)), line_(std::move(line)), storedAs_(storedAs) {}
    const WideText& uin() const { return uin_; }
    // The message line as the history recorded it.
    const WideText& line() const { return line_; }
    uint64_t storedAs() const { return storedAs_; }

private:
    const WideText uin_;
    const WideText line_;
    const uint64_t storedAs_;
};

class EventMessageNotSent : public Event {
public:
    static constexpr int32_t kType = 30;
    explicit EventMessageNotSent(WideText uin, std::u16string reason = {})
        : Event(kType), uin_(std::move(uin)), reason_(std::move(reason)) {}
    const WideText& uin() const { return uin_; }
    // Why, when the server said so; empty for a time-out.
    const std::u16string& reason() const { return reason_; }

private:
    const WideText uin_;
    const std::u16string reason_;
};

class EventConfigChanged : public SimpleEvent<31> {};
// The login server refused; code is its TLV 0x0008 error code, 0 when it gave none.
class EventAuthorizerConnectionRejected : public Event {
public:
    static constexpr int32_t kType = 32;
    explicit EventAuthorizerConnectionRejected(uint16_t code = 0) : Event(kType), code_(code) {}
    uint16_t code() const { return code_; }

private:
    const uint16_t code_;
};
class EventAccountChanged : public SimpleEvent<33> {};

struct BasicUserInfo {
    WideText nick;
    WideText firstName;
    WideText lastName;
    WideText email;
    WideText city;
    WideText state;
    WideText phone;
    WideText fax;
    WideText streetAddress;
    WideText cellularPhone;
    uint8_t authorization = 0;  // the reply's authorization flag byte
};

class EventBasicInfoReceived : public Event {
public:
    static constexpr int32_t kType = 35;
    EventBasicInfoReceived(bool ok, BasicUserInfo info)
        : Event(kType), ok_(ok), info_(std::move(info)) {}
    bool ok() const { return ok_; }
    const BasicUserInfo& info() const { return info_; }

private:
    const bool ok_;
    const BasicUserInfo info_;
};

struct MoreUserInfo {
    uint16_t age = 0;
    WideText gender;  // "Female", "Male" or absent
    WideText homepage;
    uint16_t birthYear = 0;
    uint8_t birthMonth = 0;
    uint8_t birthDay = 0;
};

class EventMoreInfoReceived : public Event {
public:
    static constexpr int32_t kType = 36;
    EventMoreInfoReceived(bool ok, MoreUserInfo info)
        : Event(kType), ok_(ok), info_(std::move(info)) {}
    bool ok() const { return ok_; }
    const MoreUserInfo& info() const { return info_; }

private:
    const bool ok_;
    const MoreUserInfo info_;
};

class EventNotesInfoReceived : public Event {
public:
    static constexpr int32_t kType = 37;
    EventNotesInfoReceived(bool ok, WideText notes)
        : Event(kType), ok_(ok), notes_(std::move(notes)) {}
    bool ok() const { return ok_; }
    const WideText& notes() const { return notes_; }

private:
    const bool ok_;
    const WideText notes_;
};

class EventICQErrorReceived : public Event {
public:
    static constexpr int32_t kType = 38;
    EventICQErrorReceived(uint16_t family, uint16_t subtype, WideText text)
        : Event(kType), family_(family), subtype_(subtype), text_(std::move(text)) {}
    uint16_t family() const { return family_; }
    uint16_t subtype() const { return subtype_; }
    const WideText& text() const { return text_; }

private:
    const uint16_t family_;
    const uint16_t subtype_;
    const WideText text_;
};

class EventTypingNotificationReceived : public Event {
public:
    static constexpr int32_t kType = 39;
    EventTypingNotificationReceived(WideText uin, int32_t state)
        : Event(kType), uin_(std::move(uin)), state_(state) {}
    const WideText& uin() const { return uin_; }
    int32_t state() const { return state_; }

private:
    const WideText uin_;
    const int32_t state_;
};

// The connector waits delayMs before it tries to connect again (for the status line).
class EventRetryScheduled : public Event {
public:
    static constexpr int32_t kType = 40;
    explicit EventRetryScheduled(uint32_t delayMs) : Event(kType), delayMs_(delayMs) {}
    uint32_t delayMs() const { return delayMs_; }

private:
    const uint32_t delayMs_;
};

// The connector's watch over a login or start-up step that awaits an answer fell due.
class EventAnswerOverdue : public SimpleEvent<41> {};

// Desired status values; kStatusOffline means no connection is wanted.
constexpr int32_t kStatusOnline = 0;
constexpr int32_t kStatusAway = 1;
constexpr int32_t kStatusNotAvailable = 5;
constexpr int32_t kStatusOccupied = 17;
constexpr int32_t kStatusDoNotDisturb = 19;
constexpr int32_t kStatusFreeForChat = 32;
constexpr int32_t kStatusInvisible = 256;
constexpr int32_t kStatusOffline = -1;

}  // namespace vastren
