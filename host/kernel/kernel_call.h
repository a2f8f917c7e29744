#pragma once
// Kernel calls of the title. At boot the title's kernel import table is rewritten: every
// function import becomes the synthetic guest address 0xFE000000 + 4 x slot, every data
// import the address of its object in the kernel data area. A call through a rewritten entry
// reaches kernel_thunk_target through the indirect-call resolution, which records the slot
// and returns kernel_call_dispatch; the dispatcher pops the return address, runs the slot's
// bridge and pops the ordinal's stdcall argument bytes.
#include "host/core/guest_status.h"
#include <cstdint>

#include "host/core/guest_types.h"
#include "host/kernel/kernel_exports.h"

inline constexpr GuestVa kKernelThunkBase = 0xFE000000;
inline constexpr uint32_t kKernelSlotCount = 378;  // slots 0..377

// Boot order: the memory layout calls kernel_thunk_table_set (and kernel_data_set_toolkit_base);
// kernel_init opens the log and takes the census; after the Xbox paths, kernel_thunk_bridge
// rewrites the table; kernel_shutdown at a normal exit.
void kernel_thunk_table_set(GuestVa table, uint32_t count);
// What the title's description says of its imports, handed over at boot before the layout:
// where its table lies (until the image names one) and the ordinals it imports, ending with 0
// (the census's list when no table is known; kept, not copied).
void kernel_title_imports_set(GuestVa table, const uint32_t* ordinals);
void kernel_thunk_table_info(GuestVa* table, uint32_t* count);
void kernel_init();
void kernel_shutdown();

// Rewrites the import table. Returns false when the title imports an ordinal the host has
// neither a bridge nor an argument size for: a call of it would leave its arguments on the
// guest stack, so the boot must stop (the reason has been printed).
bool kernel_thunk_bridge();

// The resolver of the synthetic range, installed as g_kernel_thunk_target (host/core/dispatch.h)
// by kernel_init and kernel_thunk_bridge: records the slot in cpu.kernel_slot and returns
// kernel_call_dispatch; null outside 0xFE000000 + 4 x (0..377).
GuestFn kernel_thunk_resolve(GuestVa va);
void kernel_install_thunk_resolver();
void kernel_call_dispatch();

// Total number of kernel calls so far.
int64_t kernel_call_count();
// Starts the count again, as a new run of the title does: its first calls are traced (and its
// debug prints shown) within the log budget again.
void kernel_call_count_restart();

// One row per slot, written by the rewrite, read by the dispatcher.
struct KernelSlotRow {
    uint32_t ordinal;
    GuestFn bridge;
    uint32_t arg_bytes;
    uint8_t no_size;
    uint8_t warned;
};
const KernelSlotRow& kernel_slot_row(uint32_t slot);

// True when the guest buffer [va, va + length) lies in mapped guest memory (the 64 MB of RAM
// or the contiguous window); on false the caller returns STATUS_ACCESS_VIOLATION. The first
// refusal per caller name is printed.
bool guest_buffer_check(GuestVa va, uint32_t length, const char* caller);

// How many bytes from va, up to max, lie in mapped guest memory (RAM or the contiguous window);
// 0 for a null or unmapped address. For reading the title's strings without running off the
// end of guest memory.
uint32_t guest_readable(GuestVa va, uint32_t max);

// A 32-bit word the title asks a bridge to fill: non-null and mapped.
inline bool guest_word_ok(GuestVa va, const char* caller) { return va && guest_buffer_check(va, 4, caller); }

// Console status values used across the exports.

// Calls the kernel export `ordinal` exactly as a call through the title's import table does,
// for the console libraries' routines: the caller has pushed the stdcall arguments; the return
// address is pushed, the export's bridge runs with the guest CPU released and the safe point
// taken, and the return address and the arguments are popped. The result is in eax (edx:eax).
void kernel_call_export(KernelExport ordinal, GuestVa return_va);
