// The login and BOS connection slots of the engine and the reports of their
// connections.
#include <algorithm>
#include <utility>

#include "engine/client_core.h"
#include "protocol/flap.h"

namespace vastren {
namespace {

// Widens char by char, which is right only for ASCII; the prefixes used here are plain letters and
// the counter adds digits, so "Login" with 1 gives "Login1".
std::u16string SlotName(const char* prefix, int32_t counter) {
    const std::string text = prefix + std::to_string(counter);
    return {text.begin(), text.end()};
}

}  // namespace

// Called with lock_ held, since the counters are plain integers. Each kind counts for itself from
// 1, so successive login connections are named Login1, Login2 and so on, whatever the BOS count
// is. The new connection reports back to this engine through ISocketOwner.
std::unique_ptr<SocketHandler> ClientCore::MakeConnection(int32_t kind) {
    const bool login = kind == kLoginConnection;
    int32_t& counter = login ? loginCounter_ : bosCounter_;
    auto connection = std::make_unique<SocketHandler>(static_cast<ISocketOwner&>(*this), kind,
                                                      SlotName(login ? "Login" : "BOS", counter),
                                                      options_.initialSequence);
    ++counter;
    return connection;
}

// Makes the connection on first use and returns the same one until the slot is closed.
// connections_ owns it; the slot's plain pointer stays good when the vector grows, because only
// the unique_ptr moves and not the connection.
SocketHandler* ClientCore::GetLoginConnection() {
    const CriticalSectionLock lock(&lock_);
    if (!loginConnection_) {
        connections_.push_back(MakeConnection(kLoginConnection));
        loginConnection_ = connections_.back().get();
    }
    return loginConnection_;
}

SocketHandler* ClientCore::GetBOSConnection() {
    const CriticalSectionLock lock(&lock_);
    if (!bosConnection_) {
        connections_.push_back(MakeConnection(kBOSConnection));
        bosConnection_ = connections_.back().get();
    }
    return bosConnection_;
}

void ClientCore::SendLogin(t_ptr<FLAP> frame) {
    const CriticalSectionLock lock(&lock_);
    // Checked and used under one lock, so no other thread can empty the slot between the test and
    // the send.
    if (loginConnection_) {
        loginConnection_->Send(std::move(frame));
    }
}

void ClientCore::SendBOS(t_ptr<FLAP> frame) {
    const CriticalSectionLock lock(&lock_);
    if (bosConnection_) {
        bosConnection_->Send(std::move(frame));
    }
}

// Needs lock_ held. The connection is only moved aside, not destroyed: this can run inside a
// report from the connection's own I/O thread, and the destructor joins that thread.
// AwaitReleasedConnections destroys it later. The slot is taken by reference and cleared last,
// because the close and the search still need its value.
void ClientCore::CloseSlot(SocketHandler*& slot) {
    if (!slot) {
        return;
    }
    slot->Close();
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [slot](const auto& c) { return c.get() == slot; });
    if (it != connections_.end()) {
        retiredConnections_.push_back(std::move(*it));
        connections_.erase(it);
    }
    // Kept apart from the retired list, so the answer of AwaitReleasedConnections does not depend
    // on the list still having entries.
    releasedSinceAwait_ = true;
    slot = nullptr;
}

void ClientCore::CloseLogin() {
    const CriticalSectionLock lock(&lock_);
    CloseSlot(loginConnection_);
}

void ClientCore::CloseBOS() {
    const CriticalSectionLock lock(&lock_);
    CloseSlot(bosConnection_);
}

bool ClientCore::NoConnections() {
    const CriticalSectionLock lock(&lock_);
    return !loginConnection_ && !bosConnection_;
}

bool ClientCore::AwaitReleasedConnections() {
    std::vector<std::unique_ptr<SocketHandler>> released;
    bool any = false;
    {
        const CriticalSectionLock lock(&lock_);
        // Only the swap happens under the lock; the connections now belong to this call alone and
        // can be destroyed after the lock is dropped.
        released.swap(retiredConnections_);
        // Reading and clearing in one step reports a release once: a second call with no close in
        // between returns false.
        any = std::exchange(releasedSinceAwait_, false);
    }
    // Each destructor joins the I/O thread, which reports under this lock.
    released.clear();
    return any;
}

bool ClientCore::ResolveLoginServer() {
    // Looked up at each attempt: a changed host name or DNS entry counts without a
    // restart. Without the lock: a slow lookup must not hold up posting threads.
    if (!options_.loginServer) {
        return false;
    }
    const LoginServer server = options_.loginServer();
    const auto address = options_.resolver->Resolve(server.host);
    if (!address) {
        return false;
    }
    // The lock is taken only now, to store the result where StartLogin reads it. A failed lookup
    // returns earlier and leaves the previous address in place.
    const CriticalSectionLock lock(&lock_);
    loginAddress_ = MakeAddress(*address, server.port);
    return true;
}

bool ClientCore::Connect(SocketHandler* connection, const sockaddr_in& address) {
    // The connect blocks; the lock is not held so other threads can still post.
    return connection->Connect(address);
}

// EventLoggingOn is posted before the lookup so that it precedes any failure event of the same
// attempt. A failed lookup has no connection that could report it, so the failure event is posted
// here.
bool ClientCore::StartLogin() {
    Post(make_t<EventLoggingOn>());
    if (!ResolveLoginServer()) {
        Post(make_t<EventLoginConnectionFailed>());
        return false;
    }
    sockaddr_in address{};
    SocketHandler* connection = nullptr;
    {
        // The slot and the address are read together, and the address is copied, so the blocking
        // connect below works from locals without the lock. GetLoginConnection locks again, which
        // the recursive lock allows.
        const CriticalSectionLock lock(&lock_);
        connection = GetLoginConnection();
        address = loginAddress_;
    }
    return Connect(connection, address);
}

bool ClientCore::ConnectBOS(const std::string& host, uint16_t port) {
    // A dotted address is used as it stands; only other text goes to the resolver. The BOS slot is
    // filled only once an address is known, so a failed lookup creates no connection.
    auto address = ParseDottedAddress(host);
    if (!address) {
        address = options_.resolver->Resolve(host);
    }
    if (!address) {
        return false;
    }
    return Connect(GetBOSConnection(), MakeAddress(*address, port));
}

void ClientCore::OnConnected(SocketHandler& connection) {
    if (connection.kind() == kLoginConnection) {
        Post(make_t<EventConnectedLogin>());
    } else {
        Post(make_t<EventConnectedBOS>());
    }
}

// A report changes the slots only while its connection is still in its slot: a late
// report of a connection the engine has already let go must not close its successor.
void ClientCore::OnConnectFailed(SocketHandler& connection) {
    if (connection.kind() == kLoginConnection) {
        {
            const CriticalSectionLock lock(&lock_);
            if (loginConnection_ == &connection) {
                CloseLogin();
            }
        }
        // Posted after the slot is emptied, so a handler of this event no longer finds the failed
        // connection there. It is posted for a late report too; only the slot change is
        // conditional.
        Post(make_t<EventLoginConnectionFailed>());
    } else {
        {
            const CriticalSectionLock lock(&lock_);
            if (bosConnection_ == &connection) {
                CloseBOS();
                // Losing the BOS connection also ends a login connection still open, while a login
                // failure leaves the BOS slot alone.
                CloseLogin();
            }
        }
        Post(make_t<EventBOSConnectionFailed>());
    }
}

void ClientCore::OnClosed(SocketHandler& connection, bool closedLocally) {
    const int32_t flag = closedLocally ? 1 : 0;
    if (connection.kind() == kLoginConnection) {
        {
            const CriticalSectionLock lock(&lock_);
            if (loginConnection_ == &connection) {
                CloseLogin();
            }
        }
        Post(make_t<EventDisconnectedLogin>(flag));
    } else {
        {
            const CriticalSectionLock lock(&lock_);
            if (bosConnection_ == &connection) {
                CloseBOS();
                CloseLogin();
            }
        }
        Post(make_t<EventDisconnectedBOS>(flag));
    }
}

void ClientCore::OnFrameSent(SocketHandler& connection, int32_t serial) {
    if (connection.kind() == kLoginConnection) {
        Post(make_t<EventFLAPSentLogin>(serial));
    } else {
        Post(make_t<EventFLAPSentBOS>(serial));
    }
}

void ClientCore::OnFrameReceived(SocketHandler& connection, t_ptr<FLAP> frame) {
    // Held across the post and the check, so the worker cannot drain the queue in between and
    // leave reading paused with no event left to resume it.
    const CriticalSectionLock lock(&lock_);
    if (connection.kind() == kLoginConnection) {
        Post(make_t<EventInputFLAPLogin>(std::move(frame)));
    } else {
        Post(make_t<EventInputFLAPBOS>(std::move(frame)));
    }
    // A flood waits in the kernel and at the server instead of in memory here.
    if (pending_ > options_.pauseReadingAbove) {
        readingPaused_ = true;
        connection.PauseReceiving();
    }
}

}  // namespace vastren
