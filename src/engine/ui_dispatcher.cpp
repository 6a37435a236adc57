/*
 * Queues events from posting threads and later hands them out window by window. PostToUI appends
 * and wakes; DispatchUIEvents fixes the window list for new entries, then draws single calls
 * through TakeCall until its starting serial is passed. One lock guards all shared state but is
 * released around each window call.
 */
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
    queue_.push_back({std::move(event), ++lastSerial_, nullptr, 0});
    ++withoutWindows_;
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

bool UIDispatcher::TakeCall(uint64_t last, t_ptr<Event>& event, IUIHandler*& window) {
    const std::lock_guard guard(lock_);
    // Events posted during the dispatch have higher serials and stay queued. Any entry up to last
    // already has its window list, so the dereference below is valid.
    while (!queue_.empty() && queue_.front().serial <= last) {
        Entry& front = queue_.front();
        if (front.next < front.windows->size()) {
            // The cursor advances before the window runs, so a nested dispatch continues with the
            // following window.
            window = (*front.windows)[front.next++];
            event = front.event;
            return true;
        }
        queue_.pop_front();
    }
    return false;
}

void UIDispatcher::DispatchUIEvents() {
    uint64_t last = 0;
    {
        const std::lock_guard guard(lock_);
        last = lastSerial_;
        if (withoutWindows_ > 0) {
            const Windows windows = std::make_shared<const std::vector<IUIHandler*>>(
                handlers_.begin(), handlers_.end());
            // Entries still lacking a list sit at the tail: with five queued and two new, this
            // starts at index 3 and leaves the older three lists alone.
            for (auto e = queue_.end() - static_cast<std::ptrdiff_t>(withoutWindows_);
                 e != queue_.end(); ++e) {
                e->windows = windows;
            }
            withoutWindows_ = 0;
        }
    }
    // One window call at a time, taken from the shared queue: a nested dispatch takes
    // the next call, never one behind it. Windows are called without the lock so they
    // may register, unregister or post.
    t_ptr<Event> event;
    IUIHandler* window = nullptr;
    while (TakeCall(last, event, window)) {
        // The list is a snapshot of raw pointers, so a window unregistered by an earlier call must
        // be skipped here.
        if (IsRegistered(window)) {
            window->Handle(event);
        }
        event.reset();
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
