#pragma once
// Words of a routine's own frame (its locals and argument slots) that the held form of the
// routine (title/common/held_calls.h) reads from host copies. The routine stores every word to
// its frame as the guest does; in the held form only steps run in place run between the store
// and the guest's load of it, and they write their own frames, below this one, and what they are
// handed a pointer to, never a word kept here. So the held form takes the value it stored (an
// argument slot: the value loaded once) where the guest loads it, and the store-to-load round
// trip through guest memory leaves the chain of the steps. The form as written, in which a hook
// or fake may run and write anything, loads each word from the frame as before.
//
//   FrameWord<Held> dist(cpu.ebp - 196);
//   dist.fstp(*this);           // fstp dword [ebp-196]
//   fmul(dist.f32());           // fmul dword [ebp-196]
//
// A word whose address a step is handed must not be kept here.
//
// FrameWord<true, HeldPrecision::kSingle> (kWider) serves the held form compiled for the single
// (a wider) precision control, tested once before it; the control word cannot change there, as
// nothing in the held form can write it. Each access tells the compiler so, since it reads the
// control word again at each rounding after the guest's stores: the rounding's test and the other
// precision's path then leave the chain.
#include <bit>
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/held_calls.h"

namespace guest {

template <bool Held, HeldPrecision P = HeldPrecision::kAny>
class FrameWord {
    static_assert(Held || P == HeldPrecision::kAny, "the precision is known in the held form only");

public:
    // A word the routine stores before it reads it.
    explicit FrameWord(GuestVa va) : va_(va) {}
    // A word stored earlier (an argument slot, a local set before the held code): read once here.
    static FrameWord loaded(GuestVa va) {
        FrameWord w(va);
        if constexpr (Held) w.v_ = load32(va);
        return w;
    }

    GuestVa va() const { return va_; }
    // mov [va], w
    void store(uint32_t w) {
        precision_known<P>();
        store32(va_, w);
        v_ = w;
    }
    // mov r, [va]
    uint32_t load() const {
        precision_known<P>();
        if constexpr (Held)
            return v_;
        else
            return load32(va_);
    }
    // A float operand [va] of an x87 step.
    GuestF32 f32() const {
        precision_known<P>();
        if constexpr (Held)
            return std::bit_cast<float>(v_);
        else
            return loadf32(va_);
    }
    // fld dword [va]
    void fld(Routine& rt) const { rt.fld(f32()); }
    // fst / fstp dword [va]: st(0) rounded to single at the store, as fst_f32 rounds it.
    void fst(Routine& rt) {
        precision_known<P>();
        if constexpr (Held) v_ = std::bit_cast<uint32_t>(static_cast<float>(rt.st(0)));
        rt.fst_f32(va_);
    }
    void fstp(Routine& rt) {
        precision_known<P>();
        if constexpr (Held) v_ = std::bit_cast<uint32_t>(static_cast<float>(rt.st(0)));
        rt.fstp_f32(va_);
    }

private:
    GuestVa va_;
    uint32_t v_ = 0;
};

}  // namespace guest
