// What the phone does to get attention: it shakes (vibration) and the desktop window
// asks for attention, it plays sounds, it shows desktop notifications, and it shows a
// note in the title bar for a few seconds.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

#include "ui/qt/desktop_notices.h"
#include "ui/qt/sound_player.h"

namespace vastren {
class PhoneScreen;
}

namespace vastren::backend {

class NotificationDevice {
public:
    static constexpr int kNoteMs = 4000;

    // noteChanged: the title bar shows a note now, or no longer.
    NotificationDevice(PhoneScreen& screen, std::function<void()> noteChanged);
    NotificationDevice(const NotificationDevice&) = delete;
    NotificationDevice& operator=(const NotificationDevice&) = delete;

    // Any thread: shaking starts or stops on the UI thread.
    void Vibrate(bool on);
    bool Vibrating() const { return shake_.isActive(); }
    SoundPlayer& Sound() { return sound_; }
    DesktopNotices& Notices() { return notices_; }
    // Shows text in the title bar, over the title of the window in front, for kNoteMs.
    void ShowNote(const std::u16string& text);
    // The note shown now; empty when none.
    const std::u16string& Note() const { return note_; }

private:
    PhoneScreen& screen_;
    std::function<void()> noteChanged_;
    QTimer shake_;  // runs only while vibrating
    int shakeStep_ = 0;
    SoundPlayer sound_;
    DesktopNotices notices_;
    std::u16string note_;
    QTimer noteTimer_;
    // Last, so it goes first: work queued from other threads dies with it.
    QObject context_;
};

}  // namespace vastren::backend
