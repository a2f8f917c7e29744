/*
 * Hands out milliseconds from the platform tick or from a replacement function held in one atomic
 * pointer, null meaning the tick.
 */
#include "host/devices/device_env.h"

#include <atomic>

#include "host/platform/clock.h"

namespace {
std::atomic<uint64_t (*)()> g_clock{nullptr};
}

uint64_t device_now_ms() {
    uint64_t (*fn)() = g_clock.load(std::memory_order_acquire);
    return fn ? fn() : platform_tick_ms();
}

void device_clock_override(uint64_t (*now_ms)()) { g_clock.store(now_ms, std::memory_order_release); }
