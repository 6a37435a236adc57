/*
 * Turns host names or numeric text into IPv4 addresses and joins them with a port for the socket
 * calls. A lookup or parse that fails gives an empty optional.
 */
#include "network/resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

namespace vastren {

std::optional<in_addr> SystemResolver::Resolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0) {
        return std::nullopt;
    }
    std::optional<in_addr> address;
    for (const addrinfo* ai = result; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in in{};
            std::memcpy(&in, ai->ai_addr, sizeof in);
            // The address is copied by value, so it stays valid after freeaddrinfo releases the
            // list.
            address = in.sin_addr;
            break;
        }
    }
    freeaddrinfo(result);
    return address;
}

SystemResolver& SystemResolver::instance() {
    static SystemResolver resolver;
    return resolver;
}

std::optional<in_addr> ParseDottedAddress(const std::string& text) {
    in_addr address{};
    // inet_aton returns 0 for bad text and also takes short forms: "127.1" becomes 127.0.0.1.
    if (text.empty() || inet_aton(text.c_str(), &address) == 0) {
        return std::nullopt;
    }
    return address;
}

sockaddr_in MakeAddress(in_addr address, uint16_t port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    // Only the port needs htons; an in_addr is already in network byte order.
    result.sin_port = htons(port);
    result.sin_addr = address;
    return result;
}

}  // namespace vastren
