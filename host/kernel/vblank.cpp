/*
 * Produces the title's vertical blanks and answers its clock queries. A vblank comes either from
 * the paced step, which follows a schedule at the set rate and raises a device interrupt, or from
 * the tick step, which calls the guest's ISR directly about every 16 ms. In paced mode the ISR's
 * host side hands over to a watcher thread, which clears leftover status bits and times the
 * acknowledgement. The in-flight flag links the three: it is set before the interrupt is raised
 * and dropped once the ISR has run. The clock queries take system time from the title's own time
 * line and the rest from host counters.
 */
#include "host/kernel/kernel_config.h"
#include "host/kernel/vblank.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/core/guest_memory.h"
#include "host/kernel/dpc_timers.h"
#include "host/kernel/guest_cpu_lock.h"
#include "host/kernel/interrupt_gate.h"
#include "host/kernel/irql.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_data.h"
#include "host/kernel/kernel_hooks.h"
#include "host/kernel/kernel_log.h"
#include "host/kernel/threads_hooks.h"
#include "host/kernel/title_time.h"
#include "host/platform/clock.h"
#include "host/platform/host_thread.h"
#include "host/platform/sync_event.h"
#include "host/platform/log.h"
#include "host/platform/process_limits.h"

namespace {

std::atomic<uint32_t> g_rate{60};
// Set by vblank_set_rate and consumed by the paced step, so the schedule's base is moved by the
// step itself.
std::atomic<bool> g_rebase{false};
std::atomic<uint32_t> g_count{0};
std::atomic<bool> g_in_flight{false};

// Paced schedule (timer thread only).
bool g_paced_started = false;
// Vblank n of the schedule is due n periods after g_base_ns; g_number is the next n.
uint64_t g_base_ns = 0, g_number = 0;
uint64_t g_paced_vblanks = 0;
uint64_t g_prev_counter = 0;
// -1 means that no window has begun.
int64_t g_window_start_ms = -1;
double g_gap_min = 1e9, g_gap_max = 0;
// Tick mode.
uint64_t g_next_tick_ms = 0;
int64_t g_tick_window_ms = -1;

std::atomic<long> g_give_ups{0}, g_late{0}, g_late_max{0}, g_declined{0}, g_held{0};
std::atomic<bool> g_held_printed{false};
std::atomic<int> g_isr_lines{0};

// Acknowledge watcher.
SyncEvent* g_ack_event = nullptr;
// True from a successful start until a completed stop; while it is true, g_ack_event exists.
std::atomic<bool> g_watcher_running{false};
// The watcher clears g_watcher_alive as its last act, which tells watcher_stop that the event may
// be deleted.
std::atomic<bool> g_watcher_stop{false}, g_watcher_alive{false};
std::atomic<int64_t> g_last_ack_ms{0};
std::mutex g_watcher_lock;

// Status words are changed by the timer thread, the ISR's host side and the watcher, so their bits
// are set and cleared with atomic operations that lose no other thread's change.
std::atomic<uint32_t>& word(GuestVa va) { return *reinterpret_cast<std::atomic<uint32_t>*>(guest_ptr(va)); }

// 0 is off, 1 tick, 2 paced. A configured 0 wins over the interrupt gate and flip pacing, either
// of which otherwise forces paced mode.
int read_mode() {
    const KernelConfig& k = kernel_config();
    if (k.vblank == 0) return 0;
    if (k.vblank == 2 || gate_enabled() || k.flip_pacing_set) return 2;
    return 1;
}

uint32_t clamp_rate(long hz) { return static_cast<uint32_t>(hz < 30 ? 30 : hz > 1000 ? 1000 : hz); }

// Counting from the base keeps rounding from adding up: at 60 Hz, vblank 1 is due at 16666666 ns
// and vblank 3 at exactly 50000000 ns.
uint64_t deadline_of(uint64_t n) {
    const uint32_t rate = g_rate.load() ? g_rate.load() : 60;
    return g_base_ns + n * 1000000000ull / rate;
}

// The first vblank: the graphics emulation takes the count and the in-flight flag from here on.
std::atomic<bool> g_gpu_connected{false};
void connect_gpu() {
    if (g_gpu_connected.exchange(true)) return;
    if (g_kernel_hooks.vblank_started) g_kernel_hooks.vblank_started();
}

void watcher_main(void*);

// Starts the watcher on first use; false when it cannot be started. A refused start is tried
// again at the next vblank that needs the watcher (meanwhile nobody clears the bits of an
// acknowledged vblank), so it runs once the system has threads to give.
bool watcher_ensure() {
    if (g_watcher_running.load()) return true;
    std::lock_guard<std::mutex> g(g_watcher_lock);
    // Another caller may have started the watcher while this one waited for the lock.
    if (g_watcher_running.load()) return true;
    static uint64_t refused = 0;
    g_ack_event = new SyncEvent(SyncEvent::kAuto, false);
    g_last_ack_ms.store(static_cast<int64_t>(timer_clock_ms()));
    g_watcher_stop.store(false);
    // Set here and not by the thread: otherwise a stop that came before the thread first ran would
    // take it for ended and delete the event under it.
    g_watcher_alive.store(true);
    int error = 0;
    if (!host_thread_start(size_t{256} << 10, watcher_main, nullptr, "vblank-ack", &error)) {
        g_watcher_alive.store(false);
        delete g_ack_event;
        g_ack_event = nullptr;
        static LogLimit refusals{4};
        LOG_LIMITED(refusals, kernel, kLogError,
                    "the vblank watcher's thread could not be started (%s): vblanks go unwatched, tried again at the next",
                    platform::thread_error_cause(error).c_str());
        ++refused;
        return false;
    }
    if (refused)
        LOG_INFO(kernel, "the vblank watcher's thread started after %llu refusal%s",
                 static_cast<unsigned long long>(refused), refused == 1 ? "" : "s");
    refused = 0;
    // Set last, so that a caller passing the unlocked check above finds the event already made.
    g_watcher_running.store(true);
    return true;
}

// Ends the watcher (a new run starts its own); false when it did not end within two seconds.
bool watcher_stop() {
    std::lock_guard<std::mutex> g(g_watcher_lock);
    if (!g_watcher_running.load()) return true;
    g_watcher_stop.store(true);
    for (int i = 0; i < 2000 && g_watcher_alive.load(); ++i) {
        // Set again on each turn, since the watcher may be blocked on the event and a set wakes it
        // only once.
        g_ack_event->set();
        platform_sleep_ms(1);
    }
    // The event is kept and the watcher still counts as running, because its thread may yet use
    // the event.
    if (g_watcher_alive.load()) return false;
    g_watcher_running.store(false);
    delete g_ack_event;
    g_ack_event = nullptr;
    return true;
}

// Each round follows one vblank until its bits are dealt with. The state records how the round
// ended: 0 cleared within 2 ms, 1 cleared later, 2 overtaken by the next vblank, 3 nothing left
// pending.
void watcher_main(void*) {
    int state = 0;
    while (!g_watcher_stop.load()) {
        // After state 2 the signal of the next vblank has already been consumed by the timed wait
        // below, so waiting here would miss that vblank.
        if (state != 2) g_ack_event->wait();
        if (g_watcher_stop.load()) break;
        const int64_t start = static_cast<int64_t>(timer_clock_ms());
        int64_t t = start;
        while (!g_watcher_stop.load()) {
            // With the ISR done and the CRTC bit still up, the watcher clears both levels itself.
            if (!g_in_flight.load() && (word(kNv2aCrtcIntrStatus).load() & kCrtcVblank)) {
                word(kNv2aCrtcIntrStatus).fetch_and(~kCrtcVblank);
                word(kNv2aMasterIntrStatus).fetch_and(~kMasterCrtcPending);
                state = t - start > 2 ? 1 : 0;
                break;
            }
            if (g_in_flight.load() || (word(kNv2aMasterIntrStatus).load() & kMasterCrtcPending)) {
                // The first 2 ms are polled with yields for a quick answer. After that the watcher
                // sleeps on the event, 1 ms at a time, and 16 ms at a time once a second has
                // passed.
                if (t - start <= 2) {
                    host_thread_yield();
                    t = static_cast<int64_t>(timer_clock_ms());
                    continue;
                }
                const uint64_t wait_ms = t - start > 1000 ? 16 : 1;
                if (!g_ack_event->wait_for_ns(wait_ms * 1000000)) {
                    t = static_cast<int64_t>(timer_clock_ms());
                    continue;
                }
                // The next vblank has arrived before this one was acknowledged.
                g_give_ups.fetch_add(1);
                state = 2;
                break;
            }
            state = 3;
            break;
        }
        // An overtaken vblank leaves the acknowledge time as it was, so vblank_active can run out
        // if this goes on.
        if (state == 2) continue;
        g_last_ack_ms.store(static_cast<int64_t>(timer_clock_ms()));
        if (state == 1) {
            g_late.fetch_add(1);
            long late = static_cast<long>(t - start), cur = g_late_max.load();
            // Raises the maximum without a lock: a failed exchange reloads cur, and the loop ends
            // once cur is no longer smaller.
            while (late > cur && !g_late_max.compare_exchange_weak(cur, late)) {
            }
        } else if (state == 3) {
            g_give_ups.fetch_add(1);
        }
    }
    g_watcher_alive.store(false);
}

void note_gap() {
    const uint64_t c = platform_counter_now(), f = platform_counter_frequency();
    // A previous counter of 0 means there is no earlier vblank to measure from.
    if (g_prev_counter) {
        const double ms = static_cast<double>(c - g_prev_counter) * 1000.0 / static_cast<double>(f);
        if (ms < g_gap_min) g_gap_min = ms;
        if (ms > g_gap_max) g_gap_max = ms;
    }
    g_prev_counter = c;
}

void print_isr_line(int r) {
    if (g_isr_lines.fetch_add(1) >= 3) return;
    LOG_INFO(kernel, "vblank -> ISR %s", r < 0 ? "not callable" : r ? "claimed it" : "declined it");
}

}  // namespace

int vblank_mode() { return read_mode(); }

// The watcher goes first, as it reads the state reset below; if it does not end, nothing is reset.
// The schedule fields are plain variables, so the timer thread must not be stepping meanwhile.
bool vblank_restart() {
    if (!watcher_stop()) return false;
    g_rate.store(60);
    g_rebase.store(false);
    g_count.store(0);
    g_in_flight.store(false);
    g_paced_started = false;
    g_base_ns = g_number = g_paced_vblanks = g_prev_counter = 0;
    g_window_start_ms = -1;
    g_gap_min = 1e9;
    g_gap_max = 0;
    g_next_tick_ms = 0;
    g_tick_window_ms = -1;
    g_gpu_connected.store(false);
    return true;
}

void vblank_set_rate(uint32_t hz) {
    const uint32_t r = clamp_rate(hz);
    if (r != g_rate.load()) {
        g_rate.store(r);
        // Raised after the rate is stored, so the step that sees the flag computes with the new
        // rate. An unchanged rate leaves the schedule alone.
        g_rebase.store(true);
    }
}

uint32_t vblank_rate() { return g_rate.load(); }
bool vblank_in_flight() { return g_in_flight.load(); }
uint32_t vblank_count() { return g_count.load(); }

// Still true for a second after the last acknowledgement, so the gaps between vblanks do not read
// as inactive.
bool vblank_active() {
    if (!g_watcher_running.load()) return false;
    return g_in_flight.load() || static_cast<int64_t>(timer_clock_ms()) - g_last_ack_ms.load() <= 1000;
}

// Returns 1 when a vblank fell due in this call, even if no interrupt was raised for it, and 0
// otherwise. The next deadline goes to next, or 0 outside paced mode.
int vblank_paced_step(uint64_t now_ns, uint64_t* next) {
    *next = 0;
    if (vblank_mode() != 2) return 0;
    if (!g_paced_started) {
        g_paced_started = true;
        connect_gpu();
        const uint32_t hz = kernel_config().vblank_hz;
        if (hz > 0 && clamp_rate(hz) != g_rate.load()) g_rate.store(clamp_rate(hz));
        g_base_ns = now_ns;
        g_number = 0;
    }
    if (g_rebase.exchange(false)) {
        g_base_ns = now_ns;
        g_number = 0;
    }
    // After a start or a rebase g_number is 0, so the deadline is now and a vblank comes at once.
    const uint64_t deadline = deadline_of(g_number);
    if (now_ns < deadline) {
        *next = deadline;
        return 0;
    }
    // Far behind (a pause of the guest clock, a stalled host): missed vblanks are not made up.
    if (now_ns - deadline > 100000000ull) {
        // 150 ms late at 60 Hz gives one vblank now and the next a period later. A lag of 50 ms
        // keeps the old base, and the following calls catch up one vblank each.
        g_base_ns = now_ns;
        g_number = 0;
    }
    ++g_number;
    *next = deadline_of(g_number);
    g_count.fetch_add(1);
    note_gap();
    ++g_paced_vblanks;
    const int64_t now_ms = static_cast<int64_t>(timer_clock_ms());
    if (g_window_start_ms < 0) g_window_start_ms = now_ms;
    // At 60 Hz this is about every ten seconds. The exchanges read and zero the counters together,
    // so no count made meanwhile is lost.
    if (g_paced_vblanks % 600 == 0) {
        LOG_INFO(kernel, "vblank %llu: last 600 in %lld ms, gap %.1f-%.1f ms, ack give-ups %ld, late acks %ld (max %ld "
                     "ms), declined %ld",
                     static_cast<unsigned long long>(g_paced_vblanks),
                     static_cast<long long>(g_window_start_ms >= 0 ? now_ms - g_window_start_ms : 0), g_gap_min,
                     g_gap_max, g_give_ups.exchange(0), g_late.exchange(0), g_late_max.exchange(0),
                     g_declined.exchange(0));
        irq_stats_line();
        guest_cpu_stats();
        g_gap_min = 1e9;
        g_gap_max = 0;
        g_held.store(0);
        g_window_start_ms = now_ms;
    }
    // The count has already risen, so vblank_count advances even with no interrupt connected.
    if (!interrupt_object_for_vector(kVblankVector)) return 1;
    irq_register_isr(kIrqVblank, vblank_isr_host);
    if (!(word(kNv2aCrtcIntrEnable).load() & kCrtcVblank)) {
        g_held.fetch_add(1);
        if (!g_held_printed.exchange(true)) {
            LOG_INFO(kernel, "vblank held: PCRTC_INTR_EN_0 off");
        }
        return 1;
    }
    if (word(kNv2aMasterIntrEnable).load() == 0) {
        // With the master enable off no interrupt is raised: the vblank shows only in the master
        // pending bit and counts as declined. The watcher, when there is one, is woken to follow
        // that bit.
        word(kNv2aMasterIntrStatus).fetch_or(kMasterCrtcPending);
        const bool watcher = watcher_ensure();
        g_in_flight.store(false);
        if (watcher) g_ack_event->set();
        g_declined.fetch_add(1);
        return 1;
    }
    // Must come before the status bits: the watcher clears a CRTC bit it finds while nothing is in
    // flight, and would wipe this vblank before the ISR saw it.
    g_in_flight.store(true);
    word(kNv2aCrtcIntrStatus).fetch_or(kCrtcVblank);
    word(kNv2aMasterIntrStatus).fetch_or(kMasterCrtcPending);
    irq_raise_from_device(kIrqVblank);
    return 1;
}

// The guest ISR's result is negative when it could not be called, 0 when it declined and positive
// when it claimed the interrupt. Every path drops the in-flight flag.
void vblank_isr_host() {
    const int r = call_guest_isr(kVblankVector);
    if (r < 0) {
        g_in_flight.store(false);
    } else if (watcher_ensure()) {
        word(kNv2aCrtcIntrStatus).fetch_and(~kCrtcVblank);
        g_in_flight.store(false);
        // Set last, so that the woken watcher finds the in-flight flag already down.
        g_ack_event->set();
    } else {
        g_in_flight.store(false);
    }
    if (r == 0) g_declined.fetch_add(1);
    print_isr_line(r);
}

void vblank_tick_step(uint64_t now_ms) {
    if (vblank_mode() != 1 || now_ms < g_next_tick_ms) return;
    connect_gpu();
    // Counted from this call, not from the missed time: a tick at 1000 allows the next from 1016,
    // and if that comes at 1020, the one after waits until 1036. Missed ticks are not made up.
    g_next_tick_ms = now_ms + 16;
    if (g_tick_window_ms < 0) g_tick_window_ms = static_cast<int64_t>(now_ms);
    const uint32_t n = g_count.fetch_add(1) + 1;
    if (n % 600 == 0) {
        LOG_INFO(kernel, "vblank %ld (tick): last 600 in %lld ms", static_cast<long>(n),
                     static_cast<long long>(static_cast<int64_t>(now_ms) - g_tick_window_ms));
        g_tick_window_ms = static_cast<int64_t>(now_ms);
    }
    if (!interrupt_object_for_vector(kVblankVector)) return;
    word(kNv2aCrtcIntrStatus).fetch_or(kCrtcVblank);
    word(kNv2aMasterIntrStatus).fetch_or(kMasterCrtcPending);
    // Runs on the calling thread, without the in-flight flag or the watcher.
    print_isr_line(call_guest_isr(kVblankVector));
}

// Every system time the title reads is its own now (title_time.h): the due times it makes from
// one reading are then read against the same time line, and none of its clocks steps back
// when the host's clock does.
uint32_t ke_query_system_time(GuestVa current_time) {
    if (!current_time || !guest_buffer_check(current_time, 8, "KeQuerySystemTime")) return 0;
    store64(current_time, static_cast<uint64_t>(title_system_time_now()));
    return 0;
}

// Milliseconds to 100-ns units: 5 ms reads as 50000, and the value moves in whole milliseconds.
uint64_t ke_query_interrupt_time() { return platform_tick_ms() * 10000; }
uint64_t ke_query_performance_counter() { return platform_counter_now(); }
uint64_t ke_query_performance_frequency() { return platform_counter_frequency(); }

// Refreshes the field in the guest's kernel data before returning its address, so the guest reads
// the time of this call.
GuestVa ke_interrupt_time() {
    const GuestVa at = kernel_data_base() + kKernelDataInterruptTime;
    store64(at, platform_tick_ms() * 10000);
    return at;
}

GuestVa ke_system_time() {
    const GuestVa at = kernel_data_base() + kKernelDataSystemTime;
    store64(at, static_cast<uint64_t>(title_system_time_now()));
    return at;
}

uint32_t ke_stall_execution_processor(uint32_t microseconds) {
    if (!microseconds) return 0;
    const uint64_t f = platform_counter_frequency();
    // Rounded down: 10 microseconds at 10 MHz are 100 counts, and less than one count does not
    // wait. The loop spins without giving up the processor.
    const uint64_t counts = uint64_t{microseconds} * f / 1000000;
    const uint64_t start = platform_counter_now();
    while (platform_counter_now() - start < counts) {
    }
    return 0;
}

// The requested time is ignored, yet the call answers 0; the previous time is still filled in,
// from the title's own time line.
uint32_t nt_set_system_time(GuestVa, GuestVa previous_time) {
    if (previous_time && guest_buffer_check(previous_time, 8, "NtSetSystemTime"))
        store64(previous_time, static_cast<uint64_t>(title_system_time_now()));
    kernel_log(kLogWarn, "HAL", "NtSetSystemTime: ignored (not setting system clock)");
    return 0;
}
