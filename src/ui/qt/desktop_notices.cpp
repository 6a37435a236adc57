#include "ui/qt/desktop_notices.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QVariantMap>
#include <cstdlib>

namespace vastren {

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
