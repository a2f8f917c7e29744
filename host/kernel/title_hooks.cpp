/*
 * Answers the debug trap, port accesses and time-stamp reads of translated code. Port reads and
 * writes share one lock-free list of ports already seen, so a port polled in a loop does not flood
 * the log. The time stamp scales the host's performance counter, measured from an origin taken at
 * the first read.
 */
#include "host/kernel/title_hooks.h"

#include <atomic>
#include <cstdio>

#include "host/core/guest_memory.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_hooks.h"
#include "host/platform/log.h"

namespace {

// Ports already reported: an input from p is entered as p, an output as p + 0x10000. The
// count keeps rising past the table size; only the first 32 entries are stored and reported.
constexpr uint32_t kPortLogSize = 32;
std::atomic<uint32_t> g_port_log[kPortLogSize];
std::atomic<int32_t> g_port_log_count{0};

// Graphics library's status port: bit 5 toggles with the vertical blank.
constexpr uint16_t kVblankStatusPort = 0x80C0;
std::atomic<uint32_t> g_status_reads{0};

// Adds key to the list; returns its index when it is new, -1 when it was already there.
int32_t port_log_enter(uint32_t key) {
    int32_t n = g_port_log_count.load(std::memory_order_acquire);
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(kPortLogSize); ++i)
        if (g_port_log[i].load(std::memory_order_relaxed) == key) return -1;
    // The increment claims a slot, so callers racing here store into different entries.
    int32_t index = g_port_log_count.fetch_add(1, std::memory_order_acq_rel);
    if (index < static_cast<int32_t>(kPortLogSize)) g_port_log[index].store(key, std::memory_order_release);
    return index;
}

char size_letter(uint32_t size) { return size == 1 ? 'b' : size == 2 ? 'w' : 'd'; }

constexpr uint64_t kConsoleClockHz = 733333333;
std::atomic<uint64_t> g_tsc_frequency{0};
std::atomic<uint64_t> g_tsc_origin{0};

}  // namespace

void guest_debug_service(uint32_t service, uint32_t argument) {
    if (service != 1) {
        LOG_INFO(title, "DebugService %u (arg 0x%08X), ignored", service, argument);
        return;
    }
    // Eight bytes are needed: a 16-bit length at offset 0 and the text's address at offset 4.
    if (!argument || guest_readable(argument, 8) < 8) return;
    uint16_t length = load16(argument);
    GuestVa text = load32(argument + 4);
    if (!text || !length || guest_readable(text, length) < length) return;
    const char* chars = reinterpret_cast<const char*>(guest_ptr(text));
    const bool ends_line = chars[length - 1] == '\n';
    // The length bounds the text, which need not end in a zero; a trailing newline is left out.
    LOG_INFO(title, "%.*s", static_cast<int>(length) - (ends_line ? 1 : 0), chars);
}

uint32_t guest_port_in(uint16_t port, uint32_t size) {
    if (port == kVblankStatusPort) {
        uint32_t v = g_kernel_hooks.vblank_count ? g_kernel_hooks.vblank_count() : 0;
        // While the vblank count is 0, the number of reads stands in for it: reads 1, 2, 3 answer
        // 32, 0, 32, so a loop waiting for the bit to change still ends.
        if (v == 0) v = g_status_reads.fetch_add(1, std::memory_order_relaxed) + 1;
        return 32 * (v & 1);
    }
    int32_t index = port_log_enter(port);
    if (index >= 0 && index < static_cast<int32_t>(kPortLogSize)) {
        LOG_INFO(kernel, "[PORT] in%c 0x%04X -> 0 (not modelled)", size_letter(size), port);
    }
    return 0;
}

void guest_port_out(uint16_t port, uint32_t value, uint32_t size) {
    int32_t index = port_log_enter(port + 0x10000u);
    if (index >= 0 && index < static_cast<int32_t>(kPortLogSize)) {
        LOG_INFO(kernel, "[PORT] out%c 0x%04X = 0x%X (ignored)", size_letter(size), port, value);
    }
}

uint64_t guest_rdtsc() {
    uint64_t f = g_tsc_frequency.load(std::memory_order_acquire);
    if (f == 0) {
        uint64_t freq = g_kernel_host.perf_frequency();
        if (freq == 0) freq = 1;
        g_tsc_origin.store(g_kernel_host.perf_counter(), std::memory_order_relaxed);
        // Stored after the origin, with release: a thread that loads a non-zero frequency also
        // sees the origin.
        g_tsc_frequency.store(freq, std::memory_order_release);
        f = freq;
    }
    uint64_t d = g_kernel_host.perf_counter() - g_tsc_origin.load(std::memory_order_relaxed);
    // Whole seconds and the remainder are scaled apart to keep the product small. With f =
    // 10000000 and d = 25000000, the remainder gives 366666666 and the two seconds 1466666666.
    return (d % f) * kConsoleClockHz / f + (d / f) * kConsoleClockHz;
}
