// A fake engine for driving one sequence handler in a test: posts are recorded instead
// of queued, slots and the bearer are counters, and the state word is a plain field.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/sequence_handler.h"
#include "protocol/flap.h"

namespace vastren::testing {

// Starts no thread and calls no handler: a test calls Handle itself, then reads the public fields.
// The result and state fields are inputs, to be set before that call.
class FakeEngine : public IEngine {
public:
    std::vector<t_ptr<Event>> posted;
    std::vector<t_ptr<Event>> postedDelayed;
    std::vector<SequenceHandler*> handlers;
    // Holds adopted handlers until the fake is destroyed, even after RemoveHandler, which takes
    // the pointer out of handlers alone.
    std::vector<std::unique_ptr<SequenceHandler>> owned;
    std::vector<t_ptr<FLAP>> sentLogin;
    std::vector<t_ptr<FLAP>> sentBOS;
    uint32_t state = kBearerDisconnected;
    int32_t desiredStatus = kStatusOffline;
    bool loginOpen = false;
    bool bosOpen = false;
    // StartLogin returns this and copies it to loginOpen; set it to false to play a failed login.
    bool startLoginResult = true;
    bool connectBOSResult = true;
    int startLoginCalls = 0;
    std::vector<std::pair<std::string, uint16_t>> connectBOSCalls;
    int closeLoginCalls = 0;
    int closeBOSCalls = 0;
    int establishCalls = 0;
    int releaseCalls = 0;
    uint32_t bearerLastStatus = 0;
    CriticalSection lock;

    void Post(t_ptr<Event> event) override { posted.push_back(std::move(event)); }
    void PostDelayed(t_ptr<Event> event) override { postedDelayed.push_back(std::move(event)); }
    void AddHandler(SequenceHandler* handler) override { handlers.push_back(handler); }
    void AdoptHandler(std::unique_ptr<SequenceHandler> handler) override {
        // The raw pointer is stored first, because the move on the next line leaves handler null.
        handlers.push_back(handler.get());
        owned.push_back(std::move(handler));
    }
    void RemoveHandler(SequenceHandler* handler) override { std::erase(handlers, handler); }
    CriticalSectionLock Lock() override { return CriticalSectionLock(&lock); }
    uint32_t GetState() override { return state; }
    void SetBearerState(uint32_t bearerState) override {
        // Swaps the bearer bits and keeps the rest, so an online bit set earlier survives, and
        // stray bits in the argument are masked off.
        state = (state & ~kStateBearerMask) | (bearerState & kStateBearerMask);
    }
    void SetOnline(bool online) override {
        state = online ? (state | kStateOnline) : (state & ~kStateOnline);
    }
    int32_t GetDesiredStatus() const override { return desiredStatus; }
    void SetDesiredStatus(int32_t status) override { desiredStatus = status; }
    bool StartLogin() override {
        ++startLoginCalls;
        loginOpen = startLoginResult;
        return startLoginResult;
    }
    bool ConnectBOS(const std::string& host, uint16_t port) override {
        connectBOSCalls.emplace_back(host, port);
        // A refused connect also clears a flag that was open before.
        bosOpen = connectBOSResult;
        return connectBOSResult;
    }
    void SendLogin(t_ptr<FLAP> frame) override {
        // A frame for a closed connection is dropped without a trace, so a test that expects one
        // in sentLogin must open the login first.
        if (loginOpen) {
            sentLogin.push_back(std::move(frame));
        }
    }
    void SendBOS(t_ptr<FLAP> frame) override {
        if (bosOpen) {
            sentBOS.push_back(std::move(frame));
        }
    }
    void CloseLogin() override {
        ++closeLoginCalls;
        loginOpen = false;
    }
    void CloseBOS() override {
        ++closeBOSCalls;
        bosOpen = false;
    }
    bool NoConnections() override { return !loginOpen && !bosOpen; }
    // No connection is ever waited for here, so the answer is the same whatever the flags say.
    bool AwaitReleasedConnections() override { return false; }
    // Just counts: state and bearerLastStatus stay as they are, so a test that needs a bearer
    // change sets them itself.
    void EstablishBearer() override { ++establishCalls; }
    void ReleaseBearer() override { ++releaseCalls; }
    uint32_t BearerLastStatus() const override { return bearerLastStatus; }
    t_ptr<IAccountList> GetContactList() override { return {}; }
    void RecreateContactList() override {}

    // Type numbers of the posted events, in order.
    std::vector<int32_t> postedTypes() const {
        std::vector<int32_t> types;
        for (const auto& e : posted) {
            types.push_back(e->type());
        }
        return types;
    }
};

}  // namespace vastren::testing
