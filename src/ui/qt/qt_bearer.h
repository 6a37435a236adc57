// The desktop's network bearer: a request reports "waiting" and then "connected" while
// the desktop is online (or cannot tell), and Qt's reachability information turns going
// offline and online again into "disconnected" and "connected" for every held request.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "network/bearer.h"

namespace vastren {

class QtBearerService : public IBearerService {
public:
    // UI thread, with the Qt application made. Without reachability information the
    // desktop counts as online.
    QtBearerService();
    ~QtBearerService() override;
    QtBearerService(const QtBearerService&) = delete;
    QtBearerService& operator=(const QtBearerService&) = delete;

    // Any thread.
    uintptr_t Establish(StatusPoster post) override;
    bool Release(uintptr_t connection) override;

    // Whether Qt reports reachability on this desktop.
    bool HasReachability() const { return watching_; }
    bool Online() const { return online_.load(); }
    // UI thread: the desktop went online or offline.
    void SetOnline(bool online);

private:
    std::unique_ptr<QObject> context_;
    bool watching_ = false;
    std::atomic<bool> online_{true};
    std::mutex mutex_;
    std::map<uintptr_t, StatusPoster> held_;
    uintptr_t next_ = 0;
};

}  // namespace vastren
