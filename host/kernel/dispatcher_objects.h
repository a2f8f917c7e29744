#pragma once
// Dispatcher objects: the console's events, mutants and semaphores, each backed by one host
// waitable of the same kind. Ke objects are records in guest memory named by address and
// found through the Ke shadow table; Nt objects are handles of the guest handle table. Events
// that the title lays out in guest memory by itself (header Size 4) get a host event at their
// first use.
#include <cstdint>

#include "host/core/guest_types.h"
#include "host/kernel/handles.h"

inline constexpr uint32_t kKeShadowEntries = 4096;

// Guest dispatcher header: Type at +0, Absolute +1, Size +2, Inserted +3, SignalState +4,
// wait-list head +8 and +12.
inline constexpr uint8_t kHeaderTypeNotificationEvent = 0;
inline constexpr uint8_t kHeaderTypeSynchronizationEvent = 1;
inline constexpr uint8_t kHeaderTypeSemaphore = 18;
inline constexpr uint8_t kHeaderTypeMutant = 19;

// Records the host object of the Ke object at va (an existing entry gets the new object and
// keeps its kind). Zero va or a null object does nothing.
void ke_shadow_register(GuestVa va, HostHandle object);
// The host object of the Ke object at va, of either kind; null when there is none.
HostHandle ke_shadow_lookup(GuestVa va);
// Forgets the entry of va (a guest thread object going back to its pool).
void ke_shadow_remove(GuestVa va);

// Forgets every entry (process end and tests).
void ke_shadow_clear();

// The host event of an event the title built itself; type receives its header Type (0 or 1).
HostHandle title_kevent_host(GuestVa va, uint8_t* type);

// Ke exports. The results are what the bridges put in eax.
uint32_t ke_initialize_event(GuestVa event, uint32_t type, uint32_t state);
uint32_t ke_initialize_mutant(GuestVa mutant, uint32_t initial_owner);
uint32_t ke_initialize_semaphore(GuestVa semaphore, int32_t count, int32_t limit);
uint32_t ke_set_event(GuestVa event, uint32_t increment, uint32_t wait);
uint32_t ke_set_event_boost_priority(GuestVa event, GuestVa thread);
uint32_t ke_pulse_event(GuestVa event, uint32_t increment, uint32_t wait);
uint32_t ke_reset_event(GuestVa event);
uint32_t ke_release_mutant(GuestVa mutant, uint32_t increment, uint32_t abandoned, uint32_t wait);
uint32_t ke_release_semaphore(GuestVa semaphore, uint32_t increment, int32_t adjustment, uint32_t wait);
uint32_t ke_initialize_device_queue(GuestVa device_queue);
uint32_t ke_initialize_queue(GuestVa queue, uint32_t count);

// Nt exports.
NTSTATUS nt_create_event(GuestVa event_handle, GuestVa object_attributes, uint32_t event_type,
                         uint32_t initial_state);
NTSTATUS nt_create_mutant(GuestVa mutant_handle, GuestVa object_attributes, uint32_t initial_owner);
NTSTATUS nt_create_semaphore(GuestVa semaphore_handle, GuestVa object_attributes, int32_t initial_count,
                             int32_t maximum_count);
NTSTATUS nt_clear_event(uint32_t event_handle);
NTSTATUS nt_pulse_event(uint32_t event_handle, GuestVa previous_state);
NTSTATUS nt_set_event(uint32_t event_handle, GuestVa previous_state);
NTSTATUS nt_release_mutant(uint32_t mutant_handle, GuestVa previous_count);
NTSTATUS nt_release_semaphore(uint32_t semaphore_handle, int32_t release_count, GuestVa previous_count);
