/*
 * Tests ConnectWithTimeout and EnableKeepAlive on real sockets over loopback. Listener provides a
 * bound port that accepts nothing, and Socket owns the client descriptor for the length of a test.
 * The three connect results are provoked in turn: a listener with room in its queue, a port whose
 * listener has closed, and a queue that fills up.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace vastren {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A loopback listener that never accepts; with a backlog of 0 the kernel soon stops
// answering new connects, which is how a black-holed server looks.
class Listener {
public:
    // The address starts zeroed, so bind asks for port 0 and the kernel picks a free one;
    // getsockname then writes the chosen port back into address_ for the clients to use.
    explicit Listener(int backlog) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address_.sin_family = AF_INET;
        address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address_;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address_), size) != 0 ||
            ::listen(fd_, backlog) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &size) != 0) {
            ADD_FAILURE() << "listener";
        }
    }
    ~Listener() { ::close(fd_); }
    const sockaddr_in& address() const { return address_; }
    // Stops listening but keeps the port taken, so connects are refused.
    void closeNow() {
        ::close(fd_);
        // Keeps the destructor from closing a descriptor number that may meanwhile belong to
        // another socket.
        fd_ = -1;
    }

private:
    int fd_ = -1;
    sockaddr_in address_{};
};

class Socket {
public:
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() { ::close(fd_); }
    int fd() const { return fd_; }

private:
    int fd_;
};

TEST(ConnectWithTimeout, ConnectsAndLeavesTheSocketBlocking) {
    Listener listener(4);
    Socket s;
    EXPECT_EQ(ConnectWithTimeout(s.fd(), listener.address(), milliseconds(2000)),
              ConnectResult::Connected);
    // O_NONBLOCK must be clear again after the call, because later reads and writes on the socket
    // count on blocking.
    EXPECT_EQ(::fcntl(s.fd(), F_GETFL) & O_NONBLOCK, 0);
}

TEST(ConnectWithTimeout, RefusedIsAFailure) {
    Listener listener(1);
    const sockaddr_in address = listener.address();
    listener.closeNow();
    Socket s;
    EXPECT_EQ(ConnectWithTimeout(s.fd(), address, milliseconds(2000)), ConnectResult::Failed);
}

TEST(ConnectWithTimeout, AServerThatNeverAnswersTimesOut) {
    Listener listener(0);
    // How many connects the kernel still answers with a backlog of 0 is not fixed, so several are
    // tried and the first timeout ends the loop. The earlier sockets stay open meanwhile and keep
    // their places in the queue.
    std::vector<Socket> sockets(8);
    bool timedOut = false;
    for (const Socket& s : sockets) {
        if (ConnectWithTimeout(s.fd(), listener.address(), milliseconds(200)) ==
            ConnectResult::TimedOut) {
            timedOut = true;
            break;
        }
    }
    EXPECT_TRUE(timedOut);
}

TEST(EnableKeepAlive, SetsTheProbes) {
    Socket s;
    ASSERT_TRUE(EnableKeepAlive(s.fd(), seconds(60), seconds(10), 6));
    int value = 0;
    socklen_t size = sizeof value;
    ASSERT_EQ(::getsockopt(s.fd(), SOL_SOCKET, SO_KEEPALIVE, &value, &size), 0);
    EXPECT_EQ(value, 1);
    // The size is both input and output; it still holds sizeof(int) after the call before, so it
    // can be passed on unchanged.
    ASSERT_EQ(::getsockopt(s.fd(), IPPROTO_TCP, TCP_KEEPIDLE, &value, &size), 0);
    EXPECT_EQ(value, 60);
    ASSERT_EQ(::getsockopt(s.fd(), IPPROTO_TCP, TCP_KEEPCNT, &value, &size), 0);
    EXPECT_EQ(value, 6);
}

}  // namespace
}  // namespace vastren
