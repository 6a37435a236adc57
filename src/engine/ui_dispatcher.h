// Carries events of the windows' routes to the user-interface thread: any thread
// queues, a wake-up reaches the UI thread, and there every registered window sees
// every event.
#pragma once

#include <functional>
#include <list>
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
    // UI thread: hands every queued event to every window registered when it started.
    void DispatchUIEvents();

    size_t QueuedCount() const;

private:
    bool IsRegistered(IUIHandler* handler) const;

    mutable std::mutex lock_;  // innermost: nothing else is taken while it is held
    std::list<IUIHandler*> handlers_;
    std::list<t_ptr<Event>> queue_;
    std::function<void()> waker_;
};

// The process-wide dispatcher and its free-function face.
UIDispatcher& ProcessDispatcher();
void PostToUI(t_ptr<Event> event);
void RegisterUIHandler(IUIHandler* handler);
void UnregisterUIHandler(IUIHandler* handler);
void DispatchUIEvents();

}  // namespace vastren
