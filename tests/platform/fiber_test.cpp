#include "host/platform/fiber.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cfenv>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Three contexts taking turns: main -> a -> b -> main, three rounds. Each fiber keeps a running
// value across its switches, which the compiler holds in callee-saved registers, so a switch
// that loses one of them shows as a wrong value.
struct Round {
    HostFiber* main = nullptr;
    HostFiber* a = nullptr;
    HostFiber* b = nullptr;
    std::vector<int> order;
    uint64_t a_value = 0, b_value = 0;
    bool a_saw_itself = true, b_saw_itself = true;
};

uint64_t mix(uint64_t x, uint64_t i) { return x * 6364136223846793005ull + 1442695040888963407ull + i; }

void round_a(void* param) {
    auto* r = static_cast<Round*>(param);
    uint64_t x = 1;
    for (int i = 0; i < 3; ++i) {
        r->order.push_back(10 + i);
        x = mix(x, i);
        fiber_switch(r->b);
        r->a_saw_itself = r->a_saw_itself && fiber_current() == r->a;
    }
    r->a_value = x;
    fiber_switch(r->b);  // lets b finish its last round
    for (;;) fiber_switch(r->main);
}

void round_b(void* param) {
    auto* r = static_cast<Round*>(param);
    uint64_t x = 2;
    for (int i = 0; i < 3; ++i) {
        r->order.push_back(20 + i);
        x = mix(x, i + 7);
        fiber_switch(r->main);
        r->b_saw_itself = r->b_saw_itself && fiber_current() == r->b;
    }
    r->b_value = x;
    for (;;) fiber_switch(r->main);
}

void run_round(Round& r) {
    r.main = fiber_convert_thread();
    ASSERT_NE(r.main, nullptr);
    r.a = fiber_create(0, round_a, &r);
    r.b = fiber_create(0, round_b, &r);
    ASSERT_NE(r.a, nullptr);
    ASSERT_NE(r.b, nullptr);
    for (int i = 0; i < 4; ++i) {
        if (i < 3) r.order.push_back(i);
        fiber_switch(r.a);
        ASSERT_EQ(fiber_current(), r.main);
    }
    EXPECT_EQ(fiber_delete(r.a), 1);
    EXPECT_EQ(fiber_delete(r.b), 1);
    EXPECT_EQ(fiber_convert_back(), 1);
}

uint64_t expected_value(uint64_t seed, uint64_t offset) {
    for (uint64_t i = 0; i < 3; ++i) seed = mix(seed, i + offset);
    return seed;
}

void check_round(const Round& r) {
    EXPECT_EQ(r.order, (std::vector<int>{0, 10, 20, 1, 11, 21, 2, 12, 22}));
    EXPECT_EQ(r.a_value, expected_value(1, 0));
    EXPECT_EQ(r.b_value, expected_value(2, 7));
    EXPECT_TRUE(r.a_saw_itself);
    EXPECT_TRUE(r.b_saw_itself);
}

}  // namespace

TEST(HostFiber, SwitchesKeepEachFibersStackAndRegisters) {
    Round r;
    run_round(r);
    check_round(r);
    EXPECT_EQ(fiber_current(), nullptr);
}

TEST(HostFiber, ThreadsRunTheirOwnFibersAtTheSameTime) {
    Round rounds[4];
    std::vector<std::thread> threads;
    for (Round& r : rounds) threads.emplace_back([&r] { run_round(r); });
    for (auto& t : threads) t.join();
    for (const Round& r : rounds) check_round(r);
}

namespace {

struct Handoff {
    HostFiber* main = nullptr;
    uintptr_t frame = 0;
    int depth_reached = 0;
};

// Recursion with a 4 KB frame that the compiler cannot drop.
int deep(int depth, int limit) {
    volatile char buffer[4096];
    buffer[0] = static_cast<char>(depth);
    asm volatile("" : : "r"(buffer) : "memory");
    if (depth == limit) return depth;
    return deep(depth + 1, limit) + buffer[0] - static_cast<char>(depth);
}

void use_two_megabytes(void* param) {
    auto* h = static_cast<Handoff*>(param);
    h->depth_reached = deep(0, 512);
    for (;;) fiber_switch(h->main);
}

void overflow(void* param) {
    deep(0, 1 << 30);
    for (;;) fiber_switch(static_cast<Handoff*>(param)->main);
}

}  // namespace

TEST(HostFiber, ASmallRequestStillGetsTheGenerousStack) {
    Handoff h;
    h.main = fiber_convert_thread();
    HostFiber* f = fiber_create(4096, use_two_megabytes, &h);
    ASSERT_NE(f, nullptr);
    fiber_switch(f);
    EXPECT_EQ(h.depth_reached, 512);
    fiber_delete(f);
    fiber_convert_back();
}

TEST(HostFiberDeathTest, OverflowFaultsOnTheGuard) {
    EXPECT_DEATH(
        {
            Handoff h;
            h.main = fiber_convert_thread();
            fiber_switch(fiber_create(0, overflow, &h));
        },
        "");
}

namespace {

// Writes the lowest byte of the minimum stack, then the byte below it. The fiber's first frame
// lies a few hundred bytes under the top of its mapping, so rounding it up to a page finds the
// top.
void touch_below_the_stack(void*) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t top = (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) + page - 1) & ~(page - 1);
    auto* lowest = reinterpret_cast<volatile char*>(top - kHostFiberMinStack);
    lowest[0] = 1;
    std::fprintf(stderr, "lowest stack byte written\n");
    lowest[-1] = 1;
    std::fprintf(stderr, "guard written\n");
    std::_Exit(0);
}

}  // namespace

TEST(HostFiberDeathTest, TheGuardLiesRightBelowTheStack) {
#if defined(__SANITIZE_ADDRESS__)
    const auto died = testing::ExitedWithCode(1);  // the sanitizer reports the fault and exits
#else
    const auto died = testing::KilledBySignal(SIGSEGV);
#endif
    EXPECT_EXIT(
        {
            fiber_convert_thread();
            fiber_switch(fiber_create(0, touch_below_the_stack, nullptr));
        },
        died, "lowest stack byte written\n(.|\n)*$");
}

TEST(HostFiberDeathTest, AReturningStartRoutineEndsTheProcess) {
    EXPECT_DEATH(
        {
            fiber_convert_thread();
            fiber_switch(fiber_create(0, [](void*) {}, nullptr));
        },
        "start routine returned");
}

namespace {

struct RoundingProbe {
    HostFiber* main = nullptr;
    int seen_at_start = -1;
    int seen_after_resume = -1;
    unsigned mxcsr_after_resume = 0;
};

void rounding_fiber(void* param) {
    auto* p = static_cast<RoundingProbe*>(param);
    p->seen_at_start = std::fegetround();
    std::fesetround(FE_UPWARD);
    fiber_switch(p->main);
    p->seen_after_resume = std::fegetround();
    p->mxcsr_after_resume = _mm_getcsr() & 0x6000u;
    for (;;) fiber_switch(p->main);
}

}  // namespace

// The rounding mode is callee-saved state: each side of a switch finds the one it left.
TEST(HostFiber, RoundingModeStaysWithItsFiber) {
    RoundingProbe p;
    p.main = fiber_convert_thread();
    HostFiber* f = fiber_create(0, rounding_fiber, &p);
    std::fesetround(FE_TOWARDZERO);
    fiber_switch(f);
    EXPECT_EQ(p.seen_at_start, FE_TONEAREST);  // the mode of the creator at creation
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
    EXPECT_EQ(_mm_getcsr() & 0x6000u, 0x6000u);
    fiber_switch(f);
    EXPECT_EQ(p.seen_after_resume, FE_UPWARD);
    EXPECT_EQ(p.mxcsr_after_resume, 0x4000u);
    std::fesetround(FE_TONEAREST);
    fiber_delete(f);
    fiber_convert_back();
}

namespace {

void record_frame(void* param) {
    auto* h = static_cast<Handoff*>(param);
    h->frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    for (;;) fiber_switch(h->main);
}

}  // namespace

TEST(HostFiber, ConversionAndDeletion) {
    EXPECT_EQ(fiber_current(), nullptr);
    EXPECT_EQ(fiber_convert_back(), 0);  // not a fiber yet

    Handoff h;
    h.main = fiber_convert_thread();
    ASSERT_NE(h.main, nullptr);
    EXPECT_EQ(fiber_current(), h.main);
    errno = 0;
    EXPECT_EQ(fiber_convert_thread(), nullptr);
    EXPECT_EQ(errno, EEXIST);

    errno = 0;
    EXPECT_EQ(fiber_delete(h.main), 0);  // running: refused
    EXPECT_EQ(errno, EBUSY);

    HostFiber* f = fiber_create(0, record_frame, &h);
    fiber_switch(f);
    fiber_switch(h.main);  // switching to the running fiber is a no-op
    ASSERT_NE(h.frame, 0u);
    const uintptr_t page = h.frame & ~static_cast<uintptr_t>(sysconf(_SC_PAGESIZE) - 1);
    EXPECT_EQ(msync(reinterpret_cast<void*>(page), 1, MS_ASYNC), 0);
    EXPECT_EQ(fiber_delete(f), 1);
    errno = 0;
    EXPECT_EQ(msync(reinterpret_cast<void*>(page), 1, MS_ASYNC), -1);  // stack unmapped
    EXPECT_EQ(errno, ENOMEM);

    EXPECT_EQ(fiber_convert_back(), 1);
    EXPECT_EQ(fiber_current(), nullptr);
}
