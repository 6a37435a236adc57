// One instance per user and program directory: a later start hands over and ends with 0.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <thread>

#include "common/scoped_env.h"
#include "config/program_directory.h"
#include "config/program_directory_lock.h"
#include "platform/runtime_directory.h"
#include "qt_test_support.h"
#include "ui/qt/single_instance.h"

namespace vastren::testing {
namespace {

// Checks how a program directory becomes a socket name and what a second start does with it: it
// asks the listening instance to come forward, or is kept out by the directory lock when no socket
// answers. Both sides have to work out the same name from the directory and XDG_RUNTIME_DIR, so
// the order in which that variable is set and read matters. Some tests use SingleInstance objects
// within this process; two start the real program as a child and judge it by its exit code.
TEST(SingleInstanceTest, NamesDifferByDirectory) {
    EXPECT_EQ(SingleInstance::NameFor("/a/"), SingleInstance::NameFor("/a/"));
    EXPECT_NE(SingleInstance::NameFor("/a/"), SingleInstance::NameFor("/b/"));
    // A path of 4000 characters still gives a short name, so the name cannot simply spell out the
    // directory.
    EXPECT_LT(SingleInstance::NameFor(std::string(4000, 'x')).size(), 104);
}

TEST(SingleInstanceTest, EverySpellingOfOneFolderGivesOneName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("home")));
    ASSERT_TRUE(
        QFile::link(dir.path() + QStringLiteral("/home"), dir.path() + QStringLiteral("/link")));
    const QString name = SingleInstance::NameFor(root + "/home/");
    // A doubled slash, a dot segment without a closing slash, and a symbolic link to the folder.
    // The link means that comparing cleaned-up text is not enough; the path has to be resolved on
    // disk.
    for (const std::string& spelling : {root + "//home/", root + "/./home", root + "/link/"}) {
        EXPECT_EQ(SingleInstance::NameFor(spelling), name) << spelling;
    }
}

TEST(SingleInstanceTest, NameLivesInTheUsersRuntimeFolderWhenThereIsOne) {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_TRUE(SingleInstance::NameFor("/a/").startsWith("/run/user/4242/vastren-"));
    // With a folder path of 201 characters the name falls back to one without any folder.
    qputenv("XDG_RUNTIME_DIR", QByteArray(200, 'x').prepend('/'));
    EXPECT_TRUE(SingleInstance::NameFor("/a/").startsWith("vastren-"));
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing, so this restores either state exactly for later tests.
    if (saved.isNull()) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        qputenv("XDG_RUNTIME_DIR", saved);
    }
}

TEST(SingleInstanceTest, NobodyListeningMeansNoHandOver) {
    App();
    QTemporaryDir dir;
    SingleInstance lone(SingleInstance::NameFor(dir.path().toStdString()));
    EXPECT_FALSE(lone.HandOver(500));
}

TEST(SingleInstanceTest, SecondStartOfTheProgramRaisesTheFirstAndExitsZero) {
    App();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const std::string directory = home.path().toStdString() + "/";
    // The runtime folder the program itself takes at start, so both name one socket.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // getenv returns null for an unset variable, and a std::string must not be built from null,
    // hence the nullopt.
    const vastren::testing::ScopedEnv keep(
        "XDG_RUNTIME_DIR", runtime ? std::optional<std::string>(runtime) : std::nullopt);
    // Has to come before NameFor and before the child's environment is copied below, since both
    // depend on the variable.
    ASSERT_TRUE(EnsureRuntimeDirectory());
    SingleInstance first(SingleInstance::NameFor(directory));
    int raised = 0;
    QEventLoop loop;
    ASSERT_TRUE(first.Listen([&] {
        ++raised;
        loop.quit();
    }));

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child run on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(VASTREN_PROGRAM), {QStringLiteral("--home"), home.path(),
                                                   QStringLiteral("--scale"), QStringLiteral("1")});
    ASSERT_TRUE(second.waitForStarted());
    // Serve the request; the loop ends when the first instance was asked to come forward.
    QObject::connect(&second, &QProcess::finished, &loop, &QEventLoop::quit);
    // The request may already have been served before this point. A quit() on a loop that is not
    // running has no effect, so entering it then would wait for a signal that has passed. The
    // connection to finished ends the loop if the child exits without asking.
    if (raised == 0) {
        loop.exec();
    }
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(raised, 1);
}

TEST(SingleInstanceTest, WithoutARuntimeFolderTheFoldersLockKeepsASecondCopyOut) {
    App();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The first copy holds its folder but no socket answers for it.
    const ProgramDirectoryLock first = ProgramDirectoryLock::Take(home.path().toStdString());
    ASSERT_TRUE(first.held());

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Removed only from the child's copy of the environment; this process keeps its own value.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    second.setProcessEnvironment(env);
    // The doubled slash is another spelling of the locked folder, so the lock has to match the
    // folder and not the text of its path.
    second.start(QStringLiteral(VASTREN_PROGRAM),
                 {QStringLiteral("--home"), home.path() + QStringLiteral("//"),
                  QStringLiteral("--scale"), QStringLiteral("1")});
    ASSERT_TRUE(second.waitForStarted());
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    // Being kept out ends with 1, unlike the 0 after a successful hand-over; the normal exit
    // status rules out a crash.
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("another copy"));
}

TEST(SingleInstanceTest, StaleSocketIsReplaced) {
    App();
    QTemporaryDir dir;
    const QString name = SingleInstance::NameFor(dir.path().toStdString());
    {
        // The inner block ends this listener before the next one takes the same name.
        SingleInstance gone(name);
        ASSERT_TRUE(gone.Listen({}));
    }
    SingleInstance next(name);
    EXPECT_TRUE(next.Listen({}));
}

}  // namespace
}  // namespace vastren::testing
