#include "ui/qt/notify.h"

#include <canberra.h>
#include <sys/stat.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QVariantMap>
#include <cstdlib>

#include "ui/qt/phone_screen.h"
#include "ui/qt/qt_dc.h"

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
