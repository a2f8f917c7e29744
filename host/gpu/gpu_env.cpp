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

bool env_present(const char* name) { return std::getenv(name) != nullptr; }

// Reads a millisecond switch: unset or empty keeps the default, else the value limited to
// [lo, hi] (negative values become lo).
uint64_t env_ms(const char* name, long def, long lo, long hi) {
    const char* v = std::getenv(name);
    if (!v || !*v) return static_cast<uint64_t>(def);
    long n = std::atol(v);
    if (n < lo) n = lo;
    if (n > hi) n = hi;
    return static_cast<uint64_t>(n);
}

GpuSwitches read_switches() {
    GpuSwitches s;
    s.pb_exec = env_present("ZUZAZE_PB_EXEC");
    s.pb_scan = env_present("ZUZAZE_PB_SCAN");
    const char* walk = std::getenv("ZUZAZE_PB_WALK");
    s.walk_dma = walk && std::strcmp(walk, "dma") == 0;
    const char* cf = std::getenv("ZUZAZE_PB_CONST_FAST");
    s.const_fast = !(cf && cf[0] == '0');
    s.fence_exec = env_present("ZUZAZE_FENCE_EXEC");
    s.exec_verbose = env_present("ZUZAZE_PB_EXEC_VERBOSE");
    s.nv2a_trace = env_present("ZUZAZE_NV2A_TRACE");
    const char* fp = std::getenv("ZUZAZE_FLIP_PACING");
    if (fp) {
        if (!*fp || std::strcmp(fp, "0") == 0) s.flip_pacing = 0;
        else s.flip_pacing = std::strcmp(fp, "edge") == 0 ? 2 : 1;
        LOG_INFO(gpu, "flip pacing %s (ZUZAZE_FLIP_PACING=%s)",
                     s.flip_pacing == 0 ? "off" : (s.flip_pacing == 2 ? "edge" : "on"), fp);
    }
    const char* rep = std::getenv("ZUZAZE_PB_REPORT_MS");
    if (rep) {
        long n = std::atol(rep);
        s.report_ms = static_cast<uint32_t>(n < 100 ? 100 : n);
    }
    s.scanout_stall_ms = env_ms("ZUZAZE_SCANOUT_STALL_MS", 250, 0, 1L << 30);
    s.scanout_idle_ms = env_ms("ZUZAZE_SCANOUT_IDLE_MS", 3, 1, 33);
    s.scanout_flip_gate_ms = env_ms("ZUZAZE_SCANOUT_FLIP_GATE_MS", 100, 0, 500);
    s.raster_test = env_present("ZUZAZE_RASTER_TEST");
    const char* srt = std::getenv("ZUZAZE_SWIZZLED_RT");
    s.swizzled_rt = !(srt && srt[0] == '0');
    return s;
}

// Read at first use, not at program load: the program puts its switch defaults into the
// environment at start-up, before the GPU first looks.
std::once_flag g_switches_once;
}  // namespace

void gpu_set_clock(GpuClockFn fn) { g_clock.store(fn); }
void gpu_set_vblank_count_source(GpuVblankCountFn fn) { g_vblank.store(fn); }
void gpu_set_vblank_live_source(GpuVblankLiveFn fn) { g_vblank_live.store(fn); }

uint64_t gpu_now_ns() {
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

const GpuSwitches& load_switches() {
    std::call_once(g_switches_once, [] {
        switches = read_switches();
        switches_loaded.store(true, std::memory_order_release);
    });
    return switches;
}
}  // namespace gpu_detail

void gpu_switches_reload() {
    std::call_once(g_switches_once, [] {});
    gpu_detail::switches = read_switches();
    gpu_detail::switches_loaded.store(true, std::memory_order_release);
}
