// New-message notifications on the desktop: the Qt backend plays "Sounds/Message.wav"
// from the program directory or the installed data folder, else the built-in chime, and
// each vibration pulse shakes the phone screen and asks the desktop for attention. No
// sound server or card: silence, and no message.
#pragma once

#include <functional>
#include <string>

#include "ui/new_message_notifier.h"

namespace vastren {

class DesktopNotificationDevice : public INotificationDevice {
public:
    // Without a sleeper the pauses are real sleeps.
    explicit DesktopNotificationDevice(std::function<void(uint32_t)> sleeper = {});

    void PlaySound() override;
    void StartVibration() override;
    void StopVibration() override;
    void Sleep(uint32_t milliseconds) override;

    // The sound file to play: the program directory's, else the installed one; empty
    // when neither exists.
    static std::string SoundFile();

private:
    const std::function<void(uint32_t)> sleeper_;
};

}  // namespace vastren
