// The program's options, seen from outside: help, version and refused values.
#include <QProcess>
#include <QTemporaryDir>

#include "qt_test_support.h"

namespace vastren::testing {
namespace {

// Runs the built program as a child process and judges it by exit code, standard output and
// standard error. Start fills an Outcome for one command line, and the tests compare it with what
// help, version or a refused option should give. The code of -1 remains when no normal result was
// obtained, so it matches neither the 0 nor the 2 the tests expect.
struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

Outcome Start(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VASTREN_PROGRAM), arguments);
    // Also false when the program could not be started. The second wait lets the killed child end
    // before its QProcess is destroyed.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

TEST(ProgramTest, HelpAndVersionNeedNoDisplay) {
    App();
    const Outcome version = Start({QStringLiteral("--version")});
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("Vastren "))) << version.out.toStdString();
    const Outcome help = Start({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--scale N"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("--home DIR")));
    // The keys are told too.
    for (const char* key : {"F1, F2", "arrows", "Return", "Escape", "mouse"}) {
        EXPECT_TRUE(help.out.contains(QLatin1String(key))) << key;
    }
}

TEST(ProgramTest, BadOptionsAreRefusedWithUsage) {
    App();
    QTemporaryDir home;
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--scale"), QStringLiteral("0")},
          QStringList{QStringLiteral("--scale=9")},
          QStringList{QStringLiteral("--scale"), QStringLiteral("2x")},
          QStringList{QStringLiteral("--home")}, QStringList{QStringLiteral("--frobnicate")}}) {
        // A valid home comes first, so the bad part is what follows; the lone --home case thus
        // tests a second one lacking its value.
        const Outcome run = Start(QStringList{QStringLiteral("--home"), home.path()} + arguments);
        EXPECT_EQ(run.code, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Usage"))) << arguments.join(' ').toStdString();
    }
}

}  // namespace
}  // namespace vastren::testing
