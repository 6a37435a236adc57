/*
 * Passes sound, vibration, note and notification requests to the device of the current Qt backend,
 * and asks its screen whether the desktop window is active. The backend is looked up and tested
 * for null on each call, so without one the bool functions return false and the others do nothing.
 */
#include "ui/qt/notify.h"

#include "ui/qt/desktop_notices.h"
#include "ui/qt/notification_device.h"
#include "ui/qt/phone_screen.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/qt_dc.h"
#include "ui/qt/sound_player.h"

namespace vastren {

bool PlaySoundFile(const std::string& path) {
    QtBackend* backend = QtBackend::Current();
    return backend && backend->device().Sound().Play(path);
}

bool PlayBuiltInChime() {
    QtBackend* backend = QtBackend::Current();
    return backend && backend->device().Sound().PlayChime();
}

void StartVibration() {
    if (QtBackend* backend = QtBackend::Current()) {
        // Vibrate() queues the change, so this returns before the shaking starts.
        backend->device().Vibrate(true);
    }
}

void StopVibration() {
    if (QtBackend* backend = QtBackend::Current()) {
        backend->device().Vibrate(false);
    }
}

void ShowScreenNote(const std::u16string& text) {
    if (QtBackend* backend = QtBackend::Current()) {
        backend->device().ShowNote(text);
    }
}

bool DesktopWindowActive() {
    QtBackend* backend = QtBackend::Current();
    return backend && backend->screen().isActiveWindow();
}

void ShowDesktopNotification(const std::u16string& summary, const std::u16string& body) {
    if (QtBackend* backend = QtBackend::Current()) {
        backend->device().Notices().Show(ToQString(summary), ToQString(body));
    }
}

}  // namespace vastren
