// Sound and vibration: a missing file plays nothing, vibration shakes the screen only
// while it lasts, and both may be asked for from any thread. Notes in the title bar, and
// desktop notifications against a notification service on a private bus.
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <thread>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/scoped_env.h"
#include "qt_test_support.h"
#include "resources/sound.h"
#include "ui/qt/notify.h"

namespace vastren::testing {
namespace {

// Checks what a user or a notification service would notice of notes, desktop notifications, sound
// and vibration. Effects that come later need the event loop, so tests run it once or through
// WaitFor before they look. For desktop notifications, DesktopNotices and FakeNotificationService
// hold two connections to one bus, and the id in the fake's first reply has to come back in the
// second call.
class NotifyTest : public QtFixture {};

// Runs the loop until the condition holds or the time is up.
template <typename Condition>
bool WaitFor(Condition condition, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    // Asked once more, so a condition that came true in the last round before the deadline still
    // counts.
    return condition();
}

TEST_F(NotifyTest, ANoteCoversTheTitleOfTheWindowInFront) {
    // No loop runs between the note and the first check, so the note must replace the title at
    // once; only its removal may wait for the loop.
    const auto window = Open(0, u"Contacts");
    ShowScreenNote(u"Message from Bob");
    EXPECT_EQ(qt().chrome().title, u"Message from Bob");
    ASSERT_TRUE(WaitFor([&] { return qt().chrome().title == u"Contacts"; },
                        backend::NotificationDevice::kNoteMs * 3));
}

// Answers Notify calls with increasing ids and keeps what they carried.
class FakeNotificationService : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false makes Qt answer the caller with an error, so only Notify is counted in
        // calls.
        if (message.member() != QStringLiteral("Notify")) {
            return false;
        }
        calls.push_back(message.arguments());
        // The count is taken after the push, so the first reply carries 1 + 6 = 7 and the second
        // 8. The cast to 32 bits gives the reply the unsigned type that Notify callers expect.
        connection.send(
            message.createReply(QVariant::fromValue(static_cast<uint32_t>(calls.size() + 6))));
        return true;
    }
    std::vector<QList<QVariant>> calls;
};

TEST_F(NotifyTest, DesktopNotificationsCarrySenderAndTextAndReplaceTheLastOne) {
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"),
               QStringLiteral("--print-address=1")});
    // The daemon prints its address once it is up, so waiting for output also waits for the bus.
    if (!bus.waitForStarted() || !bus.waitForReadyRead(10000)) {
        GTEST_SKIP() << "no dbus-daemon to run a private bus";
    }
    // The line ends in a newline, which must not become part of the address.
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("service"));
    FakeNotificationService fake;
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_TRUE(
        service.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &fake));
    {
        // The block ends the notices' life before the "client" connection is closed below.
        DesktopNotices notices(QDBusConnection::connectToBus(address, QStringLiteral("client")));
        notices.Show(QStringLiteral("Bob"), QStringLiteral("see <b>this</b> & that"));
        ASSERT_TRUE(WaitFor([&] { return fake.calls.size() == 1; }, 10000));
        // The reply's id is the one the next notification replaces.
        WaitFor([] { return false; }, 50);
        notices.Show(QStringLiteral("Carol"), QStringLiteral("hi"));
        ASSERT_TRUE(WaitFor([&] { return fake.calls.size() == 2; }, 10000));
    }
    // Checked first because the lines below index the arguments: 1 is the id to replace, 3 the
    // summary, 4 the body.
    ASSERT_EQ(fake.calls[0].size(), 8);
    EXPECT_EQ(fake.calls[0][1].toUInt(), 0u);
    EXPECT_EQ(fake.calls[0][3].toString(), QStringLiteral("Bob"));
    // Notification bodies may hold markup, so the text has to arrive escaped to show as typed.
    EXPECT_EQ(fake.calls[0][4].toString(),
              QStringLiteral("see &lt;b&gt;this&lt;/b&gt; &amp; that"));
    // 7 is the id given in reply to the first call; the first call itself replaced nothing and
    // sent 0.
    EXPECT_EQ(fake.calls[1][1].toUInt(), 7u);
    EXPECT_EQ(fake.calls[1][3].toString(), QStringLiteral("Carol"));
    service.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    bus.kill();
    bus.waitForFinished();
}

TEST_F(NotifyTest, WithoutASessionBusADesktopNotificationIsQuietlyDropped) {
    const ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", nullptr);
    // D-Bus clients also look for a bus socket in the runtime directory, so changing the address
    // alone could still reach a real session.
    const ScopedEnv runtime("XDG_RUNTIME_DIR", "/nonexistent");
    DesktopNotices notices;
    notices.Show(QStringLiteral("Bob"), QStringLiteral("hi"));
    ShowDesktopNotification(u"Bob", u"hi");
    QCoreApplication::processEvents();
}

TEST_F(NotifyTest, WithoutASoundDeviceNothingPlaysAndNothingIsReported) {
    ::testing::internal::CaptureStderr();
    {
        SoundPlayer player;
        const bool played = player.PlayChime();
        // Compared with CanPlay instead of a fixed value, so the test holds on machines with and
        // without a sound device.
        EXPECT_EQ(played, player.CanPlay());
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(ChimeFile, IsThePrivateWaveOfTheBuiltInChime) {
    const std::string path = SoundPlayer::WriteChime();
    ASSERT_FALSE(path.empty());
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, resources::MessageSoundWav());
    std::filesystem::remove(path);
}

TEST_F(NotifyTest, MissingSoundFilePlaysNothing) {
    EXPECT_FALSE(PlaySoundFile("/nonexistent/Sounds/Message.wav"));
    EXPECT_FALSE(PlaySoundFile(""));
    // The directory exists, so mere existence of the path must not count as a playable file.
    EXPECT_FALSE(PlaySoundFile("/tmp"));
}

TEST_F(NotifyTest, VibrationShakesTheScreenUntilStopped) {
    const auto window = Open(0);
    // The join guarantees the request was made before the loop runs once to deliver it.
    std::thread([] { StartVibration(); }).join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(qt().device().Vibrating());
    // One shake step, as its timer would make it.
    screen().setShake(2);
    EXPECT_EQ(screen().client().x(), 2 * screen().scale());
    std::thread([] { StopVibration(); }).join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(qt().device().Vibrating());
    EXPECT_EQ(screen().shake(), 0);
    // At scale 2 the client area is back at its place: top 18 * 2 = 36, width 176 * 2 = 352,
    // height (200 - 18) * 2 = 364.
    EXPECT_EQ(screen().client().geometry(), QRect(0, 36, 352, 364));
}

TEST(NotifyWithoutBackend, DoesNothing) {
    EXPECT_FALSE(PlaySoundFile("/tmp/x.wav"));
    StartVibration();
    StopVibration();
}

}  // namespace
}  // namespace vastren::testing
