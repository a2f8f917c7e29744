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
#include <cstdint>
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
// address(es) and the constant gva::name (the first address). Use it at global scope; the body
// sees the helpers of namespace guest. The whole routine is compiled as one function (what it
// calls through the table excepted), so the compiler can keep fields of the guest context in
// host registers between calls instead of re-reading them after every step.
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
    }                                                                                        \
    [[gnu::flatten]] void guest::name()
// Names a guest routine that is called from here but built elsewhere, later in this file or not
// yet: the constant gva::name. A call reaches the routine once its GUEST_FUNCTION exists.
#define GUEST_EXTERN(name, va)          \
    namespace gva {                     \
    inline constexpr GuestVa name = va; \
    }

// Reports a direct call or jump to an address that nothing serves (a routine not built yet);
// the call then behaves as a function that returned 0: eax = 0, return address popped.
void direct_call_unresolved(GuestVa target);

// Indirect calls and jumps: the target is recorded in the ring of recent targets and
// resolved through the special targets, the dispatch table and the kernel thunk range. An
// address outside the title's code is reported as "not code"; an address that resolves to
// nothing is reported with the ring. Either way the call returns eax = 0.
void call_indirect(GuestVa target, GuestVa return_va);
void jump_indirect(GuestVa target);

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

// Rounds an arithmetic result as the precision control asks (single when bits 8-9 are 0).
inline double x87_result(double v) { return (cpu.x87_control & 0x300) == 0 ? round_to_single(v) : v; }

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

namespace guest {
#include "host/core/translated_ops.inc"

// ---------------------------------------------------------------------------------------
// Routines whose x87 values live in host registers.
//
// The register file is addressed from TOP, which is known only at run time, so the compiler
// cannot tell two of its places apart and writes every x87 result there and reads it back. A
// routine whose x87 stack depth is the same at every step whichever way it goes (straight-line
// x87 code, as most matrix and vector routines are) can instead keep the values it pushes in a
// stretch object, at places fixed by their height above the TOP it started from; the compiler
// then holds them in host registers. The routine's steps are written as a member function, so
// fld, fmul, fstp_f32 and the rest are the stretch's own and the text is that of any routine:
//
//     struct Mat4DeterminantSteps : X87InRegisters {
//         void run() { frame_enter(0x18); ...; fld(...); fmul(...); ...; ret(); }
//     };
//     GUEST_FUNCTION(Mat4Determinant, 0x0525AE) { x87_in_registers<Mat4DeterminantSteps>(); }
//
// The values go to the register file before every call and jump and at the end, and popped
// values to their registers as they are popped, so the file is what the x87's would be
// wherever anything else can see it. Helpers that take x87 steps must be members too, or take
// the steps from the object they are given (X87File below): a free helper would work on the
// register file while the stretch holds the newer values.
class X87InRegisters {
public:
    // Writes the values pushed since the last write-back to their registers and moves TOP.
    void sync() {
        each_level([&](auto level) {
            if (level <= depth_) ::st(static_cast<unsigned>(-level)) = values_[level - 1];
        });
        cpu.x87_top = (cpu.x87_top - static_cast<uint32_t>(depth_)) & 7;
        depth_ = 0;
    }

    // st(i): level depth - i above the TOP of the last write-back, a value held here from level
    // 1 up and a register of the file below.
    double& st(unsigned i) {
        const int32_t level = depth_ - static_cast<int32_t>(i);
        if (level > 0) return values_[(level - 1) & 7];
        return ::st(static_cast<unsigned>(-level));
    }
    void fld(double v) {
        ++depth_;
        st(0) = v;
    }
    // Right after a sync: the stretch stands `depth` levels above the file's TOP again, holding
    // the file's top `depth` values (none when depth is 0 or less) at their levels.
    void take_from_file(int32_t depth) {
        const uint32_t base = (cpu.x87_top + static_cast<uint32_t>(depth)) & 7;
        each_level([&](auto level) {
            if (level <= depth) values_[level - 1] = cpu.x87_regs[(base - level) & 7];
        });
        cpu.x87_top = base;
        depth_ = depth;
    }
    void fpop() {
        const int32_t level = depth_--;
        if (level > 0) ::st(static_cast<unsigned>(-level)) = values_[(level - 1) & 7];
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
    }
    void call(GuestVa target, GuestVa return_va) {
        sync();
        guest::call(target, return_va);
    }
    template <GuestFn Callee, void (*Steps)() = Callee>
    void call_inline(GuestVa target, GuestVa return_va) {
        sync();
        guest::call_inline<Callee, Steps>(target, return_va);
    }
    // call_inline with the callee's steps taken by this stretch too (Steps runs them on the
    // stretch it is given), so the values stay in host registers across the call. Leaves is how
    // many values the callee leaves on the x87 stack (1 for a result in st(0)): when a hook or
    // fake runs instead, the stretch takes that many values back from the register file, so both
    // ways go on with the same depth. (A wrong count costs speed, not exactness.)
    template <GuestFn Callee, int32_t Leaves, void (*Steps)(X87InRegisters&)>
    void call_inline_with(GuestVa target, GuestVa return_va) {
        const int32_t depth_after = depth_ + Leaves;
        guest::push32(return_va);
        if (dispatch_holds(target, Callee)) [[likely]] {
            Steps(*this);
            if (depth_ != depth_after) {  // a wrong count: the same values, placed anew
                sync();
                take_from_file(depth_after);
            }
        } else {
            sync();
            ::jump(target);
            take_from_file(depth_after);
        }
        depth_ = depth_after;  // both ways: lets the compiler see the depth after the join
    }
    void call_indirect(GuestVa target, GuestVa return_va) {
        sync();
        ::call_indirect(target, return_va);
    }
    void jump_indirect(GuestVa target) {
        sync();
        ::jump_indirect(target);
    }

#include "host/core/x87_steps.inc"
#include "host/core/x87_memory_steps.inc"

private:
    // f(level) for levels 1 to 8, each a compile-time constant, so every place of values_ is
    // reached by a constant index also where the depth is known only at run time: the compiler
    // then still keeps the places in host registers.
    template <class F>
    static void each_level(F f) {
        [&]<int32_t... level>(std::integer_sequence<int32_t, level...>) {
            (f(std::integral_constant<int32_t, level + 1>{}), ...);
        }(std::make_integer_sequence<int32_t, 8>{});
    }

    double values_[8] = {};
    int32_t depth_ = 0;
};

// The register file's x87 steps as members, for helpers written once for both kinds of routine
// (template <class X> void steps(X& x) { x.fld_f32(...); ... }).
struct X87File {
    static double& st(unsigned i) { return ::st(i); }
    static void fld(double v) { ::fld(v); }
    static void fpop() { ::fpop(); }
    static uint16_t x87_status_word() { return ::x87_status_word(); }

#include "host/core/x87_steps.inc"
#include "host/core/x87_memory_steps.inc"
};

// Runs the steps of a routine written as the run() member of an X87InRegisters.
template <class Steps, class... Args>
inline void x87_in_registers(Args... args) {
    Steps steps;
    steps.run(args...);
    steps.sync();
}
}  // namespace guest
