#pragma once
// Guest critical sections: the console C run-time's 28-byte lock records, made to exclude
// real host threads. Three ways, chosen once per process by ZUZAZE_CS_MODE: a table of host
// recursive locks keyed by the section's guest address (the default, "table"), one shared
// recursive lock for every section ("single"), or the console's own protocol on the guest
// record with host semaphores for the waits ("guest").
#include <cstdint>

#include "host/core/guest_types.h"

enum class CritSecMode { table, single, guest };

inline constexpr uint32_t kCritSecTableEntries = 4096;
inline constexpr uint32_t kCritSecHeaderWord = 0x40001;  // Type 1, Size 4

// The mode in force: the one selected since the kernel's switches were last handed in, else
// ZUZAZE_CS_MODE's (read again after each hand-in).
CritSecMode critsec_mode();
// Sets the mode before the first critical-section operation (start-up code and tests); a later
// hand-in of the switches gives the choice back to them.
void critsec_select_mode(CritSecMode mode);

// The console C run-time's lock table (8-byte entries whose first word is a lock's address),
// for the diagnostics that name run-time locks by their index.
void critsec_set_crt_lock_table(GuestVa table, uint32_t count);
int critsec_crt_lock_index(GuestVa section);

void critsec_init(GuestVa section);
void critsec_enter(GuestVa section);
void critsec_leave(GuestVa section);
bool critsec_try_enter(GuestVa section);

// Exports (eax: 0, or 1/0 for the try-enter).
uint32_t rtl_initialize_critical_section(GuestVa section);
uint32_t rtl_enter_critical_section(GuestVa section);
uint32_t rtl_leave_critical_section(GuestVa section);
uint32_t rtl_try_enter_critical_section(GuestVa section);

// Counters of the table locks, for diagnostics and tests.
struct CritSecCounters {
    long enters, leaves, contentions;
};
CritSecCounters critsec_counters();
// Forgets every table entry, wait semaphore and counter; only while no section is held
// (tests).
void critsec_reset();
// Table entry index of a section (-1: none yet), for tests of the probe.
int critsec_table_index(GuestVa section);
