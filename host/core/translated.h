#pragma once
// The vocabulary of translated code.
//
// A translated function is declared once, beside its definition, with its guest entry
// address(es):
//
//     GUEST_FUNCTION(Vec3Sub, 0x06E794) {
//         frame_enter();
//         ...
//     }
//
// and reads like the guest routine it replaces: registers are fields of the thread's
// GuestCpuContext (`cpu.eax`), memory is reached through load32/store32 and friends, the x87
// stack through fld/fstp/fadd/..., calls through call(gva::Name, return address). The host
// function is guest::Name; the declaration also gives the constant gva::Name, and the build
// derives the dispatch table from the declarations (cmake/GuestDispatch.cmake).
// docs/translated-code.md is the guide.
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>

#include "host/core/cpu_context.h"
#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/guest_types.h"
#include "host/core/icall.h"
#include "host/core/translated_memory.h"
#include "host/core/x87.h"

#define GUEST_FIRST_VA_(va, ...) va

// Defines the host function guest::name of a translated guest routine at its guest
// address(es) and the constant gva::name (the first address). Use it at global scope.
//
// The body is the body() member of guest::name##Steps, a struct derived from Routine, so the
// x87 steps, calls and jumps it names are the Routine's own: the values it pushes stay in host
// registers and go to the register file wherever anything else can see it (see Routine). The
// other helpers are those of namespace guest. The whole routine is compiled as one function
// (what it calls through the table excepted), so the compiler also keeps fields of the guest
// context in host registers between calls instead of re-reading them after every step.
// guest::RoutineSteps<guest::name> names the struct, for callers that run the routine's steps in
// place of a call (Routine::call_inline).
// (The constant lives in gva::defined, so a GUEST_EXTERN of the same name earlier in the file,
// for a call above the definition, is allowed; the two must agree.)
#define GUEST_FUNCTION(name, ...)                                                            \
    namespace gva {                                                                          \
    namespace defined {                                                                      \
    inline constexpr GuestVa name = GUEST_FIRST_VA_(__VA_ARGS__, 0);                         \
    }                                                                                        \
    using namespace defined;                                                                 \
    }                                                                                        \
    static_assert(gva::name == gva::defined::name, "GUEST_EXTERN and GUEST_FUNCTION of " #name \
                                                   " name different addresses");              \
    namespace guest {                                                                        \
    void name();                                                                             \
    struct name##Steps final : Routine {                                                     \
        void body();                                                                         \
    };                                                                                       \
    template <>                                                                              \
    struct RoutineSteps<name> {                                                              \
        using type = name##Steps;                                                            \
    };                                                                                       \
    }                                                                                        \
    [[gnu::flatten]] void guest::name() { run_routine<guest::name##Steps>(); }               \
    inline void guest::name##Steps::body()
// Names a guest routine that is called from here but built elsewhere, later in this file or not
// yet: the constant gva::name. A call reaches the routine once its GUEST_FUNCTION exists.
#define GUEST_EXTERN(name, va)          \
    namespace gva {                     \
    inline constexpr GuestVa name = va; \
    }

// Reports a direct call or jump to an address that no routine stands at;
// the call then behaves as a function that returned 0: eax = 0, return address popped.
void direct_call_unresolved(GuestVa target);

// Indirect calls and jumps: the target is recorded in the ring of recent targets and
// resolved through the special targets, the dispatch table and the kernel thunk range. An
// address outside the title's code is reported as "not code"; an address that resolves to
// nothing is reported with the ring. Either way the call returns eax = 0.
//
// The common case is inline: a target of the title's code whose dispatch slot holds a routine
// and that no special target claims. Everything else goes to jump_indirect_resolved, which
// resolves it as icall_resolve does (the ring already holds the target).
void jump_indirect_resolved(GuestVa target);
// The special targets can lie inside the title's code.
inline bool icall_special_in_code(GuestVa target) {
    for (uint32_t i = 0; i < g_special_target_count; ++i)
        if (g_special_targets[i].va == target) return true;
    return false;
}
inline void jump_indirect(GuestVa target) {
    icall_ring_record(target);
    if (const uint32_t i = target - kDispatchFirstVa; i < kDispatchFlatSlots && icall_target_is_code(target) &&
                                                      !icall_special_in_code(target)) [[likely]] {
        if (const GuestFn fn = g_dispatch_flat[i]) [[likely]] {
            fn();
            return;
        }
    }
    jump_indirect_resolved(target);
}

// A direct jump into another routine (tail call, or an entry that continues into a body that
// is a function of its own): no return address is pushed.
inline void jump(GuestVa target) {
    GuestFn fn = dispatch_lookup(target);
    if (fn) [[likely]]
        fn();
    else
        direct_call_unresolved(target);
}

// Every write of ebp goes to both copies.
inline void set_ebp(uint32_t v) {
    cpu.ebp = v;
    cpu.ebp_frame = v;
}

// ret / ret n: pops the return address (and n bytes of callee-popped arguments). The host
// function then returns; host and guest stacks unwind together.
inline void ret(uint32_t n = 0) { cpu.esp += 4 + n; }
// Caller side: removes n argument bytes after a cdecl call (add esp, n).
inline void pop_args(uint32_t bytes) { cpu.esp += bytes; }
// Address of argument slot n of a function with a standard frame.
inline GuestVa arg_addr(unsigned n) { return cpu.ebp + 8 + 4 * n; }

// ---------------------------------------------------------------------------------------
// x87 stack: eight physical registers and TOP, so popped values stay in their registers.

inline double& st(unsigned i) { return cpu.x87_regs[(cpu.x87_top + i) & 7]; }
inline void set_st(unsigned i, double v) { st(i) = v; }

// Rounds an arithmetic result as the precision control asks (single when bits 8-9 are 0).
inline double x87_result(double v) { return (cpu.x87_control & 0x300) == 0 ? round_to_single(v) : v; }
// The four operations and the square root, rounded the same way (see round_to_single_of: the
// compiler may then use float arithmetic where the operands are floats). An operand may be a float
// (a value loaded from a 32-bit float): each path then widens it where it needs the double, and
// the float path, which needs none, does no conversion.
template <class Op, class... V>
inline double x87_result_of(Op op, V... v) {
    return (cpu.x87_control & 0x300) == 0 ? round_to_single_of(op, v...) : op(v...);
}
// The same for a sum or difference (round_to_single_of_sum: a constant zero that leaves a single
// as it is needs no test).
template <bool Subtract, class Op, class A, class B>
inline double x87_result_of_sum(Op op, A a, B b) {
    return (cpu.x87_control & 0x300) == 0 ? round_to_single_of_sum<Subtract>(op, a, b) : op(a, b);
}
// The same for a product (round_to_single_of_product: a constant zero factor needs no test).
template <class Op, class A, class B>
inline double x87_result_of_product(Op op, A a, B b) {
    return (cpu.x87_control & 0x300) == 0 ? round_to_single_of_product(op, a, b) : op(a, b);
}
inline float x87_operand(float v) { return v; }
inline double x87_operand(double v) { return v; }
template <class T>
concept X87Real = std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, guest::GuestF32>;
template <X87Real A, X87Real B>
inline double x87_add(A a, B b) {
    return x87_result_of_sum<false>([](double x, double y) { return x + y; }, x87_operand(a), x87_operand(b));
}
template <X87Real A, X87Real B>
inline double x87_sub(A a, B b) {
    return x87_result_of_sum<true>([](double x, double y) { return x - y; }, x87_operand(a), x87_operand(b));
}
template <X87Real A, X87Real B>
inline double x87_mul(A a, B b) {
    return x87_result_of_product([](double x, double y) { return x * y; }, x87_operand(a), x87_operand(b));
}
template <X87Real A, X87Real B>
inline double x87_div(A a, B b) {
    return x87_result_of([](double x, double y) { return x / y; }, x87_operand(a), x87_operand(b));
}
inline double x87_add(double a, double b) { return x87_add<double, double>(a, b); }
inline double x87_sub(double a, double b) { return x87_sub<double, double>(a, b); }
inline double x87_mul(double a, double b) { return x87_mul<double, double>(a, b); }
inline double x87_div(double a, double b) { return x87_div<double, double>(a, b); }
// The square root takes the negative case first, as the x87 does: below zero (-0 is not) the
// result is the default NaN. The quiet compare is also the one the compiler would make to set
// errno, which it then drops along with the call to sqrt that would set it.
inline double x87_sqrt_of(double x) { return __builtin_isless(x, 0.0) ? -__builtin_nan("") : __builtin_sqrt(x); }
inline double x87_sqrt(double a) { return x87_result_of([](double x) { return x87_sqrt_of(x); }, a); }

inline void fld(double v) {
    cpu.x87_top = (cpu.x87_top - 1) & 7;
    cpu.x87_regs[cpu.x87_top] = v;
}
inline void fpop() { cpu.x87_top = (cpu.x87_top + 1) & 7; }

// ---------------------------------------------------------------------------------------
// x87 compares have four outcomes. A compare returns the one it found, and translated code
// names the outcomes each branch takes:
//
//     if (fcomp(K(0x2311D8)) & (kBelow | kEqual)) { ... }   // below or equal, ordered
enum X87Outcome : unsigned { kBelow = 1, kEqual = 2, kAbove = 4, kUnordered = 8 };

// The outcome alone.
inline X87Outcome x87_order(double a, double b) {
    return a < b ? kBelow : a > b ? kAbove : a == b ? kEqual : kUnordered;
}

// The condition bits become exactly C0 (below), C3 (equal), none (above) or C3|C2|C0; they are
// the only record of the outcome (x87_last_outcome reads them back).
inline X87Outcome x87_compare(double a, double b) {
    X87Outcome r = x87_order(a, b);
    cpu.x87_status = r == kBelow ? 0x0100 : r == kEqual ? 0x4000 : r == kAbove ? 0 : 0x4500;
    return r;
}
// The outcome the condition bits hold (for code that tests them later than the compare, e.g.
// after fnstsw): C0 below, C3 equal, none above, C3|C2|C0 unordered. (After fcomi the outcome is
// in eflags.)
inline X87Outcome x87_last_outcome() {
    switch (cpu.x87_status & 0x4500) {
        case 0x0100: return kBelow;
        case 0x4000: return kEqual;
        case 0x0000: return kAbove;
        default: return kUnordered;
    }
}

// The status word as stored by fnstsw: condition bits with TOP in bits 11-13.
inline uint16_t x87_status_word(uint32_t top = cpu.x87_top) {
    return static_cast<uint16_t>((cpu.x87_status & ~0x3800) | ((top & 7) << 11));
}
// fninit
inline void fninit() {
    cpu.x87_top = 0;
    cpu.x87_status = 0;
    cpu.x87_control = 0x037F;
    cpu.x87_compare_result = 0;
}

// An integer from st(0) under the rounding control: fist / fistp store it. A value that does
// not fit (or a NaN) gives the integer indefinite, the lowest value of the width.
template <class T>
inline T x87_to_integer(double v) {
    double r = x87_frndint(v, cpu.x87_control);
    constexpr double lo = -static_cast<double>(uint64_t{1} << (8 * sizeof(T) - 1));
    if (!(r >= lo && r < -lo)) return static_cast<T>(uint64_t{1} << (8 * sizeof(T) - 1));
    return static_cast<T>(r);
}

// The steps themselves: fadd, faddp, fcomp, fsqrt and the rest.
#include "host/core/x87_steps.inc"

// ---------------------------------------------------------------------------------------
// The helpers that reach guest memory: once for host code and tests (plain accessors), once
// for translated code (the accessors of translated_memory.h).
#include "host/core/translated_ops.inc"

// Host code and tests: calls, and the x87 loads and stores, on the register file.
inline void call(GuestVa target, GuestVa return_va) {
    push32(return_va);
    jump(target);
}
inline void call_indirect(GuestVa target, GuestVa return_va) {
    push32(return_va);
    jump_indirect(target);
}
// (Host code has no known frame to keep.)
inline void x87_stored_(GuestVa, uint32_t) {}
#include "host/core/x87_memory_steps.inc"

namespace guest {
#include "host/core/translated_ops.inc"

// ---------------------------------------------------------------------------------------
// Every routine keeps its x87 values in host registers.
//
// The register file is addressed from TOP, which is known only at run time, so the compiler
// cannot tell two of its places apart: steps working on it write every x87 result there and read
// it back. A routine's steps therefore run on a Routine (the struct GUEST_FUNCTION derives the
// body from), which holds what it pushes at places fixed by their height above the TOP of its
// last write-back, their level; levels at or below 0 are the file's registers. A routine is
// compiled as one function, so wherever its depth at a step is the same on every path there
// (straight-line code, branches that leave the same depth on both arms, loops that leave it as
// they found it) the compiler knows it, every place is a constant and the values live in host
// registers. Where it cannot know it (paths of different depths joining, a loop that changes the
// depth, a helper compiled apart from its routine), each step finds its place by testing the level
// at run time: slower, and the register file comes out the same. (The Routine is reached only by
// constant indices and a pop below level 0 pops the file itself, so the depth is never negative:
// a path that pops what a call left in st(0) goes on at the depth of one that made no call.)
//
// The values go to the register file before every call and jump and at the end of the routine
// (sync), with the values popped since the last write-back (a popped value stays in its
// physical register, as on the processor), so the file is the x87's wherever anything else can
// see it. fnstsw sees the Routine's TOP.
//
// Helpers that take x87 steps or make calls take the routine as their first parameter,
// `void helper(Routine& rt, ...)`, and use rt.fld_f32(...), rt.call(...); a body passes *this. A
// free function using the register file's steps would work on it while the Routine holds newer
// values, so in namespace guest those steps and the calls are not found by unqualified lookup
// (the deleted names at the end) and such a helper does not compile.

// The steps of the routine whose host function is F (GUEST_FUNCTION specialises it).
template <GuestFn F>
struct RoutineSteps;

// Whether a Routine::call_inline names its callee's steps: told by matching the argument, since
// under UBSan's null checks a function's address compared with null is no constant expression.
class Routine;
template <void (*Steps)(Routine&)>
inline constexpr bool kStepsGiven = true;
template <>
inline constexpr bool kStepsGiven<nullptr> = false;

// The frame a Routine knows.
//
// While a callee's steps run in place (Routine::call_inline), the Routine keeps a copy of the
// words of the callee's frame that it pushed itself: the arguments (call_inline_pushing pushes
// them), and the saved ebp once known_frame.enter() has pushed it there (a routine's own frame,
// run from its GUEST_FUNCTION, knows its saved ebp the same way). They sit at indices fixed by
// their place above the frame's ebp (word 0 the saved ebp, word 2 + n argument n), so in a
// routine compiled as one function the compiler keeps them in host registers, and
// known_frame.arg32(n) and known_frame.leave() take them from there while ebp is that frame's;
// every other read goes to guest memory. The pushes and stores all still go to guest memory
// first: the guest sees the same stack, and only the store-to-load round trip through it leaves
// the chain of the steps.
//
// The copy is exact because nothing else writes those words while it is held, or if something
// may have, the copy is dropped or read again: a store through known_frame or an x87 store of
// the Routine that touches a known word (a routine reusing its argument slot, a pointer into the
// frame) reads the known words back from guest memory, and so does known_frame.barrier(); a call
// through the table (the callee, a hook or a fake may write anything) and the end of a call run
// in place drop them, and the caller goes on reading its frame from guest memory, where those
// words were stored long before. Stores the Routine cannot see are those of a helper without
// it: a helper of steps that may run in place writes its frame only through rt.known_frame (and
// the Routine's x87 stores).
//
// The words are left uninitialised: each is written before its bit is set, and nothing reads a
// word whose bit is clear. A routine whose Routine the compiler cannot keep in host registers (one
// that hands it to a helper compiled apart) would otherwise clear them all at every entry.
class KnownFrame {
public:
    // push ebp / mov ebp, esp / sub esp, locals
    void enter(uint32_t locals = 0) {
        const uint32_t saved = cpu.ebp;
        cpu.esp -= 4;
        guest::store32(cpu.esp, saved);
        set_ebp(cpu.esp);
        if ((known_ & kOpen) != 0 && cpu.ebp == ebp_) {
            words_[0] = saved;
            known_ |= 1;
        } else {
            // A frame other than the one opened: its words are dropped (as after a call) and its
            // argument words not kept, so that from here the frame known is this one, with none of
            // its words known.
            known_ &= kOpen;
        }
        // Either way ebp_ is this frame's ebp from here, which the compiler then knows: a store to
        // a local (below ebp) or a push is seen to miss the known words at build time.
        ebp_ = cpu.ebp;
        cpu.esp -= locals;
    }
    // mov esp, ebp / pop ebp
    void leave() {
        cpu.esp = cpu.ebp;
        const uint32_t saved = (known_ & 1) != 0 && cpu.esp == ebp_ ? words_[0] : guest::load32(cpu.esp);
        cpu.esp += 4;
        set_ebp(saved);
    }
    // Argument slot n of a function with a standard frame, [ebp + 8 + 4n], as arg32 and argf32.
    uint32_t arg32(unsigned n) {
        uint32_t v;
        if (holds_arg_(n, v)) return v;
        v = guest::load32(cpu.ebp + 8 + 4 * n);
        keep_arg_(n, v);
        return v;
    }
    double argf32(unsigned n) {
        uint32_t v;
        if (holds_arg_(n, v)) return std::bit_cast<float>(v);
        const float f = guest::loadf32(cpu.ebp + 8 + 4 * n).f;
        keep_arg_(n, std::bit_cast<uint32_t>(f));
        return f;
    }
    // Right after enter(): from here on each argument slot of this frame is read from guest memory
    // once, at its first read, and kept in a host register, where the guest reads it at every use.
    // For steps that write their frame only through the Routine (known_frame's stores, the x87
    // stores) and make no call that runs steps without saving the known frame: a store that touches
    // a kept word reads the words back, and a call, or the end of a call run in place, drops them,
    // so the next read goes to guest memory again. The loads of the slots leave the guest's order,
    // which nothing can observe: stack memory, written by the caller and read by no one else.
    void keep_args() {
        if ((known_ & kOpen) != 0 && cpu.ebp == ebp_) known_ |= kKeepArgs;
    }
    void push32(uint32_t v) {
        cpu.esp -= 4;
        store32(cpu.esp, v);
    }
    // A call's arguments pushed right to left (unrolled: each word from its register to the stack).
    void push_args(std::initializer_list<uint32_t> args) {
#pragma GCC unroll 16
        for (auto it = std::rbegin(args); it != std::rend(args); ++it) push32(*it);
    }
    // store8 ... storef64 as the accessors of translated_memory.h (storef32 rounds to single).
    void store8(GuestVa va, uint8_t v) { store_(va, v); }
    void store16(GuestVa va, uint16_t v) { store_(va, v); }
    void store32(GuestVa va, uint32_t v) { store_(va, v); }
    void store64(GuestVa va, uint64_t v) { store_(va, v); }
    void storef32(GuestVa va, double v) { store_(va, static_cast<float>(v)); }
    void storef64(GuestVa va, double v) { store_(va, v); }
    // guest_barrier(), for host code that wrote guest memory through host pointers.
    void barrier() {
        guest_barrier();
        reload_();
    }

private:
    friend class Routine;
    template <class Steps>
    friend void run_routine();
    // Word j is the word at ebp_ + 4j, known where bit j of known_ is set. The return address
    // (word 1) is never read back, ret only moves esp: its bit says instead that steps run in
    // place, so that a frame is known at all.
    static constexpr uint32_t kWords = 12;
    static constexpr uint32_t kOpen = 2;
    static constexpr uint32_t kWordBits = (1u << kWords) - 1;
    // Argument words are kept at their first read (keep_args).
    static constexpr uint32_t kKeepArgs = 1u << 31;
    struct Saved {
        GuestVa ebp;
        uint32_t known, span;
    };
    Saved save_() const { return {ebp_, known_, span_}; }
    // Right after the return address is pushed: the callee's frame, ebp to come just below it.
    void open_(std::initializer_list<uint32_t> args, bool known_args) {
        ebp_ = cpu.esp - 4;
        known_ = kOpen;
        span_ = 8;
        if (!known_args) return;
        uint32_t j = 2;
#pragma GCC unroll 16
        for (const uint32_t a : args) {
            if (j < kWords) {
                word_(j, [&](uint32_t& w) { w = a; });
                known_ |= 1u << j;
            }
            ++j;
        }
        span_ = 4 * (j < kWords ? j : kWords);
    }
    // After the call: the caller's frame again, none of its words known.
    void restore_(Saved outer) {
        ebp_ = outer.ebp;
        known_ = outer.known & (kOpen | kKeepArgs);
        span_ = outer.span;
    }
    // At a routine's entry (the return address at esp): its frame, ebp to come just below.
    void open_entry_() {
        ebp_ = cpu.esp - 4;
        known_ = kOpen;
        span_ = 4;
    }
    void forget_() { known_ &= kOpen | kKeepArgs; }
    template <class T>
    void store_(GuestVa va, T v) {
        guest_store(va, v);
        stored_(va, sizeof(T));
    }
    void keep_arg_(unsigned n, uint32_t v) {
        if ((known_ & kKeepArgs) == 0 || 2 + n >= kWords || cpu.ebp != ebp_) return;
        word_(2 + n, [&](uint32_t& w) { w = v; });
        known_ |= 1u << (2 + n);
        if (span_ < 4 * (3 + n)) span_ = 4 * (3 + n);
    }
    bool holds_arg_(unsigned n, uint32_t& v) {
        if (2 + n >= kWords || ((known_ >> (2 + n)) & 1) == 0 || cpu.ebp != ebp_) return false;
        word_(2 + n, [&](uint32_t& w) { v = w; });
        return true;
    }
    // After a store of `bytes` bytes at va (already in guest memory): if it touches the words
    // that may be known (those below span_), the known words are read back.
    void stored_(GuestVa va, uint32_t bytes) {
        // No frame holds words beyond kWords (the compiler cannot tell after a loop or a call).
        if (span_ > 4 * kWords) __builtin_unreachable();
        if ((known_ & kWordBits & ~kOpen) != 0 && va - ebp_ + (bytes - 1) < span_ + (bytes - 1)) [[unlikely]]
            reload_();
    }
    void reload_() {
        if ((known_ & kWordBits & ~kOpen) != 0) reload_(std::make_integer_sequence<uint32_t, kWords>{});
    }
    template <uint32_t... J>
    void reload_(std::integer_sequence<uint32_t, J...>) {
        ((J != 1 && ((known_ >> J) & 1) != 0 ? void(words_[J] = guest::load32(ebp_ + 4 * J)) : void()), ...);
    }
    // f(word j), reached by constant indices also where j is known only at run time (see
    // Routine::held_at_), so the words stay out of memory.
    template <class F>
    void word_(uint32_t j, F f) {
        word_(std::make_integer_sequence<uint32_t, kWords>{}, j, f);
    }
    template <uint32_t... J, class F>
    void word_(std::integer_sequence<uint32_t, J...>, uint32_t j, F f) {
        ((j == J ? f(words_[J]) : void()), ...);
    }

    GuestVa ebp_ = 0;
    uint32_t known_ = 0;
    uint32_t span_ = 0;  // bytes above ebp_ that can hold known words
    uint32_t words_[kWords];  // word j is valid while bit j of known_ is set
};

class Routine {
public:
    // Writes the values held (pushed, or pushed and popped again) to their registers and moves
    // TOP: the register file is then the x87's, and the Routine holds nothing.
    void sync() {
        write_back_(Levels_{});
        if (depth_ != 0) cpu.x87_top = (cpu.x87_top - static_cast<uint32_t>(depth_)) & 7;
        depth_ = 0;
        written_ = 0;
    }

    // st(i): the value held at level depth - i when that is above 0, else a register of the file.
    double st(unsigned i) {
        const int32_t level = depth_ - static_cast<int32_t>(i);
        if (level <= 0) return ::st(static_cast<unsigned>(-level));
        double v = 0;
        held_at_(Levels_{}, level, [&](double& place) { v = place; });
        return v;
    }
    void set_st(unsigned i, double v) {
        const int32_t level = depth_ - static_cast<int32_t>(i);
        if (level <= 0) {
            ::st(static_cast<unsigned>(-level)) = v;
            return;
        }
        held_at_(Levels_{}, level, [&](double& place) { place = v; });
    }
    void fld(double v) {
        ++depth_;
        if (depth_ > written_) written_ = depth_;
        set_st(0, v);
    }
    // A pop at depth 0 pops the register file itself, after writing back what is held.
    void fpop() {
        if (depth_ > 0) {
            --depth_;
            return;
        }
        sync();
        cpu.x87_top = (cpu.x87_top + 1) & 7;
    }
    uint16_t x87_status_word() const { return ::x87_status_word(cpu.x87_top - static_cast<uint32_t>(depth_)); }
    void fninit() {
        sync();
        ::fninit();
    }

    // Calls and jumps see the register file.
    void jump(GuestVa target) {
        sync();
        ::jump(target);
        after_call_();
    }
    // A direct guest call: the return address is the constant address after the call
    // instruction. The callee is found through the dispatch table, so callers build before
    // their callees, host hooks catch direct calls, and tests can put fakes at guest addresses.
    void call(GuestVa target, GuestVa return_va) {
        sync();
        push32(return_va);
        ::jump(target);
        after_call_();
    }
    void call_indirect(GuestVa target, GuestVa return_va) {
        sync();
        ::call_indirect(target, return_va);
        after_call_();
    }
    void jump_indirect(GuestVa target) {
        sync();
        ::jump_indirect(target);
        after_call_();
    }
    // A direct call to a routine whose steps the caller can see: Callee is its host function,
    // Steps its steps (by default the body of Callee's GUEST_FUNCTION, when it is defined above
    // the caller in the same file; or a helper of a header, void steps(Routine&)). While the
    // table holds Callee (no hook or fake sits at the address), the steps run in place on this
    // Routine, compiled into the caller: the guest context and the x87 values stay in host
    // registers across the call. A hook or fake runs as by call(), on the register file; the
    // Routine then takes back the `Leaves` values the callee leaves on the x87 stack (1 for a
    // result in st(0)), so both ways go on at the same depth. (A wrong count costs speed, not
    // exactness: the Routine writes itself back at the next step.) The guest sees the same call
    // either way: the return address pushed, the callee's steps, its return.
    //
    // The words pushed for the call stay in host registers too (see KnownFrame): the callee's
    // steps take its arguments and its saved ebp from the values just pushed, while every word
    // still goes to the guest stack. Arguments pushed before a call_inline (perhaps by code that
    // does not push through the Routine) are read from the stack; call_inline_pushing pushes
    // them itself and knows them.
    template <GuestFn Callee, int32_t Leaves = 0, void (*Steps)(Routine&) = nullptr>
    void call_inline(GuestVa target, GuestVa return_va) {
        call_inline_framed_<Callee, Leaves, Steps>(target, return_va, {}, false);
    }
    // The cdecl call_inline (call_cdecl_inline of title/common/guest_inline_calls.h): the
    // arguments pushed right to left through the Routine, which knows them, and taken off after.
    template <GuestFn Callee, int32_t Leaves = 0, void (*Steps)(Routine&) = nullptr>
    void call_inline_pushing(GuestVa target, GuestVa return_va, std::initializer_list<uint32_t> args) {
        call_inline_framed_<Callee, Leaves, Steps>(target, return_va, args, true);
        cpu.esp += 4 * static_cast<uint32_t>(args.size());
    }

    // The frame the Routine knows (see KnownFrame): helpers of steps that may run in place reach
    // their frame through it, rt.known_frame.enter(), rt.known_frame.arg32(n) and so on. (A
    // name no body uses for anything else: a body sees the Routine's names first.)
    KnownFrame known_frame;

#include "host/core/x87_steps.inc"
#include "host/core/x87_memory_steps.inc"

private:
    // call_inline with the callee's frame known: its arguments when the Routine pushed them, and
    // its saved ebp once it pushes it.
    template <GuestFn Callee, int32_t Leaves, void (*Steps)(Routine&)>
    void call_inline_framed_(GuestVa target, GuestVa return_va, std::initializer_list<uint32_t> args, bool known_args) {
        const KnownFrame::Saved outer = known_frame.save_();
        if (known_args) known_frame.push_args(args);
        const int32_t depth_after = depth_ + Leaves;
        known_frame.push32(return_va);
        known_frame.open_(args, known_args);
        if (dispatch_holds(target, Callee)) [[likely]] {
            if constexpr (kStepsGiven<Steps>)
                Steps(*this);
            else
                run_steps_of_<typename RoutineSteps<Callee>::type>(*this);
        } else {
            sync();
            ::jump(target);
            after_call_();
            take_from_file_(depth_after);
        }
        known_frame.restore_(outer);
    }

    // A store of the x87 memory steps (x87_memory_steps.inc) may touch the known frame.
    void x87_stored_(GuestVa va, uint32_t bytes) { known_frame.stored_(va, bytes); }

    // Right after a sync: the Routine stands `depth` levels above the file's TOP again, holding
    // the file's top `depth` values (none when depth is 0 or less) at their levels.
    void take_from_file_(int32_t depth) {
        const uint32_t base = (cpu.x87_top + static_cast<uint32_t>(depth)) & 7;
        take_back_(Levels_{}, depth, base);
        cpu.x87_top = base;
        depth_ = depth;
        written_ = depth > 0 ? depth : 0;
    }
    // What the compiler cannot see across a call: the Routine holds nothing after it (nothing but
    // its own steps ever changes it), so code after the call knows the depth again.
    // The callee may also have written the frame's words: none is known any more.
    void after_call_() {
        depth_ = 0;
        written_ = 0;
        known_frame.forget_();
    }
    // Levels 1 to 8: values_ is reached only by constant indices, also where the level is known
    // only at run time, and nothing holds the Routine's address, so the compiler can keep the
    // Routine in host registers from early on.
    using Levels_ = std::integer_sequence<int32_t, 1, 2, 3, 4, 5, 6, 7, 8>;
    template <int32_t... L>
    void write_back_(std::integer_sequence<int32_t, L...>) {
        ((L <= written_ ? void(cpu.x87_regs[(cpu.x87_top - static_cast<uint32_t>(L)) & 7] = values_[L - 1]) : void()), ...);
    }
    template <int32_t... L>
    void take_back_(std::integer_sequence<int32_t, L...>, int32_t depth, uint32_t base) {
        ((L <= depth ? void(values_[L - 1] = cpu.x87_regs[(base - L) & 7]) : void()), ...);
    }
    // f(the place of level) for a level above 0 (levels beyond 8 wrap, as TOP does).
    template <int32_t... L, class F>
    void held_at_(std::integer_sequence<int32_t, L...>, int32_t level, F f) {
        const int32_t k = ((level - 1) & 7) + 1;
        ((k == L ? f(values_[L - 1]) : void()), ...);
    }
    template <class Steps>
    static void run_steps_of_(Routine& rt) {
        Steps steps;
        static_cast<Routine&>(steps) = rt;
        steps.body();
        rt = steps;
    }

    double values_[8] = {};
    int32_t depth_ = 0;    // levels pushed since the last write-back
    int32_t written_ = 0;  // the highest level pushed since then (the levels it holds values of)
};

// A Routine for host code and tests that call a helper outside any routine: the helper's steps
// run on it, and it writes itself back to the register file when it goes. The host code around
// it reaches guest memory through the plain accessors, which the compiler may move across the
// steps' guest moves (those touch no memory it knows of): so the host's accesses before it are
// done before the steps start, and those after it come after the steps' last move.
struct HostRoutine : Routine {
    HostRoutine() { guest_barrier(); }
    HostRoutine(const HostRoutine&) = delete;
    HostRoutine& operator=(const HostRoutine&) = delete;
    ~HostRoutine() {
        sync();
        guest_barrier();
    }
};

// Runs the steps of a routine: the body() member of a struct derived from Routine.
// Its own frame is known from the start: the saved ebp its known_frame.enter() pushes comes back
// from a host register at known_frame.leave().
template <class Steps>
inline void run_routine() {
    Steps steps;
    steps.known_frame.open_entry_();
    steps.body();
    steps.sync();
}

// The host function of a routine written as a helper, for routines the title binds at run time
// rather than at a declared address: as_routine<steps> is a GuestFn.
template <void (*Steps)(Routine&)>
[[gnu::flatten]] inline void as_routine() {
    Routine rt;
    Steps(rt);
    rt.sync();
}

// The register file's x87 steps and the calls are not for free functions of namespace guest
// (see Routine): these names hide the global ones there, and using one fails to compile. Bodies
// find their Routine's members first; helpers take the Routine.
#define GUEST_NOT_FREE_(name) \
    template <class... A>     \
    void name(A&&...) = delete;
GUEST_NOT_FREE_(st)
GUEST_NOT_FREE_(set_st)
GUEST_NOT_FREE_(fld)
GUEST_NOT_FREE_(fpop)
GUEST_NOT_FREE_(x87_status_word)
GUEST_NOT_FREE_(fninit)
GUEST_NOT_FREE_(call)
GUEST_NOT_FREE_(call_inline)
GUEST_NOT_FREE_(jump)
GUEST_NOT_FREE_(call_indirect)
GUEST_NOT_FREE_(jump_indirect)
GUEST_NOT_FREE_(f2xm1)
GUEST_NOT_FREE_(fabs_)
GUEST_NOT_FREE_(fadd)
GUEST_NOT_FREE_(fadd_to)
GUEST_NOT_FREE_(faddp)
GUEST_NOT_FREE_(fchs)
GUEST_NOT_FREE_(fcom)
GUEST_NOT_FREE_(fcomi)
GUEST_NOT_FREE_(fcomip)
GUEST_NOT_FREE_(fcomp)
GUEST_NOT_FREE_(fcompp)
GUEST_NOT_FREE_(fcos)
GUEST_NOT_FREE_(fdiv)
GUEST_NOT_FREE_(fdiv_to)
GUEST_NOT_FREE_(fdivp)
GUEST_NOT_FREE_(fdivr)
GUEST_NOT_FREE_(fdivr_to)
GUEST_NOT_FREE_(fdivrp)
GUEST_NOT_FREE_(fild16)
GUEST_NOT_FREE_(fild32)
GUEST_NOT_FREE_(fild64)
GUEST_NOT_FREE_(fist16)
GUEST_NOT_FREE_(fist32)
GUEST_NOT_FREE_(fistp16)
GUEST_NOT_FREE_(fistp32)
GUEST_NOT_FREE_(fistp64)
GUEST_NOT_FREE_(fld1)
GUEST_NOT_FREE_(fld_f32)
GUEST_NOT_FREE_(fld_f64)
GUEST_NOT_FREE_(fld_f80)
GUEST_NOT_FREE_(fld_st)
GUEST_NOT_FREE_(fldcw)
GUEST_NOT_FREE_(fldl2e)
GUEST_NOT_FREE_(fldl2t)
GUEST_NOT_FREE_(fldlg2)
GUEST_NOT_FREE_(fldln2)
GUEST_NOT_FREE_(fldpi)
GUEST_NOT_FREE_(fldz)
GUEST_NOT_FREE_(fmul)
GUEST_NOT_FREE_(fmul_to)
GUEST_NOT_FREE_(fmulp)
GUEST_NOT_FREE_(fnstcw)
GUEST_NOT_FREE_(fnstsw)
GUEST_NOT_FREE_(fnstsw_ax)
GUEST_NOT_FREE_(fpatan)
GUEST_NOT_FREE_(fprem)
GUEST_NOT_FREE_(frndint)
GUEST_NOT_FREE_(fscale)
GUEST_NOT_FREE_(fsin)
GUEST_NOT_FREE_(fsincos)
GUEST_NOT_FREE_(fsqrt)
GUEST_NOT_FREE_(fst_f32)
GUEST_NOT_FREE_(fst_f64)
GUEST_NOT_FREE_(fstp)
GUEST_NOT_FREE_(fstp_f32)
GUEST_NOT_FREE_(fstp_f64)
GUEST_NOT_FREE_(fstp_f80)
GUEST_NOT_FREE_(fstp_st)
GUEST_NOT_FREE_(fsub)
GUEST_NOT_FREE_(fsub_to)
GUEST_NOT_FREE_(fsubp)
GUEST_NOT_FREE_(fsubr)
GUEST_NOT_FREE_(fsubr_to)
GUEST_NOT_FREE_(fsubrp)
GUEST_NOT_FREE_(ftst)
GUEST_NOT_FREE_(fucom)
GUEST_NOT_FREE_(fucomi)
GUEST_NOT_FREE_(fucomip)
GUEST_NOT_FREE_(fucomp)
GUEST_NOT_FREE_(fucompp)
GUEST_NOT_FREE_(fxam)
GUEST_NOT_FREE_(fxch)
GUEST_NOT_FREE_(fyl2x)
#undef GUEST_NOT_FREE_
}  // namespace guest
