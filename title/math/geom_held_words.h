#pragma once
// What a geometric test's held form takes from host copies. In the held form (the table found
// holding every callee, held_calls.h) only the callees' steps run between the test's own steps,
// and they write the vectors they are handed and the words below their own frames, never the
// test's argument slots, its saved ebp or a scalar local whose address no callee is handed: such
// a word still holds what the test read or stored there, so the held form takes that value
// instead of reading the word back. Every store still goes to the guest frame. In the form as
// written (Held false: a hook or fake sits at a callee) every read goes to guest memory.
//
// The scalar words are FrameWord<Held> (held_frame_words.h):
//
//   FrameWord<kHeld> q(cpu.ebp - 196);
//   q.fstp(rt);                 // fstp dword [ebp-196]
//   rt.fdiv(q.f32());           // fdiv dword [ebp-196]
//
// A word whose address a callee is handed must not be kept there.
//
// A flat held form (its frames at fixed distances from the entry's esp, span_is_flat) reaches a
// row of three floats at its offset with loadf32_row and storef32_row below.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "host/core/translated.h"
#include "title/common/held_frame_words.h"

namespace guest {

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

// Float i (0 to 2) of a row of three at Disp from va (loadf32_near, storef32_near, with i known
// where the steps unroll).
template <int32_t Disp>
inline float loadf32_row(GuestVa va, uint32_t i) {
    return i == 0 ? loadf32_near<Disp>(va) : i == 1 ? loadf32_near<Disp + 4>(va) : loadf32_near<Disp + 8>(va);
}
template <int32_t Disp>
inline void storef32_row(GuestVa va, uint32_t i, float v) {
    if (i == 0)
        storef32_near<Disp>(va, v);
    else if (i == 1)
        storef32_near<Disp + 4>(va, v);
    else
        storef32_near<Disp + 8>(va, v);
}

// load32_near's word as the 64-bit value the move leaves (a move to a 32-bit register clears the
// upper half), so that an address read from the frame indexes the window with no widening move
// of its own beside the copy it is stored from. The range tests of the address go between the
// read and wide_va: on the 32-bit word, each takes one compare with an immediate, which the
// 64-bit value would need a register for.
template <int32_t Disp>
inline uint64_t load32_near_wide(GuestVa va) {
#if defined(__x86_64__)
    const uint64_t i = va;
    uint64_t v;
    asm volatile("movl %c[d](%[b],%[i]), %k[v]" : [v] "=r"(v) : [b] "r"(guest_memory_base), [i] "r"(i), [d] "i"(Disp));
    return v;
#else
    return load32_near<Disp>(va);
#endif
}
// The address of a word read with load32_near_wide.
inline GuestVa wide_va(uint64_t v) {
    if (v > 0xFFFFFFFFu) __builtin_unreachable();
    return static_cast<GuestVa>(v);
}

// va in one register for both its uses: as the 32-bit word stored or added to, and as the
// zero-extended index of the window (the compiler otherwise keeps a widened copy beside it).
inline GuestVa one_register_va(GuestVa va) {
#if defined(__x86_64__)
    uint64_t v = va;
    asm("" : "+r"(v));
    if (v > 0xFFFFFFFFu) __builtin_unreachable();
    return static_cast<GuestVa>(v);
#else
    return va;
#endif
}

// store32_near with the word handed to the move as the 64-bit register it lies in (its upper half
// clear), so that an address read with load32_near_wide is stored from the register it indexes
// with: as a 32-bit value beside it, the compiler would count a register for each.
template <int32_t Disp>
inline void store32_near_of_wide(GuestVa va, uint32_t v) {
#if defined(__x86_64__)
    const uint64_t i = va, w = v;
    asm volatile("movl %k[v], %c[d](%[b],%[i])" : : [b] "r"(guest_memory_base), [i] "r"(i), [v] "ri"(w), [d] "i"(Disp));
#else
    store32_near<Disp>(va, v);
#endif
}

// The words a call pushes, in the order it pushes them (its arguments last to first, the return
// address, the callee's saved ebp), at Disp, Disp - 4 and on down from e; a float argument as
// its bits.
template <int32_t Disp, bool Wide, class W>
inline void store_word_near(GuestVa e, W w) {
    if constexpr (std::is_same_v<W, float>)
        storef32_near<Disp>(e, w);
    else if constexpr (Wide)
        store32_near_of_wide<Disp>(e, static_cast<uint32_t>(w));
    else
        store32_near<Disp>(e, static_cast<uint32_t>(w));
}
template <int32_t Disp, bool Wide, size_t... I, class... W>
inline void store_pushed_near_(GuestVa e, std::index_sequence<I...>, W... w) {
    (store_word_near<Disp - 4 * static_cast<int32_t>(I), Wide>(e, w), ...);
}
template <int32_t Disp, class... W>
inline void store_pushed_near(GuestVa e, W... w) {
    store_pushed_near_<Disp, false>(e, std::index_sequence_for<W...>{}, w...);
}
// The same for a form that reads its argument words with load32_near_wide: each address word goes
// to its store as the register it indexes with (store32_near_of_wide).
template <int32_t Disp, class... W>
inline void store_pushed_near_wide(GuestVa e, W... w) {
    store_pushed_near_<Disp, true>(e, std::index_sequence_for<W...>{}, w...);
}

// x + m and x - m, m the float at va + Disp, as the single the fstp after an fadd or fsub with
// that memory operand stores (the sum or difference of two singles rounds to the same single from
// the wider result as at once, under any precision control), the operand read in the move that
// adds or subtracts it: one volatile access, where the guest reads it. For steps whose st(0) is
// popped and then pushed over before anything reads the register file: the wider value it held
// is then seen by no one.
template <int32_t Disp>
inline float addf32_near(float x, GuestVa va) {
#if defined(__x86_64__)
    const uint64_t i = va;
    asm volatile("addss %c[d](%[b],%[i]), %[v]" : [v] "+x"(x) : [b] "r"(guest_memory_base), [i] "r"(i), [d] "i"(Disp));
    return x;
#else
    return x + loadf32_near<Disp>(va);
#endif
}
template <int32_t Disp>
inline float subf32_near(float x, GuestVa va) {
#if defined(__x86_64__)
    const uint64_t i = va;
    asm volatile("subss %c[d](%[b],%[i]), %[v]" : [v] "+x"(x) : [b] "r"(guest_memory_base), [i] "r"(i), [d] "i"(Disp));
    return x;
#else
    return x - loadf32_near<Disp>(va);
#endif
}
// The same for float i (0 to 2) of a row of three at Disp from va.
template <int32_t Disp>
inline float addf32_row(float x, GuestVa va, uint32_t i) {
    return i == 0 ? addf32_near<Disp>(x, va) : i == 1 ? addf32_near<Disp + 4>(x, va) : addf32_near<Disp + 8>(x, va);
}
template <int32_t Disp>
inline float subf32_row(float x, GuestVa va, uint32_t i) {
    return i == 0 ? subf32_near<Disp>(x, va) : i == 1 ? subf32_near<Disp + 4>(x, va) : subf32_near<Disp + 8>(x, va);
}

// Two words a run of pushes leaves side by side (lo at Disp, hi at Disp + 4) in one 64-bit move,
// for pushes that no access comes between: the return address of a call and its callee's saved
// ebp, pushed one after the other, reach the frame together.
template <int32_t Disp>
inline void store_pair_near(GuestVa va, uint64_t pair) {
#if defined(__x86_64__)
    const uint64_t i = va;
    asm volatile("movq %[v], %c[d](%[b],%[i])" : : [b] "r"(guest_memory_base), [i] "r"(i), [v] "r"(pair), [d] "i"(Disp));
#else
    store32_near<Disp + 4>(va, static_cast<uint32_t>(pair >> 32));
    store32_near<Disp>(va, static_cast<uint32_t>(pair));
#endif
}
// The pair (lo, hi) as that move stores it.
inline uint64_t word_pair(uint32_t lo, uint32_t hi) { return static_cast<uint64_t>(hi) << 32 | lo; }

// store_pushed_near's words two by two from the lowest, each two side by side in one 64-bit move
// (a first word left over, at Disp, alone): the words a call pushes come one after the other with
// no access between, so the frame holds the same words. The lowest two of a call's run, its
// return address and its callee's saved ebp, are then one pair that a loop of calls keeps formed.
template <class W>
inline uint32_t pushed_word_bits(W w) {
    if constexpr (std::is_same_v<W, float>)
        return std::bit_cast<uint32_t>(w);
    else
        return static_cast<uint32_t>(w);
}
template <int32_t Disp, size_t N, size_t... K>
inline void store_pushed_pairs_near_(GuestVa e, const uint32_t (&v)[N], std::index_sequence<K...>) {
    if constexpr (N % 2 == 1) store32_near<Disp>(e, v[0]);
    (store_pair_near<Disp - 4 * static_cast<int32_t>(N - 1 - 2 * K)>(e, word_pair(v[N - 1 - 2 * K], v[N - 2 - 2 * K])),
     ...);
}
template <int32_t Disp, class... W>
inline void store_pushed_pairs_near(GuestVa e, W... w) {
    const uint32_t v[] = {pushed_word_bits(w)...};
    store_pushed_pairs_near_<Disp>(e, v, std::make_index_sequence<sizeof...(W) / 2>{});
}
// Two words stored one after the other with no access between (hi, at Disp + 4, first: the low
// word of the value handed in, which may be a pair), in one 64-bit move whose pair is formed just
// before it: a pair the compiler formed ahead would hold a register of its own until the store.
template <int32_t Disp>
inline void store_words_near(GuestVa va, uint32_t lo, uint64_t hi) {
#if defined(__x86_64__)
    const uint64_t i = va, l = lo;
    uint64_t t = hi;
    asm volatile(
        "shlq $32, %[t]\n\t"
        "orq %[l], %[t]\n\t"
        "movq %[t], %c[d](%[b],%[i])"
        : [t] "+&r"(t)
        : [b] "r"(guest_memory_base), [i] "r"(i), [l] "re"(l), [d] "i"(Disp));
#else
    store32_near<Disp + 4>(va, static_cast<uint32_t>(hi));
    store32_near<Disp>(va, lo);
#endif
}
// The same for a pair whose lower word is the address va + Off of a frame's word, formed from va
// in the move that joins the two (va + Off not wrapping: span_is_flat), so no register holds it.
// The upper word is hi + HiOff (an address handed in and an offset into its record), formed there
// too.
template <int32_t Disp, int32_t Off, int32_t HiOff = 0>
inline void store_words_near_at(GuestVa va, uint32_t hi) {
#if defined(__x86_64__)
    const uint64_t i = va, h = hi;
    uint64_t t;
    asm volatile(
        "leal %c[ho](%[h]), %k[t]\n\t"
        "shlq $32, %[t]\n\t"
        "leaq %c[o](%[t],%[i]), %[t]\n\t"
        "movq %[t], %c[d](%[b],%[i])"
        : [t] "=&r"(t)
        : [b] "r"(guest_memory_base), [i] "r"(i), [h] "r"(h), [ho] "i"(HiOff), [o] "i"(Off), [d] "i"(Disp));
#else
    store_words_near<Disp>(va, va + static_cast<uint32_t>(Off), hi + static_cast<uint32_t>(HiOff));
#endif
}

// Vec3Sub's steps in place on two rows read at their offsets: v := (a + A) - (b + B) row by row,
// each difference rounded as fsub leaves it, stored to the local at e + Disp and kept in v for the
// steps that read it back.
template <int32_t Disp, int32_t A, int32_t B, class Rt>
inline void sub_rows_near(Rt& rt, GuestVa e, GuestVa a, GuestVa b, float (&v)[3]) {
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 3; ++i) {
        rt.fld(GuestF32(loadf32_row<A>(a, i)));
        rt.fsub(GuestF32(loadf32_row<B>(b, i)));
        v[i] = static_cast<float>(rt.st(0));
        rt.fpop();
        storef32_row<Disp>(e, i, v[i]);
    }
}
}  // namespace guest
