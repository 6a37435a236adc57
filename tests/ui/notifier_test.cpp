// The new-message pattern: the sound first, then five pulses with pauses, counted on a
// device that records instead of sleeping; and the desktop device's quiet failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "journal.h"
#include "ui/desktop_notification_device.h"
#include "ui/new_message_notifier.h"

namespace vastren {
namespace {

// The tests drive NewMessageNotifier through fake devices and check what those devices recorded.
// The usual path is to build a device, hand it to a notifier in an inner scope, call Notify, and
// let the scope end so that the notification thread has finished before the results are read. This
// log has no lock, so it relies on one thread writing at a time and on that order of calls; the
// fakes further down use atomic counters instead. The last test skips the thread and calls Run
// directly on a desktop device.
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

// Counts the notification threads the notifier makes.
NewMessageNotifier::ThreadMaker CountingMaker(int& threads) {
    // The lambda keeps a reference to the caller's counter, so that int must outlive the notifier
    // holding the maker.
    return [&threads](std::function<void()> body) {
        ++threads;
        return std::thread(std::move(body));
    };
}

// One notification, played to its end before the calls are counted.
NotifierRun Notify(bool sound, bool vibrate) {
    NotifierRun run;
    NewMessageNotifier notifier(run.device, CountingMaker(run.threads));
    run.started = notifier.Notify((sound ? kNotifySound : 0u) | (vibrate ? kNotifyVibrate : 0u));
    // The notifier is destroyed on the way out, which waits for its pattern to end. The log sits
    // in the shared device, so late calls still reach the caller's copy of run.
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
    // Five sleeps while vibrating plus four pauses between pulses make nine; no pause follows the
    // fifth.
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

// A device whose calls may come from several notification threads at once.
class CountingDevice : public INotificationDevice {
public:
    void PlaySound() override { ++sounds; }
    void StartVibration() override { ++starts; }
    void StopVibration() override { ++stops; }
    void Sleep(uint32_t) override {}
    std::atomic<int> sounds{0}, starts{0}, stops{0};
};

TEST(NewMessageNotifier, ItsThreadHasFinishedEverythingAskedWhenItGoes) {
    auto device = std::make_shared<CountingDevice>();
    {
        NewMessageNotifier notifier(device);
        EXPECT_TRUE(notifier.Notify(kNotifySound | kNotifyVibrate));
    }
    EXPECT_EQ(device->sounds, 1);
    EXPECT_EQ(device->starts, NewMessageNotifier::kPulses);
    EXPECT_EQ(device->stops, NewMessageNotifier::kPulses);
}

// Holds the first sound until the test lets it go; fails a sound once when asked.
class HeldDevice : public CountingDevice {
public:
    void PlaySound() override {
        // The atomic increment lets exactly one call see 1. That call reports that it is playing,
        // then blocks its thread until the test opens release.
        if (++sounds == 1) {
            playing.Open();
            release.Wait();
        }
        // Checked after the wait, so a flag set while the sound is held makes that same sound
        // throw. The exchange clears it in the same step, so later sounds succeed.
        if (failNextSound.exchange(false)) {
            throw std::runtime_error("no sound device");
        }
    }
    testing::Gate playing;
    testing::Gate release;
    std::atomic<bool> failNextSound{false};
};

TEST(NewMessageNotifier, OneThreadAndOnePatternForAllThatArriveDuringAPattern) {
    auto device = std::make_shared<HeldDevice>();
    int threads = 0;
    {
        NewMessageNotifier notifier(device, CountingMaker(threads));
        ASSERT_TRUE(notifier.Notify(kNotifySound));
        // Once this returns, the thread is inside the first sound, so the requests below surely
        // arrive during a pattern.
        device->playing.Wait();
        for (int i = 0; i < 500; ++i) {
            // One vibration and 499 sounds merge into a single waiting pattern: sounds end at 1 +
            // 1 = 2 and starts at 5.
            EXPECT_TRUE(notifier.Notify(i == 0 ? kNotifyVibrate : kNotifySound));
        }
        // This must come before the scope ends, or the notifier would wait for a thread that is
        // still held.
        device->release.Open();
    }
    EXPECT_EQ(threads, 1);
    EXPECT_EQ(device->sounds, 2);
    EXPECT_EQ(device->starts, NewMessageNotifier::kPulses);
}

TEST(NewMessageNotifier, AFailureToNotifyIsNeverFatal) {
    auto device = std::make_shared<HeldDevice>();
    int attempts = 0;
    {
        NewMessageNotifier notifier(device, [&attempts](std::function<void()> body) {
            if (++attempts == 1) {
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            return std::thread(std::move(body));
        });
        EXPECT_FALSE(notifier.Notify(kNotifySound));
        // The next notification makes the thread; a device that throws stays silent and
        // the thread lives on for the next one.
        ASSERT_TRUE(notifier.Notify(kNotifySound));
        device->playing.Wait();
        EXPECT_TRUE(notifier.Notify(kNotifyVibrate));
        // Set before release opens; the other way round, the sound could pass its check before the
        // flag was up.
        device->failNextSound = true;
        device->release.Open();
    }
    EXPECT_EQ(attempts, 2);
    // The request whose thread could not be made is dropped, not replayed. The one sound counted
    // is the one that throws, since the counter rises first.
    EXPECT_EQ(device->sounds, 1);
    EXPECT_EQ(device->stops, NewMessageNotifier::kPulses);
}

TEST(DesktopNotificationDevice, RunsThePatternOnItsSleeperAndAMissingSoundIsSilent) {
    uint32_t slept = 0;
    DesktopNotificationDevice device([&slept](uint32_t ms) { slept += ms; });
    // Run works on the calling thread, so slept needs no lock. Nine sleeps of 250 give 2250, which
    // also shows that the sound step did not cut the vibration short.
    NewMessageNotifier::Run(kNotifySound | kNotifyVibrate, device);
    EXPECT_EQ(slept, 2250u);
}

}  // namespace
}  // namespace vastren
