#pragma once
// The NV2A vertical blank and the time exports.
//
// In the default "paced" mode the timer thread calls vblank_paced_step with the guest clock's
// now; each deadline of a fixed-rate schedule (60 Hz unless configured, 30..1000 Hz) raises
// one vblank: the NV2A interrupt status bits are set in guest memory and interrupt source 0
// is posted through the dispatch gate. A watcher thread completes the acknowledgement the
// title's routine writes to plain memory (write-one-to-clear on the hardware leaves the bit
// set here). The coarse "tick" mode raises a vblank every 16 ms from the timer thread's
// 10 ms loop.
#include <cstdint>

#include "host/core/guest_types.h"

inline constexpr GuestVa kNv2aMasterIntrStatus = 0xFD000100;
inline constexpr GuestVa kNv2aMasterIntrEnable = 0xFD000140;
inline constexpr GuestVa kNv2aCrtcIntrStatus = 0xFD600100;
inline constexpr GuestVa kNv2aCrtcIntrEnable = 0xFD600140;
inline constexpr uint32_t kMasterCrtcPending = 1u << 24;
inline constexpr uint32_t kCrtcVblank = 1u << 0;
inline constexpr uint32_t kVblankVector = 3;

// 0 off, 1 tick, 2 paced, from the current switches.
int vblank_mode();
// Starts the schedule again as at the start of a run: the next step sets the base and reads
// the configured rate, the count is 0, the graphics emulation is connected anew and the
// acknowledge watcher of the last run has ended. Called while the timer thread, which owns
// the schedule, is stopped. False (nothing else changed) when the watcher did not end.
bool vblank_restart();
// 1 when a vblank was raised; next receives the next deadline (0 when paced vblank is off).
int vblank_paced_step(uint64_t now_ns, uint64_t* next);
// Tick-mode step, with the host tick in milliseconds.
void vblank_tick_step(uint64_t now_ms);
void vblank_set_rate(uint32_t hz);
uint32_t vblank_rate();
uint32_t vblank_count();
// A raised vblank whose acknowledgement the watcher has not seen yet.
bool vblank_in_flight();
bool vblank_active();
// Host routine of interrupt source 0: calls the title's routine at vector 3.
void vblank_isr_host();

// Exports.
uint32_t ke_query_system_time(GuestVa current_time);
uint64_t ke_query_interrupt_time();
uint64_t ke_query_performance_counter();
uint64_t ke_query_performance_frequency();
GuestVa ke_interrupt_time();
GuestVa ke_system_time();
uint32_t ke_stall_execution_processor(uint32_t microseconds);
uint32_t nt_set_system_time(GuestVa new_time, GuestVa previous_time);
