#include "ui/new_message_notifier.h"

#include <thread>

namespace vastren {

NewMessageNotifier::NewMessageNotifier(std::shared_ptr<INotificationDevice> device,
                                       ThreadStarter starter)
    : device_(std::move(device)), starter_(std::move(starter)) {}

bool NewMessageNotifier::Notify(uint32_t kind) const {
    if ((kind & (kNotifySound | kNotifyVibrate)) == 0 || !device_) {
        return false;
    }
    // The thread shares the device, so it may outlive this notifier.
    auto job = [kind, device = device_] { Run(kind, *device); };
    if (starter_) {
        starter_(std::move(job));
    } else {
        std::thread(std::move(job)).detach();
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
