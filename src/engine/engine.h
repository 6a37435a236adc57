// The faces of the engine, each what one kind of caller uses: posting, the handler
// chain, the state word, the connection slots, the bearer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/account_list.h"
#include "engine/events.h"
#include "foundation/critical_section.h"
#include "foundation/refcount.h"

namespace vastren {

class SequenceHandler;

// State word: the low four bits hold the bearer state, 0x40 is the online bit.
constexpr uint32_t kStateBearerMask = 0x0F;
constexpr uint32_t kBearerUnknown = 0;
constexpr uint32_t kBearerConnected = 1;
constexpr uint32_t kBearerConnecting = 2;
constexpr uint32_t kBearerDisconnecting = 4;
constexpr uint32_t kBearerDisconnected = 8;
constexpr uint32_t kStateOnline = 0x40;

// Posting events. Callable from any thread, also with the engine lock held.
class IEventPoster {
public:
    virtual ~IEventPoster() = default;
    virtual void Post(t_ptr<Event> event) = 0;
    // Posts the event no sooner than 1000 ms from now.
    virtual void PostDelayed(t_ptr<Event> event) = 0;
};

// Membership of the handler chain.
class IHandlerChain {
public:
    virtual ~IHandlerChain() = default;
    // The chain keeps plain pointers; the caller keeps the handler alive while it is in
    // the chain and until the pass that removed it has ended.
    virtual void AddHandler(SequenceHandler* handler) = 0;
    // Appends a handler the engine owns; it is freed once removed and no pass uses it.
    virtual void AdoptHandler(std::unique_ptr<SequenceHandler> handler) = 0;
    // Removes every occurrence; a handler not in the chain changes nothing.
    virtual void RemoveHandler(SequenceHandler* handler) = 0;
};

// The state word under the engine lock, and the status the user wants.
class IEngineState {
public:
    virtual ~IEngineState() = default;
    // The engine lock: recursive, guards the queue, the chain, the slots and the state.
    virtual CriticalSectionLock Lock() = 0;

    virtual uint32_t GetState() = 0;
    // Replaces the low four bits.
    virtual void SetBearerState(uint32_t bearerState) = 0;
    virtual void SetOnline(bool online) = 0;

    // Written and read on the worker thread only.
    virtual int32_t GetDesiredStatus() const = 0;
    virtual void SetDesiredStatus(int32_t status) = 0;
};

// The current account's contact list.
class IContactListSource {
public:
    virtual ~IContactListSource() = default;
    // Empty while none is attached.
    virtual t_ptr<IAccountList> GetContactList() = 0;
};

// The login and BOS connection slots. Sends and closes on an empty slot do nothing.
class IConnections {
public:
    virtual ~IConnections() = default;
    // StartLogin and ConnectBOS resolve and connect on the calling thread (the worker)
    // and post the connected or failed event.
    virtual bool StartLogin() = 0;
    virtual bool ConnectBOS(const std::string& host, uint16_t port) = 0;
    virtual void SendLogin(t_ptr<FLAP> frame) = 0;
    virtual void SendBOS(t_ptr<FLAP> frame) = 0;
    virtual void CloseLogin() = 0;
    virtual void CloseBOS() = 0;
    virtual bool NoConnections() = 0;
    // Waits for the connections let go since the last call to end; true when there were
    // any, their last reports now queued ahead of what is posted next. Not with the
    // engine lock held.
    virtual bool AwaitReleasedConnections() = 0;
};

// The network bearer.
class IBearerControl {
public:
    virtual ~IBearerControl() = default;
    virtual void EstablishBearer() = 0;
    virtual void ReleaseBearer() = 0;
    virtual uint32_t BearerLastStatus() const = 0;
};

// What the contact list, its handlers and the windows use: everything but the
// connections and the bearer.
class IChainHost : public IEventPoster,
                   public IHandlerChain,
                   public IEngineState,
                   public IContactListSource {};

// The whole engine, as the handlers that drive a session (connector, login, start-up)
// use it. ClientCore implements it; tests drive a handler with a fake one.
class IEngine : public IChainHost, public IConnections, public IBearerControl {
public:
    // Detaches the current list and has the factory make one for the configured
    // account. Not with the engine lock held: the list's lock comes first.
    virtual void RecreateContactList() = 0;
};

}  // namespace vastren
