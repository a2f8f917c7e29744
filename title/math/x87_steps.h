#pragma once
// Step sequences that many routines of the math core repeat in the same guest order. Record
// addresses are given as callables so that a routine that re-reads its pointer argument from
// the frame for every component keeps doing so. The component loops are unrolled whole: the
// compiler then sees every x87 register a step writes and the next step overwrites, and keeps
// only the last write instead of storing each one.
#include <cstdint>

#include "host/core/translated.h"

namespace guest::mathsteps {

// sub esp, 4 / fstp dword [esp]: st(0) becomes a single argument slot.
inline void push_st0(Routine& rt) {
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
}

// Calls fn with st(0) passed as a single and removes the slot; fn's st(0) result stays.
inline void call_st0(Routine& rt, GuestVa fn, GuestVa return_va) {
    push_st0(rt);
    rt.call(fn, return_va);
    pop_args(4);
}

// Record in argument slot n, re-read at every use.
struct ArgRecord {
    unsigned slot;
    GuestVa operator()() const { return arg32(slot); }
};
// The same read through the Routine, whose known frame then gives the pointer where the caller
// just pushed it (steps that run in place of a call).
struct FrameArgRecord {
    Routine& rt;
    unsigned slot;
    GuestVa operator()() const { return rt.known_frame.arg32(slot); }
};
// A record at a fixed address (a local).
struct AtRecord {
    GuestVa va;
    GuestVa operator()() const { return va; }
};

// ((a0 b0 + a1 b1) + a2 b2) (+ a3 b3), left in st(0): each product pushed and added beneath.
template <class A, class B>
inline void dot(Routine& rt, A a, B b, unsigned count) {
    rt.fld_f32(a());
    rt.fmul(loadf32(b()));
#pragma GCC unroll 8
    for (unsigned i = 1; i < count; ++i) {
        rt.fld_f32(a() + 4 * i);
        rt.fmul(loadf32(b() + 4 * i));
        rt.faddp(1);
    }
}

// rec.i = factor rec.i for the first `count` components, in order (push factor, multiply,
// store).
template <class R>
inline void scale_by(Routine& rt, GuestVa factor, R rec, unsigned count) {
#pragma GCC unroll 8
    for (unsigned i = 0; i < count; ++i) {
        rt.fld_f32(factor);
        rt.fmul(loadf32(rec() + 4 * i));
        rt.fstp_f32(rec() + 4 * i);
    }
}

// out.i = a.i + b.i or a.i - b.i, each component stored before the next is read.
template <class Out, class A, class B>
inline void add_components(Routine& rt, Out out, A a, B b, unsigned count, bool subtract) {
#pragma GCC unroll 8
    for (unsigned i = 0; i < count; ++i) {
        rt.fld_f32(a() + 4 * i);
        if (subtract)
            rt.fsub(loadf32(b() + 4 * i));
        else
            rt.fadd(loadf32(b() + 4 * i));
        rt.fstp_f32(out() + 4 * i);
    }
}

// out.i = ((b.i - a.i) t) + a.i with out, a, b, t in argument slots 0 to 3; a.i is read twice.
inline void lerp3(Routine& rt) {
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 12; i += 4) {
        rt.fld_f32(arg32(2) + i);
        rt.fsub(loadf32(arg32(1) + i));
        rt.fmul(argf32(3));
        rt.fadd(loadf32(arg32(1) + i));
        rt.fstp_f32(arg32(0) + i);
    }
}

// out.i = ((b.i - a.i) t) + a.i for three components, every step stored to out as a single
// before the next reads it back: all differences, then all products with the single at t,
// then all sums. out must not overlap a or b.
inline void lerp3_stored(Routine& rt, GuestVa out, GuestVa a, GuestVa b, GuestVa t) {
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 12; i += 4) {
        rt.fld_f32(b + i);
        rt.fsub(loadf32(a + i));
        rt.fstp_f32(out + i);
    }
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 12; i += 4) {
        rt.fld_f32(out + i);
        rt.fmul(loadf32(t));
        rt.fstp_f32(out + i);
    }
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 12; i += 4) {
        rt.fld_f32(out + i);
        rt.fadd(loadf32(a + i));
        rt.fstp_f32(out + i);
    }
}

}  // namespace guest::mathsteps
