/*
 * Loads the settings and copies the login host and port into a LoginServer.
 */
#include "session/login_server.h"

#include "config/config.h"
#include "foundation/text.h"

namespace vastren {

LoginServer ConfiguredLoginServer() {
    const auto config = make_t<Config>();
    config->load();
    LoginServer server;
    // With no host, or one that fails to convert, server.host keeps its default.
    if (const auto host = config->getLoginHost()) {
        if (const auto ansi = WideToAnsi(*host)) {
            server.host = *ansi;
        }
    }
    server.port = static_cast<uint16_t>(config->loginPort);
    return server;
}

}  // namespace vastren
