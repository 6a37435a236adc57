// The new-message pattern: the sound first, then five pulses with pauses, counted on a
// device that records instead of sleeping; and the desktop device's quiet failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/desktop_notification_device.h"
#include "ui/new_message_notifier.h"

namespace vastren {
namespace {

class RecordingDevice : public INotificationDevice {
public:
    void PlaySound() override { calls.push_back("sound"); }
    void StartVibration() override { calls.push_back("start"); }
    void StopVibration() override { calls.push_back("stop"); }
    void Sleep(uint32_t ms) override { calls.push_back("sleep " + std::to_string(ms)); }

    int Count(const std::string& call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
    std::vector<std::string> calls;
};

struct NotifierRun {
    std::shared_ptr<RecordingDevice> device = std::make_shared<RecordingDevice>();
    int threads = 0;
    bool started = false;
};

// Runs the thread's job at once, so the calls can be counted afterwards.
NotifierRun Notify(bool sound, bool vibrate) {
    NotifierRun run;
    const NewMessageNotifier notifier(run.device, [&run](std::function<void()> job) {
        ++run.threads;
        job();
    });
    run.started = notifier.Notify((sound ? kNotifySound : 0u) | (vibrate ? kNotifyVibrate : 0u));
    return run;
}

TEST(NewMessageNotifier, SoundAloneStartsOneThreadThatPlaysAndNeverSleeps) {
    const NotifierRun run = Notify(true, false);
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.threads, 1);
    EXPECT_EQ(run.device->calls, (std::vector<std::string>{"sound"}));
}

TEST(NewMessageNotifier, NothingAskedStartsNoThread) {
    const NotifierRun run = Notify(false, false);
    EXPECT_FALSE(run.started);
    EXPECT_EQ(run.threads, 0);
    EXPECT_TRUE(run.device->calls.empty());
}

TEST(NewMessageNotifier, VibrationIsFivePulsesWithFourPausesAfterTheSound) {
    const NotifierRun run = Notify(true, true);
    const RecordingDevice& device = *run.device;
    EXPECT_EQ(device.Count("start"), 5);
    EXPECT_EQ(device.Count("stop"), 5);
    EXPECT_EQ(device.Count("sleep 250"), 9);
    std::vector<std::string> expected{"sound"};
    for (int pulse = 1; pulse <= 5; ++pulse) {
        expected.insert(expected.end(), {"start", "sleep 250", "stop"});
        if (pulse < 5) {
            expected.push_back("sleep 250");
        }
    }
    EXPECT_EQ(device.calls, expected);
}

TEST(NewMessageNotifier, VibrationAloneHasNoSound) {
    const NotifierRun run = Notify(false, true);
    EXPECT_EQ(run.device->Count("sound"), 0);
    EXPECT_EQ(run.device->Count("start"), 5);
}

TEST(DesktopNotificationDevice, RunsThePatternOnItsSleeperAndAMissingSoundIsSilent) {
    uint32_t slept = 0;
    DesktopNotificationDevice device([&slept](uint32_t ms) { slept += ms; });
    NewMessageNotifier::Run(kNotifySound | kNotifyVibrate, device);
    EXPECT_EQ(slept, 2250u);
}

}  // namespace
}  // namespace vastren
