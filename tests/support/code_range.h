#pragma once
// The range of guest addresses that indirect calls accept as code, held for a scope. Building
// the real layout sets it to the synthetic title's executable section, which leaves out every
// translated title routine; tests that call title code through pointers over a plain window
// open it (0, 0: every target is code) and put back what was there when they end.
#include "host/core/icall.h"

class ScopedCodeRange {
public:
    explicit ScopedCodeRange(GuestVa lo = 0, GuestVa hi = 0) : lo_(g_code_range_lo), hi_(g_code_range_hi) {
        icall_code_range_set(lo, hi);
    }
    ~ScopedCodeRange() { icall_code_range_set(lo_, hi_); }
    ScopedCodeRange(const ScopedCodeRange&) = delete;
    ScopedCodeRange& operator=(const ScopedCodeRange&) = delete;

private:
    GuestVa lo_, hi_;
};
