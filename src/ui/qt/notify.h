// Sound and vibration for new-message announcements, callable from any thread without
// waiting, and the notes and desktop notifications of the windows. No Qt here.
#pragma once

#include <string>

namespace vastren {

// Starts playing a wave file and returns at once; false when it cannot be played
// (no file, no sound server, no Qt backend): there is simply no sound.
bool PlaySoundFile(const std::string& path);
// Starts the built-in chime the same way.
bool PlayBuiltInChime();

// While vibrating, the phone screen shakes by a few pixels and the desktop window asks
// for attention. Stop ends the shaking; both do nothing without a Qt backend.
void StartVibration();
void StopVibration();

// A few seconds of text in the title bar, over the title of the window in front. UI thread;
// nothing without a Qt backend.
void ShowScreenNote(const std::u16string& text);

// True when the desktop window is the active window of the desktop.
bool DesktopWindowActive();

// A notification on the desktop through its notification service; nothing when the
// session has none. UI thread.
void ShowDesktopNotification(const std::u16string& summary, const std::u16string& body);

}  // namespace vastren
