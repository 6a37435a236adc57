// The whole conversation as a user has it, once the main window is built.
#include <gtest/gtest.h>

namespace vastren::e2e {
namespace {

TEST(Scenario, OnlineChatOfflineAndBack) {
#ifndef VASTREN_E2E_MAIN_WINDOW
    GTEST_SKIP() << "the program has no main window yet";
#endif
}

}  // namespace
}  // namespace vastren::e2e
