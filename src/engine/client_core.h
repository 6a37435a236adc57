// The engine: the event queue and its worker thread, the chain of sequence handlers,
// the login and BOS connection slots, the network bearer and the state word.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/events.h"
#include "engine/sequence_handler.h"
#include "engine/sh_last.h"
#include "engine/ui_dispatcher.h"
#include "foundation/critical_section.h"
#include "network/bearer.h"
#include "network/connection_manager.h"
#include "network/resolver.h"
#include "network/socket_handler.h"
#include "platform/clock.h"
#include "platform/timer_thread.h"

namespace vastren {

struct LoginServer {
    std::string host;  // ANSI text
    uint16_t port = 5190;
};

// Replaceable parts of the engine's surroundings; an empty member takes the real one.
struct ClientCoreOptions {
    const IClock* clock = nullptr;      // the system tick count
    IUIQueue* ui = nullptr;             // the process dispatcher
    IBearerService* bearer = nullptr;   // the local bearer stand-in
    INameResolver* resolver = nullptr;  // getaddrinfo
    // Where logins go; empty: nowhere, every login attempt fails.
    std::function<LoginServer()> loginServer;
    // Bearer statuses reach the manager at once on the reporting thread instead of
    // through the hidden window (tests without a message loop).
    bool bearerStatusDirect = false;
    std::function<uint16_t()> initialSequence;  // first FLAP sequence of each connection
    // Handlers of the session layer appended at construction, before SHLast (the
    // connector); the engine owns them.
    std::function<std::vector<std::unique_ptr<SequenceHandler>>(IEngine&)> chainHandlers;
    // Makes the current account's contact list at construction and on each account
    // change, on the clock above; empty: the engine runs without a list.
    AccountListFactory contactList;
    // Back-pressure: with more events than this waiting for the chain, the connections
    // stop reading (the kernel and the server hold the rest) until the chain is down to
    // resumeReadingAt.
    size_t pauseReadingAbove = 4096;
    size_t resumeReadingAt = 1024;
};

// A manual-reset signal, standing for the queue's event handle.
class QueueSignal {
public:
    void Set();
    void Reset();
    void Wait();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool set_ = false;
};

class ClientCore : public IEngine, private ISocketOwner {
public:
    explicit ClientCore(ClientCoreOptions options = {});
    ClientCore(const ClientCore&) = delete;
    ClientCore& operator=(const ClientCore&) = delete;
    // Shuts down if needed and waits for the worker, the timers and the connections.
    ~ClientCore() override;

    // IEngine
    void Post(t_ptr<Event> event) override;
    void PostDelayed(t_ptr<Event> event) override;
    void AddHandler(SequenceHandler* handler) override;
    void AdoptHandler(std::unique_ptr<SequenceHandler> handler) override;
    void RemoveHandler(SequenceHandler* handler) override;
    CriticalSectionLock Lock() override;
    uint32_t GetState() override;
    void SetBearerState(uint32_t bearerState) override;
    void SetOnline(bool online) override;
    int32_t GetDesiredStatus() const override;
    void SetDesiredStatus(int32_t status) override;
    bool StartLogin() override;
    bool ConnectBOS(const std::string& host, uint16_t port) override;
    void SendLogin(t_ptr<FLAP> frame) override;
    void SendBOS(t_ptr<FLAP> frame) override;
    void CloseLogin() override;
    void CloseBOS() override;
    bool NoConnections() override;
    bool AwaitReleasedConnections() override;
    void EstablishBearer() override;
    void ReleaseBearer() override;
    uint32_t BearerLastStatus() const override;
    t_ptr<IAccountList> GetContactList() override;
    void RecreateContactList() override;

    // Closes both connections and stops the worker; queued events are not handled.
    void Shutdown();

    SocketHandler* GetLoginConnection();
    SocketHandler* GetBOSConnection();
    bool ResolveLoginServer();
    const sockaddr_in& loginAddress() const { return loginAddress_; }

    ConnectionManager& bearer() { return *bearer_; }
    // The engine status callback: posts the event of a changed bearer status.
    void OnBearerStatus(uint32_t status);

    // Events posted to the chain and not yet through it.
    size_t PendingEvents();

    // A copy of the chain, in call order.
    std::vector<SequenceHandler*> Handlers();
    // Makes the timer thread re-read a clock a test has moved and run what is due
    // before returning. Not from a timer job.
    void FlushTimers() { timers_->Flush(); }

private:
    // ISocketOwner
    void OnConnected(SocketHandler& connection) override;
    void OnConnectFailed(SocketHandler& connection) override;
    void OnClosed(SocketHandler& connection, bool closedLocally) override;
    void OnFrameSent(SocketHandler& connection, int32_t serial) override;
    void OnFrameReceived(SocketHandler& connection, t_ptr<FLAP> frame) override;

    void WorkerMain();
    void RunChain(const t_ptr<Event>& event);
    // One event is through the chain: reading resumes once few are left.
    void EventDone();
    void FreeRetired();
    std::unique_ptr<SocketHandler> MakeConnection(int32_t kind);
    // Moves a slot's connection to the retired list after closing it.
    void CloseSlot(SocketHandler*& slot);
    bool Connect(SocketHandler* connection, const sockaddr_in& address);

    ClientCoreOptions options_;
    std::unique_ptr<LocalBearerService> localBearer_;

    t_ptr<IAccountList> contactList_;  // under lock_

    std::atomic<int32_t> desiredStatus_{kStatusOffline};
    sockaddr_in loginAddress_{};
    std::list<SequenceHandler*> handlers_;
    std::list<t_ptr<Event>> queue_;
    size_t pending_ = 0;          // queued or in the worker's batch; under lock_
    bool readingPaused_ = false;  // under lock_
    std::atomic<bool> running_{false};
    QueueSignal queueEvent_;
    SocketHandler* loginConnection_ = nullptr;
    int32_t loginCounter_ = 1;
    SocketHandler* bosConnection_ = nullptr;
    int32_t bosCounter_ = 1;
    uint32_t state_ = kBearerDisconnected;
    CriticalSection lock_;
    std::unique_ptr<ConnectionManager> bearer_;
    std::atomic<uint32_t> previousBearerStatus_{0};

    // Ownership behind the plain pointers above; all under lock_.
    std::vector<std::unique_ptr<SequenceHandler>> ownedHandlers_;
    std::vector<std::unique_ptr<SequenceHandler>> retiredHandlers_;
    std::vector<std::unique_ptr<SocketHandler>> connections_;
    std::vector<std::unique_ptr<SocketHandler>> retiredConnections_;
    bool releasedSinceAwait_ = false;

    std::unique_ptr<SHLast> last_;
    std::unique_ptr<TimerThread> timers_;
    std::thread worker_;
};

}  // namespace vastren
