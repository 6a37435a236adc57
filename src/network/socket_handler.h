// One TCP connection to an OSCAR server and the I/O thread that serves it: received
// bytes are cut into FLAP frames, queued frames are written with the connection's
// 15-bit sequence numbers, and every change is reported to the owner.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/charvector.h"
#include "foundation/refcount.h"
#include "network/frame_assembler.h"

namespace vastren {

class FLAP;
class SocketHandler;

constexpr int32_t kLoginConnection = 0;
constexpr int32_t kBOSConnection = 1;

// Reports of a connection. Connected and connect failed come from the thread that
// called Connect; the others from the I/O thread, which holds none of its locks then.
class ISocketOwner {
public:
    virtual ~ISocketOwner() = default;
    virtual void OnConnected(SocketHandler& connection) = 0;
    virtual void OnConnectFailed(SocketHandler& connection) = 0;
    // Made exactly once for a connection that became active.
    virtual void OnClosed(SocketHandler& connection, bool closedLocally) = 0;
    virtual void OnFrameSent(SocketHandler& connection, int32_t serial) = 0;
    virtual void OnFrameReceived(SocketHandler& connection, t_ptr<FLAP> frame) = 0;
};

class SocketHandler {
public:
    static constexpr size_t kReceiveSize = FrameAssembler::kMaxReceive;

    // initialSequence gives the first FLAP sequence number (0 to 0x7FFF); by default the
    // run-time generator seeded with the tick count.
    SocketHandler(ISocketOwner& owner, int32_t kind, std::u16string name,
                  std::function<uint16_t()> initialSequence = {});
    SocketHandler(const SocketHandler&) = delete;
    SocketHandler& operator=(const SocketHandler&) = delete;
    // Closes the connection and waits for the I/O thread.
    ~SocketHandler();

    // Blocks until the connect completes; reports connected or connect failed.
    bool Connect(const sockaddr_in& address);
    // Queues a frame for the I/O thread; dropped unless active.
    int Send(t_ptr<FLAP> frame);
    // Asks the I/O thread to end; a second call, or one before Connect, does nothing.
    void Close();
    // Back-pressure, from any thread: while paused the I/O thread reads nothing more, so
    // the kernel and the server hold what follows; sends and a close still go through.
    // Takes effect before the next read; a frame already read is still reported.
    void PauseReceiving() { receivePaused_ = true; }
    void ResumeReceiving();
    bool receivingPaused() const { return receivePaused_.load(); }

    int32_t kind() const { return kind_; }
    const std::u16string& name() const { return name_; }
    bool active() const { return active_.load(); }
    // True once the I/O thread has ended (or never started) and the object may go.
    bool finished() const { return finished_.load(); }

private:
    struct SendState;

    void IoMain();
    // Each returns false when the connection has ended (already reported).
    bool ReceiveStep();
    void TakeQueued(std::vector<t_ptr<FLAP>>& into);
    bool WritePending(SendState& state);
    void ReportClosed();
    void Signal();

    ISocketOwner& owner_;
    const int32_t kind_;
    const std::u16string name_;
    std::function<uint16_t()> initialSequence_;

    int socket_ = -1;
    int wakeFd_ = -1;  // stands for the send event
    std::atomic<bool> active_{false};
    std::atomic<bool> closeRequested_{false};
    std::atomic<bool> finished_{true};
    std::atomic<bool> receivePaused_{false};

    std::mutex stateLock_;
    std::mutex queueLock_;
    std::vector<t_ptr<FLAP>> sendQueue_;
    std::thread thread_;

    // I/O thread only.
    uint16_t sequence_ = 0;
    FrameAssembler assembly_;
};

}  // namespace vastren
