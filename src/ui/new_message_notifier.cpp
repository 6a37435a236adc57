/*
 * Notify merges the wanted kinds into pending_ and returns at once, while the worker thread takes
 * the whole mask and plays it through Run. lock_ guards pending_, stop_ and the starting of
 * worker_, but is released while the device plays, so callers never wait for a pattern.
 */
#include "ui/new_message_notifier.h"

#include <exception>
#include <utility>

namespace vastren {

NewMessageNotifier::NewMessageNotifier(std::shared_ptr<INotificationDevice> device,
                                       ThreadMaker makeThread)
    : device_(std::move(device)), makeThread_(std::move(makeThread)) {}

NewMessageNotifier::~NewMessageNotifier() {
    {
        const std::lock_guard guard(lock_);
        // Set under the lock, or the worker could test its condition, miss the change and then
        // sleep through the wake-up.
        stop_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable()) {
        worker_.join();
    }
}

bool NewMessageNotifier::Notify(uint32_t kind) {
    kind &= kNotifySound | kNotifyVibrate;
    if (kind == 0 || !device_) {
        return false;
    }
    {
        const std::lock_guard guard(lock_);
        if (!worker_.joinable()) {
            try {
                auto body = [this] { WorkerMain(); };
                worker_ = makeThread_ ? makeThread_(body) : std::thread(body);
            } catch (const std::exception&) {
                return false;  // out of threads or memory: this one goes unannounced
            }
        }
        // Bits merge rather than queue: a sound and a vibration asked for during one pattern
        // become one mask with both.
        pending_ |= kind;
    }
    wake_.notify_one();
    return true;
}

void NewMessageNotifier::WorkerMain() {
    std::unique_lock lock(lock_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ != 0 || stop_; });
        // Pending kinds win over stop_, so what Notify accepted before destruction is still
        // played.
        if (pending_ == 0) {
            return;
        }
        const uint32_t kind = std::exchange(pending_, 0);
        lock.unlock();
        try {
            Run(kind, *device_);
        } catch (const std::exception&) {
            // A device that failed stays silent this time.
        }
        lock.lock();
    }
}

void NewMessageNotifier::Run(uint32_t kind, INotificationDevice& device) {
    if (kind & kNotifySound) {
        device.PlaySound();
    }
    if (kind & kNotifyVibrate) {
        for (int pulse = 1; pulse <= kPulses; ++pulse) {
            device.StartVibration();
            device.Sleep(kPulseMs);
            device.StopVibration();
            if (pulse != kPulses) {
                device.Sleep(kPauseMs);
            }
        }
    }
}

}  // namespace vastren
