// Test helpers for the network: a TCP peer on 127.0.0.1 with an ephemeral port, a frame
// with raw payload bytes that remembers its encoding, and the bytes of a FLAP frame.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/bytes.h"
#include "protocol/flap.h"

namespace vastren::testing {

inline Bytes FrameBytes(uint8_t channel, uint16_t sequence, const Bytes& payload) {
    Bytes out{0x2A,
              channel,
              static_cast<uint8_t>(sequence >> 8),
              static_cast<uint8_t>(sequence),
              static_cast<uint8_t>(payload.size() >> 8),
              static_cast<uint8_t>(payload.size())};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline Bytes Filled(size_t n, uint8_t seed) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return out;
}

// A frame to send with a fixed payload; keeps the buffer its encode returned.
class RawFrame : public FLAP {
public:
    RawFrame(uint8_t channel, Bytes payload) : FLAP(channel), payload_(std::move(payload)) {}
    t_ptr<charvector> encode() const override {
        const Bytes bytes = FrameBytes(channel(), sequence(), payload_);
        encoded = make_t<charvector>(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<int32_t>(bytes.size()));
        return encoded;
    }
    mutable t_ptr<charvector> encoded;

private:
    Bytes payload_;
};

class LoopbackPeer {
public:
    LoopbackPeer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 4);
        socklen_t len = sizeof address_;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address_), &len);
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;
    ~LoopbackPeer() {
        Close();
        ::close(listener_);
    }

    const sockaddr_in& address() const { return address_; }
    uint16_t port() const { return ntohs(address_.sin_port); }

    // A tiny receive buffer on accepted connections, so senders meet short writes.
    void UseSmallReceiveBuffer() {
        const int size = 2048;
        ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }

    bool Accept() {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1) {
            return false;
        }
        Close();
        fd_ = ::accept(listener_, nullptr, nullptr);
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return fd_ >= 0;
    }

    void Write(const Bytes& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            done += static_cast<size_t>(n);
        }
    }

    // Writes until the other side stops taking bytes for stallMs; the count written.
    size_t WriteUntilStalled(const Bytes& bytes, int stallMs) {
        size_t done = 0;
        while (done < bytes.size()) {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, stallMs) != 1) {
                break;
            }
            const ssize_t n =
                ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        return done;
    }

    // Reads exactly n bytes (empty on end of stream or a 10 s silence).
    Bytes Read(size_t n) {
        Bytes out(n);
        size_t done = 0;
        while (done < n) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10000) != 1) {
                return {};
            }
            const ssize_t got = ::recv(fd_, out.data() + done, n - done, 0);
            if (got <= 0) {
                return {};
            }
            done += static_cast<size_t>(got);
        }
        return out;
    }

    // True once the other side has closed (recv gives 0).
    bool SeesEnd() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1) {
            return false;
        }
        uint8_t b = 0;
        return ::recv(fd_, &b, 1, 0) == 0;
    }

    // Closes with a reset instead of an orderly end.
    void Reset() {
        linger l{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        Close();
    }

    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int listener_ = -1;
    int fd_ = -1;
    sockaddr_in address_{};
};

// An address on 127.0.0.1 where nothing listens.
inline sockaddr_in DeadAddress() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return a;
}

}  // namespace vastren::testing
