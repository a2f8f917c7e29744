#pragma once
// The kernel's interlocked helpers on guest memory: 32-bit increment, decrement, exchange,
// exchange-add and compare-exchange; 64-bit add and compare-exchange; insertion into and
// removal from doubly linked guest lists; and the read-write lock record.
//
// Each operand is a guest address. An address of 0, or one whose bytes are not mapped guest
// memory, is never touched: the operation answers 0.
#include <cstdint>

#include "host/core/guest_types.h"

uint32_t interlocked_increment(GuestVa addend);                       // new value
uint32_t interlocked_decrement(GuestVa addend);                       // new value
uint32_t interlocked_exchange(GuestVa target, uint32_t value);        // previous value
uint32_t interlocked_exchange_add(GuestVa addend, uint32_t value);    // previous value
// Stores exchange when the word equals comparand; the previous value either way.
uint32_t interlocked_compare_exchange(GuestVa destination, uint32_t exchange, uint32_t comparand);

// Addend (64-bit) += increment; the previous value. Atomic when the word is 8-byte aligned
// on the host, else a plain read-add-write.
uint64_t ex_interlocked_add_large_integer(GuestVa addend, uint64_t increment);
// As above with a sign-extended 32-bit increment; returns nothing.
void ex_interlocked_add_large_statistic(GuestVa addend, uint32_t increment);
// The comparand is 32-bit and zero-extended, so a value with a non-zero high half never
// matches. The previous value.
uint64_t ex_interlocked_compare_exchange64(GuestVa destination, uint64_t exchange, uint32_t comparand);

// Guest list entries are {Flink, Blink}; an empty head points at itself. Only the exchange
// of the head's link is atomic; the other link stores are plain.
uint32_t exf_interlocked_insert_head_list(GuestVa entry, GuestVa head);  // head's previous Flink
uint32_t exf_interlocked_insert_tail_list(GuestVa entry, GuestVa head);  // head's previous Blink
uint32_t exf_interlocked_remove_head_list(GuestVa head);                 // removed entry or 0

// Zeroes the 24-byte lock record. The lock itself gives no exclusion.
void ex_initialize_read_write_lock(GuestVa lock);
