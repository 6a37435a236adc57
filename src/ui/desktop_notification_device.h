// New-message notifications on the desktop: libcanberra plays "Sounds/Message.wav" from
// the program directory or the installed data folder, and a vibration pulse shakes the
// phone screen and asks the desktop for attention. No file or no sound server: silence.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "ui/new_message_notifier.h"

struct ca_context;

namespace vastren {

// The screen's side of a vibration pulse. Callable from any thread; the display makes
// the change on the UI thread.
class IVibrationDisplay {
public:
    virtual ~IVibrationDisplay() = default;
    virtual void SetShaking(bool shaking) = 0;
};

// The installed Qt backend's phone screen: shaken by a few pixels while a pulse lasts,
// and the desktop window asks for attention. Does nothing without a backend.
IVibrationDisplay& PhoneScreenVibration();

class DesktopNotificationDevice : public INotificationDevice {
public:
    // Without a sleeper the pauses are real sleeps.
    explicit DesktopNotificationDevice(IVibrationDisplay& display = PhoneScreenVibration(),
                                       std::function<void(uint32_t)> sleeper = {});
    ~DesktopNotificationDevice() override;
    DesktopNotificationDevice(const DesktopNotificationDevice&) = delete;
    DesktopNotificationDevice& operator=(const DesktopNotificationDevice&) = delete;

    void PlaySound() override;
    void StartVibration() override;
    void StopVibration() override;
    void Sleep(uint32_t milliseconds) override;

    // The sound file to play: the program directory's, else the installed one; empty
    // when neither exists.
    static std::string SoundFile();

private:
    struct ContextDeleter {
        void operator()(ca_context* context) const;
    };

    IVibrationDisplay& display_;
    const std::function<void(uint32_t)> sleeper_;
    std::mutex lock_;  // the sound context is made and used under it
    std::unique_ptr<ca_context, ContextDeleter> context_;
    bool contextFailed_ = false;
};

}  // namespace vastren
