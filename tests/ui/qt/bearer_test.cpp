// The desktop bearer: requests report waiting then connected; the desktop going offline
// and online reports disconnected and connected to every held request.
#include <mutex>

#include "network/connection_manager.h"
#include "qt_test_support.h"
#include "ui/qt/qt_bearer.h"

namespace vastren::testing {
namespace {

struct Statuses {
    std::mutex mutex;
    std::vector<uint32_t> seen;
    IBearerService::StatusPoster poster() {
        return [this](uint32_t status) {
            const std::lock_guard lock(mutex);
            seen.push_back(status);
        };
    }
};

TEST(QtBearerTest, RequestsFollowTheDesktopsReachability) {
    App();
    QtBearerService service;
    service.SetOnline(true);
    Statuses a;
    Statuses b;
    const uintptr_t first = service.Establish(a.poster());
    ASSERT_NE(first, 0u);
    EXPECT_EQ(a.seen, (std::vector<uint32_t>{64, 16}));

    service.SetOnline(false);
    // Offline: a new request waits until the desktop is back.
    const uintptr_t second = service.Establish(b.poster());
    ASSERT_NE(second, first);
    EXPECT_EQ(a.seen, (std::vector<uint32_t>{64, 16, 32}));
    EXPECT_EQ(b.seen, (std::vector<uint32_t>{64}));

    service.SetOnline(false);  // no change, no report
    service.SetOnline(true);
    EXPECT_EQ(a.seen, (std::vector<uint32_t>{64, 16, 32, 16}));
    EXPECT_EQ(b.seen, (std::vector<uint32_t>{64, 16}));

    // A released request hears nothing more.
    EXPECT_TRUE(service.Release(first));
    EXPECT_FALSE(service.Release(first));
    service.SetOnline(false);
    EXPECT_EQ(a.seen.size(), 4u);
    EXPECT_EQ(b.seen.back(), 32u);
}

TEST(QtBearerTest, WorksWithTheConnectionManager) {
    App();
    QtBearerService service;
    service.SetOnline(true);
    std::vector<uint32_t> states;
    std::vector<uint32_t> callbacks;
    ConnectionManager* managerPtr = nullptr;
    ConnectionManager manager(
        service, [&](uint32_t state) { states.push_back(state); },
        [&](uint32_t status) { callbacks.push_back(status); },
        [&](uint32_t status) { managerPtr->OnStatusMessage(status); });
    managerPtr = &manager;
    manager.Establish();
    EXPECT_TRUE(manager.holdsConnection());
    EXPECT_EQ(callbacks, (std::vector<uint32_t>{64, 16}));
    service.SetOnline(false);
    EXPECT_EQ(callbacks.back(), 32u);
    EXPECT_EQ(manager.lastStatus(), 32u);
    manager.Release();
    EXPECT_FALSE(manager.holdsConnection());
}

}  // namespace
}  // namespace vastren::testing
