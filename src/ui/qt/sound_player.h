// Plays wave files through libcanberra; any thread. Without a sound server or a sound
// card it plays nothing and says nothing.
#pragma once

#include <mutex>
#include <string>

struct ca_context;

namespace vastren {

class SoundPlayer {
public:
    SoundPlayer();
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;
    bool Play(const std::string& path);
    // The built-in chime, for a program directory without a sound of its own.
    bool PlayChime();
    bool CanPlay() const { return context_ != nullptr; }
    // The chime as a private temporary wave file; empty when it cannot be written.
    static std::string WriteChime();

private:
    std::mutex mutex_;
    ::ca_context* context_ = nullptr;
    std::string chimePath_;  // written at the first chime
};

}  // namespace vastren
