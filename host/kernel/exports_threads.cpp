// The kernel exports of threads, DPCs and timers, the vblank and time, IRQL and interrupts,
// registered as bridges of the kernel call layer (one row per ordinal), and the connections
// between these modules and the kernel call layer and the kernel objects.
#include "host/core/cpu_context.h"
#include "host/kernel/dpc_timers.h"
#include "host/kernel/guest_cpu_lock.h"
#include "host/kernel/interrupt_gate.h"
#include "host/kernel/irql.h"
#include "host/kernel/threads.h"
#include "host/kernel/threads_hooks.h"
#include "host/kernel/vblank.h"

#include <mutex>
#include <span>

#include "host/kernel/dispatcher_objects.h"
#include "host/kernel/export_table.h"
#include "host/kernel/handles.h"
#include "host/kernel/kernel_bridge.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_data.h"
#include "host/kernel/kernel_hooks.h"
#include "host/kernel/kernel_log.h"
#include "host/kernel/rtl_guest.h"
#include "host/kernel/waits.h"
#include "host/platform/waitable.h"

namespace {

// KfRaiseIrql and KfLowerIrql are fastcall: the new level is the low byte of ecx.
uint32_t kf_raise_irql_ecx(Ecx level) { return kf_raise_irql(level.value & 0xFF); }
uint32_t kf_lower_irql_ecx(Ecx level) { return kf_lower_irql(level.value & 0xFF); }

const KernelBridgeRow kRows[] = {
    KERNEL_BRIDGE(93, ke_alert_thread),
    KERNEL_BRIDGE(97, ke_cancel_timer),
    KERNEL_BRIDGE(98, ke_connect_interrupt),
    KERNEL_BRIDGE(99, ke_delay_execution_thread),
    KERNEL_BRIDGE(100, ke_disconnect_interrupt),
    KERNEL_BRIDGE(103, ke_get_current_irql),
    KERNEL_BRIDGE(105, ke_initialize_apc),
    KERNEL_BRIDGE(107, ke_initialize_dpc),
    KERNEL_BRIDGE(109, ke_initialize_interrupt),
    KERNEL_BRIDGE(113, ke_initialize_timer_ex),
    KERNEL_BRIDGE(118, ke_insert_queue_apc),
    KERNEL_BRIDGE(119, ke_insert_queue_dpc),
    KERNEL_BRIDGE(120, ke_interrupt_time),
    KERNEL_BRIDGE(124, ke_query_base_priority_thread),
    KERNEL_BRIDGE(125, ke_query_interrupt_time),
    KERNEL_BRIDGE(126, ke_query_performance_counter),
    KERNEL_BRIDGE(127, ke_query_performance_frequency),
    KERNEL_BRIDGE(128, ke_query_system_time),
    KERNEL_BRIDGE(129, ke_raise_irql_to_dpc_level),
    KERNEL_BRIDGE(137, ke_remove_queue_dpc),
    KERNEL_BRIDGE(140, ke_resume_thread),
    KERNEL_BRIDGE(143, ke_set_base_priority_thread),
    KERNEL_BRIDGE(149, ke_set_timer),
    KERNEL_BRIDGE(150, ke_set_timer_ex),
    KERNEL_BRIDGE(151, ke_stall_execution_processor),
    KERNEL_BRIDGE(152, ke_suspend_thread),
    KERNEL_BRIDGE(153, ke_synchronize_execution),
    KERNEL_BRIDGE(154, ke_system_time),
    KERNEL_BRIDGE(160, kf_raise_irql_ecx),
    KERNEL_BRIDGE(161, kf_lower_irql_ecx),
    KERNEL_BRIDGE(185, nt_cancel_timer),
    KERNEL_BRIDGE(194, nt_create_timer),
    KERNEL_BRIDGE(224, nt_resume_thread),
    KERNEL_BRIDGE(228, nt_set_system_time),
    KERNEL_BRIDGE(229, nt_set_timer_ex),
    KERNEL_BRIDGE(231, nt_suspend_thread),
    KERNEL_BRIDGE(238, nt_yield_execution),
    KERNEL_BRIDGE(254, ps_create_system_thread),
    KERNEL_BRIDGE(255, ps_create_system_thread_ex),
    KERNEL_BRIDGE(256, ps_query_statistics),
    KERNEL_BRIDGE(258, ps_terminate_system_thread),
};

}  // namespace

std::span<const KernelBridgeRow> kernel_exports_threads() { return kRows; }

namespace {


// Host side of thread objects and timers on the kernel objects' waitables: a thread object
// waits on a manual event set at the thread's end; a Ke timer on an event of its kind.
std::mutex g_glue_lock;
struct AttachedThread {
    GuestVa object = 0;
    platform::ApcTargetPtr target;
};
// Never destroyed: worker threads may still touch it while the process exits.
AttachedThread* const g_attached = new AttachedThread[kThreadObjectMax];

platform::Waitable* shadow_waitable(GuestVa va) {
    HostHandle h = ke_shadow_lookup(va);
    return h ? h->waitable.get() : nullptr;
}

void thread_started(GuestVa object) { ke_shadow_register(object, host_object_for(platform::event_create(true, false))); }
void thread_ended(GuestVa object) {
    if (platform::Waitable* w = shadow_waitable(object)) platform::event_set(w);
}
void thread_freed(GuestVa object) {
    ke_shadow_remove(object);
    std::lock_guard<std::mutex> g(g_glue_lock);
    for (AttachedThread& a : std::span(g_attached, kThreadObjectMax))
        if (a.object == object) a = AttachedThread{};
}

uint32_t thread_handle_insert(GuestVa object) {
    HostHandle h = ke_shadow_lookup(object);
    return h ? handle_table_insert(h, true) : 0;
}

void thread_attach(GuestVa object) {
    std::lock_guard<std::mutex> g(g_glue_lock);
    for (AttachedThread& a : std::span(g_attached, kThreadObjectMax))
        if (!a.object || a.object == object) {
            a.object = object;
            a.target = platform::current_apc_target();
            return;
        }
}

void no_op_apc(uintptr_t) {}

bool alert_object(GuestVa object) {
    platform::ApcTargetPtr target;
    {
        std::lock_guard<std::mutex> g(g_glue_lock);
        for (AttachedThread& a : std::span(g_attached, kThreadObjectMax))
            if (a.object == object) target = a.target;
    }
    return target && platform::apc_queue(target, no_op_apc, 0);
}

bool alertable_sleep(uint32_t ms) {
    static const platform::WaitablePtr never = platform::event_create(true, false);
    return platform::wait_one(never.get(), ms, true).status == platform::WaitStatus::apc;
}

void timer_event_create(GuestVa timer, bool manual) {
    ke_shadow_register(timer, host_object_for(platform::event_create(manual, false)));
}
void timer_event_reset(GuestVa timer) {
    if (platform::Waitable* w = shadow_waitable(timer)) platform::event_reset(w);
}
void timer_event_set(GuestVa timer) {
    if (platform::Waitable* w = shadow_waitable(timer)) platform::event_set(w);
}

// Nt timers are events behind handles; the timer slots signal them when due.
uint32_t nt_timer_create(bool manual) {
    return handle_table_insert(host_object_for(platform::event_create(manual, false)), true);
}
bool nt_timer_signal(uint32_t handle, bool signalled) {
    HostHandle h = handle_table_resolve(handle);
    if (!h || !h->waitable) return false;
    return signalled ? platform::event_set(h->waitable.get()) : platform::event_reset(h->waitable.get());
}
bool nt_timer_valid(uint32_t handle) {
    HostHandle h = handle_table_resolve(handle);
    return h && h->waitable;
}

// Host code that calls guest code (I/O completion routines, unwind handlers) brackets the call
// with these; whether the bracket took the guest CPU lock is kept per nesting level.
thread_local uint32_t t_callback_took = 0;
thread_local uint32_t t_callback_depth = 0;

void callback_enter() {
    const bool took = guest_cpu_enter_callback();
    if (t_callback_depth < 32 && took) t_callback_took |= 1u << t_callback_depth;
    ++t_callback_depth;
}

void callback_leave() {
    if (t_callback_depth == 0) return;
    --t_callback_depth;
    const uint32_t bit = t_callback_depth < 32 ? 1u << t_callback_depth : 0;
    const bool took = (t_callback_took & bit) != 0;
    t_callback_took &= ~bit;
    guest_cpu_leave_callback(took);
}

}  // namespace

// The kernel call layer gets the gate's safe point, the guest CPU lock and the vblank count,
// the Rtl and file exports the lock's callback brackets;
// these modules get the kernel objects' events, handles and APCs, and the kernel objects get
// the thread-object references, the current thread and the lock's wake-up.
void kernel_threads_connect() {
    KernelThreadHooks hooks = kernel_thread_hooks();
    hooks.thread_object_started = thread_started;
    hooks.thread_object_ended = thread_ended;
    hooks.thread_object_freed = thread_freed;
    hooks.thread_handle_insert = thread_handle_insert;
    hooks.deliver_user_apcs = wait_deliver_user_apcs;
    hooks.thread_attach_host = thread_attach;
    hooks.alert_thread_object = alert_object;
    hooks.alertable_sleep_ms = alertable_sleep;
    hooks.timer_event_create = timer_event_create;
    hooks.timer_event_reset = timer_event_reset;
    hooks.timer_event_set = timer_event_set;
    hooks.nt_timer_create = nt_timer_create;
    hooks.nt_timer_signal = nt_timer_signal;
    hooks.nt_timer_valid = nt_timer_valid;
    kernel_thread_hooks_install(hooks);

    g_kernel_hooks.gate_safe_point = threads_kernel_call_point;
    g_kernel_hooks.gate_mark_guest_thread = gate_mark_guest_thread;
    g_kernel_hooks.guest_cpu_register_thread = guest_cpu_register_thread;
    g_kernel_hooks.guest_cpu_release_for_call = guest_cpu_release_for_call;
    g_kernel_hooks.guest_cpu_reacquire = guest_cpu_reacquire;
    g_kernel_hooks.vblank_count = vblank_count;
    g_rtl_hooks.cpu_enter_callback = callback_enter;
    g_rtl_hooks.cpu_leave_callback = callback_leave;

    KernelObjectHooks object_hooks = kernel_object_hooks();
    object_hooks.object_addref = thread_object_addref;
    object_hooks.object_release = thread_object_release;
    object_hooks.current_thread_object = [] { return cpu.thread_object; };
    object_hooks.guest_cpu_wake_waiters = guest_cpu_wake_waiters;
    kernel_object_hooks_install(object_hooks);
}
