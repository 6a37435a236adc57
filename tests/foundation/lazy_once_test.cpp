#include "foundation/lazy_once.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vastren {
namespace {

TEST(LazyOnce, RunsItsStepOnceForManyFirstReaders) {
    for (int round = 0; round < 50; ++round) {
        LazyOnce once;
        std::atomic<int> runs{0};
        std::atomic<int> sawDone{0};
        int value = 0;
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t) {
            readers.emplace_back([&] {
                once.run([&] {
                    ++runs;
                    value = 42;
                });
                // Whoever returns sees the step's result.
                sawDone += value == 42;
            });
        }
        for (auto& r : readers) {
            r.join();
        }
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(sawDone, 4);
    }
}

}  // namespace
}  // namespace vastren
