#include "ui/qt/notify.h"

#include <canberra.h>
#include <sys/stat.h>

#include "ui/qt/qt_backend.h"

namespace vastren {

SoundPlayer::SoundPlayer() {
    if (ca_context_create(&context_) != CA_SUCCESS) {
        context_ = nullptr;
    }
}

SoundPlayer::~SoundPlayer() {
    if (context_) {
        ca_context_destroy(context_);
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

bool PlaySoundFile(const std::string& path) {
    QtBackend* backend = QtBackend::Current();
    return backend && backend->Sound().Play(path);
}

void StartVibration() {
    if (QtBackend* backend = QtBackend::Current()) {
        backend->Vibrate(true);
    }
}

void StopVibration() {
    if (QtBackend* backend = QtBackend::Current()) {
        backend->Vibrate(false);
    }
}

}  // namespace vastren
