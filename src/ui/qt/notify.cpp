#include "ui/qt/notify.h"

#include <canberra.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QVariantMap>
#include <cstdlib>
#include <filesystem>

#include "resources/sound.h"

#include "ui/qt/phone_screen.h"
#include "ui/qt/qt_dc.h"

#include "ui/qt/qt_backend.h"

namespace vastren {

namespace {

// A sound card the card driver could open; without one that driver reports on standard
// error for every sound.
bool HasSoundCard() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", error)) {
        const std::string name = entry.path().filename().string();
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
            chimePath_ = WriteChime();
        }
        path = chimePath_;
    }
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
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0) {
        return {};
    }
    const std::vector<uint8_t> wav = resources::MessageSoundWav();
    size_t written = 0;
    while (written < wav.size()) {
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

bool PlaySoundFile(const std::string& path) {
    QtBackend* backend = QtBackend::Current();
    return backend && backend->Sound().Play(path);
}

bool PlayBuiltInChime() {
    QtBackend* backend = QtBackend::Current();
    return backend && backend->Sound().PlayChime();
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

void ShowScreenNote(const std::u16string& text) {
    if (QtBackend* backend = QtBackend::Current()) {
        backend->ShowNote(text);
    }
}

bool DesktopWindowActive() {
    QtBackend* backend = QtBackend::Current();
    return backend && backend->screen().isActiveWindow();
}

void ShowDesktopNotification(const std::u16string& summary, const std::u16string& body) {
    if (QtBackend* backend = QtBackend::Current()) {
        backend->Notices().Show(ToQString(summary), ToQString(body));
    }
}

namespace {

// Only a session that has a bus is asked: without one, the bus library would try to
// start a bus of its own.
std::optional<QDBusConnection> SessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const bool hasBus =
        (address && *address) ||
        (runtime && *runtime &&
         QFileInfo::exists(QString::fromLocal8Bit(runtime) + QStringLiteral("/bus")));
    if (!hasBus) {
        return std::nullopt;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() ? std::optional(bus) : std::nullopt;
}

}  // namespace

DesktopNotices::DesktopNotices(std::optional<QDBusConnection> connection)
    : connection_(std::move(connection)) {}

void DesktopNotices::Show(const QString& summary, const QString& body) {
    if (!connection_) {
        connection_ = SessionBus();
    }
    if (!connection_ || !connection_->isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Services may read the body as markup; a message is text and stays text.
    call << QStringLiteral("Vastren") << lastId_ << QStringLiteral("mail-unread") << summary
         << body.toHtmlEscaped() << QStringList() << QVariantMap() << int32_t{-1};
    // Asynchronous: a slow or missing service never holds up the windows.
    auto* watcher = new QDBusPendingCallWatcher(connection_->asyncCall(call), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [this](QDBusPendingCallWatcher* finished) {
                         const QDBusPendingReply<uint32_t> reply = *finished;
                         if (reply.isValid()) {
                             lastId_ = reply.value();
                         }
                         finished->deleteLater();
                     });
}

}  // namespace vastren
