#pragma once
// The frame words a geometric test's held form takes from host copies. In the held form (the
// table found holding every callee, held_calls.h) only the callees' steps run between the test's
// own steps, and they write the vectors they are handed and the words below their own frames,
// never the test's argument slots, its saved ebp or a scalar local whose address no callee is
// handed: such a word still holds what the test read or stored there, so the held form takes
// that value instead of reading the word back. Every store still goes to the guest frame. In the
// form as written (Held false: a hook or fake sits at a callee) every read goes to guest memory.
//
//   HeldWord<kHeld> q(cpu.ebp - 196);
//   q.fstp(rt);                 // fstp dword [ebp-196]
//   rt.fdiv(q.f32());           // fdiv dword [ebp-196]
//
// A word whose address a callee is handed must not be kept here.
#include <bit>
#include <cstdint>

#include "host/core/translated.h"

namespace guest {

template <bool Held>
class HeldWord {
public:
    explicit HeldWord(GuestVa va) : va_(va) {}
    // A word stored before the held code (an argument slot): read once here.
    static HeldWord loaded(GuestVa va) {
        HeldWord w(va);
        if constexpr (Held) w.v_ = load32(va);
        return w;
    }

    GuestVa va() const { return va_; }
    // mov r, [va]
    uint32_t load() const {
        if constexpr (Held)
            return v_;
        else
            return load32(va_);
    }
    // A float operand [va] of an x87 step.
    GuestF32 f32() const {
        if constexpr (Held)
            return std::bit_cast<float>(v_);
        else
            return loadf32(va_);
    }
    // mov [va], w
    void store(uint32_t w) {
        store32(va_, w);
        v_ = w;
    }
    // fld dword [va]
    void fld(Routine& rt) const { rt.fld(f32()); }
    // fst / fstp dword [va]: st(0) rounded to single at the store, as fst_f32 rounds it.
    void fst(Routine& rt) {
        if constexpr (Held) v_ = std::bit_cast<uint32_t>(static_cast<float>(rt.st(0)));
        rt.fst_f32(va_);
    }
    void fstp(Routine& rt) {
        fst(rt);
        rt.fpop();
    }

private:
    GuestVa va_;
    uint32_t v_ = 0;
};

// The saved ebp of a test's own frame, taken at the leave from the value pushed in the held form;
// the frame entered and left through the Routine (rt.known_frame.enter / leave) or without it
// (frame_enter / frame_leave).
template <bool Held>
class HeldSavedEbp {
public:
    // push ebp / mov ebp, esp / sub esp, locals
    void enter(Routine& rt, uint32_t locals) {
        if constexpr (Held) saved_ = cpu.ebp;
        rt.known_frame.enter(locals);
    }
    void enter(uint32_t locals) {
        if constexpr (Held) saved_ = cpu.ebp;
        frame_enter(locals);
    }
    // mov esp, ebp / pop ebp
    void leave(Routine& rt) const {
        if constexpr (Held)
            pop_saved_();
        else
            rt.known_frame.leave();
    }
    void leave() const {
        if constexpr (Held)
            pop_saved_();
        else
            frame_leave();
    }

private:
    void pop_saved_() const {
        cpu.esp = cpu.ebp + 4;
        set_ebp(saved_);
    }
    uint32_t saved_ = 0;
};

}  // namespace guest
