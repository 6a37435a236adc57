// One running program per user and program directory: the first start listens on a
// local socket, a later start asks it to come to the front and ends.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace vastren {

class SingleInstance {
public:
    explicit SingleInstance(QString name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The socket name for the current user and a program directory.
    static QString NameFor(const std::string& programDirectory);

    // True when a running instance took the request to come to the front.
    bool HandOver(int timeoutMs = 2000);
    // Serves later starts; raise runs on the UI thread for each request.
    bool Listen(std::function<void()> raise);

private:
    QString name_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> raise_;
};

}  // namespace vastren
