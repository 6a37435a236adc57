// The announcement of a new message: the sound, then five short vibration pulses, on one
// notification thread so that neither the engine nor the windows wait for it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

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

    // Starts the notification thread (tests count the threads or make one fail).
    using ThreadMaker = std::function<std::thread(std::function<void()> body)>;

    // The thread starts with the first notification. Messages that arrive while one
    // pattern plays are announced together by one more pattern after it.
    explicit NewMessageNotifier(std::shared_ptr<INotificationDevice> device,
                                ThreadMaker makeThread = {});
    NewMessageNotifier(const NewMessageNotifier&) = delete;
    NewMessageNotifier& operator=(const NewMessageNotifier&) = delete;
    // Plays what is still due and waits for the thread, so no pulse reaches a screen
    // that is being torn down.
    ~NewMessageNotifier() override;

    // False when the kind asks nothing or the thread cannot be made now (the next
    // notification tries again): a notification is never worth ending the program.
    bool Notify(uint32_t kind);
    void NotifyNewMessage(uint32_t kind) override { Notify(kind); }

    // The pattern itself: the sound first, then the pulses with their pauses.
    static void Run(uint32_t kind, INotificationDevice& device);

private:
    void WorkerMain();

    const std::shared_ptr<INotificationDevice> device_;
    const ThreadMaker makeThread_;
    std::mutex lock_;
    std::condition_variable wake_;
    uint32_t pending_ = 0;  // the kinds asked for since the last pattern began
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace vastren
