/*
 * Keeps an online flag and a callback for each held connection, and reports changes of the flag to
 * those callbacks. Establish stores a callback and reports the current state to it, SetOnline
 * reports later changes, and Release ends them. The map and the counter are guarded by mutex_, the
 * flag is atomic, and callbacks run with the lock released.
 */
#include "ui/qt/qt_bearer.h"

#include <QNetworkInformation>
#include <vector>

namespace vastren {

namespace {

bool IsOnline(QNetworkInformation::Reachability reachability) {
    // Unknown counts as online: a desktop that cannot tell should still try.
    return reachability == QNetworkInformation::Reachability::Online ||
           reachability == QNetworkInformation::Reachability::Unknown;
}

}  // namespace

QtBearerService::QtBearerService() : context_(std::make_unique<QObject>()) {
    // On failure watching_ stays false and online_ keeps its initial true.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        return;
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info) {
        return;
    }
    watching_ = true;
    online_.store(IsOnline(info->reachability()));
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, context_.get(),
                     [this](QNetworkInformation::Reachability r) { SetOnline(IsOnline(r)); });
}

QtBearerService::~QtBearerService() = default;

uintptr_t QtBearerService::Establish(StatusPoster post) {
    uintptr_t connection;
    {
        const std::lock_guard lock(mutex_);
        // Numbers start at 1.
        connection = ++next_;
        held_[connection] = post;
    }
    if (post) {
        post(kBearerStatusWaitingConnection);
        // A request made while offline stops at "waiting" until SetOnline(true).
        if (online_.load()) {
            post(kBearerStatusConnected);
        }
    }
    return connection;
}

bool QtBearerService::Release(uintptr_t connection) {
    const std::lock_guard lock(mutex_);
    // An unknown or already released number erases nothing and gives false.
    return held_.erase(connection) == 1;
}

void QtBearerService::SetOnline(bool online) {
    // The exchange stores and compares in one step, so a repeated state is not reported twice.
    if (online_.exchange(online) == online) {
        return;
    }
    std::vector<StatusPoster> posters;
    {
        const std::lock_guard lock(mutex_);
        for (const auto& [connection, post] : held_) {
            posters.push_back(post);
        }
    }
    // Outside the lock: posting may reach code that releases.
    for (const StatusPoster& post : posters) {
        if (post) {
            post(online ? kBearerStatusConnected : kBearerStatusDisconnected);
        }
    }
}

}  // namespace vastren
