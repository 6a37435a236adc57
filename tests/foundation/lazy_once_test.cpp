#include "foundation/lazy_once.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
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

// A step that fails leaves the field unread, so the next reader tries again instead of
// seeing a half-made value or waiting for ever.
TEST(LazyOnce, AStepThatThrowsRunsAgainForTheNextReader) {
    LazyOnce once;
    int runs = 0;
    EXPECT_THROW(once.run([&] {
        ++runs;
        throw std::runtime_error("out of memory");
    }),
                 std::runtime_error);
    std::thread second([&] { once.run([&] { ++runs; }); });
    second.join();
    once.run([&] { ++runs; });
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace vastren
