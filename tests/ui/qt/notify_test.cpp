// Sound and vibration: a missing file plays nothing, vibration shakes the screen only
// while it lasts, and both may be asked for from any thread.
#include <thread>

#include "qt_test_support.h"
#include "ui/qt/notify.h"

namespace vastren::testing {
namespace {

class NotifyTest : public QtFixture {};

TEST_F(NotifyTest, MissingSoundFilePlaysNothing) {
    EXPECT_FALSE(PlaySoundFile("/nonexistent/Sounds/Message.wav"));
    EXPECT_FALSE(PlaySoundFile(""));
    EXPECT_FALSE(PlaySoundFile("/tmp"));
}

TEST_F(NotifyTest, VibrationShakesTheScreenUntilStopped) {
    const auto window = Open(0);
    std::thread([] { StartVibration(); }).join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(qt().Vibrating());
    // One shake step, as its timer would make it.
    screen().setShake(2);
    EXPECT_EQ(screen().client().x(), 2 * screen().scale());
    std::thread([] { StopVibration(); }).join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(qt().Vibrating());
    EXPECT_EQ(screen().shake(), 0);
    EXPECT_EQ(screen().client().geometry(), QRect(0, 36, 352, 364));
}

TEST(NotifyWithoutBackend, DoesNothing) {
    EXPECT_FALSE(PlaySoundFile("/tmp/x.wav"));
    StartVibration();
    StopVibration();
}

}  // namespace
}  // namespace vastren::testing
