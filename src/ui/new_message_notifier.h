// The announcement of a new message: the sound, then five short vibration pulses, on a
// short-lived thread of its own so that neither the engine nor the windows wait for it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "contacts/notifier.h"

namespace vastren {

// What a notification plays on. Called from the notification thread.
class INotificationDevice {
public:
    virtual ~INotificationDevice() = default;
    // Starts the message sound and returns at once; silence when it cannot be played.
    virtual void PlaySound() = 0;
    virtual void StartVibration() = 0;
    virtual void StopVibration() = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
};

// The contact list's notifier: kNotifySound and kNotifyVibrate are the kind's bits.
class NewMessageNotifier : public INotifier {
public:
    static constexpr int kPulses = 5;
    static constexpr uint32_t kPulseMs = 250;
    static constexpr uint32_t kPauseMs = 250;

    // Runs a job on a thread that nobody waits for.
    using ThreadStarter = std::function<void(std::function<void()> job)>;

    // Without a starter each notification gets a detached thread.
    explicit NewMessageNotifier(std::shared_ptr<INotificationDevice> device,
                                ThreadStarter starter = {});

    // Starts the notification thread; false (and no thread) when the kind asks nothing.
    bool Notify(uint32_t kind) const;
    void NotifyNewMessage(uint32_t kind) override { Notify(kind); }

    // The pattern itself: the sound first, then the pulses with their pauses.
    static void Run(uint32_t kind, INotificationDevice& device);

private:
    const std::shared_ptr<INotificationDevice> device_;
    const ThreadStarter starter_;
};

}  // namespace vastren
