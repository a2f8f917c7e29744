#pragma once
// A word of a routine's own frame (a local below its ebp, or an argument slot the steps write)
// that the steps store and then read back before anything that could write it runs: the read
// gives the word just stored from the host register that stored it, rather than through a
// store-to-load round trip in guest memory, and the store still goes to the guest stack, where
// the guest and any later read find it.
//
// The word is exact while the steps between its store and its read store only through it or to
// other words at known places of the frame; a store through a pointer (which may point anywhere,
// the frame too) needs stored() or forget() before the next read, and so does a call through the
// table (a callee, hook or fake may write anything). The small leaves use it in straight-line
// steps, where the compiler folds the test of the kept flag away.
#include <bit>
#include <cstdint>

#include "host/core/translated.h"

namespace guest {
class FrameLocal {
public:
    explicit FrameLocal(GuestVa va) : va_(va) {}
    GuestVa va() const { return va_; }

    // mov [local], v
    void store32(Routine& rt, uint32_t v) {
        rt.known_frame.store32(va_, v);
        keep_(v);
    }
    // fst dword [local] / fstp dword [local]: st(0) rounded to single at the store.
    void fst_f32(Routine& rt) {
        const float f = static_cast<float>(rt.st(0));
        rt.fst_f32(va_);
        keep_(std::bit_cast<uint32_t>(f));
    }
    void fstp_f32(Routine& rt) {
        fst_f32(rt);
        rt.fpop();
    }

    // The word the steps just read from the local by other means (no store since).
    void read_as(uint32_t bits) { keep_(bits); }

    // mov r, [local] / a float operand [local]
    uint32_t load32() const { return kept_ ? bits_ : guest::load32(va_); }
    GuestF32 loadf32() const {
        if (kept_) return std::bit_cast<float>(bits_);
        return guest::loadf32(va_);
    }
    // fld dword [local]
    void fld_f32(Routine& rt) const { rt.fld(loadf32()); }

    // After a store of `bytes` bytes at va through a pointer: a store over the word drops it.
    void stored(GuestVa va, uint32_t bytes) {
        if (va - va_ + (bytes - 1) < 4 + (bytes - 1)) kept_ = false;
    }
    // After a call through the table.
    void forget() { kept_ = false; }

private:
    void keep_(uint32_t bits) {
        bits_ = bits;
        kept_ = true;
    }

    GuestVa va_;
    uint32_t bits_ = 0;
    bool kept_ = false;
};
}  // namespace guest
