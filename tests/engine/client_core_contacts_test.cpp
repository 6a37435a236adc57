/*
 * Runs ClientCore with a ContactList and a handler for it from the contactListHandler option,
 * where no list factory is set. The test follows that handler from the head of the chain to
 * Shutdown, which must call its LeaveOnline and remove it while the others stay.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/temp_dir.h"
#include "config/program_directory.h"
#include "contacts/contact_list.h"
#include "engine/client_core.h"

namespace vastren {
namespace {

class ListHandler : public ContactListHandler {
public:
    ListHandler(IChainHost* engine, bool& left) : ContactListHandler(engine), left_(left) {}
    void Handle(t_ptr<Event>) override {}
    std::string Name() const override { return "list"; }
    void LeaveOnline() override { left_ = true; }

private:
    // Refers to a flag in the test, because the core owns the handler and the result is read after
    // Shutdown, when the handler may be gone.
    bool& left_;
};

class NamedHandler : public SequenceHandler {
public:
    void Handle(t_ptr<Event>) override {}
    std::string Name() const override { return "connector"; }
};

class NullUI : public IUIQueue {
public:
    void PostToUI(t_ptr<Event>) override {}
};

// The list reads its settings and cache from the program directory: a fresh one here.
class ClientCoreContactsTest : public ::testing::Test {
protected:
    ClientCoreContactsTest() { SetProgramDirectory(dir_.path()); }
    // Runs before dir_ is destroyed, so the setting does not go on naming this test's directory
    // afterwards.
    ~ClientCoreContactsTest() override { SetProgramDirectory(""); }

    const testing::TempDir dir_{"vastren-engine"};
};

TEST_F(ClientCoreContactsTest, ListHandlerHeadsTheChainAndLeavesOnShutdown) {
    bool left = false;
    NullUI ui;
    ManualClock clock;
    ClientCoreOptions options;
    options.ui = &ui;
    options.clock = &clock;
    options.bearerStatusDirect = true;
    options.contactListHandler = [&left](IChainHost* engine, ContactList*) {
        return std::make_unique<ListHandler>(engine, left);
    };
    options.chainHandlers = [](IEngine&) {
        std::vector<std::unique_ptr<SequenceHandler>> list;
        list.push_back(std::make_unique<NamedHandler>());
        return list;
    };
    ClientCore core(nullptr, std::move(options));
    ASSERT_TRUE(core.GetContactList());
    auto chain = core.Handlers();
    // Stops the test on a wrong size, as the lines below index the chain directly.
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0]->Name(), "list");
    EXPECT_EQ(chain[1]->Name(), "connector");
    EXPECT_NE(dynamic_cast<SHLast*>(chain[2]), nullptr);

    core.Shutdown();
    EXPECT_TRUE(left);
    // Fetched anew, since the earlier copy still holds the list handler's pointer.
    chain = core.Handlers();
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0]->Name(), "connector");
}

}  // namespace
}  // namespace vastren
