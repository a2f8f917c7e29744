// The push-buffer poller thread: register upkeep, fence mirror, test overrides and the
// hand-off of new push-buffer words to the walker.
#include "host/gpu/gpu_config.h"
#include "host/gpu/pb_poller.h"

#include <sched.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "host/core/guest_atomic.h"
#include "host/core/guest_memory.h"
#include "host/gpu/gpu_env.h"
#include "host/gpu/nv2a_aperture.h"
#include "host/gpu/nv2a_flip.h"
#include "host/gpu/pb_walker.h"
#include "host/gpu/raster.h"
#include "host/platform/host_thread.h"
#include "host/platform/log.h"
#include "host/platform/process_limits.h"

namespace {
constexpr GuestVa kApuCounter = 0xFE800000u + 0x20010;
constexpr uint64_t kRecheckMs = 2000;
constexpr uint32_t kMaxOverrides = 8;

struct Poke {
    GuestVa address;
    uint32_t value;
};

// The round uses this record without locking; values that outside setters supply go through the
// atomics below.
struct Poller {
    // How far the walker has got, which is short of PUT when a walk stopped at a flip hold.
    uint32_t last_put = 0;
    // All ones means no DMA_GET has been seen yet, which forces a resync before the first DMA
    // walk.
    uint32_t last_get_seen = 0xFFFFFFFFu;
    uint64_t last_processing_ms = 0;
    // Bounds of the ring as observed from PUT values in segment mode; 0 in lowest_put means none
    // yet.
    uint32_t lowest_put = 0, highest_put = 0;
    uint64_t last_report_ms = 0;
    uint32_t last_pcrtc_start = 0xFFFFFFFFu;
    uint32_t last_fb_sum = 0;
    uint64_t last_fb_check_ms = 0;
    bool fb_sum_valid = false;
    GuestVa dsp_ack[kMaxOverrides] = {};
    uint32_t dsp_ack_count = 0;
    Poke pokes[kMaxOverrides] = {};
    uint32_t poke_count = 0;
};
Poller g_poller;

std::atomic<GuestVa> g_tick_address{0};
std::atomic<GuestVa> g_fb_watch_address{0};
std::atomic<uint32_t> g_fb_watch_pitch{0};
std::atomic<bool> g_apu_trapped{false};
std::atomic<bool> g_mcpx_present{true};
std::atomic<bool> g_stop{false};
std::atomic<bool> g_running{false};
HostThreadHandle g_thread = 0;
// The system's code for the last start the layout asked for and the system refused; 0 when none.
std::atomic<int> g_layout_start_error{0};

uint64_t now_ms() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Reads up to kMaxOverrides comma-separated items "number[:number]"; stops at the first item
// that is not a number. Returns the count.
template <class Store>
uint32_t parse_list(const std::string& list, size_t max_chars, bool with_values, Store store) {
    const char* raw = list.c_str();
    if (!*raw) return 0;
    char buf[192];
    // The copy is cut at max_chars, and both callers (127 and 191) leave room for the terminator
    // in 192 bytes.
    std::snprintf(buf, sizeof(buf), "%.*s", static_cast<int>(max_chars), raw);
    uint32_t n = 0;
    const char* p = buf;
    while (*p && n < kMaxOverrides) {
        char* end = nullptr;
        // Base 0 accepts decimal, 0x hex and octal with a leading 0. With values on,
        // "0x100:5,0x200" stores (0x100, 5) and then (0x200, 0).
        const unsigned long address = std::strtoul(p, &end, 0);
        if (end == p) break;
        unsigned long value = 0;
        p = end;
        if (with_values && *p == ':') {
            value = std::strtoul(p + 1, &end, 0);
            // A colon without a number drops the whole item and ends the list.
            if (end == p + 1) break;
            p = end;
        }
        store(n++, static_cast<uint32_t>(address), static_cast<uint32_t>(value));
        if (*p != ',') break;
        ++p;
    }
    return n;
}

// Runs each round; a word is written only when it differs from the wanted value, and an address
// that isn't usable yet is just tried again next round.
void overrides_step() {
    Poller& p = g_poller;
    for (uint32_t i = 0; i < p.dsp_ack_count; ++i)
        if (guest_ptr_ok(p.dsp_ack[i]) && load32(p.dsp_ack[i]) != 0) store32(p.dsp_ack[i], 0);
    for (uint32_t i = 0; i < p.poke_count; ++i)
        if (guest_ptr_ok(p.pokes[i].address) && load32(p.pokes[i].address) != p.pokes[i].value)
            store32(p.pokes[i].address, p.pokes[i].value);
}

void framebuffer_checksum(uint64_t ms) {
    Poller& p = g_poller;
    const GuestVa address = g_fb_watch_address.load();
    const uint32_t pitch = g_fb_watch_pitch.load();
    if (!address || !pitch || ms - p.last_fb_check_ms < 1000) return;
    // Stamped before the range check, so an unreadable surface is also retried only once a second.
    p.last_fb_check_ms = ms;
    const uint64_t bytes = uint64_t{pitch} * 480;
    if (!gpu_guest_range_ok(address, bytes)) return;
    uint32_t sum = 0, nonzero = 0;
    for (uint64_t off = 0; off + 4 <= bytes; off += 4) {
        const uint32_t w = load32(static_cast<GuestVa>(address + off));
        // The multiplier makes the sum depend on word order, so pixels that merely move usually
        // change it; overflow wraps modulo 2^32.
        sum = sum * 33 + w;
        nonzero += w != 0;
    }
    LOG_INFO(gpu, "[FB] 0x%08X sum=%08X nonzero=%u/%u %s", address, sum, nonzero,
                 static_cast<uint32_t>(bytes / 4), p.fb_sum_valid && sum == p.last_fb_sum ? "same" : "CHANGED");
    p.last_fb_sum = sum;
    p.fb_sum_valid = true;
}

// Drops the top four bits and places the rest in the contiguous window: 0x80012340 and 0x00012340
// give the same address.
inline uint32_t segment_address(uint32_t v) { return (v & 0x0FFFFFFF) | kContigWindowVa; }

// Walks the new words up to put in the mode chosen, then publishes how far it got. The DMA walk
// follows jumps by itself; segment mode has to infer a ring wrap from PUT moving backwards.
void process_put(uint32_t put, uint64_t ms) {
    Poller& p = g_poller;
    const GpuSwitches& sw = gpu_switches();
    const uint32_t get = nv2a_reg_load(nv2a::kUserDmaGet);
    bool held = false;
    if (pb_walk_mode_dma()) {
        // A DMA_GET other than the one stored last was moved from outside, so the cursor has to
        // follow it before the walk.
        if (p.last_get_seen == 0xFFFFFFFFu || p.last_get_seen != get) pb_resync_to_get(get);
        if (put != p.last_put) held = pb_walk_dma(put);
    } else {
        if (put && (p.lowest_put == 0 || put < p.lowest_put)) p.lowest_put = put;
        if (put > p.highest_put) p.highest_put = put;
        const uint32_t prev = p.last_put;
        if (prev) {
            if (put > prev) {
                pb_walk_segment(segment_address(prev), segment_address(put));
            } else if (put < prev) {
                // PUT moved back, so the ring has wrapped: the tail goes first, then the start.
                // With bounds 0x1000 and 0x4000, PUT going from 0x3000 to 0x1800 walks
                // 0x3000-0x4000 and then 0x1000-0x1800.
                if (p.highest_put > prev) pb_walk_segment(segment_address(prev), segment_address(p.highest_put));
                if (p.lowest_put < put) pb_walk_segment(segment_address(p.lowest_put), segment_address(put));
            }
        }
    }
    if (sw.pb_trace() && ms - p.last_report_ms > sw.report_ms) {
        p.last_report_ms = ms;
        pb_report();
    }
    // A walk that ended at a flip holding for its vertical blank left DMA_GET after the flip: the
    // rest is walked once the hold ends, PUT moved or not.
    const uint32_t reached = held ? pb_cursor() : put;
    nv2a_reg_store(nv2a::kUserDmaGet, reached);
    // Storing the cursor here, not PUT, makes the next round see a difference and walk the rest.
    p.last_put = reached;
    p.last_get_seen = reached;
    p.last_processing_ms = ms;
    if (sw.nv2a_trace) {
        const uint32_t get_now = nv2a_reg_load(nv2a::kUserDmaGet);
        LOG_INFO(gpu, "DMA_PUT = 0x%08X  DMA_GET = 0x%08X%s", put, get_now,
                     get_now != put ? "  (GPU behind)" : "");
    }
}

// Guest memory is read here: the thread's entry gives it a signal stack of its own, so faults
// are reported.
void poller_thread(void*) {
    // The acquire pairs with the release store in pb_poller_stop; the flag is seen only between
    // rounds, so a long walk delays the stop.
    while (!g_stop.load(std::memory_order_acquire)) {
        pb_poller_round();
        sched_yield();
    }
}
}  // namespace

void pb_poller_set_tick_count_address(GuestVa va) { g_tick_address.store(va); }
void fb_watch_set(GuestVa address, uint32_t pitch) {
    g_fb_watch_address.store(address);
    g_fb_watch_pitch.store(pitch);
}
void pb_poller_set_apu_trapped(bool trapped) { g_apu_trapped.store(trapped); }

void pb_poller_parse_overrides() {
    Poller& p = g_poller;
    p.dsp_ack_count = parse_list(gpu_config().dsp_ack, 127, false,
                                 [&](uint32_t i, uint32_t a, uint32_t) { p.dsp_ack[i] = a; });
    if (p.dsp_ack_count)
        LOG_INFO(gpu, "  DSP ack: %d command word(s) will be completed immediately", int(p.dsp_ack_count));
    p.poke_count = parse_list(gpu_config().poke, 191, true,
                              [&](uint32_t i, uint32_t a, uint32_t v) { p.pokes[i] = {a, v}; });
    if (p.poke_count)
        LOG_INFO(gpu, "  POKE: holding %d guest global(s) -- bring-up probe, not a fix", int(p.poke_count));
}

void pb_poller_round() {
    Poller& p = g_poller;
    const GpuSwitches& sw = gpu_switches();
    // Polled first, because the result decides both which bits are acknowledged and whether new
    // words are walked.
    const int hold = flip_hold_poll();
    nv2a_status_ack_poll(hold);
    for (uint32_t off : {nv2a::kPfifoRunout, nv2a::kPfifoCache1Status})
        if (!(nv2a_reg_load(off) & 0x10)) nv2a_reg_or(off, 0x10);
    if (sw.fence_exec) fence_mirror_step();
    overrides_step();
    const uint64_t ms = now_ms();
    if (sw.pb_trace()) framebuffer_checksum(ms);
    const uint32_t put = nv2a_reg_load(nv2a::kUserDmaPut);
    // During a hold nothing is walked. Otherwise a changed PUT is processed at once, and an
    // unchanged one again after more than 2000 ms.
    if (!hold && (put != p.last_put || ms - p.last_processing_ms > kRecheckMs)) process_put(put, ms);
    if (sw.pb_trace()) {
        const uint32_t start = nv2a_reg_load(nv2a::kPcrtcStart);
        if (start != p.last_pcrtc_start) {
            p.last_pcrtc_start = start;
            LOG_INFO(gpu, "PCRTC_START = 0x%08X", start);
        }
    }
    // Advances by one a round, so it shows progress and not elapsed time.
    if (guest_memory_base && g_mcpx_present.load(std::memory_order_relaxed) &&
        !g_apu_trapped.load(std::memory_order_relaxed))
        guest_atomic32(kApuCounter).fetch_add(1, std::memory_order_relaxed);
    // The address comes once the kernel has written the first tick there: this store follows it.
    if (const GuestVa tick = g_tick_address.load(std::memory_order_acquire))
        guest_store_release32(tick, static_cast<uint32_t>(ms));
}

bool pb_poller_start(int* error) {
    if (error) *error = 0;
    bool expected = false;
    // The exchange lets one caller through; a second gets false with *error still 0, which is how
    // the caller tells it from a refused thread.
    if (!g_running.compare_exchange_strong(expected, true)) return false;
    pb_poller_parse_overrides();
    // The software rasteriser takes every finished draw from here on (with a renderer
    // registered, it builds the renderer's batches).
    raster_install();
    // Must be cleared before the thread exists, or a restart after a stop would leave its loop at
    // once.
    g_stop.store(false);
    // The walker and the software rasteriser run on this thread: the stack of a default thread.
    g_thread = host_thread_start_joinable(size_t{8} << 20, poller_thread, nullptr, "gpu-pushbuf", error);
    if (!g_thread) {
        g_running.store(false);
        return false;
    }
    LOG_INFO(gpu, "  NV2A busy-bit ack: %zu register(s) acknowledged", nv2a_status_ack_registers());
    return true;
}

void pb_poller_layout_start(uint8_t* nv2a, uint8_t* mcpx) {
    if (!nv2a) return;
    // Set before the start, as the first round already reads it.
    g_mcpx_present.store(mcpx != nullptr);
    int error = 0;
    if (!pb_poller_start(&error) && error) {
        g_layout_start_error.store(error);
        LOG_ERROR(gpu, "the GPU's push-buffer thread could not be started: %s",
                  platform::thread_error_cause(error).c_str());
    }
}

int pb_poller_layout_start_error() { return g_layout_start_error.load(); }

void pb_poller_stop(uint32_t timeout_ms) {
    if (!g_running.load()) return;
    g_stop.store(true, std::memory_order_release);
    // The exchange leaves 0 behind, so the handle is joined once.
    host_thread_join_within(std::exchange(g_thread, 0), timeout_ms);
    g_running.store(false);
}

// g_poller is overwritten without a lock, so the thread must not be running.
void pb_poller_reset() {
    g_poller = Poller{};
    fence_registry_reset();
    g_tick_address.store(0);
    g_fb_watch_address.store(0);
    g_fb_watch_pitch.store(0);
    g_apu_trapped.store(false);
    g_mcpx_present.store(true);
    g_layout_start_error.store(0);
}
