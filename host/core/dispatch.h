#pragma once
// Guest address -> host function.
//
// The rows are derived at build time from the GUEST_FUNCTION declarations (see
// cmake/GuestDispatch.cmake) and sorted by guest address. At boot they are spread into flat
// arrays of static storage indexed by guest address - 0x10000, so a direct call's lookup is
// one load from a link-time address and a null test; before that, lookups binary-search the
// rows.
#include <atomic>
#include <cstdint>

#include "host/core/guest_types.h"

struct DispatchRow {
    GuestVa va;
    uint32_t reserved;
    GuestFn fn;
};

extern const DispatchRow g_dispatch_rows[];
extern const uint32_t g_dispatch_row_count;

// The guest addresses the flat array covers: where a title's code lies, above the image base
// and in the first 4 MB. (Only the pages that hold rows are ever touched.) The title's
// description says where its own code lies inside this range.
inline constexpr GuestVa kDispatchFirstVa = 0x10000;
inline constexpr GuestVa kDispatchLastVa = (4u << 20) - 1;
inline constexpr uint32_t kDispatchFlatSlots = kDispatchLastVa - kDispatchFirstVa + 1;  // 4,128,768

// Synthetic guest addresses for console-library routines that no guest address is known for.
// They are declared, called and faked like title routines; binding a real address later
// changes one declaration. The range lies above the kernel thunks (0xFE000000 + 4 x slot)
// and below the MCPX aperture (0xFE800000), where nothing is mapped; routines sit four bytes
// apart, like the thunks.
inline constexpr GuestVa kSyntheticFirstVa = 0xFE100000;
inline constexpr GuestVa kSyntheticLastVa = 0xFE1FFFFC;
inline constexpr uint32_t kSyntheticSlots = (kSyntheticLastVa - kSyntheticFirstVa) / 4 + 1;

// Slot of a synthetic address, or kSyntheticSlots when va is not one (outside the range or
// not on a four-byte step).
inline uint32_t dispatch_synthetic_slot(GuestVa va) {
    uint32_t s = va - kSyntheticFirstVa;
    return (s & 3) == 0 && (s >> 2) < kSyntheticSlots ? s >> 2 : kSyntheticSlots;
}

// Flat arrays of the title range and the synthetic range. They stay zero (untouched pages)
// until dispatch_build_flat fills both from the rows; an empty slot sends a lookup to
// dispatch_lookup_empty. Only dispatch_store writes them.
RUNTIME_WORD extern GuestFn g_dispatch_flat[kDispatchFlatSlots];
RUNTIME_WORD extern GuestFn g_dispatch_synthetic[kSyntheticSlots];

// The generation of where calls go: moved by every write of the flat arrays (dispatch_store), of
// the special targets and of the code range that indirect calls accept. Code that keeps a test over
// them ("the target is code, its routine in the table, no special target there") keeps the
// generation it tested at: one compare tells whether the answer stands. (Few routines keep one:
// elsewhere the plain tests measure as fast and tell the compiler what the table holds in place.) A
// writer moves it after its write (release) and a reader loads it before its test (acquire), so a
// reader that finds the new generation tests the new contents: a kept answer is never newer than
// the writes it saw. The compare's loads are volatile loads of single words, which on this host
// read as relaxed atomic loads do, but which the compiler, unlike its atomics, does not take for a
// barrier to the guest's loads and stores around them; only the test that follows a miss takes the
// acquire (dispatch_generation_acquired). It moves in steps of 2^32, starting at one step, so that
// a kept word may carry a 32-bit key of what it tested in its low half and 0 never matches it.
inline constexpr uint64_t kDispatchGenerationStep = uint64_t{1} << 32;
RUNTIME_WORD extern uint64_t g_dispatch_generation;
// A word kept by a reader, or the generation itself, as it stands.
inline uint64_t dispatch_kept_word(const uint64_t& word) { return static_cast<const volatile uint64_t&>(word); }
inline uint64_t dispatch_generation() { return dispatch_kept_word(g_dispatch_generation); }
// Before the test that follows a miss: the writes of the generation loaded are seen.
inline void dispatch_generation_acquired() { std::atomic_thread_fence(std::memory_order_acquire); }
// A reader's word set to the generation it tested at.
inline void dispatch_keep_word(uint64_t& word, uint64_t generation) { __atomic_store_n(&word, generation, __ATOMIC_RELAXED); }
// After a write of anything the generation covers.
inline void dispatch_generation_move() {
    __atomic_fetch_add(&g_dispatch_generation, kDispatchGenerationStep, __ATOMIC_RELEASE);
}

// Binary search of the rows, exact match only.
GuestFn dispatch_lookup_rows(GuestVa va);
// The same search over any sorted row array.
GuestFn dispatch_search_rows(const DispatchRow* rows, uint32_t count, GuestVa va);
// A lookup that found its slot empty (or va outside both ranges): the rows' routine while the
// flat arrays are not built yet, else null.
GuestFn dispatch_lookup_empty(GuestVa va);

// The slot of va, or null outside both ranges (read only: dispatch_replace writes a slot).
inline const GuestFn* dispatch_slot(GuestVa va) {
    if (uint32_t i = va - kDispatchFirstVa; i < kDispatchFlatSlots) [[likely]]
        return &g_dispatch_flat[i];
    uint32_t s = dispatch_synthetic_slot(va);
    return s < kSyntheticSlots ? &g_dispatch_synthetic[s] : nullptr;
}

// True while the slot of va holds fn (no hook or fake sits there).
inline bool dispatch_holds(GuestVa va, GuestFn fn) {
    const GuestFn* slot = dispatch_slot(va);
    return slot && *slot == fn;
}

// For a constant va (every direct call) this is one load and one test.
inline GuestFn dispatch_lookup(GuestVa va) {
    const GuestFn* slot = dispatch_slot(va);
    if (GuestFn fn = slot ? *slot : nullptr) [[likely]]
        return fn;
    return dispatch_lookup_empty(va);
}

// Fills the flat arrays from the rows once (later calls do nothing).
void dispatch_build_flat();
// 1 once the flat arrays are filled.
int dispatch_flat_built();

// Puts a different host function at a guest address (a test's fake, a host hook installed at
// run time) and returns the previous one. Builds the flat arrays first; returns null and
// changes nothing for an address outside both ranges. Passing null removes the entry.
GuestFn dispatch_replace(GuestVa va, GuestFn fn);

// The few guest addresses the host serves itself, ahead of the dispatch table (and before a
// hook or a fake in the table): the title's description names them, the program sets them at
// boot (a second call replaces the first; at most eight, null rows ignored).
struct SpecialCallTarget {
    GuestVa va;
    GuestFn fn;
};
void special_call_targets_set(const SpecialCallTarget* targets, uint32_t count);
// The targets set, read by the inline path of indirect calls, which must leave them to the
// resolution (translated.h).
inline constexpr uint32_t kSpecialTargetsMax = 8;
RUNTIME_WORD extern SpecialCallTarget g_special_targets[kSpecialTargetsMax];
RUNTIME_WORD extern uint32_t g_special_target_count;
// The host routine of a special target, or null.
GuestFn special_call_target(GuestVa va);

// Resolution of the synthetic kernel thunk range (guest 0xFE000000 + 4 x slot), installed by
// the kernel call layer. Null until then.
using KernelThunkResolver = GuestFn (*)(GuestVa va);
RUNTIME_WORD extern KernelThunkResolver g_kernel_thunk_target;
inline GuestFn kernel_thunk_target(GuestVa va) {
    return g_kernel_thunk_target ? g_kernel_thunk_target(va) : nullptr;
}
