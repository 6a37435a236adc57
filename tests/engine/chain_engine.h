// The engine face of the contact list and the windows for their tests: a real handler
// chain, a lock and a settable state word. Subclasses decide what to keep of posts.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/sequence_handler.h"

namespace vastren::testing {

class ChainEngine : public IChainHost {
public:
    void PostDelayed(t_ptr<Event> event) override { Post(std::move(event)); }
    void AddHandler(SequenceHandler* handler) override { chain.push_back(handler); }
    void AdoptHandler(std::unique_ptr<SequenceHandler> handler) override {
        chain.push_back(handler.get());
        owned.push_back(std::move(handler));
    }
    void RemoveHandler(SequenceHandler* handler) override { std::erase(chain, handler); }
    CriticalSectionLock Lock() override { return CriticalSectionLock(&lock); }
    uint32_t GetState() override { return state; }
    void SetBearerState(uint32_t bearer) override { state = (state & ~kStateBearerMask) | bearer; }
    void SetOnline(bool online) override {
        state = online ? state | kStateOnline : state & ~kStateOnline;
    }
    int32_t GetDesiredStatus() const override { return -1; }
    void SetDesiredStatus(int32_t) override {}
    t_ptr<IAccountList> GetContactList() override { return {}; }

    std::vector<SequenceHandler*> chain;
    std::vector<std::unique_ptr<SequenceHandler>> owned;
    CriticalSection lock;
    uint32_t state = kBearerDisconnected;
};

}  // namespace vastren::testing
