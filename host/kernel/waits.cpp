/*
 * Serves the title's Ke and Nt wait calls, each with a single host wait. A call checks the guest
 * addresses it was given, resolves each object address or handle to a host waitable, converts the
 * time-out, waits, and maps the result to a console status. The Ke calls also keep title-built
 * events in step: the guest SignalState is carried to the host event before the wait and cleared
 * after a wait that consumed it. The Nt calls take handles and run queued I/O completion routines
 * before they block.
 */
#include "host/kernel/kernel_config.h"
#include "host/kernel/waits.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/core/cpu_context.h"
#include "host/core/guest_memory.h"
#include "host/kernel/dispatcher_objects.h"
#include "host/kernel/title_time.h"
#include "host/platform/log.h"

namespace {

// One below the infinite marker, so a very long finite time-out never turns into a wait without
// end.
constexpr uint32_t kLongestFiniteWait = platform::kWaitInfinite - 1;

// The two Ex waits have separate budgets, so a title that polls one of them does not use up the
// traces of the other.
LogLimit g_single_ex_traces{20};
LogLimit g_multiple_ex_traces{20};

bool wait_log_on() {
    return kernel_config().wait_log;
}

// A time-out the title passes by address: none (wait forever) or 8 mapped bytes.
bool timeout_ok(GuestVa timeout, const char* name) { return !timeout || kobj_buffer_ok(timeout, 8, name); }

// Clamps before narrowing. A plain cast would keep the low 32 bits, and 2^32 + 5 ms would become a
// wait of 5 ms.
uint32_t saturate_ms(uint64_t ms) { return ms > kLongestFiniteWait ? kLongestFiniteWait : static_cast<uint32_t>(ms); }

// The steady clock, so that a change of the host's wall clock cannot distort a measured wait.
uint64_t tick_ms() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// One object of a Ke wait, with the title-built event it came from (if any).
struct KeWaitObject {
    // Must stay held through the wait, since waitable() hands out a bare pointer.
    HostHandle object;
    // Set only when no host object was found for the address and it was tried as a handle value
    // instead.
    platform::WaitablePtr file_event;
    // Guest address of a title-built event, 0 for everything else; consume_title_signal writes
    // through it.
    GuestVa title_event = 0;
    uint8_t title_type = 0;

    // Null when the address led to nothing; wait_single turns that into a failed result.
    platform::Waitable* waitable() const {
        return object ? object->waitable.get() : file_event.get();
    }
};

// The host object of a Ke wait object. A title-built event's host event is first brought to
// the guest SignalState, which the title may have changed by its own code.
KeWaitObject resolve_ke_object(GuestVa va) {
    KeWaitObject w;
    if (HostHandle h = title_kevent_host(va, &w.title_type)) {
        w.title_event = va;
        platform::Waitable* e = h->waitable.get();
        int32_t state = load_s32(va + 4);
        if (state == 0) {
            // The state is read again after the reset because another thread may signal in
            // between: the first read gives 0, that thread stores 1 and sets the host event, and
            // the reset wipes it. The second read sees the 1 and sets the host event again;
            // without it that wake-up would be lost.
            platform::event_reset(e);
            state = load_s32(va + 4);
        }
        if (state != 0) platform::event_set(e);
        w.object = std::move(h);
        return w;
    }
    // The order matters: a title-built event first, then the shadow table, and only then the value
    // read as a handle.
    if ((w.object = ke_shadow_lookup(va))) return w;
    w.file_event = wait_target_for_handle(va);
    return w;
}

// A synchronization event releases one waiter. The host wait has already taken the host signal, so
// the guest copy must go to 0 too; otherwise the next resolve_ke_object would read it as signaled
// and set the host event a second time. Other event types keep their state.
void consume_title_signal(const KeWaitObject& w) {
    if (w.title_event && w.title_type == kHeaderTypeSynchronizationEvent) store32(w.title_event + 4, 0);
}

void wait_log(const char* name, const void* handle, uint32_t ms, platform::WaitResult r, NTSTATUS status,
              uint64_t started) {
    if (!wait_log_on()) return;
    const uint64_t waited = tick_ms() - started;
    // Keeps the log to waits that timed out or lasted at least 500 ms.
    if (r.status != platform::WaitStatus::timeout && waited < 500) return;
    LOG_INFO(kernel, "[WAIT] %s tid=%lu handle=%p timeout=%lu ms result=%lu waited=%llu ms", name,
                 platform::current_thread_id(), handle, static_cast<unsigned long>(ms),
                 static_cast<unsigned long>(status), static_cast<unsigned long long>(waited));
}

// One host wait on a single object, with the wait log around it.
platform::WaitResult wait_single(const char* name, platform::Waitable* w, uint32_t ms, uint32_t alertable,
                                 NTSTATUS* status) {
    const uint64_t started = wait_log_on() ? tick_ms() : 0;
    // Only the low byte of alertable counts, so leftover upper bytes in the argument do not make a
    // wait alertable.
    const platform::WaitResult r = w ? platform::wait_one(w, ms, (alertable & 0xFF) != 0)
                                     : platform::WaitResult{platform::WaitStatus::failed, 0};
    *status = wait_status_from_result(r, 1);
    wait_log(name, w, ms, r, *status, started);
    return r;
}

// The order of the checks decides the status. The target is resolved before any completion routine
// runs, but a missing target or a bad time-out address is reported only afterwards, so an
// alertable user-mode call with queued routines returns kStatusUserApc even for an invalid handle.
NTSTATUS nt_wait_single(const char* name, uint32_t handle, uint32_t wait_mode, uint32_t alertable, GuestVa timeout,
                        bool trace) {
    platform::WaitablePtr target = wait_target_for_handle(handle);
    if (trace && log_limit_take(g_single_ex_traces)) {
        LOG_DEBUG(kernel, "NtWaitForSingleObjectEx: token=0x%08X handle=%p timeout=%s", handle,
                     static_cast<void*>(target.get()), timeout ? "finite" : "INFINITE");
    }
    if (wait_deliver_user_apcs(alertable, wait_mode)) return kStatusUserApc;
    if (!target) return kStatusInvalidHandle;
    if (!timeout_ok(timeout, name)) return kStatusAccessViolation;
    NTSTATUS status;
    wait_single(name, target.get(), wait_timeout_ms(timeout), alertable, &status);
    return status;
}

}  // namespace

uint32_t wait_timeout_ms(GuestVa timeout_va) {
    if (timeout_va == 0) return platform::kWaitInfinite;
    // Reads guest memory without a check of its own, so callers run timeout_ok first. The sign
    // picks the kind: negative is relative, positive is absolute.
    const int64_t n = static_cast<int64_t>(load64(timeout_va));
    if (n == 0) return 0;
    if (n < 0) {
        // -n overflows only for the most negative count, which is the longest wait anyway.
        const uint64_t interval = n == INT64_MIN ? uint64_t{1} << 63 : static_cast<uint64_t>(-n);
        // There are 10000 units of 100 ns in a millisecond: -25000 gives 2 ms. -5000 would give 0,
        // which is a poll and not a wait, so it is raised to 1.
        const uint64_t ms = interval / 10000;
        return ms == 0 ? 1 : saturate_ms(ms);
    }
    // An absolute time was made from a now the title read: it counts from that time line.
    const int64_t left = title_time_until(n);
    return left <= 0 ? 0 : saturate_ms(static_cast<uint64_t>(left) / 10000);
}

platform::WaitablePtr wait_target_for_handle(uint32_t value) {
    if (value == 0) return nullptr;
    const KernelObjectHooks& hooks = kernel_object_hooks();
    // The hook is optional and comes before the handle table, so a value it knows as a file never
    // reaches the table.
    if (hooks.file_event_for_handle)
        if (platform::WaitablePtr e = hooks.file_event_for_handle(value)) return e;
    HostHandle h = handle_table_resolve(value);
    return h ? h->waitable : nullptr;
}

bool wait_deliver_user_apcs(uint32_t alertable, uint32_t wait_mode) {
    if ((alertable & 0xFF) == 0 || (wait_mode & 0xFF) != 1 || cpu.io_apc_count == 0) return false;
    IoApcEntry batch[16];
    const uint32_t n = cpu.io_apc_count > 16 ? 16 : cpu.io_apc_count;
    std::memcpy(batch, cpu.io_apcs, n * sizeof(IoApcEntry));
    // The entries are copied and the queue emptied before the first call. A routine that queues
    // more I/O or waits alertably itself then finds an empty queue, and no entry runs twice.
    cpu.io_apc_count = 0;
    const KernelObjectHooks& hooks = kernel_object_hooks();
    for (uint32_t i = 0; i < n; ++i)
        if (hooks.io_apc_call) hooks.io_apc_call(batch[i]);
    // Set after the calls, so that a value a routine left in eax does not stand as the result.
    cpu.eax = kStatusUserApc;
    return true;
}

// The index is checked against count, so a bad one becomes kStatusUnsuccessful and is not mistaken
// for an object. With count 3, a signal at index 2 gives status 2 and an abandoned object at index
// 2 gives kStatusAbandonedWait0 + 2.
NTSTATUS wait_status_from_result(platform::WaitResult r, uint32_t count) {
    switch (r.status) {
    case platform::WaitStatus::signaled:
        if (r.index < count) return r.index;
        break;
    case platform::WaitStatus::abandoned:
        if (r.index < count) return kStatusAbandonedWait0 + r.index;
        break;
    // A host APC broke the wait. This differs from kStatusUserApc, which reports that queued
    // completion routines ran before it.
    case platform::WaitStatus::apc: return kStatusAlerted;
    case platform::WaitStatus::timeout: return kStatusTimeout;
    case platform::WaitStatus::failed: break;
    }
    return kStatusUnsuccessful;
}

// Wait reason and wait mode are ignored, and queued I/O completion routines are not run here.
NTSTATUS ke_wait_for_single_object(GuestVa object, uint32_t, uint32_t, uint32_t alertable, GuestVa timeout) {
    if (!timeout_ok(timeout, "KeWaitForSingleObject")) return kStatusAccessViolation;
    const KeWaitObject w = resolve_ke_object(object);
    NTSTATUS status;
    wait_single("KeWaitForSingleObject", w.waitable(), wait_timeout_ms(timeout), alertable, &status);
    // A time-out or failure took no signal, so the guest state must stay as it is.
    if (status == kStatusSuccess) consume_title_signal(w);
    return status;
}

NTSTATUS ke_wait_for_multiple_objects(uint32_t count, GuestVa objects, uint32_t wait_type, uint32_t, uint32_t,
                                      uint32_t alertable, GuestVa timeout, GuestVa) {
    // This bound also protects the fixed arrays below and keeps count * 4 from overflowing.
    if (count == 0 || count > platform::kMaxWaitObjects) return kStatusInvalidParameter;
    if (objects && !kobj_buffer_ok(objects, count * 4, "KeWaitForMultipleObjects")) return kStatusAccessViolation;
    if (!timeout_ok(timeout, "KeWaitForMultipleObjects")) return kStatusAccessViolation;
    KeWaitObject held[platform::kMaxWaitObjects];
    platform::Waitable* waitables[platform::kMaxWaitObjects];
    for (uint32_t i = 0; i < count; ++i) {
        held[i] = resolve_ke_object(objects ? load32(objects + 4 * i) : 0);
        waitables[i] = held[i].waitable();
    }
    const bool wait_all = wait_type == 0;
    const platform::WaitResult r =
        platform::wait_many(waitables, count, wait_all, wait_timeout_ms(timeout), (alertable & 0xFF) != 0);
    const NTSTATUS status = wait_status_from_result(r, count);
    // A wait for all consumed every object. A wait for any consumed one, and the status is its
    // index: status 2 clears held[2] alone.
    if (wait_all) {
        if (status == kStatusSuccess)
            for (uint32_t i = 0; i < count; ++i) consume_title_signal(held[i]);
    } else if (status < count) {
        consume_title_signal(held[status]);
    }
    return status;
}

NTSTATUS nt_wait_for_single_object(uint32_t handle, uint32_t alertable, GuestVa timeout) {
    // The call has no wait mode argument, so it passes 1, user mode; an alertable call can then
    // run queued completion routines.
    return nt_wait_single("NtWaitForSingleObject", handle, 1, alertable, timeout, false);
}

NTSTATUS nt_wait_for_single_object_ex(uint32_t handle, uint32_t wait_mode, uint32_t alertable, GuestVa timeout) {
    return nt_wait_single("NtWaitForSingleObjectEx", handle, wait_mode, alertable, timeout, true);
}

NTSTATUS nt_wait_for_multiple_objects_ex(uint32_t count, GuestVa handles, uint32_t wait_type, uint32_t wait_mode,
                                         uint32_t alertable, GuestVa timeout) {
    if (count == 0 || count > platform::kMaxWaitObjects || handles == 0) return kStatusInvalidParameter;
    if (!kobj_buffer_ok(handles, count * 4, "NtWaitForMultipleObjectsEx")) return kStatusAccessViolation;
    if (!timeout_ok(timeout, "NtWaitForMultipleObjectsEx")) return kStatusAccessViolation;
    // Holds the objects while the host wait uses the bare pointers in waitables.
    platform::WaitablePtr held[platform::kMaxWaitObjects];
    platform::Waitable* waitables[platform::kMaxWaitObjects];
    bool all_resolved = true;
    for (uint32_t i = 0; i < count; ++i) {
        held[i] = wait_target_for_handle(load32(handles + 4 * i));
        waitables[i] = held[i].get();
        all_resolved = all_resolved && waitables[i];
    }
    if (log_limit_take(g_multiple_ex_traces)) {
        LOG_DEBUG(kernel, "NtWaitForMultipleObjectsEx: count=%u type=%u timeout=%s", count, wait_type,
                     timeout ? "finite" : "INFINITE");
        for (uint32_t i = 0; i < count; ++i)
            LOG_INFO(kernel, "      [%u] token=0x%08X host=%p", i, load32(handles + 4 * i),
                         static_cast<void*>(waitables[i]));
    }
    if (wait_deliver_user_apcs(alertable, wait_mode)) return kStatusUserApc;
    // Reported only after all slots were resolved and traced and the completion routines had their
    // turn, as in nt_wait_single.
    if (!all_resolved) return kStatusInvalidHandle;
    const platform::WaitResult r =
        platform::wait_many(waitables, count, wait_type == 0, wait_timeout_ms(timeout), (alertable & 0xFF) != 0);
    return wait_status_from_result(r, count);
}
