// The handler of one user information window: sends the window's full information
// request and turns the replies that carry its request id into events. Errors of
// family 0x15 are passed on whatever request they answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/sequence_handler.h"

namespace vastren {

class SHUserInfo : public EngineHandler<IChainHost> {
public:
    explicit SHUserInfo(IChainHost* engine);

    void Handle(t_ptr<Event> event) override;
    std::string Name() const override { return "SHUserInfo"; }

    // User-interface thread. Sends a full information request for target with a fresh
    // request id, which from then on selects the replies; nothing while offline or for
    // an empty target. True when the request went out.
    bool RequestInformation(const std::u16string& ownUin, const std::u16string& targetUin);
    // 0 until the first request.
    uint32_t requestId() const { return requestId_.load(); }

private:
    // Written by the user-interface thread, read by the worker thread.
    std::atomic<uint32_t> requestId_{0};
};

// A request id from two Rand() results: the second plus the first times 65536.
uint32_t MakeInfoRequestId();

}  // namespace vastren
