#pragma once
// Per-thread IRQL and the interrupt exports. Each guest thread keeps its own level in its
// GuestCpuContext, mirrored into byte 0x24 of its GuestTib (the title reads it there). A
// raise to DISPATCH_LEVEL (2) or above takes the dispatch gate; the lowering below 2 offers
// the pending interrupts a safe point first and then gives the gate back.
#include <cstddef>
#include <cstdint>

#include "host/core/guest_types.h"

inline constexpr uint32_t kDispatchLevel = 2;
inline constexpr uint32_t kInterruptLevel = 16;
inline constexpr uint32_t kInterruptVectors = 32;
inline constexpr uint32_t kTibIrqlOffset = 0x24;

// Bookkeeping of every IRQL change (see irql.cpp).
void irql_transition(uint32_t old_level, uint32_t new_level, uintptr_t host_return, bool take_gate);
// Mirrors the level into the TIB and runs a check of pending work the gate asked for.
void irql_publish();

// Level changes of host code around guest interrupt routines and DPCs. The raise takes the
// gate only for levels below 3 (a DPC, not an interrupt routine).
uint32_t irql_raise_internal(uint32_t level);
void irql_lower_internal(uint32_t level);

bool irql_any_raised();
long irql_raise_depth();
bool irql_is_raised();
void irql_dump_raised();
// ", raised from host %p, guest ret %08X" for each raised-table row of thread tid.
void irql_holder_text(unsigned long tid, char* out, size_t size);

// Title interrupt objects (44 bytes): service routine +0, context +4, vector +8, connected +24.
GuestVa interrupt_object_for_vector(uint32_t vector);
// -1 not callable, 0 declined, 1 claimed (bit 0 of the routine's eax).
int call_guest_isr(uint32_t vector);
// Forgets every connected vector (tests).
void interrupt_vectors_clear();

// Exports.
uint32_t kf_raise_irql(uint32_t new_level);
uint32_t kf_lower_irql(uint32_t new_level);
uint32_t ke_raise_irql_to_dpc_level();
uint32_t ke_get_current_irql();
uint32_t ke_initialize_interrupt(GuestVa interrupt, GuestVa service_routine, GuestVa service_context, uint32_t vector,
                                 uint32_t irql, uint32_t mode, uint32_t share_vector);
uint32_t ke_connect_interrupt(GuestVa interrupt);
uint32_t ke_disconnect_interrupt(GuestVa interrupt);
uint32_t ke_synchronize_execution(GuestVa interrupt, GuestVa routine, GuestVa context);
