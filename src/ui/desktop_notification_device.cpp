#include "ui/desktop_notification_device.h"

#include <canberra.h>

#include <QApplication>
#include <QPoint>
#include <QVariant>
#include <chrono>
#include <filesystem>
#include <thread>

#include "config/program_directory.h"
#include "resources/sound.h"
#include "ui/qt/phone_screen.h"
#include "ui/qt/qt_backend.h"

namespace vastren {

namespace {

constexpr int kShakePixels = 3;
constexpr char kShakeOrigin[] = "vastrenShakeOrigin";

void ShakeOnUiThread(bool shaking) {
    QtBackend* backend = QtBackend::Current();
    if (!backend) {
        return;
    }
    QWidget& screen = backend->screen();
    const QVariant origin = screen.property(kShakeOrigin);
    if (shaking && !origin.isValid()) {
        screen.setProperty(kShakeOrigin, screen.pos());
        screen.move(screen.pos() + QPoint(kShakePixels, 0));
        QApplication::alert(&screen);
    } else if (!shaking && origin.isValid()) {
        screen.move(origin.toPoint());
        screen.setProperty(kShakeOrigin, QVariant());
    }
}

class PhoneScreenDisplay : public IVibrationDisplay {
public:
    void SetShaking(bool shaking) override {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            return;
        }
        QMetaObject::invokeMethod(
            app, [shaking] { ShakeOnUiThread(shaking); }, Qt::QueuedConnection);
    }
};

bool IsFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

IVibrationDisplay& PhoneScreenVibration() {
    static PhoneScreenDisplay display;
    return display;
}

void DesktopNotificationDevice::ContextDeleter::operator()(ca_context* context) const {
    ca_context_destroy(context);
}

DesktopNotificationDevice::DesktopNotificationDevice(IVibrationDisplay& display,
                                                     std::function<void(uint32_t)> sleeper)
    : display_(display), sleeper_(std::move(sleeper)) {}

DesktopNotificationDevice::~DesktopNotificationDevice() = default;

std::string DesktopNotificationDevice::SoundFile() {
    const std::string relative(resources::kMessageSoundPath);
    for (const std::string& folder :
         {ProgramDirectory(), std::string(resources::InstalledDataDir())}) {
        if (!folder.empty() && IsFile(folder + relative)) {
            return folder + relative;
        }
    }
    return {};
}

void DesktopNotificationDevice::PlaySound() {
    const std::string file = SoundFile();
    if (file.empty()) {
        return;
    }
    const std::lock_guard guard(lock_);
    if (!context_ && !contextFailed_) {
        ca_context* context = nullptr;
        if (ca_context_create(&context) == CA_SUCCESS) {
            context_.reset(context);
        } else {
            contextFailed_ = true;
        }
    }
    if (context_) {
        // Asynchronous; no server or a broken file simply gives no sound.
        ca_context_play(context_.get(), 0, CA_PROP_MEDIA_FILENAME, file.c_str(),
                        CA_PROP_EVENT_DESCRIPTION, "New message", nullptr);
    }
}

void DesktopNotificationDevice::StartVibration() {
    display_.SetShaking(true);
}

void DesktopNotificationDevice::StopVibration() {
    display_.SetShaking(false);
}

void DesktopNotificationDevice::Sleep(uint32_t milliseconds) {
    if (sleeper_) {
        sleeper_(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace vastren
