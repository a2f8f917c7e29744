#pragma once
// What the graphics library's tests share: the real guest layout (contiguous memory through
// the kernel), fresh GPU emulation state with execution and the DMA walk on, calls made as title
// code makes them, a device built from a presentation record, and the poller's rounds, on this
// thread or on one of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <thread>

#include "host/core/guest_types.h"
#include "tests/support/guest_calls.h"

// Title-side records of the tests (free guest RAM).
inline constexpr GuestVa kParams = 0x00210000;   // presentation record
inline constexpr GuestVa kOutWord = 0x00210100;  // out words of creations and locks
inline constexpr GuestVa kRecord = 0x00210200;   // records the library fills
inline constexpr GuestVa kHeader = 0x00210400;   // a texture header the title fills itself
inline constexpr GuestVa kMatrices = 0x00210800; // three 4 x 4 matrices

struct DeviceRequest {
    uint32_t width = 320, height = 240, format = 30;
    uint32_t back_buffers = 1;
    uint32_t depth_format = 42;  // 0: no depth buffer
    uint32_t interval = 1;
};

class GfxTest : public ::testing::Test {
protected:
    // Environment switches of the test; the base turns execution and the DMA walk on.
    virtual void environment();
    void SetUp() override;

    // Writes the presentation record of `r` and creates the device; returns the result.
    static uint32_t create_device(const DeviceRequest& r = {});
    // Creates a resource through `va` with the out word last; returns the object (0: refused).
    static GuestVa create(GuestVa va, std::initializer_list<uint32_t> args_before_out);
    // Runs the poller's rounds on this thread.
    static void rounds(int n = 2);
    static uint32_t shadow(uint32_t method);
    // A stand-in for a draw that reads `resource`: a method whose value the executor keeps
    // (0x1D90 = marker), then the resource marked used.
    static void draw_reading(GuestVa resource, uint32_t marker);
    static uint32_t contiguous_pages();
};

// Runs the poller's rounds on a thread of its own, one every `period_us`: at once, or only once
// a wait on the GPU is under way (the library found what it waits for not yet done), so that
// a call that should wait for the GPU and does not returns before anything is walked.
class PollerThread {
public:
    enum Start { kAtOnce, kOnceAWaitBegan };
    explicit PollerThread(Start start = kAtOnce, uint32_t period_us = 100);
    ~PollerThread();

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
