// Lines with a budget: the first ones in full, then one at each doubling of the count.
#include "host/platform/log_limit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(LogLimit, TheFirstLinesThenOneAtEachDoubling) {
    LogLimit limit{3};
    std::vector<uint64_t> written;
    for (int i = 0; i < 1100; ++i) {
        uint64_t n = 0;
        if (log_limit_take(limit, &n)) written.push_back(n);
    }
    EXPECT_EQ(written, (std::vector<uint64_t>{1, 2, 3, 4, 8, 16, 32, 64, 128, 256, 512, 1024}));
    log_limit_reset(limit);
    EXPECT_TRUE(log_limit_take(limit));
    EXPECT_TRUE(log_limit_take(limit));
    EXPECT_TRUE(log_limit_take(limit));
    EXPECT_TRUE(log_limit_take(limit));
    EXPECT_FALSE(log_limit_take(limit));
}

TEST(LogLimit, ALineWrittenPastTheBudgetSaysHowManyThereWere) {
    LogLimit limit{2};
    testing::internal::CaptureStderr();
    for (int i = 1; i <= 9; ++i) log_limited(limit, "  PAD: line %d\n", i);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "  PAD: line 1\n  PAD: line 2\n"
              "  PAD: line 4\n  (the line above: 4 times so far)\n"
              "  PAD: line 8\n  (the line above: 8 times so far)\n");
}

// Threads that share one limit write exactly as many lines as one thread would.
TEST(LogLimit, ThreadsShareOneCount) {
    LogLimit limit{10};
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
                if (log_limit_take(limit)) taken.fetch_add(1);
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(limit.seen.load(), 80000u);
    EXPECT_EQ(taken.load(), 10 + 13);  // 1..10, then 16, 32, ... 65536
}

}  // namespace
