/*
 * Supplies the GPU code with time, vblank state and the walker's switches. Time and vblank queries
 * go through atomic function pointers, with a default while none is set. The switches are copied
 * from gpu_config() under a mutex when first asked for, and served without it until
 * switches_outdated() clears the flag. A hand-in has to store its configuration before that call,
 * or a load in between would keep the old values.
 */
#include "host/gpu/gpu_config.h"
#include "host/gpu/gpu_env.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/core/guest_clock.h"
#include "host/platform/log.h"

namespace {
std::atomic<GpuClockFn> g_clock{nullptr};
std::atomic<GpuVblankCountFn> g_vblank{nullptr};
std::atomic<GpuVblankLiveFn> g_vblank_live{nullptr};

GpuSwitches read_switches() {
    const GpuConfig& c = gpu_config();
    GpuSwitches s;
    s.pb_exec = c.pb_exec;
    s.pb_scan = c.pb_scan;
    s.walk_dma = c.walk_dma;
    s.const_fast = c.const_fast;
    s.fence_exec = c.fence_exec;
    s.exec_verbose = c.exec_verbose;
    s.nv2a_trace = c.nv2a_trace;
    if (c.flip_pacing_set) {
        const char* fp = c.flip_pacing.c_str();
        // Set but empty counts as off, like "0"; unset leaves the default of 0 and logs nothing.
        if (!*fp || std::strcmp(fp, "0") == 0) s.flip_pacing = 0;
        else s.flip_pacing = std::strcmp(fp, "edge") == 0 ? 2 : 1;
        LOG_INFO(gpu, "flip pacing %s (ZUZAZE_FLIP_PACING=%s)",
                     s.flip_pacing == 0 ? "off" : (s.flip_pacing == 2 ? "edge" : "on"), fp);
    }
    s.report_ms = c.report_ms;
    s.scanout_stall_ms = c.scanout_stall_ms;
    s.scanout_idle_ms = c.scanout_idle_ms;
    s.scanout_flip_gate_ms = c.scanout_flip_gate_ms;
    s.raster_test = c.raster_test;
    s.swizzled_rt = c.swizzled_rt;
    return s;
}
}  // namespace

void gpu_set_clock(GpuClockFn fn) { g_clock.store(fn); }
void gpu_set_vblank_count_source(GpuVblankCountFn fn) { g_vblank.store(fn); }
void gpu_set_vblank_live_source(GpuVblankLiveFn fn) { g_vblank_live.store(fn); }

uint64_t gpu_now_ns() {
    // Loaded once, so the pointer tested is the pointer called even if the hook is replaced
    // meanwhile.
    GpuClockFn fn = g_clock.load(std::memory_order_relaxed);
    return fn ? fn() : guest_clock_now_ns();  // guest time stands still while paused
}
uint32_t gpu_vblank_count() {
    GpuVblankCountFn fn = g_vblank.load(std::memory_order_relaxed);
    return fn ? fn() : 0;
}
bool gpu_vblank_live() {
    GpuVblankLiveFn fn = g_vblank_live.load(std::memory_order_relaxed);
    return fn && fn();
}

namespace gpu_detail {
GpuSwitches switches;
std::atomic<bool> switches_loaded{false};
std::mutex switches_lock;

const GpuSwitches& load_switches() {
    std::lock_guard<std::mutex> held(switches_lock);
    // Another thread may have derived them while this one waited for the lock.
    if (!switches_loaded.load(std::memory_order_relaxed)) {
        switches = read_switches();
        // Stored after the switches are filled: a reader whose acquire load sees true then sees
        // them complete.
        switches_loaded.store(true, std::memory_order_release);
    }
    return switches;
}

void switches_outdated() {
    std::lock_guard<std::mutex> held(switches_lock);
    switches_loaded.store(false, std::memory_order_release);
}
}  // namespace gpu_detail
