// Vastren entry point: options, the program directory, one instance per user and
// directory, then the phone screen and the message loop.
#include <QApplication>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "config/program_directory.h"
#include "config/program_directory_lock.h"
#include "config/startup_security.h"
#include "foundation/text.h"
#include "platform/memory.h"
#include "platform/process_limits.h"
#include "platform/runtime_directory.h"
#include "ui/desktop_notification_device.h"
#include "ui/new_message_notifier.h"
#include "ui/qt/phone_screen.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/qt_bearer.h"
#include "ui/qt/single_instance.h"
#include "ui/startup.h"
#include "winsys/window_system.h"

namespace {

constexpr const char* kVersion = "Vastren 0.1";
constexpr int kDefaultScale = 2;
constexpr int kMaxScale = 8;

void PrintUsage(std::FILE* to) {
    std::fputs(
        "Usage: vastren [--home DIR] [--scale N] [--help] [--version]\n"
        "  --home DIR   keep settings, contact lists and history in DIR\n"
        "  --scale N    draw the 176 x 220 phone screen N times larger (1 to 8, default 2)\n"
        "  --help       show this text\n"
        "  --version    show the version\n"
        "Keys:\n"
        "  F1, F2       the left and right soft keys (the labels at the bottom)\n"
        "  arrows       move in lists, menus and texts; Right opens like Return\n"
        "  Return       open or choose the selected item\n"
        "  Escape       Back: close the menu or the window in front; in a text box it\n"
        "               deletes the letter before the caret (the left soft key closes)\n"
        "  mouse        click a soft key label or select a contact, double-click opens,\n"
        "               the wheel scrolls\n",
        to);
}

struct Options {
    int scale = kDefaultScale;
    bool help = false;
    bool version = false;
    bool bad = false;
};

std::optional<int> ParseScale(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > kMaxScale) {
        return std::nullopt;
    }
    return value;
}

// --home is read by InitProgramDirectory; it is only skipped here.
Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--home" || arg == "--scale") {
            if (i + 1 >= argc) {
                options.bad = true;
                break;
            }
            const std::string_view value = argv[++i];
            if (arg == "--scale") {
                const std::optional<int> scale = ParseScale(value);
                options.bad = options.bad || !scale;
                options.scale = scale.value_or(kDefaultScale);
            }
        } else if (arg.starts_with("--scale=")) {
            const std::optional<int> scale = ParseScale(arg.substr(8));
            options.bad = options.bad || !scale;
            options.scale = scale.value_or(kDefaultScale);
        } else if (!arg.starts_with("--home=")) {
            options.bad = true;
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
    // Debug and sanitizer builds keep their core files and leak checks.
    vastren::DisableCoreDumps();
#endif
    vastren::KeepLargeBlocksMapped();
    // Before Qt: these need no display.
    const Options early = ParseOptions(argc, argv);
    if (early.help) {
        PrintUsage(stdout);
        return 0;
    }
    if (early.version) {
        std::puts(kVersion);
        return 0;
    }

    // Outside a desktop session Qt would warn and guess; a private folder keeps it quiet.
    vastren::EnsureRuntimeDirectory();
    QApplication app(argc, argv);
    // Qt has taken its own options out of argv; the rest must be ours.
    const Options options = ParseOptions(argc, argv);
    if (options.bad) {
        PrintUsage(stderr);
        return 2;
    }
    QApplication::setApplicationName(QStringLiteral("Vastren"));
    QApplication::setDesktopFileName(QStringLiteral("vastren"));

    if (!vastren::InitProgramDirectory(argc, argv)) {
        std::fprintf(stderr, "vastren: cannot create the program directory %s\n",
                     vastren::ProgramDirectory().c_str());
    }
    vastren::SingleInstance instance(vastren::SingleInstance::NameFor(vastren::ProgramDirectory()));
    if (instance.HandOver()) {
        return 0;
    }
    // The socket alone cannot tell without a runtime folder, or when the running copy
    // does not answer; the folder's own lock can.
    const vastren::ProgramDirectoryLock directoryLock =
        vastren::ProgramDirectoryLock::Take(vastren::ProgramDirectory());
    if (directoryLock.busy()) {
        std::fprintf(stderr, "vastren: another copy already runs on %s\n",
                     vastren::ProgramDirectory().c_str());
        return 1;
    }
    vastren::InitDebugLog();
    vastren::TightenProgramFileModes();
    vastren::ProtectClearPassword();

    // Before the window system: the engine in the main window uses it to the end.
    vastren::QtBearerService bearer;
    auto backend = std::make_unique<vastren::QtBackend>(options.scale);
    vastren::QtBackend& qt = *backend;
    vastren::WindowSystem system(std::move(backend));
    if (!instance.Listen([&qt] { qt.Raise(); })) {
        std::fputs("vastren: cannot listen for later starts\n", stderr);
    }
    qt.screen().show();
    // New messages are heard and felt on the desktop: the sound, then the screen shakes.
    vastren::ClientCoreOptions engine =
        vastren::DefaultEngineOptions(std::make_shared<vastren::NewMessageNotifier>(
            std::make_shared<vastren::DesktopNotificationDevice>()));
    engine.bearer = &bearer;
    const std::optional<vastren::StartedWindows> windows =
        vastren::StartApplication(vastren::SW_SHOW, std::move(engine));
    if (!windows) {
        return 0;  // no account was given
    }
    if (!windows->main) {
        std::fputs("vastren: cannot create the main window\n", stderr);
        return 1;
    }
    return qt.Run();
}
