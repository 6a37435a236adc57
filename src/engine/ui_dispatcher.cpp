#include "engine/ui_dispatcher.h"

#include <algorithm>

namespace vastren {

void UIDispatcher::SetWaker(std::function<void()> waker) {
    const std::lock_guard guard(lock_);
    waker_ = std::move(waker);
}

void UIDispatcher::PostToUI(t_ptr<Event> event) {
    if (!event) {
        return;
    }
    const std::lock_guard guard(lock_);
    queue_.push_back(std::move(event));
    if (waker_) {
        waker_();
    }
}

void UIDispatcher::RegisterUIHandler(IUIHandler* handler) {
    const std::lock_guard guard(lock_);
    handlers_.push_back(handler);
}

void UIDispatcher::UnregisterUIHandler(IUIHandler* handler) {
    const std::lock_guard guard(lock_);
    handlers_.remove(handler);
}

bool UIDispatcher::IsRegistered(IUIHandler* handler) const {
    const std::lock_guard guard(lock_);
    return std::find(handlers_.begin(), handlers_.end(), handler) != handlers_.end();
}

void UIDispatcher::DispatchUIEvents() {
    std::vector<IUIHandler*> handlers;
    std::vector<t_ptr<Event>> events;
    {
        const std::lock_guard guard(lock_);
        handlers.assign(handlers_.begin(), handlers_.end());
        events.reserve(queue_.size());
        for (auto& e : queue_) {
            events.push_back(std::move(e));
        }
        queue_.clear();
    }
    // Windows are called without the lock so they may register, unregister or post.
    for (const auto& event : events) {
        for (IUIHandler* handler : handlers) {
            if (IsRegistered(handler)) {
                handler->Handle(event);
            }
        }
    }
}

size_t UIDispatcher::QueuedCount() const {
    const std::lock_guard guard(lock_);
    return queue_.size();
}

UIDispatcher& ProcessDispatcher() {
    static UIDispatcher dispatcher;
    return dispatcher;
}

void PostToUI(t_ptr<Event> event) {
    ProcessDispatcher().PostToUI(std::move(event));
}
void RegisterUIHandler(IUIHandler* handler) {
    ProcessDispatcher().RegisterUIHandler(handler);
}
void UnregisterUIHandler(IUIHandler* handler) {
    ProcessDispatcher().UnregisterUIHandler(handler);
}
void DispatchUIEvents() {
    ProcessDispatcher().DispatchUIEvents();
}

}  // namespace vastren
