// Carries events of the windows' routes to the user-interface thread: any thread
// queues, a wake-up reaches the UI thread, and there every registered window sees
// every event.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/events.h"

namespace vastren {

// Implemented by windows that receive events; called on the UI thread only.
class IUIHandler {
public:
    virtual ~IUIHandler() = default;
    virtual void Handle(t_ptr<Event> event) = 0;
};

// Where the engine hands events for the windows.
class IUIQueue {
public:
    virtual ~IUIQueue() = default;
    virtual void PostToUI(t_ptr<Event> event) = 0;
};

class UIDispatcher : public IUIQueue {
public:
    UIDispatcher() = default;
    UIDispatcher(const UIDispatcher&) = delete;
    UIDispatcher& operator=(const UIDispatcher&) = delete;
    virtual ~UIDispatcher() = default;

    // Called with the lock held on every post; it must not lock anything itself and
    // only asks the UI thread to run DispatchUIEvents.
    void SetWaker(std::function<void()> waker);

    void PostToUI(t_ptr<Event> event) override;
    void RegisterUIHandler(IUIHandler* handler);
    void UnregisterUIHandler(IUIHandler* handler);
    // UI thread: hands every event queued when it started to every window registered
    // when it started. A window may run a nested loop that dispatches again (a modal
    // box): that goes on where the outer one stands, so every window still sees the
    // events in the order they were posted.
    void DispatchUIEvents();

    size_t QueuedCount() const;

private:
    using Windows = std::shared_ptr<const std::vector<IUIHandler*>>;
    struct Entry {
        t_ptr<Event> event;
        uint64_t serial = 0;
        Windows windows;  // set by the first dispatch that meets the event
        size_t next = 0;  // the next window to call
    };

    bool IsRegistered(IUIHandler* handler) const;
    // Takes the next window call of an event up to last; false when there is none.
    bool TakeCall(uint64_t last, t_ptr<Event>& event, IUIHandler*& window);

    mutable std::mutex lock_;  // innermost: nothing else is taken while it is held
    std::list<IUIHandler*> handlers_;
    std::deque<Entry> queue_;
    size_t withoutWindows_ = 0;  // the newest entries, not yet met by a dispatch
    uint64_t lastSerial_ = 0;
    std::function<void()> waker_;
};

// The process-wide dispatcher and its free-function face.
UIDispatcher& ProcessDispatcher();
void PostToUI(t_ptr<Event> event);
void RegisterUIHandler(IUIHandler* handler);
void UnregisterUIHandler(IUIHandler* handler);
void DispatchUIEvents();

}  // namespace vastren
