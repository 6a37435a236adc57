// Socket calls the connections need beyond plain POSIX: a connect that gives up, and
// keep-alive probes so that a connection a NAT silently dropped ends like any other.
#pragma once

#include <netinet/in.h>

#include <chrono>

namespace vastren {

enum class ConnectResult { Connected, Failed, TimedOut };

// Connects the blocking socket fd, waiting at most timeout; fd is blocking again after.
ConnectResult ConnectWithTimeout(int fd, const sockaddr_in& address,
                                 std::chrono::milliseconds timeout);

// Probes an idle connection after idle, then every interval; probes unanswered ones end it.
bool EnableKeepAlive(int fd, std::chrono::seconds idle, std::chrono::seconds interval, int probes);

}  // namespace vastren
