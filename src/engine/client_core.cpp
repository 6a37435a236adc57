/*
 * Runs the engine's event queue: Post puts engine-bound events in queue_ and sets queueEvent_, and
 * the worker thread takes them in batches and passes each through the handler chain, then to the
 * user interface if its type goes there. The constructor builds the parts in order and starts the
 * worker last; Shutdown tells it to stop, and the destructor joins it before freeing the
 * connections. lock_ guards the queue, the chain, the state bits and the list pointer. Owned
 * handlers and connections taken out of use are retired first and freed after a pass, since they
 * may still be running.
 */
#include "engine/client_core.h"

#include <algorithm>

namespace vastren {

void QueueSignal::Set() {
    {
        const std::lock_guard guard(mutex_);
        set_ = true;
    }
    cv_.notify_all();
}

void QueueSignal::Reset() {
    const std::lock_guard guard(mutex_);
    set_ = false;
}

// The flag stays set until Reset, so a Set that comes before this Wait is not lost, and the
// predicate covers spurious wake-ups.
void QueueSignal::Wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return set_; });
}

// Absent services get their defaults first, because the timers, the contact list and the bearer
// manager built below take them from options_.
ClientCore::ClientCore(ClientCoreOptions options) : options_(std::move(options)) {
    if (!options_.clock) {
        options_.clock = &SystemClock::instance();
    }
    if (!options_.ui) {
        options_.ui = &ProcessDispatcher();
    }
    if (!options_.bearer) {
        localBearer_ = std::make_unique<LocalBearerService>();
        options_.bearer = localBearer_.get();
    }
    if (!options_.resolver) {
        options_.resolver = &SystemResolver::instance();
    }
    timers_ = std::make_unique<TimerThread>(*options_.clock);

    // First, so that the list's own handler heads the chain.
    RecreateContactList();

    IBearerService::StatusPoster toWindow;
    if (options_.bearerStatusDirect) {
        toWindow = [this](uint32_t status) { bearer_->OnStatusMessage(status); };
    }
    bearer_ = std::make_unique<ConnectionManager>(
        *options_.bearer, [this](uint32_t state) { SetBearerState(state); },
        [this](uint32_t status) { OnBearerStatus(status); }, std::move(toWindow));

    desiredStatus_ = kStatusOffline;
    if (options_.chainHandlers) {
        for (auto& handler : options_.chainHandlers(*this)) {
            AdoptHandler(std::move(handler));
        }
    }
    // Added after the list's own handler and the supplied ones, so that it gets each event after
    // them.
    last_ = std::make_unique<SHLast>(this);
    AddHandler(last_.get());

    running_ = true;
    worker_ = std::thread([this] { WorkerMain(); });
}

ClientCore::~ClientCore() {
    Shutdown();
    if (worker_.joinable()) {
        worker_.join();
    }
    // After the worker: a handler still running may post a delayed event.
    timers_.reset();
    std::vector<std::unique_ptr<SocketHandler>> all;
    {
        const CriticalSectionLock lock(&lock_);
        loginConnection_ = bosConnection_ = nullptr;
        for (auto* list : {&connections_, &retiredConnections_}) {
            for (auto& c : *list) {
                all.push_back(std::move(c));
            }
            list->clear();
        }
    }
    // Each destructor closes and joins; the I/O threads report without this lock.
    all.clear();
}

// The engine's route comes first: an event meant for both goes only into the queue here, and
// RunChain passes it to the user interface after the handlers. An event with neither route is
// dropped.
void ClientCore::Post(t_ptr<Event> event) {
    if (!event) {
        return;
    }
    const EventRoute route = RouteOf(event->type());
    if (route.toEngine) {
        const CriticalSectionLock lock(&lock_);
        queue_.push_back(std::move(event));
        // Counts the event until EventDone, so pending_ also includes those the worker has already
        // taken into its batch.
        ++pending_;
        queueEvent_.Set();
    } else if (route.toUI) {
        options_.ui->PostToUI(std::move(event));
    }
}

void ClientCore::PostDelayed(t_ptr<Event> event) {
    timers_->Schedule(1000, [this, event = std::move(event)]() mutable { Post(std::move(event)); });
}

void ClientCore::AddHandler(SequenceHandler* handler) {
    if (!handler) {
        return;
    }
    const CriticalSectionLock lock(&lock_);
    handlers_.push_back(handler);
}

void ClientCore::AdoptHandler(std::unique_ptr<SequenceHandler> handler) {
    if (!handler) {
        return;
    }
    const CriticalSectionLock lock(&lock_);
    handlers_.push_back(handler.get());
    ownedHandlers_.push_back(std::move(handler));
}

void ClientCore::RemoveHandler(SequenceHandler* handler) {
    const CriticalSectionLock lock(&lock_);
    handlers_.remove(handler);
    // An owned handler may still be running in the current pass; it goes after it.
    auto owned = std::find_if(ownedHandlers_.begin(), ownedHandlers_.end(),
                              [handler](const auto& h) { return h.get() == handler; });
    if (owned != ownedHandlers_.end()) {
        retiredHandlers_.push_back(std::move(*owned));
        ownedHandlers_.erase(owned);
    }
}

std::vector<SequenceHandler*> ClientCore::Handlers() {
    const CriticalSectionLock lock(&lock_);
    return {handlers_.begin(), handlers_.end()};
}

CriticalSectionLock ClientCore::Lock() {
    return CriticalSectionLock(&lock_);
}

uint32_t ClientCore::GetState() {
    const CriticalSectionLock lock(&lock_);
    return state_;
}

// Replaces only the bits under kStateBearerMask; the other bits of state_ keep their values.
void ClientCore::SetBearerState(uint32_t bearerState) {
    const CriticalSectionLock lock(&lock_);
    state_ = (state_ & ~kStateBearerMask) | (bearerState & kStateBearerMask);
}

void ClientCore::SetOnline(bool online) {
    const CriticalSectionLock lock(&lock_);
    state_ = online ? (state_ | kStateOnline) : (state_ & ~kStateOnline);
}

int32_t ClientCore::GetDesiredStatus() const {
    return desiredStatus_.load();
}
void ClientCore::SetDesiredStatus(int32_t status) {
    desiredStatus_.store(status);
}

void ClientCore::EstablishBearer() {
    bearer_->Establish();
}
void ClientCore::ReleaseBearer() {
    bearer_->Release();
}
uint32_t ClientCore::BearerLastStatus() const {
    return bearer_->lastStatus();
}

// A status is remembered even when it gives no event: after 0, the sequence 16, 17, 16 posts
// EventNetworkConnected twice, while 16, 16 posts it once.
void ClientCore::OnBearerStatus(uint32_t status) {
    // Repeats of the same status give no event.
    if (previousBearerStatus_.exchange(status) == status) {
        return;
    }
    if (status == 0 || (status >= 32 && status <= 36)) {
        Post(make_t<EventNetworkDisconnected>());
    } else if (status == 16) {
        Post(make_t<EventNetworkConnected>());
    } else if (status == 37 || status == 38 || (status >= 64 && status <= 66)) {
        Post(make_t<EventNetworkConnecting>());
    }
}

t_ptr<IAccountList> ClientCore::GetContactList() {
    const CriticalSectionLock lock(&lock_);
    return contactList_;
}

// The old list is detached before the new one is made, so their handlers are not in the chain
// together. Both calls run without lock_, because a list's lock must be taken before the engine's.
// Without a factory nothing changes.
void ClientCore::RecreateContactList() {
    if (!options_.contactList) {
        return;
    }
    if (const t_ptr<IAccountList> old = GetContactList()) {
        old->Detach();
    }
    t_ptr<IAccountList> fresh = options_.contactList(*this, *options_.clock);
    const CriticalSectionLock lock(&lock_);
    contactList_ = std::move(fresh);
}

void ClientCore::Shutdown() {
    {
        const CriticalSectionLock lock(&lock_);
        CloseBOS();
    }
    {
        const CriticalSectionLock lock(&lock_);
        CloseLogin();
    }
    {
        const CriticalSectionLock lock(&lock_);
        // The worker may be waiting on an empty queue, so the signal wakes it to see that running_
        // is false. Events still queued then are not handled.
        if (running_) {
            running_ = false;
            queueEvent_.Set();
        }
    }
    if (const t_ptr<IAccountList> list = GetContactList()) {
        list->Detach();
    }
}

void ClientCore::WorkerMain() {
    for (;;) {
        queueEvent_.Wait();
        if (!running_) {
            return;
        }
        std::list<t_ptr<Event>> batch;
        {
            // Swap and reset share one lock with the push and Set in Post. An event posted later
            // sets the signal again; a reset outside the lock could wipe out that wake-up and
            // leave the event waiting.
            const CriticalSectionLock lock(&lock_);
            batch.swap(queue_);
            queueEvent_.Reset();
        }
        // Each event goes once handled, not with the whole batch: a long server list
        // comes in many frames, and the memory of those handled is free for what follows.
        while (!batch.empty()) {
            if (!running_) {
                return;
            }
            const t_ptr<Event> event = std::move(batch.front());
            batch.pop_front();
            RunChain(event);
            EventDone();
        }
    }
}

void ClientCore::RunChain(const t_ptr<Event>& event) {
    // The pass works on a copy: handlers added now see the next event, and removed
    // ones may still get this one.
    for (SequenceHandler* handler : Handlers()) {
        handler->Handle(event);
    }
    if (GoesToUI(event->type())) {
        options_.ui->PostToUI(event);
    }
    FreeRetired();
}

// With resumeReadingAt at 10, paused reading resumes when the count falls from 11 to 10. Either
// connection pointer may be null.
void ClientCore::EventDone() {
    const CriticalSectionLock lock(&lock_);
    --pending_;
    if (readingPaused_ && pending_ <= options_.resumeReadingAt) {
        readingPaused_ = false;
        for (SocketHandler* connection : {loginConnection_, bosConnection_}) {
            if (connection) {
                connection->ResumeReceiving();
            }
        }
    }
}

size_t ClientCore::PendingEvents() {
    const CriticalSectionLock lock(&lock_);
    return pending_;
}

// Both vectors are declared outside the locked block, so that the destructors run after lock_ is
// released; a connection's destructor joins its thread. Connections not yet finished are moved to
// the front and stay for a later pass.
void ClientCore::FreeRetired() {
    std::vector<std::unique_ptr<SequenceHandler>> handlers;
    std::vector<std::unique_ptr<SocketHandler>> connections;
    {
        const CriticalSectionLock lock(&lock_);
        handlers.swap(retiredHandlers_);
        auto ended = std::stable_partition(retiredConnections_.begin(), retiredConnections_.end(),
                                           [](const auto& c) { return !c->finished(); });
        std::move(ended, retiredConnections_.end(), std::back_inserter(connections));
        retiredConnections_.erase(ended, retiredConnections_.end());
    }
}

}  // namespace vastren
