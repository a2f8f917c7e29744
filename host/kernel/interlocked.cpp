/*
 * Carries out the guest's interlocked operations directly on host memory. Each routine first turns
 * the guest address into a host pointer, or into null when the range is unusable, and then applies
 * a sequentially consistent builtin to it. The list routines swap a head link atomically and
 * afterwards repair the neighbouring links with ordinary stores, testing each link read from guest
 * memory before writing through it.
 */
#include "host/kernel/interlocked.h"

#include "host/core/guest_memory.h"
#include "host/kernel/rtl_guest.h"

// Host atomics work on the host bytes of the guest window. The guest's words need not be
// aligned; x86 locked instructions are atomic on unaligned words too.
namespace {

uint32_t* word(GuestVa va) {
    if (va == 0 || !rtl::guest_range_ok(va, 4)) return nullptr;
    return reinterpret_cast<uint32_t*>(guest_ptr(va));
}

uint64_t* qword(GuestVa va) {
    if (va == 0 || !rtl::guest_range_ok(va, 8)) return nullptr;
    return reinterpret_cast<uint64_t*>(guest_ptr(va));
}

// An entry is usable only if both links, 8 bytes in all, are mapped.
bool entry_ok(GuestVa va) { return va != 0 && rtl::guest_range_ok(va, 8); }

}  // namespace

// The sum wraps, so 0xFFFFFFFF becomes 0, the same answer as for an unusable address.
uint32_t interlocked_increment(GuestVa addend) {
    uint32_t* p = word(addend);
    return p ? __atomic_add_fetch(p, 1u, __ATOMIC_SEQ_CST) : 0;
}

uint32_t interlocked_decrement(GuestVa addend) {
    uint32_t* p = word(addend);
    return p ? __atomic_sub_fetch(p, 1u, __ATOMIC_SEQ_CST) : 0;
}

uint32_t interlocked_exchange(GuestVa target, uint32_t value) {
    uint32_t* p = word(target);
    return p ? __atomic_exchange_n(p, value, __ATOMIC_SEQ_CST) : 0;
}

uint32_t interlocked_exchange_add(GuestVa addend, uint32_t value) {
    uint32_t* p = word(addend);
    return p ? __atomic_fetch_add(p, value, __ATOMIC_SEQ_CST) : 0;
}

uint32_t interlocked_compare_exchange(GuestVa destination, uint32_t exchange, uint32_t comparand) {
    uint32_t* p = word(destination);
    if (!p) return 0;
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    // On success comparand still equals the word's previous value, so one return serves both
    // outcomes.
    return comparand;  // on failure the builtin wrote the current value here
}

uint64_t ex_interlocked_add_large_integer(GuestVa addend, uint64_t increment) {
    uint64_t* p = qword(addend);
    if (!p) return 0;
    if (reinterpret_cast<uintptr_t>(p) % 8 == 0) {
        uint64_t old = __atomic_load_n(p, __ATOMIC_SEQ_CST);
        // A failed exchange reloads old with the current value, so the next round adds to fresh
        // data.
        while (!__atomic_compare_exchange_n(p, &old, old + increment, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
        }
        return old;
    }
    uint64_t old = load64(addend);
    store64(addend, old + increment);
    return old;
}

void ex_interlocked_add_large_statistic(GuestVa addend, uint32_t increment) {
    // Widening through int32_t keeps the sign: 0xFFFFFFFF becomes 64-bit -1, and the wrapping add
    // then subtracts one.
    ex_interlocked_add_large_integer(addend, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(increment))));
}

uint64_t ex_interlocked_compare_exchange64(GuestVa destination, uint64_t exchange, uint32_t comparand) {
    uint64_t* p = qword(destination);
    if (!p) return 0;
    // With 0x0000000100000005 in memory and a comparand of 5 the compare fails, and the full
    // 64-bit value is returned.
    uint64_t expected = comparand;
    __atomic_compare_exchange_n(p, &expected, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected;
}

uint32_t exf_interlocked_insert_head_list(GuestVa entry, GuestVa head) {
    uint32_t* flink = word(head);
    if (!flink || !entry_ok(entry)) return 0;
    uint32_t first = __atomic_exchange_n(flink, entry, __ATOMIC_SEQ_CST);
    store32(entry, first);
    store32(entry + 4, head);
    // In an empty list first is the head itself, so this store sets the head's Blink and both of
    // its links end up naming the entry.
    if (entry_ok(first)) store32(first + 4, entry);
    return first;
}

uint32_t exf_interlocked_insert_tail_list(GuestVa entry, GuestVa head) {
    uint32_t* blink = word(head + 4);
    if (!blink || !entry_ok(entry)) return 0;
    uint32_t last = __atomic_exchange_n(blink, entry, __ATOMIC_SEQ_CST);
    store32(entry, head);
    store32(entry + 4, last);
    // For an empty list last is the head, and this store fills in its Flink.
    if (entry_ok(last)) store32(last, entry);
    return last;
}

uint32_t exf_interlocked_remove_head_list(GuestVa head) {
    uint32_t* flink = word(head);
    if (!flink) return 0;
    uint32_t first = __atomic_load_n(flink, __ATOMIC_SEQ_CST);
    for (;;) {
        // A link into unmapped memory ends the list as well: the host never follows it.
        if (first == head || !entry_ok(first)) return 0;
        uint32_t next = load32(first);
        // If another thread changed the head, the failed exchange refreshes first and the loop
        // tests it again from the top. Removing the sole entry stores head into its own Flink, and
        // the next line does the same for Blink, leaving an empty list.
        if (__atomic_compare_exchange_n(flink, &first, next, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
            if (entry_ok(next)) store32(next + 4, head);
            return first;
        }
    }
}

void ex_initialize_read_write_lock(GuestVa lock) {
    if (lock != 0 && rtl::guest_range_ok(lock, 24)) std::memset(guest_ptr(lock), 0, 24);
}
