#include "network/socket_handler.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <deque>

#include "platform/clock.h"
#include "platform/random.h"
#include "platform/socket.h"
#include "protocol/flap.h"

namespace vastren {
namespace {

constexpr std::chrono::milliseconds kConnectTimeout{20000};
// Probes after a minute of silence, then every 10 s; six unanswered ones end it.
constexpr std::chrono::seconds kKeepAliveIdle{60};
constexpr std::chrono::seconds kKeepAliveInterval{10};
constexpr int kKeepAliveProbes = 6;

uint16_t SeededSequence() {
    SRand(GetTickCount());
    return static_cast<uint16_t>(Rand() & 0x7FFF);
}

void Zero(const t_ptr<charvector>& bytes) {
    if (bytes && bytes->length() > 0) {
        std::memset(bytes->data(), 0, static_cast<size_t>(bytes->length()));
    }
}

}  // namespace

// The frames of the current send pass and the one being written.
struct SocketHandler::SendState {
    std::deque<t_ptr<FLAP>> frames;
    t_ptr<FLAP> current;
    t_ptr<charvector> bytes;
    size_t offset = 0;

    bool pending() const { return current || !frames.empty(); }
    ~SendState() { Zero(bytes); }
};

SocketHandler::SocketHandler(ISocketOwner& owner, int32_t kind, std::u16string name,
                             std::function<uint16_t()> initialSequence)
    : owner_(owner),
      kind_(kind),
      name_(std::move(name)),
      initialSequence_(std::move(initialSequence)) {}

SocketHandler::~SocketHandler() {
    Close();
    if (thread_.joinable()) {
        thread_.join();
    }
    if (socket_ >= 0) {
        ::close(socket_);
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
}

bool SocketHandler::Connect(const sockaddr_in& address) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (socket_ < 0) {
        owner_.OnConnectFailed(*this);
        return false;
    }
    // A server that never answers must not hold the caller for minutes; a connection
    // that a NAT or a mobile network dropped silently must end within about two minutes.
    const bool connected =
        ConnectWithTimeout(socket_, address, kConnectTimeout) == ConnectResult::Connected;
    if (connected) {
        EnableKeepAlive(socket_, kKeepAliveIdle, kKeepAliveInterval, kKeepAliveProbes);
    }
    if (connected) {
        wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    if (!connected || wakeFd_ < 0) {
        ::close(socket_);
        socket_ = -1;
        owner_.OnConnectFailed(*this);
        return false;
    }
    // The I/O thread never blocks in recv or send: it waits in poll, where a close
    // request can reach it.
    ::fcntl(socket_, F_SETFL, ::fcntl(socket_, F_GETFL) | O_NONBLOCK);

    finished_ = false;
    owner_.OnConnected(*this);
    const std::lock_guard state(stateLock_);
    active_ = true;
    const std::lock_guard queue(queueLock_);
    thread_ = std::thread([this] { IoMain(); });
    if (closeRequested_) {
        // Closed while the connected report was being made.
        active_ = false;
        Signal();
        ::shutdown(socket_, SHUT_RDWR);
    }
    return true;
}

int SocketHandler::Send(t_ptr<FLAP> frame) {
    if (!active_ || !frame) {
        return 0;
    }
    const std::lock_guard queue(queueLock_);
    sendQueue_.push_back(std::move(frame));
    Signal();
    return 0;
}

void SocketHandler::Close() {
    const std::lock_guard state(stateLock_);
    closeRequested_ = true;
    if (!active_) {
        return;
    }
    active_ = false;
    {
        const std::lock_guard queue(queueLock_);
        Signal();
    }
    if (socket_ >= 0) {
        ::shutdown(socket_, SHUT_RDWR);
    }
}

void SocketHandler::ResumeReceiving() {
    if (!receivePaused_.exchange(false)) {
        return;
    }
    // The I/O thread may be waiting without the socket in its set: wake it.
    const std::lock_guard queue(queueLock_);
    if (active_) {
        Signal();
    }
}

void SocketHandler::Signal() {
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
}

void SocketHandler::TakeQueued(std::vector<t_ptr<FLAP>>& into) {
    const std::lock_guard queue(queueLock_);
    into.swap(sendQueue_);
    uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(wakeFd_, &count, sizeof count);
}

void SocketHandler::ReportClosed() {
    owner_.OnClosed(*this, !active_);
}

void SocketHandler::IoMain() {
    sequence_ =
        static_cast<uint16_t>((initialSequence_ ? initialSequence_() : SeededSequence()) & 0x7FFF);
    SendState out;
    std::vector<t_ptr<FLAP>> taken;
    for (;;) {
        std::array<pollfd, 2> fds{};
        const short reading = receivePaused_ ? 0 : POLLIN;
        fds[0] = {socket_, static_cast<short>(reading | (out.pending() ? POLLOUT : 0)), 0};
        fds[1] = {wakeFd_, POLLIN, 0};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            ReportClosed();
            break;
        }
        // Received data goes first when both are ready.
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !ReceiveStep()) {
            break;
        }
        if (fds[1].revents & POLLIN) {
            if (!active_) {
                ReportClosed();
                break;
            }
            TakeQueued(taken);
            for (auto& frame : taken) {
                out.frames.push_back(std::move(frame));
            }
            taken.clear();
        }
        if (out.pending() && !WritePending(out)) {
            break;
        }
    }
    // The descriptor itself stays until destruction, so a late Close never shuts down a
    // reused one; the peer learns of the end now.
    ::shutdown(socket_, SHUT_RDWR);
    const std::lock_guard queue(queueLock_);
    sendQueue_.clear();
    finished_ = true;
}

bool SocketHandler::ReceiveStep() {
    std::array<uint8_t, kReceiveSize> area;
    const ssize_t n = ::recv(socket_, area.data(), area.size(), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return true;
    }
    if (n <= 0 || !active_) {
        // Only a BOS server ends a session so; on the login connection four such bytes
        // are a cut reply.
        if (n == 0 && active_ && kind_ == kBOSConnection) {
            if (t_ptr<FLAP> signOff = assembly_.TakeBareSignOff()) {
                owner_.OnFrameReceived(*this, std::move(signOff));
            }
        }
        ReportClosed();
        return false;
    }
    const bool inStep = assembly_.Append(
        std::span<const uint8_t>(area.data(), static_cast<size_t>(n)),
        [this](t_ptr<FLAP> frame) { owner_.OnFrameReceived(*this, std::move(frame)); });
    if (!inStep) {
        // Nothing could ever be cut out of this stream again.
        ReportClosed();
        return false;
    }
    return true;
}

bool SocketHandler::WritePending(SendState& out) {
    for (;;) {
        if (!out.current) {
            if (out.frames.empty()) {
                return true;
            }
            out.current = std::move(out.frames.front());
            out.frames.pop_front();
            out.current->setSequence(sequence_);
            out.bytes = out.current->encode();
            out.offset = 0;
        }
        const auto total = static_cast<size_t>(out.bytes ? out.bytes->length() : 0);
        if (out.offset < total) {
            const ssize_t n =
                ::send(socket_, out.bytes->data() + out.offset, total - out.offset, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return true;  // the rest goes when the socket can take it
            }
            if (n < 0) {
                Zero(out.bytes);
                out.bytes.reset();
                ReportClosed();
                return false;
            }
            out.offset += static_cast<size_t>(n);
            if (out.offset < total) {
                continue;
            }
        }
        // The frame is out whole: its bytes may hold a password or a cookie.
        Zero(out.bytes);
        out.bytes.reset();
        sequence_ = static_cast<uint16_t>((sequence_ + 1) & 0x7FFF);
        const auto serial = static_cast<int32_t>(out.current->serial());
        out.current.reset();
        owner_.OnFrameSent(*this, serial);
    }
}

}  // namespace vastren
