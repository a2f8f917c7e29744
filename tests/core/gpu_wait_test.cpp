// The wait loop every wait on the GPU shares, including the stall that ends the process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host/core/gpu_fence_wait.h"
#include "host/core/translated.h"
#include "tests/support/guest_window.h"
#include "tests/support/wait_until.h"

namespace {

constexpr GuestVa kWord = 0x80001000;

struct Target {
    uint32_t value;
};

// Looks of the wait at the word so far.
std::atomic<int> g_looks{0};

// The word has reached the target (a signed difference, so the count may wrap).
bool reached(void* context) {
    g_looks.fetch_add(1);
    const uint32_t now = std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(guest_ptr(kWord))).load();
    return static_cast<int32_t>(now - static_cast<Target*>(context)->value) >= 0;
}

class GpuWait : public ::testing::Test {
protected:
    void SetUp() override { test_guest_window(); }
};

}  // namespace

TEST_F(GpuWait, AlreadyReachedReturnsAtOnce) {
    // Wrap-around: 0x00000002 is past 0xFFFFFFF0 as a signed difference.
    const struct {
        uint32_t word, target;
    } cases[] = {{5, 5}, {6, 5}, {2, 0xFFFFFFF0u}};
    for (const auto& c : cases) {
        store32(kWord, c.word);
        Target t{c.target};
        gpu_wait_until(reached, &t, kWord, c.target, 0);
    }
}

TEST_F(GpuWait, WaitsForAnotherThreadToAdvanceTheWord) {
    store32(kWord, 3);
    g_looks = 0;
    std::thread poller([] {
        // The wait has looked again after finding the word short: it is in its loop.
        wait_until([] { return g_looks.load() >= 2; }, kEventLimit, "the wait looking at the word twice");
        EXPECT_EQ(gpu_waits_under_way(), 1u);
        std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(guest_ptr(kWord))).store(10);
    });
    Target t{10};
    gpu_wait_until(reached, &t, kWord, 10, kGpuWaitLimitMs);
    poller.join();
    EXPECT_EQ(load32(kWord), 10u);
    EXPECT_EQ(gpu_waits_under_way(), 0u);
}

TEST_F(GpuWait, AStallEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    store32(kWord, 3);
    Target t{10};
    EXPECT_EXIT(gpu_wait_until(reached, &t, kWord, 10, 30), ::testing::ExitedWithCode(3),
                "\\[TL GPUWAIT\\] stalled word=80001000 completed=00000003 target=0000000A");
}
