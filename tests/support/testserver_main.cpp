// vastren-testserver: the loopback test server as a program, for trying the client by
// hand. Serves the demo accounts unless an accounts file is given; ends on SIGINT or
// SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "accounts_file.h"
#include "test_server.h"

using vastren::testserver::Account;
using vastren::testserver::AccountsFile;
using vastren::testserver::ServerOptions;
using vastren::testserver::TestServer;

namespace {

constexpr char kUsage[] =
    "usage: vastren-testserver [--login-port N] [--bos-port N] [--host ADDRESS]\n"
    "                          [--accounts FILE] [--close-login] [--profile NAME]\n"
    "                          [--help]\n";

// Ends with the heading "Accounts file:" because main prints kAccountsFileFormat straight after
// it.
constexpr char kHelp[] =
    "A loopback OSCAR server for trying Vastren by hand. It prints the addresses it\n"
    "listens on as \"login HOST:PORT  BOS HOST:PORT\" and runs until SIGINT or SIGTERM.\n"
    "\n"
    "  --login-port N    port of the login service (default 0: a free one)\n"
    "  --bos-port N      port of the session service (default 0: a free one)\n"
    "  --host ADDRESS    address to listen on and to send clients to (default 127.0.0.1)\n"
    "  --accounts FILE   the accounts to serve, in the format below; without it the demo:\n"
    "                    account 100100, password demo, with contacts online, one that\n"
    "                    echoes and types back, one that asks for authorization and an\n"
    "                    offline message waiting\n"
    "  --close-login     close the login connection right after the login reply\n"
    "  --profile NAME    how the server behaves:\n"
    "    default         the server the client was first built against (the default)\n"
    "    revival         behaves as today's revival servers: closes the login\n"
    "                    connection after its reply, drops 15/02 before 01/02, ends\n"
    "                    a first session with a 4-byte sign-off on a second login,\n"
    "                    ends the session on an information request for an unknown\n"
    "                    UIN, serves stored Unicode messages as UTF-8, refuses a\n"
    "                    wrong password with code 0x0004 and more than 10 logins a\n"
    "                    minute from one address with 0x0018\n"
    "  --help            print this text\n"
    "\n"
    "Accounts file:\n";
// An empty accountsPath selects the demo accounts.
struct Arguments {
    ServerOptions options;
    std::string accountsPath;
    bool help = false;
};

// Takes the whole text as a decimal number up to 65535: "5190" passes, while "", "80x" and "65536"
// are refused. A number too large for strtoul comes back as its maximum and fails the range check
// too. On false, port keeps its value.
bool Port(const char* text, uint16_t& port) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value > 0xFFFF) {
        return false;
    }
    port = static_cast<uint16_t>(value);
    return true;
}

// False means that the usage text is due. An option that needs a value but comes last fails its
// hasValue test and falls through to the final branch, just like an unknown one. The word after
// such an option is taken as its value even if it starts with dashes.
bool ParseArguments(int argc, char** argv, Arguments& arguments) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--help") {
            // Parsing goes on after --help, so a bad argument later in the line still leads to the
            // usage text and exit code 2.
            arguments.help = true;
        } else if (option == "--close-login") {
            arguments.options.closeLoginAfterReply = true;
        } else if (option == "--profile" && hasValue) {
            const std::optional<vastren::testserver::Profile> profile =
                vastren::testserver::ParseProfile(argv[++i]);
            if (!profile) {
                return false;
            }
            // The profile sets the behaviour; ports, host and the rest stay as given.
            const ServerOptions chosen = ServerOptions::For(*profile);
            arguments.options.behaviour = chosen.behaviour;
            // Combined with |= so that --close-login holds in whichever order the two options
            // come: "--close-login --profile default" still closes.
            arguments.options.closeLoginAfterReply |= chosen.closeLoginAfterReply;
        } else if (option == "--login-port" && hasValue) {
            if (!Port(argv[++i], arguments.options.loginPort)) {
                return false;
            }
        } else if (option == "--bos-port" && hasValue) {
            if (!Port(argv[++i], arguments.options.bosPort)) {
                return false;
            }
        } else if (option == "--host" && hasValue) {
            arguments.options.host = argv[++i];
        } else if (option == "--accounts" && hasValue) {
            arguments.accountsPath = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

// Fills file only on success; on failure the reason goes to stderr.
bool LoadAccounts(const std::string& path, AccountsFile& file) {
    if (path.empty()) {
        file = vastren::testserver::DemoAccounts();
        return true;
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    // Parsed even if the file could not be opened, as the text is then just empty. The test of in
    // below comes first when the message is chosen, so a missing file is reported as "cannot read"
    // and not as a format error.
    std::optional<AccountsFile> parsed = vastren::testserver::ParseAccounts(text.str(), error);
    if (!in || !parsed) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), in ? error.c_str() : "cannot read");
        return false;
    }
    file = std::move(*parsed);
    return true;
}

}  // namespace

// Exit codes: 2 for bad arguments, 1 if the accounts cannot be loaded or the ports cannot be
// bound, 0 after help or a normal stop.
int main(int argc, char** argv) {
    Arguments arguments;
    AccountsFile file;
    if (!ParseArguments(argc, argv, arguments)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Handled before the accounts are loaded, so help works even with an unusable --accounts path.
    if (arguments.help) {
        std::printf("%s%s%s", kUsage, kHelp, vastren::testserver::kAccountsFileFormat);
        return 0;
    }
    if (!LoadAccounts(arguments.accountsPath, file)) {
        return 1;
    }
    // Blocked before the server's thread starts, so only sigwait below sees them.
    sigset_t stopSignals;
    // New threads inherit this mask, which is why it has to be set before start(). A signal that
    // arrives before sigwait stays pending and ends the wait at once, so an early Ctrl-C is not
    // lost.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    TestServer server(arguments.options);
    // Accounts and messages are in place before start(), so the first client already finds them.
    // Both are moved out of file, which is not used again.
    for (Account& account : file.accounts) {
        server.addAccount(std::move(account));
    }
    for (auto& [to, message] : file.offline) {
        server.storeOfflineMessage(to, std::move(message));
    }
    if (!server.start()) {
        // back() has an element here: start() returns false only when listen() failed, and that
        // adds an error first.
        std::fprintf(stderr, "%s\n", server.errors().back().c_str());
        return 1;
    }
    // The ports come from the server and not from the options, where 0 stands for a free port that
    // is known only after the bind.
    std::printf("login %s:%u  BOS %s:%u\n", arguments.options.host.c_str(), server.loginPort(),
                arguments.options.host.c_str(), server.bosPort());
    // Output to a pipe or file is buffered in full; without the flush, a script waiting for this
    // line would not see it while the server runs.
    std::fflush(stdout);
    int signal = 0;
    // The main thread sleeps here while the server's thread does the work.
    sigwait(&stopSignals, &signal);
    // Stopped first, so that the list of errors is final when printed. They do not change the exit
    // code.
    server.stop();
    for (const std::string& error : server.errors()) {
        std::fprintf(stderr, "%s\n", error.c_str());
    }
    return 0;
}
