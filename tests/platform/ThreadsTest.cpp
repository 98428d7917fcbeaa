#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ZYNThreads.h"

namespace {

// Restores the process-wide setting whatever a test does to it.
class ThreadSetting : public ::testing::Test {
protected:
    void TearDown() override { ZYNSetThreadCount(1); }
};

TEST_F(ThreadSetting, DefaultsToOneAndClampsRequests) {
    EXPECT_EQ(ZYNGetThreadCount(), 1);
    ZYNSetThreadCount(3);
    EXPECT_EQ(ZYNGetThreadCount(), 3);
    EXPECT_EQ(ZYNResolveThreadCount(0), 3) << "0 takes the process-wide setting";
    EXPECT_EQ(ZYNResolveThreadCount(5), 5) << "a per-call request wins";
    ZYNSetThreadCount(100000);
    EXPECT_EQ(ZYNGetThreadCount(), ZYNMaxThreadCount);
    ZYNSetThreadCount(0);
    EXPECT_GE(ZYNGetThreadCount(), 1) << "0 means one per hardware thread";
}

// Every index is visited exactly once, in ranges no longer than the grain,
// whatever the split.
TEST(ParallelFor, VisitsEveryIndexOnceForAnySplit) {
    struct Case { std::size_t count, grain; int threads; };
    const Case cases[] = {{1, 1, 8}, {7, 3, 2}, {100, 1, 8}, {1000, 64, 3}, {1000, 0, 4}, {5, 100, 8}, {257, 16, 1}};
    for (const Case& c : cases) {
        std::vector<std::atomic<int>> visits(c.count);
        std::atomic<bool> tooLong{false};
        ZYNParallelFor(c.count, c.grain, c.threads, [&](std::size_t begin, std::size_t end) {
            if (c.grain > 0 && end - begin > c.grain && c.threads > 1) tooLong = true;
            for (std::size_t i = begin; i < end; ++i) visits[i].fetch_add(1);
        });
        for (std::size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(visits[i].load(), 1) << "index " << i << " of " << c.count << " grain " << c.grain;
        EXPECT_FALSE(tooLong.load());
    }
}

TEST(ParallelFor, OneThreadStartsNothing) {
    const std::thread::id caller = std::this_thread::get_id();
    std::set<std::thread::id> seen;
    std::mutex lock;
    const int ran = ZYNParallelFor(1000, 10, 1, [&](std::size_t, std::size_t) {
        std::lock_guard<std::mutex> hold(lock);
        seen.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(ran, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(*seen.begin(), caller);
    EXPECT_EQ(ZYNParallelFor(0, 1, 8, [](std::size_t, std::size_t) { FAIL() << "nothing to do"; }), 0);
}

TEST(ParallelFor, UsesNoMoreThreadsThanRanges) {
    EXPECT_EQ(ZYNParallelFor(3, 1, 8, [](std::size_t, std::size_t) {}), 3);
    EXPECT_EQ(ZYNParallelFor(100, 100, 8, [](std::size_t, std::size_t) {}), 1);
}

}  // namespace
