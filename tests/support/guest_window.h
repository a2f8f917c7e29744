#pragma once
// A plain guest window for tests of translated code and host routines that only need guest
// memory: 4 GB plus a guard, readable and writable, committed lazily by the host. It is mapped
// once per process and sets guest_memory_base; tests write the constants, tables and records
// they need at the guest addresses their routines read.
#include <cstdint>

#include "host/core/guest_types.h"

// Maps the window on first use (aborts the test program when it cannot) and returns its base.
// Once the real layout is built in the process (tests/support/guest_layout.h), returns the
// layout's base instead; its RAM, contiguous window and apertures are read-write.
uint8_t* test_guest_window();

// Zeroes [va, va + size) of the test window.
void test_guest_clear(GuestVa va, uint32_t size);

// Puts the plain window under guest_memory_base for as long as it lives, also in a process that
// has built the real layout, and puts the previous base back when it leaves scope. Tests that
// write anywhere in the 4 GB (the layout maps only its regions) hold one; no other thread may
// touch guest memory meanwhile.
class ScopedPlainGuestWindow {
public:
    ScopedPlainGuestWindow();
    ~ScopedPlainGuestWindow();
    ScopedPlainGuestWindow(const ScopedPlainGuestWindow&) = delete;
    ScopedPlainGuestWindow& operator=(const ScopedPlainGuestWindow&) = delete;

private:
    uint8_t* previous_;
};
