// Sound and vibration for new-message announcements. Callable from any thread; the
// work happens without waiting for it. No Qt here.
#pragma once

#include <string>

namespace vastren {

// Starts playing a wave file and returns at once; false when it cannot be played
// (no file, no sound server, no Qt backend): there is simply no sound.
bool PlaySoundFile(const std::string& path);

// While vibrating, the phone screen shakes by a few pixels and the desktop window asks
// for attention. Stop ends the shaking; both do nothing without a Qt backend.
void StartVibration();
void StopVibration();

}  // namespace vastren
