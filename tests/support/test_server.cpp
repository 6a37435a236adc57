/*
 * Runs the server's network side and the observers that tests call. One thread loops in run(): it
 * polls a wake descriptor, two listeners and the open links, cuts the received bytes into frames
 * for onFrame, sends queued output and then removes finished links. Public methods share the state
 * in Impl with that thread under one mutex, which run() gives up while it sleeps in poll. Each
 * round ends in changed(), which raises a generation counter and so lets waitFor() test its
 * condition again. start() must bind the listeners before the thread exists, and stop() must join
 * the thread before the descriptors are closed.
 */
#include "test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "server_impl.h"

namespace vastren::testserver {

namespace {

// The most that one recv takes in a round. What is left stays in the socket, and poll reports it
// again in the next round.
constexpr size_t kReadChunk = 8192;
// A frame is at most 6 + 0xFFFF bytes; more unread input than that cannot be a client.
constexpr size_t kMaxInput = 2 * 65541;
// The limit on output still unsent after a send; a link above it is aborted, so a client that
// stops reading cannot take memory without end.
constexpr size_t kMaxOutput = 4 * 1024 * 1024;
// Checked on accept: with 64 links open, the next connection is closed at once and noted in
// errors.
constexpr size_t kMaxLinks = 64;
// A client that reconnects without end must not grow the records without end.
constexpr size_t kMaxRecords = 10000;

// The loopback address of host (IPv4 dotted text or IPv6 text such as "::1").
bool MakeAddress(const std::string& host, uint16_t port, sockaddr_storage& address,
                 socklen_t& length) {
    // Both pointers view the same storage, and the family is written only once the text has
    // parsed. inet_pton takes numeric addresses only, so a name such as "localhost" fails both
    // attempts and gives false.
    address = {};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof *v4;
        return true;
    }
    if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof *v6;
        return true;
    }
    return false;
}

// Returns a listening descriptor, or -1 with boundPort untouched. Port 0 lets the kernel choose,
// so the real port is read back with getsockname after the bind.
int ListenOn(const std::string& host, uint16_t port, uint16_t& boundPort) {
    sockaddr_storage address;
    socklen_t length = 0;
    if (!MakeAddress(host, port, address, length)) {
        return -1;
    }
    // Non-blocking, so an accept for a connection that has already gone away returns an error
    // instead of stalling the only serving thread.
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // Lets a fixed port be bound again while connections of an earlier run are still in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    boundPort = ntohs(address.ss_family == AF_INET
                          ? reinterpret_cast<const sockaddr_in*>(&address)->sin_port
                          : reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return fd;
}

// The peer's address without its port, so connections from one host give the same text. Empty if
// it cannot be converted.
std::string PeerText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw =
        address.ss_family == AF_INET6
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr)
            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(&address)->sin_addr);
    return ::inet_ntop(address.ss_family, raw, text, sizeof text) ? text : std::string();
}

// Sets the descriptor to -1, so a second call does nothing and cannot close a number the system
// has since given to something else.
void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Only prepares the reset: with linger on and a time of zero, the close that follows drops unsent
// data and sends RST instead of an orderly end.
void Abort(int fd) {
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

}  // namespace

// ---- RecordedFrame ----

Bytes RecordedFrame::payload() const {
    // The header takes 6 bytes; anything shorter, such as recorded garbage, has no payload.
    if (bytes.size() < 6) {
        return {};
    }
    return Bytes(bytes.begin() + 6, bytes.end());
}

Bytes RecordedFrame::body() const {
    const Bytes all = payload();
    if (!isSnac) {
        return {};
    }
    // The SNAC header takes 10 bytes. With flag 0x8000 a block follows it: a two-byte big-endian
    // length, then that many bytes. If bytes 10 and 11 are 00 06, the body starts at 12 + 6 = 18.
    // A start beyond the payload gives an empty body.
    size_t start = 10;
    if ((flags & 0x8000) != 0 && all.size() >= 12) {
        start = 12 + static_cast<size_t>((all[10] << 8) | all[11]);
    }
    if (start > all.size()) {
        return {};
    }
    return Bytes(all.begin() + static_cast<std::ptrdiff_t>(start), all.end());
}

t_ptr<FLAP> RecordedFrame::flap() const {
    size_t position = 0;
    return ExtractFLAP(std::span<const uint8_t>(bytes), position);
}

// ---- Network ----

bool TestServer::Impl::listen() {
    // All three descriptors are opened before any is checked; closeDescriptors() then closes those
    // that did open, since it skips the ones at -1.
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    bosListener = ListenOn(options.host, options.bosPort, bosPort);
    loginListener = ListenOn(options.host, options.loginPort, loginPort);
    if (wakeFd < 0 || bosListener < 0 || loginListener < 0) {
        errors.push_back("cannot listen on " + options.host + ": " + std::strerror(errno));
        closeDescriptors();
        return false;
    }
    return true;
}

// Makes poll return early by adding to the eventfd counter, which takes writes of exactly 8 bytes.
// Without a wake, a poll with no time-out could sleep on after stopping was set.
void TestServer::Impl::wake() const {
    const uint64_t one = 1;
    if (wakeFd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }
}

// Called with the mutex held. The counter matters as much as the signal: a waiter that was busy
// testing its condition misses the notification but still sees the new number.
void TestServer::Impl::changed() {
    ++generation;
    changedSignal.notify_all();
}

// The time until the earliest held output may go out, or -1 to wait for descriptors alone.
int TestServer::Impl::pollTimeout() const {
    std::optional<Clock::time_point> earliest;
    const Clock::time_point now = Clock::now();
    for (const auto& [id, link] : links) {
        if (!link.output.empty() && link.holdUntil > now) {
            earliest = std::min(earliest.value_or(link.holdUntil), link.holdUntil);
        }
    }
    if (!earliest) {
        return -1;
    }
    // Rounded up so that poll does not return just before the hold ends and spin: 2.3 ms left
    // becomes 3.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*earliest - now);
    return static_cast<int>(std::max<int64_t>(1, wait.count()));
}

void TestServer::Impl::run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
        // Slots 0 to 2 are fixed, and link i of ids sits in slot i + 3. poll skips negative
        // descriptors, so a paused listener keeps its slot without reporting anything.
        std::vector<pollfd> fds{{wakeFd, POLLIN, 0},
                                {acceptPaused ? -1 : loginListener, POLLIN, 0},
                                {acceptPaused ? -1 : bosListener, POLLIN, 0}};
        std::vector<int> ids;
        const Clock::time_point now = Clock::now();
        for (const auto& [id, link] : links) {
            // POLLOUT is asked for only when there is something to send now; an idle socket is
            // nearly always writable and would make poll return at once, round after round.
            const bool canSend = !link.output.empty() && link.holdUntil <= now;
            fds.push_back({link.fd, static_cast<short>(POLLIN | (canSend ? POLLOUT : 0)), 0});
            ids.push_back(id);
        }
        const int timeout = pollTimeout();
        // The lock is released for the sleep so that tests can read state and call stop(). errno
        // is saved before locking again, since that call may change it.
        lock.unlock();
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        const int pollError = errno;
        lock.lock();
        if (stopping) {
            break;
        }
        if (ready < 0 && pollError != EINTR) {
            errors.push_back(std::string("poll failed: ") + std::strerror(pollError));
            break;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            // Reading sets the counter back to zero; otherwise the wake descriptor would stay
            // readable and the loop would never sleep.
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(wakeFd, &count, sizeof count);
        }
        if ((fds[1].revents & POLLIN) != 0) {
            acceptOn(loginListener, ConnectionKind::Login);
        }
        if ((fds[2].revents & POLLIN) != 0) {
            acceptOn(bosListener, ConnectionKind::Bos);
        }
        // Goes by the ids taken before poll, not by the current links: one accepted in this round
        // has no slot in fds and gets its first read in the next. Each id is looked up again
        // because the lock was released in between.
        for (size_t i = 0; i < ids.size(); ++i) {
            const auto it = links.find(ids[i]);
            if (it != links.end() && (fds[i + 3].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                readFrom(it->second);
            }
        }
        // Every link is flushed, not just the writable ones, so replies queued by the reads above
        // leave in the same round. reap() follows, as it needs to know which outputs are now
        // empty.
        for (auto& [id, link] : links) {
            flush(link);
        }
        reap();
        changed();
    }
}

// Takes one connection per call. Others waiting keep the listener readable, so the next round
// takes them.
void TestServer::Impl::acceptOn(int listener, ConnectionKind kind) {
    sockaddr_storage address{};
    socklen_t addressLength = sizeof address;
    const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &addressLength,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        // When descriptors or memory run out, the connection stays in the queue and the listener
        // stays readable. Pausing both listeners prevents a busy loop; reap() resumes them when it
        // has closed a link.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            errors.push_back(std::string("accept failed: ") + std::strerror(errno));
            acceptPaused = true;
        }
        return;
    }
    if (links.size() >= kMaxLinks || records.size() >= kMaxRecords) {
        errors.push_back("too many connections; one refused");
        ::close(fd);
        return;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Ids follow the number of records, starting at 1, so a later connection does not take the id
    // of a closed one.
    const int id = static_cast<int>(records.size()) + 1;
    ConnectionRecord entry;
    entry.id = id;
    entry.kind = kind;
    records.push_back(std::move(entry));
    Link& link = links[id];
    link.id = id;
    link.fd = fd;
    link.kind = kind;
    link.peer = PeerText(address);
    link.state = kind == ConnectionKind::Login ? LinkState::AwaitIdent : LinkState::AwaitCookie;
    onAccepted(link);
}

void TestServer::Impl::readFrom(Link& link) {
    uint8_t chunk[kReadChunk];
    const ssize_t got = ::recv(link.fd, chunk, sizeof chunk, 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
    // Zero means that the client ended its side, and a negative value here is a real error. Either
    // way the link counts as closed and its queued output is not sent.
    if (got <= 0) {
        link.closed = true;
        return;
    }
    link.input.insert(link.input.end(), chunk, chunk + got);
    size_t position = 0;
    // Handles every complete frame in the buffer, since one recv may bring several frames or only
    // part of one. The flags are tested each time because onFrame may end the link midway.
    while (!link.closed && !link.abort && link.input.size() - position >= 6) {
        if (link.input[position] != 0x2A) {
            error(link, "bytes that are not a frame");
            link.abort = true;
            break;
        }
        // Big-endian payload length: bytes 01 0A give 266, so the frame takes 272 bytes. If fewer
        // have arrived, the rest is awaited in a later round.
        const size_t length = (size_t{link.input[position + 4]} << 8) | link.input[position + 5];
        if (link.input.size() - position < 6 + length) {
            break;
        }
        const Bytes frame(link.input.begin() + static_cast<std::ptrdiff_t>(position),
                          link.input.begin() + static_cast<std::ptrdiff_t>(position + 6 + length));
        position += 6 + length;
        onFrame(link, frame);
    }
    // The handled frames are removed in one go after the loop, which keeps position valid while it
    // runs.
    link.input.erase(link.input.begin(),
                     link.input.begin() + static_cast<std::ptrdiff_t>(position));
    if (link.input.size() > kMaxInput) {
        error(link, "input beyond any frame size");
        link.abort = true;
    }
}

void TestServer::Impl::flush(Link& link) {
    // One endless-list part at a time, as fast as the socket takes them.
    const auto refill = [&] {
        if (link.endlessList && link.output.empty() && !link.abort && !link.closed) {
            sendEndlessListPart(link);
        }
    };
    refill();
    if (link.abort || link.closed || link.output.empty() || link.holdUntil > Clock::now()) {
        return;
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; otherwise SIGPIPE
    // could end the whole test process.
    const ssize_t sent = ::send(link.fd, link.output.data(), link.output.size(), MSG_NOSIGNAL);
    if (sent > 0) {
        // send may take only part of the output, so just the bytes it accepted are dropped.
        link.output.erase(link.output.begin(), link.output.begin() + sent);
        refill();
    } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        link.closed = true;
    }
    if (link.output.size() > kMaxOutput) {
        error(link, "client does not read; output beyond bound");
        link.abort = true;
    }
}

// Removes links that are closed, aborted, or due to end once their output is empty. A link with
// closeAfterFlush or abortAfterFlush stays until its last byte has been handed to the socket.
void TestServer::Impl::reap() {
    for (auto it = links.begin(); it != links.end();) {
        Link& link = it->second;
        const bool flushed = link.output.empty();
        if (link.abortAfterFlush && flushed) {
            link.abort = true;
        }
        if (!link.closed && !link.abort && !(link.closeAfterFlush && flushed)) {
            ++it;
            continue;
        }
        if (link.abort) {
            Abort(link.fd);
        }
        CloseFd(link.fd);
        onClosed(link);
        // The record outlives the link, so tests can still read the frames of a closed connection.
        // It must be updated before the erase, which ends the life of link.
        record(link).open = false;
        it = links.erase(it);
        acceptPaused = false;
    }
}

// Leaves records and errors in place for reading after a stop. It runs only when no serving thread
// is using the descriptors: after a failed listen() or after the join.
void TestServer::Impl::closeDescriptors() {
    for (auto& [id, link] : links) {
        CloseFd(link.fd);
        record(link).open = false;
    }
    links.clear();
    sessions.clear();
    CloseFd(loginListener);
    CloseFd(bosListener);
    CloseFd(wakeFd);
}

// ---- Profiles ----

ServerBehaviour ServerBehaviour::Revival() {
    ServerBehaviour behaviour;
    behaviour.metaOnlyWhenReady = true;
    behaviour.shortSignOff = true;
    behaviour.unknownInfoEndsSession = true;
    behaviour.offlineAsUtf8 = true;
    behaviour.wrongPasswordCode = 0x0004;
    behaviour.loginsPerMinute = 10;
    behaviour.updateAddsMissingItems = true;
    behaviour.pushListEdits = true;
    return behaviour;
}

ServerOptions ServerOptions::For(Profile profile) {
    ServerOptions options;
    if (profile == Profile::Revival) {
        options.behaviour = ServerBehaviour::Revival();
        // Set here and not in Revival() because closing the login connection is a server option,
        // not part of the behaviour.
        options.closeLoginAfterReply = true;
    }
    return options;
}

std::optional<Profile> ParseProfile(std::string_view name) {
    // Compares with ProfileName(), so each spelling is written once. A new profile must be added
    // both to this list and to ProfileName(), which calls everything but Revival "default".
    for (const Profile profile : {Profile::Default, Profile::Revival}) {
        if (name == ProfileName(profile)) {
            return profile;
        }
    }
    return std::nullopt;
}

std::string_view ProfileName(Profile profile) {
    return profile == Profile::Revival ? "revival" : "default";
}

// ---- TestServer ----

TestServer::TestServer(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

TestServer::~TestServer() {
    stop();
}

bool TestServer::start() {
    // Held until the thread is created; run() locks the same mutex first, so it cannot begin
    // before started is set. A second start() while serving returns true and binds nothing.
    std::lock_guard lock(impl_->mutex);
    if (impl_->started) {
        return true;
    }
    if (!impl_->listen()) {
        return false;
    }
    impl_->started = true;
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
    return true;
}

void TestServer::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->started) {
            return;
        }
        impl_->stopping = true;
        impl_->wake();
    }
    // Joined without the lock, because run() must take the mutex after poll before it can see
    // stopping and leave.
    impl_->thread.join();
    std::lock_guard lock(impl_->mutex);
    impl_->closeDescriptors();
    impl_->started = false;
    // Wakes tests in waitFor(), which may be waiting for a connection to be closed.
    impl_->changed();
}

uint16_t TestServer::loginPort() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->loginPort;
}

uint16_t TestServer::bosPort() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->bosPort;
}

uint16_t TestServer::UnusedPort() {
    uint16_t port = 0;
    int fd = ListenOn("127.0.0.1", 0, port);
    // Closing a listener that never accepted leaves the port with nothing behind it.
    CloseFd(fd);
    return port;
}

void TestServer::addAccount(Account account) {
    std::lock_guard lock(impl_->mutex);
    // The key is copied first, so it does not depend on an account that is being moved from. An
    // account with the same UIN is replaced.
    std::string uin = account.uin;
    impl_->accounts[uin] = std::move(account);
}

void TestServer::setFault(Step step, Fault fault) {
    std::lock_guard lock(impl_->mutex);
    // One fault per step: a later call for the same step replaces the earlier one.
    impl_->faults[step] = std::move(fault);
}

void TestServer::clearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

void TestServer::storeOfflineMessage(const std::string& to, OfflineMessage message) {
    std::lock_guard lock(impl_->mutex);
    impl_->offline[to].push_back(std::move(message));
    impl_->changed();
}

// Returns a copy, so the caller can examine it while the thread goes on recording.
std::vector<ConnectionRecord> TestServer::connections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->records;
}

std::vector<ConnectionRecord> TestServer::connections(ConnectionKind kind) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<ConnectionRecord> matching;
    std::copy_if(impl_->records.begin(), impl_->records.end(), std::back_inserter(matching),
                 [kind](const ConnectionRecord& record) { return record.kind == kind; });
    return matching;
}

std::vector<RecordedFrame> TestServer::received(ConnectionKind kind, size_t index) const {
    // Takes no lock itself, since connections() does. An index past the end gives an empty list.
    const std::vector<ConnectionRecord> matching = connections(kind);
    return index < matching.size() ? matching[index].received : std::vector<RecordedFrame>{};
}

std::vector<std::string> TestServer::errors() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->errors;
}

std::vector<Step> TestServer::faultsFired() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->fired;
}

bool TestServer::isOnline(const std::string& uin) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->session(uin) != nullptr;
}

std::optional<uint16_t> TestServer::status(const std::string& uin) const {
    std::lock_guard lock(impl_->mutex);
    const Link* link = impl_->session(uin);
    return link ? std::optional<uint16_t>(link->status) : std::nullopt;
}

std::vector<SsiItem> TestServer::serverList(const std::string& uin) const {
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->accounts.find(uin);
    return it == impl_->accounts.end() ? std::vector<SsiItem>{} : it->second.list;
}

std::vector<OfflineMessage> TestServer::offlineMessages(const std::string& uin) const {
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->offline.find(uin);
    return it == impl_->offline.end() ? std::vector<OfflineMessage>{} : it->second;
}

bool TestServer::waitFor(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout) const {
    const Clock::time_point deadline = Clock::now() + timeout;
    std::unique_lock lock(impl_->mutex);
    while (true) {
        // Read before the condition is tested. If the state moves from 7 to 8 during the test, the
        // wait below sees 8 != 7 and returns at once, so the change is not lost.
        const uint64_t seen = impl_->generation;
        // The condition runs unlocked because the observers it may call lock the mutex themselves.
        lock.unlock();
        if (condition()) {
            return true;
        }
        lock.lock();
        const bool moved = impl_->changedSignal.wait_until(
            lock, deadline, [&] { return impl_->generation != seen; });
        // Time is up without a change; one last test decides the result.
        if (!moved) {
            lock.unlock();
            return condition();
        }
    }
}

std::optional<RecordedFrame> TestServer::waitForFrame(
    ConnectionKind kind, const std::function<bool(const RecordedFrame&)>& match,
    std::chrono::milliseconds timeout) const {
    std::optional<RecordedFrame> found;
    waitFor(
        [&] {
            // Searches all recorded frames again on every change, in accept order, so a frame that
            // arrived before the call counts too.
            for (const ConnectionRecord& record : connections(kind)) {
                const auto it = std::find_if(record.received.begin(), record.received.end(), match);
                if (it != record.received.end()) {
                    found = *it;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

std::optional<RecordedFrame> TestServer::waitForSnac(uint16_t family, uint16_t subtype,
                                                     std::chrono::milliseconds timeout) const {
    return waitForFrame(
        ConnectionKind::Bos, [&](const RecordedFrame& frame) { return frame.is(family, subtype); },
        timeout);
}

}  // namespace vastren::testserver
