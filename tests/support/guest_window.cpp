#include "tests/support/guest_window.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/core/guest_memory.h"
#include "host/core/memory_layout.h"

namespace {
// The plain window, mapped on first use.
uint8_t* plain_window() {
    static uint8_t* base = [] {
        const size_t size = (size_t{1} << 32) + (size_t{1} << 16);
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            std::perror("test_guest_window: mmap");
            std::abort();
        }
        return static_cast<uint8_t*>(p);
    }();
    return base;
}
}  // namespace

uint8_t* test_guest_window() {
    // A process that has built the real layout uses its window: guest_memory_base belongs to
    // the layout from then on (or to the plain window while a ScopedPlainGuestWindow lives).
    if (memory_layout_ready()) return guest_memory_base;
    uint8_t* base = plain_window();
    if (!guest_memory_base) guest_memory_base = base;
    return base;
}

ScopedPlainGuestWindow::ScopedPlainGuestWindow() : previous_(guest_memory_base) { guest_memory_base = plain_window(); }

ScopedPlainGuestWindow::~ScopedPlainGuestWindow() { guest_memory_base = previous_; }

void test_guest_clear(GuestVa va, uint32_t size) {
    std::memset(test_guest_window() + va, 0, size);
}
