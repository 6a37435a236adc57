// Name resolution for the connection slots, behind an interface so tests can count
// lookups.
#pragma once

#include <netinet/in.h>

#include <optional>
#include <string>

namespace vastren {

class INameResolver {
public:
    virtual ~INameResolver() = default;
    // The first IPv4 address of host, or nothing when it cannot be resolved.
    virtual std::optional<in_addr> Resolve(const std::string& host) = 0;
};

class SystemResolver : public INameResolver {
public:
    std::optional<in_addr> Resolve(const std::string& host) override;
    static SystemResolver& instance();
};

// Dotted IPv4 text only, never a name lookup.
std::optional<in_addr> ParseDottedAddress(const std::string& text);

sockaddr_in MakeAddress(in_addr address, uint16_t port);

}  // namespace vastren
