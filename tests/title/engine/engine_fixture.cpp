/*
 * Builds the guest environment of the engine tests and puts host fakes in the dispatch table for
 * run-time, driver and module routines. SetUp prepares guest memory and the fakes' shared state,
 * installs the fakes, and only then calls engine routines that may reach them; TearDown puts the
 * old entries back. The fakes take arguments from the guest stack, answer in eax and finish with
 * ret or by passing on to the real routine. Their state lives at file level, where the fixture's
 * static accessors let tests read and change it.
 */
#include "tests/title/engine/engine_fixture.h"

#include <cstdio>
#include <optional>
#include <ostream>
#include <utility>

#include "host/core/dispatch.h"
#include "host/core/guest_heap.h"
#include "tests/support/code_range.h"
#include "tests/support/guest_window.h"
#include "title/console/crt/crt_names.h"

GUEST_EXTERN(ReturnOne, 0x071CB0)
GUEST_EXTERN(EngImageSetGamma, 0x1B3A65)
GUEST_EXTERN(EngFreeListAlloc, 0x1B9950)
GUEST_EXTERN(EngFreeListFree, 0x1B992E)

using namespace engine_test;

// The position in this table is also the template index of the module's fakes and selects its two
// slots in g_module_previous, so that array needs 26 entries.
const CoreModule engine_test::kCoreModules[13] = {
    {0x40F, 8, 0x1B5AF0, 0x1B5B2E},   {0x401, 16, 0x1B01A8, 0x1B0193},  {0x40D, 0, 0x1C0250, 0x1C0265},
    {0x402, 24, 0x1A42CE, 0x1A4285},  {0x403, 4, 0x1AE6A0, 0x1AE70A},   {0x404, 4, 0x1B01E0, 0x1B022A},
    {0x405, 4, 0x1AC7C9, 0x1AC780},   {0x406, 544, 0x1B1E30, 0x1B2055}, {0x407, 100, 0x1AF883, 0x1AF83A},
    {0x408, 48, 0x1A6D4C, 0x1A6BC7},  {0x409, 100, 0x1B9410, 0x1B942D}, {0x40A, 144, 0x1B19E7, 0x1B186F},
    {0x40B, 40, 0x1BA450, 0x1BA5D0},
};

std::ostream& engine_test::operator<<(std::ostream& os, const EngError& e) {
    char buf[48];
    // The longest text, with a ten-digit class and an eight-digit code, is 24 characters and fits
    // the buffer.
    std::snprintf(buf, sizeof buf, "{%u, 0x%X}", e.error_class, e.code);
    return os << buf;
}

namespace {
GuestHeap g_heap;
std::vector<uint32_t> g_allocations;
// Zero means that no failure is planned. Only fake_malloc counts this down; fake_realloc ignores
// it.
unsigned g_fail_countdown = 0;
uint32_t g_live = 0;
std::vector<std::string> g_events;
std::function<uint32_t(uint32_t, uint32_t, uint32_t, uint32_t)> g_driver;
std::set<GuestVa> g_failing_opens;
std::vector<std::pair<GuestVa, GuestFn>> g_replaced;
// What the table held before the module fakes went in, null where there was nothing. The fakes
// read it to decide whether a real routine can run.
GuestFn g_module_previous[26];
// The tests write anywhere in the plain 4 GB window, also after another test of the program has
// built the real layout; title routines are reached through pointers, so every target counts as
// code for the test.
std::optional<ScopedPlainGuestWindow> g_window;
std::optional<ScopedCodeRange> g_code_range;

// One buffer serves all calls, so the text has to be copied before the next id_text; module_fake
// appends it to a string at once.
char hex_id[16];
const char* id_text(uint32_t id) {
    std::snprintf(hex_id, sizeof hex_id, "%X", id);
    return hex_id;
}

void put(GuestVa va, GuestFn fn) { g_replaced.emplace_back(va, dispatch_replace(va, fn)); }

// void* malloc(size_t)
void fake_malloc() {
    const uint32_t n = stack_arg32(0);
    g_allocations.push_back(n);
    // With a countdown of 1 the next call reaches 0 and fails. The test for zero comes first so
    // that a finished countdown does not wrap round. The size is logged before this, so a failed
    // request shows in the log too.
    if (g_fail_countdown != 0 && --g_fail_countdown == 0) {
        answer_eax(0);
    } else {
        // A request for 0 bytes takes a block of 1, so it gets an address of its own that must be
        // freed like any other.
        answer_eax(g_heap.alloc(n == 0 ? 1 : n, 16));
        if (cpu.eax != 0) ++g_live;
    }
    ret();
}

// void free(void*)
void fake_free() {
    const GuestVa p = stack_arg32(0);
    // Freeing null does nothing; counting it would wrap g_live below zero.
    if (p != 0) {
        g_heap.free(p);
        --g_live;
    }
    ret();
}

// void* realloc(void*, size_t)
void fake_realloc() {
    const GuestVa p = stack_arg32(0);
    const uint32_t n = stack_arg32(1);
    // The data moves to a new block even when it shrinks, so addresses into the old block go
    // stale. If no block is left, the old one stays untouched and the answer is 0.
    const GuestVa q = g_heap.alloc(n == 0 ? 1 : n, 16);
    if (q != 0 && p != 0) {
        // The smaller size limits the copy: a block with 16 bytes remaining copies 16 when grown
        // to 40 and 8 when shrunk to 8.
        const uint32_t keep = std::min(n, g_heap.block_remaining(p));
        for (uint32_t i = 0; i < keep; ++i) store8(q + i, load8(p + i));
        g_heap.free(p);
    } else if (q != 0) {
        // Only a realloc of null adds a live block; a move replaces one block by another and
        // leaves the count alone.
        ++g_live;
    }
    answer_eax(q);
    ret();
}

// void qsort(void* base, size_t count, size_t size, int (*cmp)(const void*, const void*)) for
// 4-byte elements: an insertion sort that asks the guest comparison through the table.
void fake_qsort() {
    const GuestVa base = stack_arg32(0), cmp = stack_arg32(3);
    const uint32_t count = stack_arg32(1);
    EXPECT_EQ(stack_arg32(2), 4u);
    auto less = [&](GuestVa a, GuestVa b) {
        // Arguments go on the stack from right to left, so a ends up first. The comparison leaves
        // them there and the 8 bytes are popped here.
        push32(b);
        push32(a);
        call_indirect(cmp, gva::CrtQsort);
        pop_args(8);
        return static_cast<int32_t>(cpu.eax) < 0;
    };
    // For 3, 1, 2 the first round gives 1, 3, 2 and the second 1, 2, 3. An element moves only past
    // strictly greater ones, so equal elements keep their order, and fewer than two elements cause
    // no comparison.
    for (uint32_t i = 1; i < count; ++i) {
        for (uint32_t j = i; j > 0 && less(base + 4 * j, base + 4 * (j - 1)); --j) {
            const uint32_t t = load32(base + 4 * j);
            store32(base + 4 * j, load32(base + 4 * (j - 1)));
            store32(base + 4 * (j - 1), t);
        }
    }
    ret();
}

// char* strcpy(char*, const char*)
void fake_strcpy() {
    const GuestVa d = stack_arg32(0), s = stack_arg32(1);
    uint32_t i = 0;
    for (; load8(s + i) != 0; ++i) store8(d + i, load8(s + i));
    store8(d + i, 0);
    answer_eax(d);
    ret();
}

void fake_return_one() {
    g_events.push_back("ReturnOne");
    answer_eax(1);
    ret();
}

void fake_gamma() {
    g_events.push_back("gamma");
    answer_eax(1);
    ret();
}

void fake_get_description() {
    answer_eax(kDriverDescription);
    ret();
}

// function(command, a, b, c)
void fake_driver_system() {
    const uint32_t cmd = stack_arg32(0);
    g_events.push_back("cmd:" + std::to_string(cmd));
    // The answer function is looked up at each call, so a test can change it midway. The command
    // is logged before it runs.
    answer_eax(g_driver(cmd, stack_arg32(1), stack_arg32(2), stack_arg32(3)));
    ret();
}

// Module open(object, offset, size) / close(object, offset, size).
template <unsigned I, bool Open>
void module_fake() {
    // The index and direction are template arguments because a fake in the table is a plain
    // function and cannot carry them itself.
    const CoreModule& m = kCoreModules[I];
    g_events.push_back(std::string(Open ? "open:" : "close:") + id_text(m.id));
    // The check comes after logging and before the real routine, so a failing open appears in the
    // events but changes nothing in the module. Closing is not affected.
    if (Open && g_failing_opens.count(m.open)) {
        answer_eax(0);
        return ret();
    }
    // A module routine that exists runs; the others succeed. The default-pipelines module
    // succeeds as well: its pipelines are built from title node definitions these tests lack.
    constexpr uint32_t kDefaultPipelinesModule = 0x40A;
    // Open routines sit in the even slots and close routines in the odd ones: module 3 uses 6 and
    // 7.
    GuestFn real = g_module_previous[2 * I + (Open ? 0 : 1)];
    if (real != nullptr && m.id != kDefaultPipelinesModule) return pass_on(real);
    // Success is answered with the object address that was passed in, where a failed open answers
    // 0.
    answer_eax(stack_arg32(0));
    ret();
}

// The fold runs through the modules in table order. Each previous entry is kept twice: once for
// the fake to pass on to, once for TearDown to restore.
template <unsigned... I>
void put_module_fakes(std::integer_sequence<unsigned, I...>) {
    ((g_module_previous[2 * I] = dispatch_replace(kCoreModules[I].open, as_fake<module_fake<I, true>>),
      g_replaced.emplace_back(kCoreModules[I].open, g_module_previous[2 * I]),
      g_module_previous[2 * I + 1] = dispatch_replace(kCoreModules[I].close, as_fake<module_fake<I, false>>),
      g_replaced.emplace_back(kCoreModules[I].close, g_module_previous[2 * I + 1])),
     ...);
}
}  // namespace

uint32_t EngineTest::driver_default(uint32_t cmd, uint32_t a, uint32_t, uint32_t c) {
    // Fourteen words are the 56 bytes of the description that SetUp clears and fills.
    if (cmd == 4)
        for (uint32_t i = 0; i < 14; ++i) store32(a + 4 * i, load32(kDriverDescription + 4 * i));
    // Each slot gets a different address, so a caller's choice of slot can be recognised: for c =
    // 3 they are 0x1C8000, 0x1C8004 and 0x1C8008.
    if (cmd == 11)
        for (uint32_t i = 0; i < c; ++i) store32(a + 4 * i, kDriverFuncBase + 4 * i);
    return 1;
}

void EngineTest::SetUp() {
    // The window and code range come first, because everything after them writes guest memory or
    // calls guest addresses.
    g_window.emplace();
    g_code_range.emplace();
    guest_cpu_reset();
    cpu.esp = kStackTop;
    test_guest_clear(kGlobals, 0x2000);
    test_guest_clear(0x3BD700, 0x200);
    test_guest_clear(kScratch, 0x10000);
    test_guest_clear(kModuleRegistry, 24);
    g_heap.configure(kHeapStart, kHeapEnd, true);
    g_allocations.clear();
    g_fail_countdown = 0;
    g_live = 0;
    g_events.clear();
    g_failing_opens.clear();
    g_driver = driver_default;

    put(gva::CrtMalloc, as_fake<fake_malloc>);
    put(gva::CrtFree, as_fake<fake_free>);
    put(gva::CrtRealloc, as_fake<fake_realloc>);
    put(gva::CrtQsort, as_fake<fake_qsort>);
    put(gva::CrtStrcpy, as_fake<fake_strcpy>);
    put(gva::ReturnOne, as_fake<fake_return_one>);
    put(gva::EngImageSetGamma, as_fake<fake_gamma>);
    put(gva::EngDriverGetDeviceRecord, as_fake<fake_get_description>);
    put(gva::EngDriverSystem, as_fake<fake_driver_system>);
    put_module_fakes(std::make_integer_sequence<unsigned, 13>{});

    // The driver's description: gamma 1.0, the system function, near and far screen z.
    test_guest_clear(kDriverDescription, 56);
    guest_store<float>(kDriverDescription + 0, 1.0f);
    store32(kDriverDescription + 4, gva::EngDriverSystem);
    guest_store<float>(kDriverDescription + 8, 0.25f);
    guest_store<float>(kDriverDescription + 12, 0.75f);
    put_string(kDefaultAdapterName, "Default adapter");
    make_registry(kModuleRegistry, kModuleRegistryBase);

    // The error module on a part of its own; the memory table's defaults and the free-list
    // hooks, as after EngInit.
    call_guest(gva::EngErrorModuleOpen, {kGlobals, kErrorPartOffset, 8});
    call_guest(gva::EngSetMemoryFuncs, {0});
    store32(kGlobals + 0x140, gva::EngFreeListAlloc);
    store32(kGlobals + 0x144, gva::EngFreeListFree);
    // Opening the error module above went through its own fake and logged "open:40F"; tests should
    // start with an empty log.
    g_events.clear();
}

void EngineTest::TearDown() {
    // Going backwards matters if an address was replaced twice: its oldest entry is then written
    // last and stays.
    for (auto it = g_replaced.rbegin(); it != g_replaced.rend(); ++it) dispatch_replace(it->first, it->second);
    g_replaced.clear();
    for (GuestFn& f : g_module_previous) f = nullptr;
    g_code_range.reset();
    g_window.reset();
}

engine_test::EngError EngineTest::pending_error() {
    // The word at 0x3BD884 is added to kGlobals as an offset, so this follows the error part
    // wherever it was opened. Reading the record this way does not empty it.
    const GuestVa rec = kGlobals + load32(0x3BD884);
    return {load32(rec), load32(rec + 4)};
}

engine_test::EngError EngineTest::take_error() {
    // The result goes near the end of the scratch area, away from the records tests place at its
    // start.
    const GuestVa out = kScratch + 0xFF00;
    call_guest(gva::EngErrorGet, {out});
    return {load32(out), load32(out + 4)};
}

void EngineTest::make_registry(GuestVa va, int32_t base_size, int32_t limit) {
    store32(va + 0, static_cast<uint32_t>(base_size));
    store32(va + 4, static_cast<uint32_t>(base_size));
    store32(va + 8, static_cast<uint32_t>(limit));
    store32(va + 12, 0);
    store32(va + 16, 0);
    store32(va + 20, 0);
}

// A failed ASSERT leaves only this helper; the calling test carries on.
void EngineTest::create_entry_list() { ASSERT_EQ(call_guest(gva::EngRegistryEntriesCreate, {}), 1u); }

// A new call replaces a countdown still running, and 0 cancels it.
void EngineTest::fail_allocation(unsigned nth_from_now) { g_fail_countdown = nth_from_now; }
std::vector<uint32_t>& EngineTest::allocations() { return g_allocations; }
uint32_t EngineTest::live_blocks() { return g_live; }
std::vector<std::string>& EngineTest::events() { return g_events; }
std::function<uint32_t(uint32_t, uint32_t, uint32_t, uint32_t)>& EngineTest::driver_answer() { return g_driver; }
std::set<GuestVa>& EngineTest::failing_opens() { return g_failing_opens; }

void EngineTest::put_string(GuestVa va, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) store8(va + static_cast<uint32_t>(i), static_cast<uint8_t>(s[i]));
    store8(va + static_cast<uint32_t>(s.size()), 0);
}

std::string EngineTest::get_string(GuestVa va) {
    std::string s;
    // The string must end in a zero byte, as nothing else stops the loop.
    for (uint8_t c; (c = load8(va)) != 0; ++va) s.push_back(static_cast<char>(c));
    return s;
}
