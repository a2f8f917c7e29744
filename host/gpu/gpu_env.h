#pragma once
// What the graphics emulation needs from the rest of the host, as replaceable hooks, and its
// run-time switches.
//
// Time and the vblank count come from other subsystems (the guest clock, the kernel's vblank
// source); the GPU reads them only through these hooks so the flip pacing and scan-out
// decisions can be driven by synthetic values in tests.
#include <atomic>
#include <cstdint>

#include "host/gpu/gpu_config.h"

using GpuClockFn = uint64_t (*)();     // nanoseconds, monotonic
using GpuVblankCountFn = uint32_t (*)();
using GpuVblankLiveFn = bool (*)();     // the vblank interrupt is pending and not yet taken

// A null hook restores the default: the host monotonic clock, a vblank count of 0, no live
// vblank interrupt.
void gpu_set_clock(GpuClockFn fn);
void gpu_set_vblank_count_source(GpuVblankCountFn fn);
void gpu_set_vblank_live_source(GpuVblankLiveFn fn);

uint64_t gpu_now_ns();
uint32_t gpu_vblank_count();
bool gpu_vblank_live();

// The walker's switches, derived from gpu_config() at the first use after each hand-in.
struct GpuSwitches {
    bool pb_exec = false;        // ZUZAZE_PB_EXEC: execute methods
    bool pb_scan = false;        // ZUZAZE_PB_SCAN: keep and print the inventory
    bool walk_dma = false;       // ZUZAZE_PB_WALK == "dma"
    bool const_fast = true;      // ZUZAZE_PB_CONST_FAST not beginning with "0"
    bool fence_exec = false;     // ZUZAZE_FENCE_EXEC present
    bool exec_verbose = false;   // ZUZAZE_PB_EXEC_VERBOSE present
    bool nv2a_trace = false;     // ZUZAZE_NV2A_TRACE present
    int flip_pacing = 0;         // 0 off, 1 on, 2 edge
    uint32_t report_ms = 10000;  // ZUZAZE_PB_REPORT_MS, at least 100
    uint64_t scanout_stall_ms = 250;
    uint64_t scanout_idle_ms = 3;
    uint64_t scanout_flip_gate_ms = 100;
    bool raster_test = false;
    bool swizzled_rt = true;     // ZUZAZE_SWIZZLED_RT not beginning with "0"
    bool pb_trace() const { return nv2a_trace || pb_scan || pb_exec; }
    bool exec_enabled() const { return pb_exec || pb_scan; }
};
namespace gpu_detail {
extern GpuSwitches switches;
extern std::atomic<bool> switches_loaded;
const GpuSwitches& load_switches();
// Called by every hand-in (gpu_configure): the next use derives the switches again.
void switches_outdated();
}  // namespace gpu_detail
// Asked several times for every method word: one flag test once derived, a flag the hand-in
// itself clears, where the other derived switches compare generations.
inline const GpuSwitches& gpu_switches() {
    return gpu_detail::switches_loaded.load(std::memory_order_acquire) ? gpu_detail::switches
                                                                        : gpu_detail::load_switches();
}
