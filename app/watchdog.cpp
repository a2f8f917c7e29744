/*
 * Starts a thread that waits out the given running time, writes the guest's state to standard
 * error and ends the process with code 3. watchdog_start passes the thread a WatchdogTarget on the
 * heap, which the thread owns from then on. The guest is not halted for the dump, so its values
 * may change while they are printed.
 */
#include "app/watchdog.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "host/core/cpu_context.h"
#include "host/core/crash_report.h"
#include "host/core/diagnostics.h"
#include "host/core/guest_memory.h"
#include "host/core/icall.h"
#include "host/core/memory_layout.h"
#include "host/platform/clock.h"
#include "host/platform/host_thread.h"
#include "host/platform/log.h"
#include "host/platform/process_limits.h"

namespace {

// Read by the watchdog's thread without a lock, so the hooks have to be set before watchdog_start.
WatchdogHooks g_hooks;

// The watchdog looks at its time this often, far more often than the gap taken for a stop.
constexpr uint32_t kWatchdogStepMs = 100;

struct WatchdogTarget {
    // Taken on the thread that calls watchdog_start; it has to stay valid for as long as the
    // watchdog runs.
    const GuestCpuContext* ctx;
    unsigned secs;
    GuestVa stack_base;
    uint32_t stack_size;
};

// The guest's thread may be writing the register meanwhile. Each one is read whole, but relaxed
// order does not make the printed set one moment's state.
uint32_t peek_reg(const uint32_t& field) { return __atomic_load_n(&field, __ATOMIC_RELAXED); }

[[noreturn]] void watchdog_thread(void* param) {
    const WatchdogTarget t = *static_cast<WatchdogTarget*>(param);
    delete static_cast<WatchdogTarget*>(param);
    // Seconds of the time the run went on: a stop of the process (Ctrl+Z, a debugger, a paused
    // machine) is no time the title had to end in.
    RunningTime ran;
    // Counting starts here, not in watchdog_start. The limit is worked out in 64 bits because
    // 5,000,000 s are already more milliseconds than 32 bits hold.
    ran.start();
    while (ran.look_ms() < uint64_t{t.secs} * 1000) platform_sleep_ms(kWatchdogStepMs);
    const GuestCpuContext& c = *t.ctx;
    // Read once, so that the printed esp and the stack walk below agree.
    const uint32_t esp = peek_reg(c.esp);
    std::fprintf(stderr,
                 "[WATCHDOG] no exit after %us; guest esp=0x%08X\n"
                 "  regs: eax=%08X ecx=%08X edx=%08X ebx=%08X esi=%08X edi=%08X\n",
                 t.secs, esp, peek_reg(c.eax), peek_reg(c.ecx), peek_reg(c.edx), peek_reg(c.ebx),
                 peek_reg(c.esi), peek_reg(c.edi));
    std::fprintf(stderr, "  icalls so far: %llu\n",
                 static_cast<unsigned long long>(g_icall_ring.calls.load(std::memory_order_relaxed)));
    std::fprintf(stderr, "  recent ICALL targets:");
    // The loop goes once round the 16 slots from w & 15: w = 21 prints slots 5 to 15, then 0 to 4.
    const uint32_t w = g_icall_ring.writes.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < 16; ++i)
        std::fprintf(stderr, " %08X", g_icall_ring.targets[(w + i) & 15].load(std::memory_order_relaxed));
    std::fprintf(stderr, "\n");
    peek_report("peek");
    if (diag_windows().nv2a) {
        uint32_t user[2] = {}, pfifo[4] = {};
        guest_dwords_read(kNv2aApertureVa + 0x800040, user, 2);
        guest_dwords_read(kNv2aApertureVa + 0x3240, pfifo, 4);
        std::fprintf(stderr, "  NV2A USER  PUT=%08X GET=%08X\n  NV2A PFIFO PUT=%08X GET=%08X REF=%08X SUBR=%08X\n",
                     user[0], user[1], pfifo[0], pfifo[1], pfifo[2], pfifo[3]);
    }
    if (esp != 0) {
        // Stops 16 bytes short of the stack's top. The sums are 64-bit so that an esp near 4 GiB
        // cannot wrap round; one outside the stack ends the walk at its first step.
        const uint64_t end = uint64_t{t.stack_base} + t.stack_size - 16;
        for (uint32_t i = 0; i < 400; ++i) {
            const uint64_t a = uint64_t{esp} + 4 * i;
            if (a < t.stack_base || a >= end) break;
            uint32_t v;
            if (guest_dwords_read(static_cast<GuestVa>(a), &v, 1) != 1) break;
            std::fprintf(stderr, "    GS %08X %08X\n", static_cast<GuestVa>(a), v);
        }
    }
    // Flushed before the hooks run, so the dump is out even if one of them hangs.
    std::fflush(stderr);
    if (g_hooks.missing_file_counts) {
        uint32_t high = 0, low = 0;
        g_hooks.missing_file_counts(&high, &low);
        if (high + low) std::fprintf(stderr, "  [FILE] missing at watchdog: %u high, %u low\n", high, low);
        std::fflush(stderr);
    }
    if (g_hooks.wav_dump_close) g_hooks.wav_dump_close(500);
    std::fflush(stdout);
    // _exit runs no exit handlers or static destructors while other threads still go on, and
    // flushes no streams, hence the flushes above.
    _exit(3);
}

}  // namespace

void watchdog_set_hooks(const WatchdogHooks& hooks) { g_hooks = hooks; }

bool watchdog_start(uint32_t secs) {
    const GuestMemory& m = guest_memory_state();
    return watchdog_start(secs, m.stack_base, m.stack_size);
}

bool watchdog_start(uint32_t secs, GuestVa stack_base, uint32_t stack_size) {
    if (secs == 0) return false;
    auto* t = new (std::nothrow) WatchdogTarget{&cpu, static_cast<unsigned>(secs), stack_base, stack_size};
    // The cause reported when the allocation fails, since host_thread_start is then not called to
    // set one.
    int error = ENOMEM;
    if (t && host_thread_start(size_t{1} << 20, watchdog_thread, t, "watchdog", &error)) return true;
    // The thread never took the target over, so it is freed here; deleting null does nothing.
    delete t;
    // A debugging aid: the run goes on without it, and says so.
    LOG_ERROR(app, "the watchdog's thread could not be started (%s): the run goes on without a watchdog",
              platform::thread_error_cause(error).c_str());
    return false;
}
