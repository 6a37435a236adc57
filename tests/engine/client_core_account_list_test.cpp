/*
 * Checks when ClientCore makes, replaces and drops the contact list that a factory supplies.
 * FakeAccountList enters its handler in the engine's chain when constructed and takes it out in
 * Detach, noting both in the fixture's journal. The tests compare that journal, which gives the
 * order of events, with the handler names left in the chain. The core's options point into the
 * fixture, so each test keeps its core in a local variable that ends first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/client_core.h"
#include "platform/clock.h"

namespace vastren {
namespace {

class NamedHandler : public SequenceHandler {
public:
    explicit NamedHandler(std::string name) : name_(std::move(name)) {}
    void Handle(t_ptr<Event>) override {}
    std::string Name() const override { return name_; }

private:
    const std::string name_;
};

// Stands for the contact model: heads the chain with a handler of its own while attached
// and notes in the journal when it is made and detached.
class FakeAccountList : public IAccountList {
public:
    FakeAccountList(IChainHost& engine, std::string name, std::vector<std::string>& journal)
        : engine_(engine), handler_(name), name_(std::move(name)), journal_(journal) {
        // The engine is given the address of a member, so Detach has to take it out of the chain
        // before this object is destroyed.
        engine_.AddHandler(&handler_);
        journal_.push_back("made " + name_);
    }
    void Detach() override {
        engine_.RemoveHandler(&handler_);
        journal_.push_back("detached " + name_);
    }

private:
    IChainHost& engine_;
    // Must stay declared before name_: members are initialised in this order, so the handler
    // copies the constructor's name before name_ moves it away.
    NamedHandler handler_;
    const std::string name_;
    std::vector<std::string>& journal_;
};

class NullUI : public IUIQueue {
public:
    void PostToUI(t_ptr<Event>) override {}
};

class ClientCoreAccountListTest : public ::testing::Test {
protected:
    std::unique_ptr<ClientCore> MakeCore(bool withList) {
        ClientCoreOptions options;
        options.ui = &ui;
        options.clock = &clock;
        options.bearerStatusDirect = true;
        if (withList) {
            // Numbers the lists from 1 in the order they are made, so a second call yields
            // "list2", and records the address of the clock it was handed for comparison with the
            // fixture's own.
            options.contactList = [this](IChainHost& engine, const IClock& given) {
                givenClock = &given;
                return make_t<FakeAccountList>(engine, "list" + std::to_string(++made), journal);
            };
        }
        options.chainHandlers = [](IEngine&) {
            std::vector<std::unique_ptr<SequenceHandler>> list;
            list.push_back(std::make_unique<NamedHandler>("connector"));
            return list;
        };
        return std::make_unique<ClientCore>(std::move(options));
    }
    static std::vector<std::string> Names(ClientCore& core) {
        std::vector<std::string> names;
        for (SequenceHandler* handler : core.Handlers()) {
            // The closing handler is recognised by its type, so the expected chains do not depend
            // on what its Name returns.
            names.push_back(dynamic_cast<SHLast*>(handler) ? "last" : handler->Name());
        }
        return names;
    }

    NullUI ui;
    ManualClock clock;
    std::vector<std::string> journal;
    const IClock* givenClock = nullptr;
    int made = 0;
};

TEST_F(ClientCoreAccountListTest, ListHeadsTheChainOnItsClockAndLeavesOnShutdown) {
    const auto core = MakeCore(true);
    ASSERT_TRUE(core->GetContactList());
    EXPECT_EQ(givenClock, &clock);
    EXPECT_EQ(Names(*core), (std::vector<std::string>{"list1", "connector", "last"}));

    core->Shutdown();
    EXPECT_EQ(journal, (std::vector<std::string>{"made list1", "detached list1"}));
    EXPECT_EQ(Names(*core), (std::vector<std::string>{"connector", "last"}));
}

TEST_F(ClientCoreAccountListTest, AnAccountChangeDetachesTheOldListBeforeTheNextIsMade) {
    const auto core = MakeCore(true);
    const t_ptr<IAccountList> first = core->GetContactList();
    core->RecreateContactList();
    EXPECT_EQ(journal, (std::vector<std::string>{"made list1", "detached list1", "made list2"}));
    EXPECT_NE(core->GetContactList(), first);
    // The new list's handler is added when connector and last are already in the chain, so it is
    // expected behind them; only the list made with the core comes first.
    EXPECT_EQ(Names(*core), (std::vector<std::string>{"connector", "last", "list2"}));
}

TEST_F(ClientCoreAccountListTest, WithoutAFactoryTheEngineRunsWithoutAList) {
    const auto core = MakeCore(false);
    EXPECT_FALSE(core->GetContactList());
    // With no factory set, recreating must leave both the empty list pointer and the chain as they
    // were.
    core->RecreateContactList();
    EXPECT_FALSE(core->GetContactList());
    EXPECT_EQ(Names(*core), (std::vector<std::string>{"connector", "last"}));
}

}  // namespace
}  // namespace vastren
