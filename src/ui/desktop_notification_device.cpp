/*
 * Lets a new-message notifier make its sound, shake and wait. The sound file is looked up anew for
 * each play, so one added while the program runs is found the next time, and the built-in chime
 * covers the case of no file.
 */
#include "ui/desktop_notification_device.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "config/program_directory.h"
#include "resources/sound.h"
#include "ui/qt/notify.h"

namespace vastren {

namespace {

bool IsFile(const std::string& path) {
    // With the error code a path that cannot be examined counts as no file instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

DesktopNotificationDevice::DesktopNotificationDevice(std::function<void(uint32_t)> sleeper)
    : sleeper_(std::move(sleeper)) {}

std::string DesktopNotificationDevice::SoundFile() {
    const std::string relative(resources::kMessageSoundPath);
    for (const std::string& folder :
         {ProgramDirectory(), std::string(resources::InstalledDataDir())}) {
        // An empty folder is skipped, or the bare relative path would be tested on its own.
        if (!folder.empty() && IsFile(folder + relative)) {
            return folder + relative;
        }
    }
    return {};
}

void DesktopNotificationDevice::PlaySound() {
    const std::string file = SoundFile();
    if (file.empty()) {
        PlayBuiltInChime();
    } else {
        PlaySoundFile(file);
    }
}

void DesktopNotificationDevice::StartVibration() {
    // The qualified name reaches the free function; unqualified, this method would call itself
    // without end.
    vastren::StartVibration();
}

void DesktopNotificationDevice::StopVibration() {
    vastren::StopVibration();
}

void DesktopNotificationDevice::Sleep(uint32_t milliseconds) {
    if (sleeper_) {
        sleeper_(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace vastren
