// Desktop notifications through the freedesktop notification service on D-Bus. Each
// one replaces the one before it, so a burst of messages leaves one on the desktop.
// Without a bus or a service nothing is shown and nothing is reported. UI thread.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

namespace vastren {

class DesktopNotices : public QObject {
public:
    // Without a connection the session bus is used, when the session has one.
    explicit DesktopNotices(std::optional<QDBusConnection> connection = std::nullopt);
    void Show(const QString& summary, const QString& body);

private:
    std::optional<QDBusConnection> connection_;
    uint32_t lastId_ = 0;
};

}  // namespace vastren
