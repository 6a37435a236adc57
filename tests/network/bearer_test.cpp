/*
 * Tests how ConnectionManager handles a bearer connection: it asks an IBearerService for one,
 * turns each status that arrives into a state, and hands state and raw status to two callbacks.
 * ScriptedService feeds statuses straight back into the manager, while LocalBearerService sends
 * them through a hidden window, so they arrive only once messages are dispatched. The fixture
 * records both callbacks, and its manager member has to be assigned before Establish because the
 * direct path goes through it.
 */
#include "network/bearer.h"

#include <gtest/gtest.h>

#include <vector>

#include "network/conn_mgr_window.h"
#include "network/connection_manager.h"
#include "winsys/window_system.h"

namespace vastren {
namespace {

using Values = std::vector<uint32_t>;

// Lists the known statuses and their neighbours, such as 31 and 39 around 32 to 38, so a range
// that is one too wide shows up. Anything not in the table gives state 0.
TEST(BearerState, FollowsTheStatusTable) {
    const std::pair<uint32_t, uint32_t> rows[] = {
        {0, 8},  {32, 8}, {33, 8}, {34, 8}, {35, 8},  {36, 8},  {16, 1},
        {37, 2}, {38, 2}, {64, 2}, {65, 2}, {66, 2},  {128, 4}, {129, 4},
        {17, 0}, {31, 0}, {39, 0}, {67, 0}, {130, 0}, {1, 0},   {0xFFFFFFFF, 0},
    };
    for (const auto& [status, state] : rows) {
        EXPECT_EQ(BearerStateForStatus(status), state) << "status " << status;
    }
}

// A bearer service whose answers a test sets.
class ScriptedService : public IBearerService {
public:
    // Posts the scripted statuses before it returns the handle, so the manager has to cope with
    // statuses while its own request is still under way.
    uintptr_t Establish(StatusPoster post) override {
        ++establishCalls;
        for (uint32_t s : statuses) {
            post(s);
        }
        return handle;
    }
    bool Release(uintptr_t connection) override {
        released.push_back(connection);
        return releaseWorks;
    }
    Values statuses;
    // Any value but 0 stands for a held connection; 0 means that the request failed.
    uintptr_t handle = 7;
    bool releaseWorks = true;
    int establishCalls = 0;
    std::vector<uintptr_t> released;
};

class ConnectionManagerTest : public ::testing::Test {
protected:
    // The direct poster looks up manager when a status arrives, not when it is built, so the
    // result must be stored there first. With direct false the poster is empty and the manager
    // depends on its own window.
    std::unique_ptr<ConnectionManager> Make(IBearerService& service, bool direct = true) {
        IBearerService::StatusPoster toWindow;
        if (direct) {
            toWindow = [this](uint32_t s) { manager->OnStatusMessage(s); };
        }
        return std::make_unique<ConnectionManager>(
            service, [this](uint32_t s) { states.push_back(s); },
            [this](uint32_t s) { callbacks.push_back(s); }, toWindow);
    }

    Values states;
    Values callbacks;
    std::unique_ptr<ConnectionManager> manager;
};

TEST_F(ConnectionManagerTest, StatusSetsStateThenCallsBack) {
    ScriptedService service;
    manager = Make(service);
    manager->OnStatusMessage(128);
    manager->OnStatusMessage(17);
    EXPECT_EQ(states, (Values{4, 0}));
    EXPECT_EQ(callbacks, (Values{128, 17}));
    EXPECT_EQ(manager->lastStatus(), 17u);
}

TEST_F(ConnectionManagerTest, ReleaseOfAHeldConnectionReportsDisconnected) {
    ScriptedService service;
    service.statuses = {64, 16};
    manager = Make(service);
    manager->Establish();
    EXPECT_TRUE(manager->holdsConnection());
    EXPECT_EQ(manager->lastStatus(), 16u);
    // Forgets what Establish reported, so that only the effect of Release is compared below.
    states.clear();
    callbacks.clear();
    manager->Release();
    EXPECT_EQ(service.released, (std::vector<uintptr_t>{7}));
    EXPECT_FALSE(manager->holdsConnection());
    // The service posts nothing on release; the manager itself reports 32, which the table maps to
    // state 8.
    EXPECT_EQ(manager->lastStatus(), 32u);
    EXPECT_EQ(states, Values{8});
    EXPECT_EQ(callbacks, Values{32});
    manager->Release();  // nothing held any more
    EXPECT_EQ(service.released.size(), 1u);
    EXPECT_EQ(callbacks, Values{32});
}

TEST_F(ConnectionManagerTest, ANewRequestLetsTheHeldOneGoSoReleaseEndsTheLast) {
    ScriptedService service;
    service.statuses = {64, 16};
    manager = Make(service);
    manager->Establish();
    service.handle = 8;
    // The held handle 7 is released before 8 takes its place, and no 32 is reported for it, since
    // a listener would take that for the end of the new connection.
    manager->Establish();
    // The first request goes quietly: the second reports for both.
    EXPECT_EQ(service.released, (std::vector<uintptr_t>{7}));
    EXPECT_EQ(callbacks, (Values{64, 16, 64, 16}));
    manager->Release();
    EXPECT_EQ(service.released, (std::vector<uintptr_t>{7, 8}));
    EXPECT_FALSE(manager->holdsConnection());
    EXPECT_EQ(callbacks.back(), 32u);
}

TEST_F(ConnectionManagerTest, ReleaseWithoutAConnectionDoesNothing) {
    ScriptedService service;
    service.handle = 0;  // the request failed
    manager = Make(service);
    manager->Establish();
    EXPECT_FALSE(manager->holdsConnection());
    manager->Release();
    EXPECT_TRUE(service.released.empty());
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(callbacks.empty());
}

// When the service refuses, the handle is kept and no 32 is reported, so a later Release can try
// again.
TEST_F(ConnectionManagerTest, FailedReleaseKeepsTheConnection) {
    ScriptedService service;
    service.releaseWorks = false;
    manager = Make(service);
    manager->Establish();
    manager->Release();
    EXPECT_TRUE(manager->holdsConnection());
    EXPECT_TRUE(callbacks.empty());
}

TEST_F(ConnectionManagerTest, StandInReportsWaitingThenConnectedThroughTheHiddenWindow) {
    // Has to exist before Make, as the manager cannot create its window without a window system.
    WindowSystem system;
    LocalBearerService service;
    manager = Make(service, false);
    const HWND window = system.FindWindow(u"MyConnMgrWindow", std::nullopt);
    ASSERT_TRUE(window);
    EXPECT_FALSE(system.IsWindowVisible(window));
    manager->Establish();
    EXPECT_TRUE(callbacks.empty());  // statuses arrive through the message loop
    MSG msg;
    // Runs the queue until it is empty; each dispatched message carries one posted status to the
    // manager.
    while (system.PeekMessage(msg, PM_REMOVE)) {
        system.DispatchMessage(msg);
    }
    EXPECT_EQ(callbacks, (Values{64, 16}));
    EXPECT_EQ(states, (Values{2, 1}));
    EXPECT_EQ(manager->lastStatus(), 16u);
    // A sent message is handled before the call returns, so the status can be checked at once
    // without running the loop. The 1 is the window's answer to a status message.
    EXPECT_EQ(system.SendMessage(window, kBearerMessage, 128, 0), 1);
    EXPECT_EQ(manager->lastStatus(), 128u);
    // Destroyed here, while the window system still exists, to show that the window goes with its
    // manager.
    manager.reset();
    EXPECT_FALSE(system.IsWindow(window));
}

TEST_F(ConnectionManagerTest, WithoutAWindowNoStatusArrives) {
    LocalBearerService service;
    manager = Make(service, false);  // no window system: no window
    manager->Establish();
    // The handle comes back from the service directly, so the connection is held even though its
    // statuses have nowhere to go.
    EXPECT_TRUE(manager->holdsConnection());
    EXPECT_TRUE(callbacks.empty());
}

}  // namespace
}  // namespace vastren
