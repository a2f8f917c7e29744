#pragma once
// The guest window of the title benchmarks: 4 GB plus a guard, mapped once per program, with
// the flat dispatch array built over it. Benchmarks then write the constants and records their
// routines read.
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/core/translated.h"

inline void bench_guest_window() {
    static const bool mapped = [] {
        void* p = mmap(nullptr, (size_t{1} << 32) + (size_t{1} << 16), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            std::perror("mmap");
            std::abort();
        }
        guest_memory_base = static_cast<uint8_t*>(p);
        dispatch_build_flat();
        return true;
    }();
    (void)mapped;
}
