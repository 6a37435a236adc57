#include "ui/qt/single_instance.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QVariant>

#include "config/program_directory.h"

namespace vastren {

namespace {

const QByteArray kRaiseRequest = QByteArrayLiteral("raise\n");
// Unix socket paths are limited to a little over 100 bytes.
constexpr qsizetype kMaxSocketPath = 100;

}  // namespace

SingleInstance::SingleInstance(QString name) : name_(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::NameFor(const std::string& programDirectory) {
    // Hashed: socket paths are short, and a directory name may hold anything. The real
    // path: "D//home", "D/./home" and a link to it are one folder and one name.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromStdString(RealDirectory(programDirectory)), QCryptographicHash::Sha256);
    QString name = QStringLiteral("vastren-%1-%2")
                       .arg(static_cast<qulonglong>(getuid()))
                       .arg(QString::fromLatin1(digest.toHex().left(16)));
    // The user's own runtime folder keeps other users from taking the name first.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(QLatin1Char('/')) && runtime.size() + name.size() < kMaxSocketPath) {
        return runtime + QLatin1Char('/') + name;
    }
    return name;
}

bool SingleInstance::HandOver(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    socket.write(kRaiseRequest);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(timeoutMs);
    }
    return sent;
}

bool SingleInstance::Listen(std::function<void()> raise) {
    raise_ = std::move(raise);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) {
        // Left behind by an instance that ended without cleaning up: nobody answered.
        QLocalServer::removeServer(name_);
        if (!server_->listen(name_)) {
            return false;
        }
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket,
                             &QLocalSocket::deleteLater);
            const auto check = [this, socket] {
                if (socket->property("answered").toBool()) {
                    return;
                }
                if (socket->bytesAvailable() >= kRaiseRequest.size()) {
                    const bool asked = socket->read(kRaiseRequest.size()) == kRaiseRequest;
                    socket->setProperty("answered", true);
                    if (asked && raise_) {
                        raise_();
                    }
                }
            };
            QObject::connect(socket, &QLocalSocket::readyRead, socket, check);
            check();
        }
    });
    return true;
}

}  // namespace vastren
