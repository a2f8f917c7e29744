/*
 * Finds the guest address behind a bus address by putting questions to a table of function
 * pointers in a fixed order and stopping at the first that applies. The table in force hangs on
 * one atomic pointer, which starts at the guest's own answers and can be swapped by an override.
 * The result also names the class that decided it.
 */
#include "host/core/bus_address.h"

#include <atomic>

#include "host/core/contig_arena.h"
#include "host/core/guest_heap.h"
#include "host/core/memory_layout.h"

namespace {

// The page map has one entry per 4 KB page, so its query checks the range before it indexes.
const BusMemoryQueries kGuestQueries = {
    [](uint32_t a) { return heap_address_given_as_physical(a); },
    [](uint32_t a) { return physical_is_from_image(a); },
    [](uint32_t a) { return physical_is_from_contig(a); },
    [](uint32_t a) { return a < kContigPages * 4096u && contig_page_map()[a >> 12].load(std::memory_order_relaxed) ? 1 : 0; },
    [] { return contig_high_water(); },
    [] { return guest_memory_state().code_lo; },
    [] { return guest_memory_state().code_hi; },
    [] { return guest_memory_state().image_lo; },
    [] { return guest_memory_state().image_hi; },
    [] { return guest_memory_state().stack_base; },
    [] { return guest_memory_state().stack_base + guest_memory_state().stack_size; },
};
std::atomic<const BusMemoryQueries*> g_queries{&kGuestQueries};

}  // namespace

void bus_memory_queries_override(const BusMemoryQueries* q) { g_queries.store(q ? q : &kGuestQueries); }

BusResolution bus_resolve(uint32_t a) {
    // Loaded once, so one resolution asks a single table even if an override lands meanwhile.
    const BusMemoryQueries& q = *g_queries.load();
    const GuestVa window = a + kContigWindowVa;
    if (q.heap_physical(a)) return {a, BusClass::kHeapPhysical};
    if (q.identity(a)) return {a, BusClass::kImageGranule};
    if (q.contiguous(a)) return {window, BusClass::kContigGranule};
    if (q.contig_page(a)) return {window, BusClass::kContigPage};
    const uint32_t high_water = q.contig_high_water();
    // With the high water at 0x200000, a code address 0x150000 becomes 0x80150000, while one at
    // 0x250000 goes on to the image test.
    if (a >= q.code_lo() && a < q.code_hi() && a < high_water && a < kGuestRamSize) return {window, BusClass::kCode};
    if (a >= q.image_lo() && a < q.image_hi()) return {a, BusClass::kImage};
    if (a >= q.stack_lo() && a < q.stack_hi()) return {a, BusClass::kStack};
    if (a >= high_water) return {a, BusClass::kAboveHighWater};
    return {window, BusClass::kBelowHighWater};
}
