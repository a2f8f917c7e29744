#pragma once
// The frame of a callback or step run in place by its caller's held form: the caller has found
// the table holding the routine (and whatever it runs in place), and pushed its arguments itself,
// so until the routine calls through the table only its own steps run between the pushes and its
// return. Its argument slots, its saved ebp and its float locals are then read from the values it
// stored there, which nothing else writes in between: the steps write the records they are
// handed and the words below their frames. Every word still goes to the guest stack. After a call
// through the table (a hook or fake may write anything) the saved ebp is read back from it, and
// in the form as written (Held false: the routine's own GUEST_FUNCTION, or a hook or fake in the
// way) every word is.
#include <cstdint>

#include "host/core/translated.h"

namespace guest {
template <bool Held, uint32_t Args, uint32_t Locals = 0>
struct HeldStepFrame {
    uint32_t args[Args];  // the held form's copies, in argument order
    uint32_t saved = 0;
    bool saved_held = Held;
    float locals[Locals > 0 ? Locals : 1] = {};

    // push ebp / mov ebp, esp / sub esp, 4 x Locals
    void enter() {
        if constexpr (Held) saved = cpu.ebp;
        frame_enter(4 * Locals);
    }
    // After a call through the table: the saved ebp is read back at the leave.
    void called() { saved_held = false; }
    // mov esp, ebp / pop ebp
    void leave() {
        if (Held && saved_held) {
            cpu.esp = cpu.ebp + 4;
            set_ebp(saved);
        } else {
            frame_leave();
        }
    }
    // Argument slot n, read before any call through the table.
    uint32_t arg(uint32_t n) const {
        if constexpr (Held)
            return args[n];
        else
            return arg32(n);
    }
    // Local k at ebp - 4 x Locals + 4k: fstp dword [it], and the float read back (before any
    // call through the table).
    GuestVa local_va(uint32_t k) const { return cpu.ebp - 4 * Locals + 4 * k; }
    void fstp_local(Routine& rt, uint32_t k) {
        if constexpr (Held) locals[k] = static_cast<float>(rt.st(0));
        rt.fstp_f32(local_va(k));
    }
    GuestF32 local(uint32_t k) const {
        if constexpr (Held)
            return GuestF32{locals[k]};
        else
            return loadf32(local_va(k));
    }
};
}  // namespace guest
