#pragma once
// A small title for kernel tests: an import table in the test guest window, a guest stack and
// a bump heap, rewritten by the real kernel_thunk_bridge. Imports are then called exactly as
// translated code calls them: arguments pushed right to left, then an indirect call through
// the import word.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "host/core/guest_types.h"
#include "host/kernel/kernel_exports.h"

namespace kernel_test {

inline constexpr GuestVa kTable = 0x36B7C0;
inline constexpr GuestVa kStackTop = 0x00300000;
inline constexpr GuestVa kReturnVa = 0x00123456;  // the return address of every test call
inline constexpr GuestVa kHeapBase = 0x01000000;

// The calling thread's guest context as a new thread's: out of every interrupt gate it holds,
// then the template (no stack, so call_ordinal installs its own on a test's first call). Every
// kernel test starts so.
void fresh_guest_context();

// Maps the window, installs the heap hooks and a stack, and starts the count of kernel calls
// again (so the test's first calls are traced); no import table yet.
void prepare_guest();

// Writes one import word per ordinal (bit 31 set) at kTable and rewrites the table. Returns
// the rewrite's result.
bool install_imports(std::initializer_list<uint32_t> ordinals);

// Prepares the guest and installs a table holding every ordinal the host can serve, in ordinal
// order: slot = ordinal - 1 for 1..366, then 374..378. call_ordinal installs it when no table
// of this kind is in place or the thread has no stack, and leaves the stack as the test set
// it otherwise.
void install_all_imports();
uint32_t slot_of(uint32_t ordinal);
inline uint32_t slot_of(KernelExport e) { return slot_of(kernel_ordinal(e)); }

struct CallResult {
    uint32_t eax, edx;
    GuestVa esp_after;        // after the caller removed cdecl arguments
    GuestVa esp_before;
    GuestVa kernel_call_return;
    bool balanced() const { return esp_after == esp_before; }
};

// Calls the import in a slot the way the title does. cdecl: the caller removes the arguments.
CallResult call_slot(uint32_t slot, std::initializer_list<uint32_t> args, bool cdecl = false);
// install_all_imports, then call_slot(slot_of(ordinal)).
CallResult call_ordinal(uint32_t ordinal, std::initializer_list<uint32_t> args, bool cdecl = false);
inline CallResult call_ordinal(KernelExport e, std::initializer_list<uint32_t> args, bool cdecl = false) {
    return call_ordinal(kernel_ordinal(e), args, cdecl);
}

// A zero-terminated string or bytes placed in a scratch area of guest memory.
GuestVa guest_string(const std::string& s);
GuestVa guest_bytes(const void* data, uint32_t size);
GuestVa guest_scratch(uint32_t size);  // zeroed

}  // namespace kernel_test
