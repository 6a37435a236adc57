/*
 * Drives the shaking and the title bar note with two timers whose callbacks are tied to context_.
 * Vibrate() only queues the change for the thread of context_, while ShowNote() touches the note
 * and its timer directly and so belongs on the UI thread.
 */
#include "ui/qt/notification_device.h"

#include <QApplication>

#include "ui/qt/phone_screen.h"

namespace vastren::backend {

namespace {

constexpr int kShakeInterval = 40;  // ms between moves while vibrating
constexpr int kShakePixels = 2;

}  // namespace

NotificationDevice::NotificationDevice(PhoneScreen& screen, std::function<void()> noteChanged)
    : screen_(screen), noteChanged_(std::move(noteChanged)) {
    shake_.setInterval(kShakeInterval);
    QObject::connect(&shake_, &QTimer::timeout, &context_, [this] {
        ++shakeStep_;
        // The step is already 1 at the first tick, so the offsets run -2, 2, -2 and so on.
        screen_.setShake((shakeStep_ % 2 == 0 ? 1 : -1) * kShakePixels);
    });
    noteTimer_.setSingleShot(true);
    QObject::connect(&noteTimer_, &QTimer::timeout, &context_, [this] {
        note_.clear();
        noteChanged_();
    });
}

void NotificationDevice::Vibrate(bool on) {
    QMetaObject::invokeMethod(
        &context_,
        [this, on] {
            if (on && !shake_.isActive()) {
                shakeStep_ = 0;
                shake_.start();
                QApplication::alert(&screen_);
            } else if (!on && shake_.isActive()) {
                shake_.stop();
                screen_.setShake(0);
            }
        },
        Qt::QueuedConnection);
}

void NotificationDevice::ShowNote(const std::u16string& text) {
    note_ = text;
    // Starting a running timer restarts it, so a newer note gets its full 4000 ms.
    noteTimer_.start(kNoteMs);
    noteChanged_();
}

}  // namespace vastren::backend
