/*
 * Bounds a TCP connect by switching the socket to non-blocking, starting the connect and polling
 * until it settles or the deadline passes, then switching it back. The descriptor stays the
 * caller's whatever the result; after TimedOut the connect may still be pending in the kernel, so
 * giving up on it means closing the socket. Keep-alive is set separately and does not depend on
 * that sequence.
 */
#include "platform/socket.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace vastren {
namespace {

bool SetBlocking(int fd, bool blocking) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) {
        return false;
    }
    return ::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

// Waits for the pending connect, restarting the wait after a signal with the time left.
ConnectResult AwaitConnect(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Whole milliseconds are counted, so less than one left is a timeout, and so is a zero
        // timeout, without a single poll.
        if (left.count() <= 0) {
            return ConnectResult::TimedOut;
        }
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            return ConnectResult::TimedOut;
        }
        // A refused connect also wakes the poll; SO_ERROR tells it from a finished one.
        int error = 0;
        socklen_t size = sizeof error;
        if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            return ConnectResult::Failed;
        }
        return ConnectResult::Connected;
    }
}

}  // namespace

ConnectResult ConnectWithTimeout(int fd, const sockaddr_in& address,
                                 std::chrono::milliseconds timeout) {
    if (!SetBlocking(fd, false)) {
        return ConnectResult::Failed;
    }
    ConnectResult result = ConnectResult::Connected;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        result = errno == EINPROGRESS ? AwaitConnect(fd, timeout) : ConnectResult::Failed;
    }
    if (!SetBlocking(fd, true)) {
        return ConnectResult::Failed;
    }
    return result;
}

// With idle 60 s, interval 10 s and 3 probes, a dead peer is noticed after about 90 s. A false
// result can leave the earlier options set.
bool EnableKeepAlive(int fd, std::chrono::seconds idle, std::chrono::seconds interval, int probes) {
    const int on = 1;
    const int idleSeconds = static_cast<int>(idle.count());
    const int intervalSeconds = static_cast<int>(interval.count());
    return ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 &&
           ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds) == 0 &&
           ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds) ==
               0 &&
           ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0;
}

}  // namespace vastren
