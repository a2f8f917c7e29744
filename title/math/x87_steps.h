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
inline void push_st0() {
    cpu.esp -= 4;
    fstp_f32(cpu.esp);
}

// Calls fn with st(0) passed as a single and removes the slot; fn's st(0) result stays.
inline void call_st0(GuestVa fn, GuestVa return_va) {
    push_st0();
    call(fn, return_va);
    pop_args(4);
}

// Record in argument slot n, re-read at every use.
struct ArgRecord {
    unsigned slot;
    GuestVa operator()() const { return arg32(slot); }
};
// A record at a fixed address (a local).
struct AtRecord {
    GuestVa va;
    GuestVa operator()() const { return va; }
};

// ((a0 b0 + a1 b1) + a2 b2) (+ a3 b3), left in st(0): each product pushed and added beneath.
// The steps go to x: the register file (X87File) or a stretch that keeps them in host registers
// (X87InRegisters).
template <class X, class A, class B>
inline void dot(X& x, A a, B b, unsigned count) {
    x.fld_f32(a());
    x.fmul(loadf32(b()));
#pragma GCC unroll 8
    for (unsigned i = 1; i < count; ++i) {
        x.fld_f32(a() + 4 * i);
        x.fmul(loadf32(b() + 4 * i));
        x.faddp(1);
    }
}
template <class A, class B>
inline void dot(A a, B b, unsigned count) {
    X87File x;
    dot(x, a, b, count);
}

// rec.i = factor rec.i for the first `count` components, in order (push factor, multiply,
// store).
template <class X, class R>
inline void scale_by(X& x, GuestVa factor, R rec, unsigned count) {
#pragma GCC unroll 8
    for (unsigned i = 0; i < count; ++i) {
        x.fld_f32(factor);
        x.fmul(loadf32(rec() + 4 * i));
        x.fstp_f32(rec() + 4 * i);
    }
}
template <class R>
inline void scale_by(GuestVa factor, R rec, unsigned count) {
    X87File x;
    scale_by(x, factor, rec, count);
}

// out.i = a.i + b.i or a.i - b.i, each component stored before the next is read.
template <class Out, class A, class B>
inline void add_components(Out out, A a, B b, unsigned count, bool subtract) {
#pragma GCC unroll 8
    for (unsigned i = 0; i < count; ++i) {
        fld_f32(a() + 4 * i);
        if (subtract)
            fsub(loadf32(b() + 4 * i));
        else
            fadd(loadf32(b() + 4 * i));
        fstp_f32(out() + 4 * i);
    }
}

// out.i = ((b.i - a.i) t) + a.i with out, a, b, t in argument slots 0 to 3; a.i is read twice.
inline void lerp3() {
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 12; i += 4) {
        fld_f32(arg32(2) + i);
        fsub(loadf32(arg32(1) + i));
        fmul(argf32(3));
        fadd(loadf32(arg32(1) + i));
        fstp_f32(arg32(0) + i);
    }
}

// out.i = ((b.i - a.i) t) + a.i for three components, every step stored to out as a single
// before the next reads it back: all differences, then all products with the single at t,
// then all sums. out must not overlap a or b.
inline void lerp3_stored(GuestVa out, GuestVa a, GuestVa b, GuestVa t) {
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 12; i += 4) {
        fld_f32(b + i);
        fsub(loadf32(a + i));
        fstp_f32(out + i);
    }
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 12; i += 4) {
        fld_f32(out + i);
        fmul(loadf32(t));
        fstp_f32(out + i);
    }
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 12; i += 4) {
        fld_f32(out + i);
        fadd(loadf32(a + i));
        fstp_f32(out + i);
    }
}

}  // namespace guest::mathsteps
