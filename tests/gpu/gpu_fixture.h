#pragma once
// Shared set-up for the graphics tests: a guest window, fresh GPU state, switches from the
// environment, and builders for push-buffer words.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "host/core/guest_memory.h"
#include "host/core/contig_arena.h"
#include "host/gpu/gpu_env.h"
#include "host/gpu/gpu_limits.h"
#include "host/gpu/nv2a_aperture.h"
#include "host/gpu/nv2a_exec.h"
#include "host/gpu/frame_sink.h"
#include "host/gpu/nv2a_flip.h"
#include "host/gpu/nv2a_render.h"
#include "host/gpu/nv2a_scanout.h"
#include "host/gpu/pb_poller.h"
#include "host/gpu/pb_walker.h"
#include "tests/support/switches.h"
#include "tests/support/guest_window.h"

// Method header: count data words for (subchannel, method).
inline uint32_t pb_header(uint32_t sub, uint32_t method, uint32_t count, bool non_increasing = false) {
    return (non_increasing ? 0x40000000u : 0u) | (count << 18) | (sub << 13) | method;
}
inline uint32_t pb_jump(uint32_t target) { return target | 1; }
inline uint32_t pb_call(uint32_t target) { return target | 2; }
constexpr uint32_t kPbReturn = 0x00020000;

// Fake time and vblank count that tests move by hand.
struct FakeClock {
    static inline uint64_t now = 0;
    static inline uint32_t vblank = 0;
    static uint64_t clock() { return now; }
    static uint32_t count() { return vblank; }
};

class GpuTest : public ::testing::Test {
protected:
    // Environment switches for this test; the base sets execution on with the DMA walk.
    virtual void environment() {
        switch_set("ZUZAZE_PB_EXEC", "1");
        switch_set("ZUZAZE_PB_WALK", "dma");
    }
    void SetUp() override {
        for (const char* v : {"ZUZAZE_PB_EXEC", "ZUZAZE_PB_SCAN", "ZUZAZE_PB_WALK", "ZUZAZE_FENCE_EXEC",
                              "ZUZAZE_FLIP_PACING", "ZUZAZE_PB_CONST_FAST", "ZUZAZE_SCANOUT_STALL_MS",
                              "ZUZAZE_SCANOUT_IDLE_MS", "ZUZAZE_SCANOUT_FLIP_GATE_MS", "ZUZAZE_DSP_ACK", "ZUZAZE_POKE",
                              "ZUZAZE_PB_REPORT_MS", "ZUZAZE_NV2A_TRACE"})
            switch_unset(v);
        environment();
        gpu_switches();  // derived now, under the test's switches (and logged here)
        test_guest_window();
        // Blocks an earlier test claimed in the contiguous window are its own: the arena starts
        // empty, as the memory layout leaves it.
        contig_arena().reset(false, false, 0, 0);
        nv2a_state_reset();
        pb_walker_reset();
        pb_poller_reset();
        nv2a_render_reset();
        gpu_limits_reset();
        gpu_guest_layout() = GpuGuestLayout{};
        FakeClock::now = 1'000'000'000;
        FakeClock::vblank = 0;
        gpu_set_clock(&FakeClock::clock);
        gpu_set_vblank_count_source(&FakeClock::count);
        gpu_set_vblank_live_source(nullptr);
    }
    void TearDown() override {
        gpu_set_clock(nullptr);
        gpu_set_vblank_count_source(nullptr);
    }

    // Writes push-buffer words at physical address `phys`; returns the address after them.
    static uint32_t put_words(uint32_t phys, std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) {
            store32(phys | 0x80000000u, w);
            phys += 4;
        }
        return phys;
    }
    static uint32_t shadow(uint32_t method) { return nv2a_shadow(method); }
    static uint32_t dma_get() { return nv2a_reg_load(nv2a::kUserDmaGet); }
};
