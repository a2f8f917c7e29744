/*
 * Carries the host side of the title's hooks: calls to wrapped translated routines, the logo skip
 * and the boot traces. Hooks read their arguments from the guest stack, where the return address
 * is at esp and the arguments follow it. Traces stay silent until their environment switch is
 * present, and atomic words limit how often they print. The addresses must be set before the title
 * runs, because g_addresses is a plain struct without a lock.
 */
#include "host/core/title_hooks.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "host/core/translated.h"
#include "host/platform/log.h"

namespace {

TitleHookAddresses g_addresses;

constexpr uint32_t kPerFrameEvent = 18;  // sent every frame: never traced
constexpr uint32_t kEventTraceLines = 100;
constexpr uint64_t kTraceIntervalMs = 2000;
// Marks that no line has been printed yet; zero would not do, since a replaced clock may return it
// as a real time.
constexpr uint64_t kNever = UINT64_MAX;

struct WrappedSlot {
    const char* name;
    std::atomic<GuestFn> fn;
};

// Indexed by WrappedRoutine, as is g_addresses.wrapped, so the entries must keep the enum's order.
WrappedSlot g_wrapped[static_cast<unsigned>(WrappedRoutine::Count)] = {
    {"fiber creation", {nullptr}},
    {"fiber deletion", {nullptr}},
    {"fiber switch", {nullptr}},
    {"thread-to-fiber conversion", {nullptr}},
    {"pad-state query", {nullptr}},
    {"fiber startup", {nullptr}},
};

// A switch: -1 not read yet, else 0 or 1.
struct Switch {
    const char* name;
    std::atomic<int> state{-1};

    // The variable's presence alone turns the switch on, even when it is empty or "0". Two threads
    // may both read it the first time, but they store the same answer.
    bool on() {
        int s = state.load(std::memory_order_relaxed);
        if (s < 0) {
            s = std::getenv(name) ? 1 : 0;
            state.store(s, std::memory_order_relaxed);
        }
        return s != 0;
    }
};

Switch g_trace_boot{"TALVERO_TRACE_BOOT"};
Switch g_skip_logos{"TALVERO_SKIP_LOGOS"};

uint64_t host_tick_ms() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::atomic<TitleHookClock> g_clock{host_tick_ms};

uint64_t tick_ms() { return g_clock.load(std::memory_order_relaxed)(); }

// Trace state. The title runs these from one thread, but a guest worker may reach the pad
// query too, so the words are atomic.
std::atomic<uint32_t> g_event_lines{0};
std::atomic<uint64_t> g_frame_last_ms{kNever};
std::atomic<uint64_t> g_pad_last_ms{kNever};
std::atomic<uint32_t> g_pad_last_buttons{0};

}  // namespace

void title_hooks_set_addresses(const TitleHookAddresses& addresses) { g_addresses = addresses; }

// Returns the routine installed before, or null, so a caller can put it back.
GuestFn wrapped_routine_install(WrappedRoutine which, GuestFn fn) {
    return g_wrapped[static_cast<unsigned>(which)].fn.exchange(fn, std::memory_order_acq_rel);
}

void call_wrapped(WrappedRoutine which) {
    WrappedSlot& slot = g_wrapped[static_cast<unsigned>(which)];
    if (GuestFn fn = slot.fn.load(std::memory_order_acquire)) [[likely]] {
        fn();
        return;
    }
    LOG_INFO(core, "[HOOK] the translated %s routine (guest %08X) is not installed; the call returns 0",
                 slot.name, g_addresses.wrapped[static_cast<unsigned>(which)]);
    // Acts as a plain return from the missing routine: zero in eax and the return address popped.
    cpu.eax = 0;
    cpu.esp += 4;
}

bool title_trace_boot() { return g_trace_boot.on(); }
bool title_skip_logos() { return g_skip_logos.on(); }

// Returns 1 when the movie is skipped, with the return address already popped, and 0 when the
// title's routine should run as usual. Without a configured first id nothing is skipped.
int hook_skip_publisher_logo() {
    if (!title_skip_logos() || !g_addresses.movie_first_id) return 0;
    const uint32_t movie = stack_arg32(0);
    if (movie != load32(g_addresses.movie_first_id) && movie != load32(g_addresses.movie_second_id)) return 0;
    LOG_INFO(core, "skipping publisher logo %u (development option)", movie);
    cpu.esp += 4;
    return 1;
}

void hook_trace_event() {
    if (!title_trace_boot()) return;
    const uint32_t event = stack_arg32(0);
    if (event == kPerFrameEvent) return;
    // Checked before counting, so the count cannot wrap round and start printing again.
    if (g_event_lines.load(std::memory_order_relaxed) >= kEventTraceLines) return;
    // Threads can pass the check above together, so the number drawn here decides. At 99, one of
    // two threads draws 99 and prints; the other draws 100 and leaves.
    if (g_event_lines.fetch_add(1, std::memory_order_relaxed) >= kEventTraceLines) return;
    LOG_INFO(core, "[EVENT] event=%u arg=%08X caller=%08X", event, stack_arg32(1), load32(cpu.esp));
}

void hook_trace_frame() {
    if (!title_trace_boot() || !g_addresses.game_state) return;
    const uint64_t now = tick_ms();
    uint64_t last = g_frame_last_ms.load(std::memory_order_relaxed);
    if (last != kNever && now - last < kTraceIntervalMs) return;
    // If several threads find the interval over, only the one whose exchange succeeds prints. With
    // a last line at 5000 ms, 6999 is still quiet and 7000 prints.
    if (!g_frame_last_ms.compare_exchange_strong(last, now, std::memory_order_relaxed)) return;
    LOG_INFO(core, "[FRAME] state=%u camera=%08X quit=%u render_skip=%u", load32(g_addresses.game_state),
                 load32(g_addresses.camera), load32(g_addresses.quit_flag), load32(g_addresses.render_skip));
}

void hook_trace_pad_query_body() {
    // Read before the call, because the query returns through the guest stack and moves esp, after
    // which the argument would no longer be found here.
    const GuestVa state = stack_arg32(1);
    call_wrapped(WrappedRoutine::PadQuery);
    // A null record is the caller's mistake, answered by the query; there is nothing to show.
    if (!title_trace_boot() || state == 0) return;
    const uint32_t buttons = load16(state + 4);
    const uint64_t now = tick_ms();
    const uint64_t last = g_pad_last_ms.load(std::memory_order_relaxed);
    // A change of buttons prints at once; unchanged buttons print again only after more than 2000
    // ms.
    if (last != kNever && buttons == g_pad_last_buttons.load(std::memory_order_relaxed) &&
        now - last <= kTraceIntervalMs)
        return;
    g_pad_last_ms.store(now, std::memory_order_relaxed);
    g_pad_last_buttons.store(buttons, std::memory_order_relaxed);
    LOG_INFO(core, "[PAD] status=%08X packet=%u buttons=%04X A=%u", cpu.eax, load32(state), buttons,
                 static_cast<unsigned>(load8(state + 6)));
}

// Null brings back the steady host clock, so tick_ms always has a function to call.
void title_hooks_set_clock(TitleHookClock clock) {
    g_clock.store(clock ? clock : host_tick_ms, std::memory_order_relaxed);
}

// Makes the switches read the environment again and restarts the trace limits. Addresses, wrapped
// routines and the clock are kept.
void title_hooks_reset() {
    g_trace_boot.state.store(-1, std::memory_order_relaxed);
    g_skip_logos.state.store(-1, std::memory_order_relaxed);
    g_event_lines.store(0, std::memory_order_relaxed);
    g_frame_last_ms.store(kNever, std::memory_order_relaxed);
    g_pad_last_ms.store(kNever, std::memory_order_relaxed);
    g_pad_last_buttons.store(0, std::memory_order_relaxed);
}
