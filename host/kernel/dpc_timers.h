#pragma once
// DPCs, kernel timers and the timer thread.
//
// The title's DPCs go through a 64-entry ring (63 usable) and run at DISPATCH_LEVEL under the
// dispatch gate, on the timer thread or on a guest thread that raises to DISPATCH_LEVEL. Ke
// timers live in 32 armed slots that timer_expire fires for a given "now"; the timer thread
// only calls it (with the vblank step and the DPC drain), so tests drive every schedule with
// synthetic times. Nt timers are event objects of the handle table that timer_expire signals.
#include <cstdint>

#include "host/core/guest_types.h"

inline constexpr uint32_t kDpcRingSize = 64;
inline constexpr uint32_t kTimerSlots = 32;
inline constexpr uint32_t kNtTimerSlots = 32;
inline constexpr uint16_t kDpcObjectType = 19;

// DPC queue.
uint32_t dpc_queue_push(GuestVa dpc, uint32_t arg1, uint32_t arg2);
uint32_t dpc_queue_drain();
// One DPC per turn of the gate; ran receives the number run. 1 when DPCs remain because the
// gate was busy.
uint32_t dpc_queue_drain_gated(uint32_t* ran);
bool dpc_queue_nonempty();
uint32_t call_guest_dpc(GuestVa dpc, uint32_t arg1, uint32_t arg2);

// Timer clock (milliseconds): the precise counter when the vblank is paced or the gate is on,
// else the coarse tick.
bool timer_clock_precise();
uint64_t timer_clock_ms();

// Starts the timer thread (later calls do nothing while it runs). The first arm of a timer
// does this. False (logged) when the system refuses the thread: each later arm tries again, and
// a KeSetTimer armed meanwhile fires once one has started it (its answer cannot carry the
// failure); NtSetTimerEx answers STATUS_INSUFFICIENT_RESOURCES instead of arming.
bool timer_thread_start();
// Ends the timer thread and gives back its stack and block; the next arm starts it again.
// False when it did not end within two seconds (it is then still counted as running).
bool timer_thread_stop();

// Arms a timer at the timer clock's now (starting the timer thread at the first arm), or at a
// given now without touching the thread. 1 when the timer was armed already.
uint32_t timer_arm(GuestVa timer, int64_t due_time, int32_t period_ms, GuestVa dpc);
uint32_t timer_arm_at(uint64_t now_ms, GuestVa timer, int64_t due_time, int32_t period_ms, GuestVa dpc);
bool timer_disarm(GuestVa timer);
// Fires every timer due at now_ms; earliest receives the earliest due time still armed (-1
// when none). Returns the number fired.
uint32_t timer_expire(uint64_t now_ms, int64_t* earliest);

// The timer thread's next sleep in nanoseconds, from the guest clock's now g, the next vblank
// deadline (0: none), the earliest timer due time (-1: none) measured on the expiry pass's
// clock value expire_now_ms, and whether DPCs are waiting or ran.
uint64_t timer_next_sleep_ns(uint64_t g, uint64_t vblank_deadline, int64_t earliest_due, uint64_t expire_now_ms,
                             bool dpc_busy);

// Exports.
uint32_t ke_initialize_dpc(GuestVa dpc, GuestVa routine, GuestVa context);
uint32_t ke_insert_queue_dpc(GuestVa dpc, uint32_t arg1, uint32_t arg2);
uint32_t ke_remove_queue_dpc(GuestVa dpc);
uint32_t ke_initialize_timer_ex(GuestVa timer, uint32_t type);
uint32_t ke_set_timer(GuestVa timer, int64_t due_time, GuestVa dpc);
uint32_t ke_set_timer_ex(GuestVa timer, int64_t due_time, int32_t period_ms, GuestVa dpc);
uint32_t ke_cancel_timer(GuestVa timer);
uint32_t nt_create_timer(GuestVa timer_handle, GuestVa object_attributes, uint32_t timer_type);
uint32_t nt_set_timer_ex(uint32_t timer_handle, GuestVa due_time, GuestVa apc_routine, uint32_t apc_mode,
                         GuestVa timer_context, uint32_t resume, int32_t period_ms, GuestVa previous_state);
uint32_t nt_cancel_timer(uint32_t timer_handle, GuestVa current_state);

// The arm of NtSetTimerEx after its checks, at a given timer-clock now and without touching the
// timer thread (as timer_arm_at); its status.
uint32_t nt_timer_arm_at(uint64_t now_ms, uint32_t timer_handle, int64_t due_time, int32_t period_ms);
