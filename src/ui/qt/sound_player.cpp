/*
 * Opens one libcanberra context at construction and plays wave files through it; if none opens,
 * the play calls return false. The built-in chime is written to a temporary file at its first use
 * and then goes through Play like any other file. The mutex covers the chime's path and the call
 * into the library, and the destructor releases the context and removes the file.
 */
#include "ui/qt/sound_player.h"

#include <canberra.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "resources/sound.h"

namespace vastren {

namespace {

// A sound card the card driver could open; without one that driver reports on standard
// error for every sound.
bool HasSoundCard() {
    std::error_code error;
    // With the error code passed in, a missing folder gives an empty loop instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", error)) {
        const std::string name = entry.path().filename().string();
        // ALSA names playback devices like pcmC0D0p and capture devices like pcmC0D0c, so a card
        // that only records does not count.
        if (name.starts_with("pcmC") && name.ends_with('p')) {
            return true;
        }
    }
    return false;
}

ca_context* OpenContext(const char* driver) {
    ca_context* context = nullptr;
    if (ca_context_create(&context) != CA_SUCCESS) {
        return nullptr;
    }
    if ((driver && ca_context_set_driver(context, driver) != CA_SUCCESS) ||
        ca_context_open(context) != CA_SUCCESS) {
        // A context that was created but not opened still has to be destroyed, or it would leak.
        ca_context_destroy(context);
        return nullptr;
    }
    return context;
}

}  // namespace

SoundPlayer::SoundPlayer() {
    // A sound server first; the card itself only where there is one.
    context_ = OpenContext("pulse");
    if (!context_ && HasSoundCard()) {
        context_ = OpenContext(nullptr);
    }
}

SoundPlayer::~SoundPlayer() {
    if (context_) {
        ca_context_destroy(context_);
    }
    if (!chimePath_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(chimePath_, ignored);
    }
}

bool SoundPlayer::Play(const std::string& path) {
    struct stat info {};
    if (!context_ || path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    const std::lock_guard lock(mutex_);
    return ca_context_play(context_, 0, CA_PROP_MEDIA_FILENAME, path.c_str(), nullptr) ==
           CA_SUCCESS;
}

bool SoundPlayer::PlayChime() {
    std::string path;
    {
        const std::lock_guard lock(mutex_);
        if (!context_) {
            return false;
        }
        if (chimePath_.empty()) {
            // Stays empty when writing fails, so Play refuses it and the next chime tries again.
            chimePath_ = WriteChime();
        }
        path = chimePath_;
    }
    // Called after the lock above is released: Play takes the same mutex, which is not recursive.
    return Play(path);
}

std::string SoundPlayer::WriteChime() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) {
        return {};
    }
    // A fresh file of our own (mode 0600, never an existing name), removed at the end.
    std::string name = (folder / "vastren-chime-XXXXXX.wav").string();
    // The 4 is the length of ".wav", which tells mkstemps where the X's end; it puts the chosen
    // name into the string in place.
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0) {
        return {};
    }
    const std::vector<uint8_t> wav = resources::MessageSoundWav();
    size_t written = 0;
    while (written < wav.size()) {
        // A write may take fewer bytes than asked, so each round goes on from the first byte not
        // yet written.
        const ssize_t n = write(fd, wav.data() + written, wav.size() - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<size_t>(n);
    }
    close(fd);
    if (written != wav.size()) {
        std::filesystem::remove(name, error);
        return {};
    }
    return name;
}

}  // namespace vastren
