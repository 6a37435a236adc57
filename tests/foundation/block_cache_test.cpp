#include "foundation/block_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/charvector.h"
#include "foundation/refcount.h"

namespace vastren {
namespace {

// Every size, cached or not, gives a block that can be filled to the last byte; the
// sanitizer build would report a short block or a block handed out twice.
TEST(BlockCache, BlocksOfEverySizeHoldWhatWasAskedFor) {
    std::vector<std::pair<void*, size_t>> blocks;
    for (size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{100},
                        size_t{511}, size_t{512}, size_t{513}, size_t{4096}}) {
        for (int round = 0; round < 3; ++round) {
            void* block = AllocateBlock(size);
            ASSERT_NE(block, nullptr);
            std::memset(block, 0xA5, size);
            blocks.emplace_back(block, size);
        }
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        for (size_t j = i + 1; j < blocks.size(); ++j) {
            EXPECT_NE(blocks[i].first, blocks[j].first);
        }
    }
    for (const auto& [block, size] : blocks) {
        FreeBlock(block, size);
    }
    FreeBlock(nullptr, 16);
}

// Frames are made on a socket thread and dropped on the engine thread; the thread that
// frees keeps or returns blocks it never allocated, and both threads go on working.
TEST(BlockCache, BlocksMadeOnOneThreadAreFreedOnAnother) {
    constexpr int kBuffers = 20000;
    std::vector<t_ptr<charvector>> made;
    std::thread maker([&] {
        for (int i = 0; i < kBuffers; ++i) {
            auto buffer = make_t<charvector>(i % 300 + 1);
            buffer->appendByte(static_cast<uint8_t>(i));
            made.push_back(std::move(buffer));
        }
    });
    maker.join();
    std::thread dropper([&] { made.clear(); });
    dropper.join();
    EXPECT_TRUE(made.empty());
    auto after = make_t<charvector>(64);
    after->appendByte(1);
    EXPECT_EQ(after->length(), 1);
}

struct Counted {
    explicit Counted(int* alive) : alive(alive) { ++*alive; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    ~Counted() { --*alive; }
    int* alive;
};

struct Refuses {
    explicit Refuses(int) { throw std::runtime_error("no"); }
};

TEST(BlockCache, SharedValuesAreDestroyedOnceAndAFailedConstructionLeaksNothing) {
    int alive = 0;
    {
        s_ptr<Counted> a = make_s<Counted>(&alive);
        s_ptr<Counted> b = a;
        a.reset();
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(b.useCount(), 1);
    }
    EXPECT_EQ(alive, 0);
    // Values handed over as pointers keep their own block.
    { s_ptr<Counted> adopted(new Counted(&alive)); }
    EXPECT_EQ(alive, 0);
    EXPECT_THROW(make_s<Refuses>(1), std::runtime_error);
}

TEST(BlockCache, ContainersWithTheCacheAllocatorBehaveAsUsual) {
    std::list<std::string, BlockAllocator<std::string>> list;
    std::vector<int, BlockAllocator<int>> vector;
    for (int i = 0; i < 1000; ++i) {
        list.push_back(std::to_string(i));
        vector.push_back(i);
    }
    EXPECT_EQ(list.back(), "999");
    EXPECT_EQ(vector[500], 500);
    list.clear();
    vector.clear();
    vector.shrink_to_fit();
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace vastren
