#include "ui/new_message_notifier.h"

#include <thread>

namespace vastren {

NewMessageNotifier::NewMessageNotifier(std::shared_ptr<INotificationDevice> device,
                                       ThreadStarter starter)
    : device_(std::move(device)), starter_(std::move(starter)) {}

NewMessageNotifier::~NewMessageNotifier() {
    const std::lock_guard guard(threadsLock_);
    for (Running& running : threads_) {
        running.thread.join();
    }
}

void NewMessageNotifier::StartOwnThread(std::function<void()> job) const {
    const std::lock_guard guard(threadsLock_);
    // Finished notifications are joined here, so the list stays as short as the
    // notifications still playing.
    std::erase_if(threads_, [](Running& running) {
        if (!running.done->load()) {
            return false;
        }
        running.thread.join();
        return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([job = std::move(job), done] {
        job();
        done->store(true);
    });
    threads_.push_back({std::move(thread), std::move(done)});
}

bool NewMessageNotifier::Notify(uint32_t kind) const {
    if ((kind & (kNotifySound | kNotifyVibrate)) == 0 || !device_) {
        return false;
    }
    // The thread shares the device, so a starter's thread may outlive this notifier.
    auto job = [kind, device = device_] { Run(kind, *device); };
    if (starter_) {
        starter_(std::move(job));
    } else {
        StartOwnThread(std::move(job));
    }
    return true;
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
