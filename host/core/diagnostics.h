#pragma once
// Development aids, silent unless switched on: the write watch (ZUZAZE_WATCH) and the peek
// (ZUZAZE_PEEK).
#include <cstdint>

#include "host/core/guest_types.h"

// Which guest windows exist; the watch and the peek touch only these. Taken from the memory
// layout unless diag_windows_set gave them (tests).
struct GuestWindowPresence {
    uint32_t ram_size = 0;   // RAM from 0x10000 up to this size
    bool contiguous = false; // 0x80000000, 64 MB
    bool nv2a = false;       // 0xFD000000, 16 MB
    bool mcpx = false;       // 0xFE800000, 8 MB
    bool flash = false;      // 0xFF000000, 1 MB
};
void diag_windows_set(const GuestWindowPresence& windows);
GuestWindowPresence diag_windows();

// True when a and the three bytes after it lie in one present window.
bool watch_addr_mapped(GuestVa a);

// A pointer chain "[[base]]+offset": depth = number of leading '[', then a number in C
// notation, any ']', optionally '+' and a number. Advances p past the item; false when the
// item does not start (after its brackets) with a number.
struct ChainItem {
    unsigned depth = 0;
    uint32_t base = 0;
    uint32_t offset = 0;
};
bool chain_item_parse(const char*& p, ChainItem& item);

// Follows `depth` pointers from base (stopping at an unmapped address or a zero pointer) and
// adds the offset; false when the chain is not (yet) resolved.
bool chain_resolve(const ChainItem& item, GuestVa& out);

// Memory layout, at its end (memory_layout_hooks.watch_arm): reads ZUZAZE_WATCH and arms the
// watch (depth 0) or starts the resolver thread (deeper chains). Nothing when the variable is
// empty or a watch is armed.
void write_watch_init();

// Arms the watch on the word at `a`: 1 on success, 0 otherwise (with a message).
int watch_arm(GuestVa a);
void watch_disarm();
// True once the watched page is protected and the arming line written: a write from then on is
// reported.
bool watch_armed();

// Resolves the chain (up to 15,000 rounds of 20 ms) and arms the watch; detached thread body.
void watch_resolver_thread(ChainItem chain);
// Rounds the resolver has ended without arming (the chain not yet set), each after reading the
// whole chain afresh.
unsigned watch_resolver_rounds();

// Prints the ZUZAZE_PEEK words on one line labelled `label` ("peek" when null).
void peek_report(const char* label);
