/*
 * Checks two counted pointers: t_ptr, which uses the count kept by the BasePtr object itself, and
 * s_ptr, which shares plain types such as strings. The t_ptr tests give Tracked objects a pointer
 * to a local counter, then copy, move, assign and reset holders and compare that counter with
 * refCount. The counter must outlive the objects, since their destructors write to it.
 */
#include "foundation/refcount.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vastren {
namespace {

// Counts destructions so a lost reference or a double free shows up as a wrong count.
struct Tracked : BasePtr {
    explicit Tracked(int* deaths) : deaths(deaths) {}
    ~Tracked() override { ++*deaths; }
    int* deaths;
};

struct Derived : Tracked {
    using Tracked::Tracked;
};

TEST(TPtr, DestroysWhenLastHolderGoes) {
    int deaths = 0;
    {
        t_ptr<Tracked> a(new Tracked(&deaths));
        EXPECT_EQ(a->refCount(), 1);
        t_ptr<Tracked> b = a;
        EXPECT_EQ(a->refCount(), 2);
        a.reset();
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(b->refCount(), 1);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(TPtr, ReleaseAtZeroDestroysAtOnce) {
    int deaths = 0;
    auto* raw = new Tracked(&deaths);
    // A new object starts at count zero and its first t_ptr raises that to 1, so releasing one
    // that nobody holds has to destroy it.
    raw->release();
    EXPECT_EQ(deaths, 1);
}

TEST(TPtr, SelfAssignmentNeitherDestroysNorDoubleCounts) {
    int deaths = 0;
    t_ptr<Tracked> a(new Tracked(&deaths));
    Tracked* raw = a.get();
    // Assigning the pointer already held must not drop the only reference first, or raw would
    // dangle before it is taken again.
    a = raw;
    EXPECT_EQ(raw->refCount(), 1);
    t_ptr<Tracked>& alias = a;
    a = alias;
    EXPECT_EQ(raw->refCount(), 1);
    a = std::move(alias);
    EXPECT_EQ(deaths, 0);
    a.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(TPtr, AssignReleasesOldAfterTakingNew) {
    int deaths = 0;
    t_ptr<Tracked> a(new Tracked(&deaths));
    t_ptr<Tracked> b(new Tracked(&deaths));
    a = b;
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(b->refCount(), 2);
    a = nullptr;
    EXPECT_EQ(b->refCount(), 1);
}

TEST(TPtr, ConvertsToBaseAndMovesWithoutCounting) {
    int deaths = 0;
    t_ptr<Derived> d = make_t<Derived>(&deaths);
    t_ptr<Tracked> base = d;
    EXPECT_EQ(d->refCount(), 2);
    // The move hands over d's reference instead of adding one, so the count stays at 2 and d is
    // left empty.
    t_ptr<Tracked> moved = std::move(d);
    EXPECT_EQ(moved->refCount(), 2);
    EXPECT_FALSE(d);
    EXPECT_TRUE(t_ptr_cast<Derived>(base));
    base.reset();
    moved.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(TPtr, CountsStayExactAcrossThreads) {
    int deaths = 0;
    t_ptr<Tracked> shared = make_t<Tracked>(&deaths);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each closure captures shared by value and holds its own reference until its thread ends,
        // so the count is back at 1 after the joins. The plain int deaths is written only by the
        // reset that follows them.
        threads.emplace_back([shared] {
            for (int i = 0; i < 10000; ++i) {
                t_ptr<Tracked> copy = shared;
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(shared->refCount(), 1);
    shared.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(SPtr, NullHasNoHolder) {
    s_ptr<std::u16string> empty(nullptr);
    s_ptr<std::u16string> copy = empty;
    EXPECT_FALSE(copy);
    EXPECT_EQ(copy.get(), nullptr);
    EXPECT_EQ(copy.useCount(), 0);
}

TEST(SPtr, AbsentDiffersFromEmptyString) {
    s_ptr<std::u16string> absent;
    s_ptr<std::u16string> empty = make_s<std::u16string>();
    EXPECT_FALSE(absent);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(SPtr, SharesAndSelfAssignsSafely) {
    s_ptr<std::string> a = make_s<std::string>("uin");
    s_ptr<std::string> b = a;
    EXPECT_EQ(a.useCount(), 2);
    EXPECT_EQ(a.get(), b.get());
    s_ptr<std::string>& alias = a;
    a = alias;
    EXPECT_EQ(a.useCount(), 2);
    EXPECT_EQ(*a, "uin");
    b.reset();
    EXPECT_EQ(a.useCount(), 1);
}

}  // namespace
}  // namespace vastren
