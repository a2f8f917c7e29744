#include "tests/kernel/kernel_fixture.h"

#include <cstring>

#include "host/core/translated.h"
#include "host/kernel/export_table.h"
#include "host/kernel/interrupt_gate.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_data.h"
#include "host/kernel/kernel_hooks.h"
#include "tests/support/guest_window.h"
#include "title/common/guest_conventions.h"

namespace kernel_test {
namespace {

GuestVa g_heap_next = kHeapBase;
GuestVa g_scratch_next = 0x00800000;

GuestVa bump_alloc(uint32_t size, uint32_t align) {
    GuestVa va = (g_heap_next + align - 1) & ~(align - 1);
    g_heap_next = va + size;
    std::memset(guest_ptr(va), 0, size);
    return va;
}

void bump_free(GuestVa) {}

bool g_all_installed = false;

}  // namespace

void fresh_guest_context() {
    while (cpu.gate_depth > 0) gate_leave();
    guest_cpu_reset();
}

void prepare_guest() {
    test_guest_window();
    kernel_call_count_restart();  // each test is a run of its own: its first calls are traced
    g_kernel_hooks.heap_alloc = bump_alloc;
    g_kernel_hooks.heap_free = bump_free;
    kernel_data_set_toolkit_base(kDefaultToolkitBase);
    cpu.esp = kStackTop;
}

bool install_imports(std::initializer_list<uint32_t> ordinals) {
    prepare_guest();
    g_all_installed = false;
    test_guest_clear(kTable - 64, 64 + 4 * 400);
    uint32_t i = 0;
    for (uint32_t o : ordinals) store32(kTable + 4 * i++, 0x80000000u | o);
    kernel_thunk_table_set(kTable, i);
    return kernel_thunk_bridge();
}

void install_all_imports() {
    // Afresh each time a test asks: a test of the program before it may have left another
    // table, the layout's window or its own stack in place.
    prepare_guest();
    test_guest_clear(kTable - 64, 64 + 4 * 400);
    uint32_t i = 0;
    for (uint32_t o = 1; o <= 366; ++o) store32(kTable + 4 * i++, 0x80000000u | o);
    for (uint32_t o = 374; o <= 378; ++o) store32(kTable + 4 * i++, 0x80000000u | o);
    kernel_thunk_table_set(kTable, i);
    kernel_thunk_bridge();
    g_all_installed = true;
}

uint32_t slot_of(uint32_t ordinal) { return ordinal <= 366 ? ordinal - 1 : 366 + (ordinal - 374); }

CallResult call_slot(uint32_t slot, std::initializer_list<uint32_t> args, bool cdecl) {
    CallResult r{};
    r.esp_before = cpu.esp;
    guest::push_args(args);
    cpu.kernel_call_return = 0;
    call_indirect(load32(kTable + 4 * slot), kReturnVa);
    if (cdecl) pop_args(static_cast<uint32_t>(4 * args.size()));
    r.eax = cpu.eax;
    r.edx = cpu.edx;
    r.esp_after = cpu.esp;
    r.kernel_call_return = cpu.kernel_call_return;
    cpu.esp = r.esp_before;  // keep later calls sane even after a faulty one
    return r;
}

CallResult call_ordinal(uint32_t ordinal, std::initializer_list<uint32_t> args, bool cdecl) {
    // Another test may have set a table of its own (the layout's) or left this thread without
    // a stack (a fresh guest context).
    GuestVa table = 0;
    uint32_t count = 0;
    kernel_thunk_table_info(&table, &count);
    if (!g_all_installed || table != kTable || count != 366 + 5 || cpu.esp == 0) install_all_imports();
    return call_slot(slot_of(ordinal), args, cdecl);
}

GuestVa guest_scratch(uint32_t size) {
    test_guest_window();
    GuestVa va = g_scratch_next;
    g_scratch_next = (va + size + 15) & ~15u;
    test_guest_clear(va, size);
    return va;
}

GuestVa guest_bytes(const void* data, uint32_t size) {
    GuestVa va = guest_scratch(size);
    guest_write(va, data, size);
    return va;
}

GuestVa guest_string(const std::string& s) { return guest_bytes(s.c_str(), static_cast<uint32_t>(s.size() + 1)); }

}  // namespace kernel_test
