// The helpers of translated code, exercised the way translated routines use them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/core/guest_call.h"
#include "host/core/translated.h"
#include "tests/support/code_range.h"
#include "tests/support/guest_window.h"

namespace {

constexpr GuestVa kStackTop = 0x00180000;
constexpr GuestVa kVecSub = 0x06E794;
constexpr GuestVa kCaller = 0x0A0000;
constexpr GuestVa kConst = 0x2311D8;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// In namespace guest, where routines and their helpers live, a free function cannot reach the
// register file's x87 steps or make a call: only a Routine's members do both, so no helper can
// work on the register file while its routine holds newer values.
}  // namespace
namespace guest {
template <class V>
concept FreeStepsReachable = requires(V v) {
    fld(v);
}
|| requires(V v) { fstp_f32(v); }
|| requires(V v) { faddp(v); }
|| requires(V v) { st(v); };
template <class V>
concept FreeCallsReachable = requires(V v) {
    call(v, v);
}
|| requires(V v) { jump(v); }
|| requires(V v) { call_indirect(v, v); }
|| requires(V v) { jump_indirect(v); };
static_assert(!FreeStepsReachable<double> && !FreeStepsReachable<uint32_t>);
static_assert(!FreeCallsReachable<uint32_t>);
static_assert(requires(Routine & rt) {
    rt.fld(1.0);
    rt.call(0u, 0u);
});
// The memory steps take guest addresses: a floating-point value or a loaded float passed where
// the address was meant does not compile, in a routine or in host code, while integers of any
// width still do.
template <class V>
concept RoutineLoadTakes = requires(Routine& rt, V v) { rt.fld_f32(v); }
|| requires(Routine& rt, V v) { rt.fstp_f64(v); }
|| requires(Routine& rt, V v) { rt.fild32(v); };
template <class V>
concept HostLoadTakes = requires(V v) { ::fld_f32(v); }
|| requires(V v) { ::fst_f32(v); }
|| requires(V v) { ::fistp32(v); };
static_assert(!RoutineLoadTakes<float> && !RoutineLoadTakes<double> && !RoutineLoadTakes<GuestF32> &&
              !HostLoadTakes<float> && !HostLoadTakes<long double> && !HostLoadTakes<GuestF32>);
static_assert(requires(Routine& rt, GuestVa va, int offset) {
    rt.fld_f32(va);
    rt.fld_f32(va + offset);
    ::fld_f32(va);
});
}  // namespace guest
namespace {

class Translated : public ::testing::Test {
protected:
    // Routines lie anywhere in the plain window and are reached through pointers, also after a
    // test of the program has built the real layout.
    ScopedPlainGuestWindow window_;
    ScopedCodeRange code_range_;

    void SetUp() override {
        guest_cpu_reset();
        cpu.esp = kStackTop;
        set_ebp(0xEEEE0000);
    }
};

// out = a - b, component by component, each stored before the next is read; argument slots
// are re-read from the frame for every component.
void vec3_sub() {
    frame_enter();
    for (uint32_t i = 0; i < 12; i += 4) {
        fld_f32(arg32(1) + i);
        fsub(loadf32(arg32(2) + i));
        fstp_f32(arg32(0) + i);
    }
    frame_leave();
    ret();
}

void put_vec(GuestVa va, float x, float y, float z) {
    storef32(va, x);
    storef32(va + 4, y);
    storef32(va + 8, z);
}

// A cdecl caller: pushes b, a, out, calls, removes its arguments.
void caller_of_vec3_sub() {
    frame_enter();
    push32(0x300020);
    push32(0x300010);
    push32(0x300010);  // out = a: works in place
    call(kVecSub, 0x0A0010);
    pop_args(12);
    frame_leave();
    ret();
}

// stdcall: the callee pops its two argument words.
void stdcall_add() {
    cpu.eax = stack_arg32(0) + stack_arg32(1);
    ret(8);
}

}  // namespace

TEST_F(Translated, DirectCallsBalanceBothStacksAndWorkInPlace) {
    dispatch_replace(kVecSub, vec3_sub);
    dispatch_replace(kCaller, caller_of_vec3_sub);
    put_vec(0x300010, 5, 1, -2);
    put_vec(0x300020, 1, 2, 3);
    call(kCaller, 0x99999);
    EXPECT_EQ(cpu.esp, kStackTop);
    EXPECT_EQ(cpu.ebp, 0xEEEE0000u);
    EXPECT_EQ(cpu.ebp_frame, 0xEEEE0000u);
    EXPECT_EQ(load32(kStackTop - 4), 0x99999u);  // the caller's return address was pushed
    EXPECT_EQ(loadf32(0x300010), 4.0);
    EXPECT_EQ(loadf32(0x300014), -1.0);
    EXPECT_EQ(loadf32(0x300018), -5.0);
    EXPECT_EQ(cpu.x87_top, 0u);

    // A fake at the callee's address catches the same direct call.
    dispatch_replace(kVecSub, [] { cpu.eax = 0xFA4E; ret(); });
    call(kCaller, 0x99999);
    EXPECT_EQ(cpu.eax, 0xFA4Eu);
    EXPECT_EQ(cpu.esp, kStackTop);
}

// call_inline runs the callee's steps in place only while the table holds the routine it
// names; a fake at the address, or nothing there, is served like any direct call.
namespace {
int g_ran;  // which of the three below ran
void known_routine() { g_ran = 1; cpu.eax = 7; ret(); }
void known_steps(guest::Routine&) {
    g_ran = 2;
    cpu.eax = 7;
    ret();
}
void other_routine() { g_ran = 3; cpu.eax = 9; ret(); }
}  // namespace

TEST_F(Translated, InlineCallRunsTheStepsOnlyWhileTheTableHoldsTheRoutine) {
    constexpr GuestVa kKnown = 0x80020;
    const struct {
        GuestFn at_address;
        int ran;
        uint32_t eax;
    } cases[] = {{known_routine, 2, 7}, {other_routine, 3, 9}, {nullptr, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ran);
        dispatch_replace(kKnown, c.at_address);
        g_ran = 0;
        cpu.eax = 0x5555;
        guest::HostRoutine rt;
        rt.call_inline<known_routine, 0, known_steps>(kKnown, 0x1234);
        EXPECT_EQ(g_ran, c.ran);
        EXPECT_EQ(cpu.eax, c.eax);
        EXPECT_EQ(cpu.esp, kStackTop);
        EXPECT_EQ(load32(kStackTop - 4), 0x1234u);  // the return address was pushed
    }
}

// Steps run in place take their arguments and saved ebp from the words the caller just pushed,
// but read back what anything wrote to those words since: a store to their own argument slot
// (compilers reuse parameter slots), a store through a pointer the compiler cannot follow, an x87
// store, a store over the saved ebp. A fake at the address sees the pushed words in guest memory.
namespace {
constexpr GuestVa kFramed = 0x80030;
constexpr GuestVa kPointerCell = 0x300100;  // holds the address of argument slot 1
uint32_t g_seen[6];
void framed_routine() {}
void framed_steps(guest::Routine& rt) {
    rt.known_frame.enter(4);
    store32(kPointerCell, arg_addr(1));
    g_seen[0] = rt.known_frame.arg32(0);
    rt.known_frame.store32(arg_addr(0), rt.known_frame.arg32(1) + 1);
    g_seen[1] = rt.known_frame.arg32(0);
    rt.known_frame.store32(load32(kPointerCell), 0xBEEF);
    g_seen[2] = rt.known_frame.arg32(1);
    rt.fld(2.5);
    rt.fstp_f32(arg_addr(2));
    g_seen[3] = rt.known_frame.arg32(2);
    rt.known_frame.store16(load32(kPointerCell) - 2, 0xCAFE);  // the high half of argument 0
    g_seen[4] = rt.known_frame.arg32(0);
    rt.known_frame.store32(cpu.ebp, 0xEB0);  // over the saved ebp: the guest pops what is there
    cpu.eax = rt.known_frame.arg32(0);
    rt.known_frame.leave();
    ret();
}
void framed_fake() {
    g_seen[0] = load32(cpu.esp);
    g_seen[1] = stack_arg32(0);
    g_seen[2] = stack_arg32(1);
    g_seen[3] = stack_arg32(2);
    cpu.eax = 0xFA4E;
    ret();
}
// Steps called in place with the arguments (10, 20, 30), compiled as one function, as a routine
// is (the frame's tests fold), or apart from its steps (they are made at run time).
template <void (*Steps)(guest::Routine&)>
[[gnu::flatten]] void call_framed_folded() {
    guest::Routine rt;
    rt.call_inline_pushing<framed_routine, 0, Steps>(kFramed, 0x1234, {10, 20, 30});
    rt.sync();
}
template <void (*Steps)(guest::Routine&)>
[[gnu::noinline]] void call_framed_apart(guest::Routine& rt) {
    rt.call_inline_pushing<framed_routine, 0, Steps>(kFramed, 0x1234, {10, 20, 30});
}
// Either way, from a stack at kStackTop and the caller's ebp 0xEEEE0000.
template <void (*Steps)(guest::Routine&)>
void call_framed(bool folded) {
    cpu.esp = kStackTop;
    set_ebp(0xEEEE0000);
    if (folded) {
        call_framed_folded<Steps>();
    } else {
        guest::HostRoutine rt;
        call_framed_apart<Steps>(rt);
    }
}
}  // namespace

TEST_F(Translated, StepsInPlaceReadBackWhatWasWrittenOverTheirFrame) {
    dispatch_replace(kFramed, framed_routine);
    for (const bool folded : {true, false}) {
        SCOPED_TRACE(folded);
        call_framed<framed_steps>(folded);
        EXPECT_EQ(g_seen[0], 10u);
        EXPECT_EQ(g_seen[1], 21u);
        EXPECT_EQ(g_seen[2], 0xBEEFu);
        EXPECT_EQ(g_seen[3], 0x40200000u);  // 2.5f
        EXPECT_EQ(g_seen[4], 0xCAFE0015u);
        EXPECT_EQ(cpu.eax, 0xCAFE0015u);
        EXPECT_EQ(cpu.ebp, 0xEB0u);
        EXPECT_EQ(cpu.esp, kStackTop);
        // The guest stack holds every word as the guest would have written it.
        EXPECT_EQ(load32(kStackTop - 4), 0x40200000u);
        EXPECT_EQ(load32(kStackTop - 8), 0xBEEFu);
        EXPECT_EQ(load32(kStackTop - 12), 0xCAFE0015u);
        EXPECT_EQ(load32(kStackTop - 16), 0x1234u);
        EXPECT_EQ(load32(kStackTop - 20), 0xEB0u);
    }

    // A fake at the address is called as by call, and finds the pushed words on the guest stack.
    dispatch_replace(kFramed, framed_fake);
    call_framed<framed_steps>(true);
    EXPECT_EQ(g_seen[0], 0x1234u);
    EXPECT_EQ(g_seen[1], 10u);
    EXPECT_EQ(g_seen[2], 20u);
    EXPECT_EQ(g_seen[3], 30u);
    EXPECT_EQ(cpu.eax, 0xFA4Eu);
    EXPECT_EQ(cpu.esp, kStackTop);
    EXPECT_EQ(cpu.ebp, 0xEEEE0000u);
}

// Steps that push a word before their frame's push ebp enter a frame other than the one the call
// opened (its ebp 4 below): the words the caller pushed are then at other slots of this frame, and
// what the steps keep of it is read from guest memory and read back after a store over it.
namespace {
void shifted_frame_steps(guest::Routine& rt) {
    guest::KnownFrame& f = rt.known_frame;
    f.push32(0x77);  // push esi
    f.enter(8);
    f.keep_args();
    g_seen[0] = f.arg32(0);  // the return address
    g_seen[1] = f.arg32(1);  // the call's first argument
    f.store32(arg_addr(1), f.arg32(2) + 1);
    g_seen[2] = f.arg32(1);
    rt.fld(2.5);
    rt.fstp_f32(arg_addr(2));
    g_seen[3] = f.arg32(2);
    f.store32(cpu.ebp - 4, 0x10CA1);  // a local: no slot of the frame
    g_seen[4] = f.arg32(3);
    cpu.eax = f.arg32(1);
    f.leave();
    cpu.esp += 4;  // pop esi
    ret();
}
}  // namespace

TEST_F(Translated, StepsInPlaceEnteringAnotherFrameReadItsOwnSlots) {
    dispatch_replace(kFramed, framed_routine);
    for (const bool folded : {true, false}) {
        SCOPED_TRACE(folded);
        call_framed<shifted_frame_steps>(folded);
        EXPECT_EQ(g_seen[0], 0x1234u);
        EXPECT_EQ(g_seen[1], 10u);
        EXPECT_EQ(g_seen[2], 21u);
        EXPECT_EQ(g_seen[3], 0x40200000u);  // 2.5f
        EXPECT_EQ(g_seen[4], 30u);
        EXPECT_EQ(cpu.eax, 21u);
        EXPECT_EQ(cpu.ebp, 0xEEEE0000u);
        EXPECT_EQ(cpu.esp, kStackTop);
        EXPECT_EQ(load32(kStackTop - 8), 0x40200000u);
        EXPECT_EQ(load32(kStackTop - 12), 21u);
        EXPECT_EQ(load32(kStackTop - 20), 0x77u);
        EXPECT_EQ(load32(kStackTop - 28), 0x10CA1u);
    }
}

TEST_F(Translated, CalleePopsAndHostCallsGuest) {
    dispatch_replace(0x80000, stdcall_add);
    push32(4);
    push32(3);
    call(0x80000, 0x1234);
    EXPECT_EQ(cpu.eax, 7u);
    EXPECT_EQ(cpu.esp, kStackTop);

    // The host's convention: arguments right to left, a zero return address, esp put back.
    static GuestVa seen_ret, seen_frame;
    static uint32_t seen_a, seen_b;
    dispatch_replace(0x80010, [] {
        seen_ret = load32(cpu.esp);
        seen_a = stack_arg32(0);
        seen_b = stack_arg32(1);
        seen_frame = cpu.ebp_frame;
        cpu.eax = 11;
        ret();
    });
    uint32_t eax = 0;
    ASSERT_EQ(guest_call(0x80010, {0xA, 0xB}, kGuestCallSetFrame, &eax), GuestCallStatus::kDone);
    EXPECT_EQ(eax, 11u);
    EXPECT_EQ(seen_ret, 0u);
    EXPECT_EQ(seen_a, 0xAu);
    EXPECT_EQ(seen_b, 0xBu);
    EXPECT_EQ(seen_frame, kStackTop - 12);
    EXPECT_EQ(cpu.esp, kStackTop);

    // A stdcall routine pops its own arguments: the host restores the saved esp.
    ASSERT_EQ(guest_call(0x80000, {1, 2}, kGuestCallRestoreEsp, &eax), GuestCallStatus::kDone);
    EXPECT_EQ(eax, 3u);
    EXPECT_EQ(cpu.esp, kStackTop);

    // An interrupting routine leaves the interrupted registers as they were.
    cpu.eax = 0x1111;
    cpu.ebx = 0x2222;
    ASSERT_EQ(guest_call(0x80010, {1, 2}, kGuestCallPreserveRegisters, &eax), GuestCallStatus::kDone);
    EXPECT_EQ(eax, 11u);
    EXPECT_EQ(cpu.eax, 0x1111u);
    EXPECT_EQ(cpu.esp, kStackTop);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(guest_call(0x80020, {1}), GuestCallStatus::kUnresolved);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("0x00080020"), std::string::npos);
    EXPECT_EQ(cpu.esp, kStackTop);
}

TEST_F(Translated, JumpTableUnknownEntryFallsBackToIndirectJump) {
    // Table of three entries; entry 2 points at a routine the translated switch does not know.
    constexpr GuestVa table = 0x250000;
    store32(table + 0, 0x0B0010);
    store32(table + 4, 0x0B0020);
    store32(table + 8, 0x0C0000);
    dispatch_replace(0x0C0000, [] { cpu.eax = 42; ret(); });
    auto translated_switch = [&](uint32_t index) {
        switch (GuestVa entry = jump_table_entry(table, index)) {
            case 0x0B0010: cpu.eax = 1; ret(); return;
            case 0x0B0020: cpu.eax = 2; ret(); return;
            default: jump_indirect(entry); return;
        }
    };
    for (uint32_t index = 0; index < 3; ++index) {
        push32(0x5555);
        translated_switch(index);
        EXPECT_EQ(cpu.esp, kStackTop);
        EXPECT_EQ(cpu.eax, index == 2 ? 42u : index + 1);
    }
}

TEST_F(Translated, AlignedFrameEntryContinuesIntoItsBody) {
    static uint32_t seen_arg;
    static uint32_t body_ebp;
    dispatch_replace(0x90010 + 10, [] {
        frame_enter(32);
        body_ebp = cpu.ebp;
        seen_arg = aligned_arg32(0);
        aligned_frame_leave();
    });
    dispatch_replace(0x90010, [] {
        aligned_frame_enter(16);
        jump(0x90010 + 10);
    });
    cpu.ebx = 0xB0B0;
    cpu.esp = kStackTop - 8;  // misaligned on purpose
    push32(0xA1);
    call(0x90010, 0x4444);
    EXPECT_EQ(seen_arg, 0xA1u);
    EXPECT_EQ(body_ebp % 16, 0u) << std::hex << body_ebp;  // the body's frame is 16-aligned
    EXPECT_EQ(cpu.ebx, 0xB0B0u);
    EXPECT_EQ(cpu.esp, kStackTop - 12);
}

TEST_F(Translated, CompareOutcomesAndTheStatusWord) {
    struct Case {
        double a, b;
        X87Outcome outcome;
        uint16_t status;
    } cases[] = {{1, 2, kBelow, 0x0100},         {2, 2, kEqual, 0x4000},          {3, 2, kAbove, 0},
                 {kNaN, 2, kUnordered, 0x4500}, {2, kNaN, kUnordered, 0x4500}, {-0.0, 0.0, kEqual, 0x4000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " vs " << c.b);
        cpu.x87_status = 0x0200;
        fld(c.a);
        const uint32_t top = cpu.x87_top;
        EXPECT_EQ(fcomp(c.b), c.outcome);
        EXPECT_EQ(cpu.x87_top, (top + 1) & 7);
        EXPECT_EQ(cpu.x87_status, c.status);
        EXPECT_EQ(x87_last_outcome(), c.outcome);
        cpu.eax = 0xFFFF0000;
        fnstsw_ax();
        EXPECT_EQ(cpu.eax & 0xFFFF, (c.status | (cpu.x87_top << 11)));
        // The guest's "test ah, 0x41; jnz" takes below and equal, ordered or not.
        const bool taken = ((cpu.eax >> 8) & 0x41) != 0;
        EXPECT_EQ(taken, (c.outcome & (kBelow | kEqual | kUnordered)) != 0);
    }
    // SqrtFast's bound test: "exactly one of C0 and C3" is below or equal, ordered.
    storef32(kConst, 1e-10f);
    fld(1e-10);
    EXPECT_TRUE(fcomp(K(kConst)) & (kBelow | kEqual));
}

TEST_F(Translated, PoppedValuesSurviveInTheirRegisters) {
    fld(1.0);
    fld(2.0);
    fpop();
    fpop();
    // The registers below TOP still hold the popped values, as on the x87.
    EXPECT_EQ(cpu.x87_regs[(cpu.x87_top - 1) & 7], 1.0);
    EXPECT_EQ(cpu.x87_regs[(cpu.x87_top - 2) & 7], 2.0);
    // Eight pushes wrap around to the same physical register.
    for (int i = 0; i < 8; ++i) fld(i);
    EXPECT_EQ(cpu.x87_top, 0u);
    EXPECT_EQ(st(7), 0.0);
    EXPECT_EQ(st(0), 7.0);
}

TEST_F(Translated, SinglePrecisionControlRoundsEveryResultAndEveryStoreRounds) {
    const double third = 1.0 / 3.0;
    fld(1.0);
    fdiv(3.0);
    EXPECT_EQ(st(0), third);  // extended (here double) precision
    fpop();
    cpu.x87_control = 0x007F;  // precision control: single
    fld(1.0);
    fdiv(3.0);
    EXPECT_EQ(st(0), static_cast<double>(1.0f / 3.0f));
    fld(1e30);
    fmulp();  // beyond the single range: kept finite with a 24-bit significand
    EXPECT_TRUE(std::isfinite(st(0)));
    fpop();

    cpu.x87_control = 0x037F;
    fld(third);
    fst_f32(0x300000);
    EXPECT_EQ(loadf32(0x300000), static_cast<double>(static_cast<float>(third)));
    EXPECT_EQ(st(0), third);  // the register keeps its precision
    fstp_f64(0x300008);
    EXPECT_EQ(loadf64(0x300008), third);
}

TEST_F(Translated, FistpFollowsTheRoundingControl) {
    struct Case {
        double v;
        int32_t nearest, down, up, zero;
    } cases[] = {{2.5, 2, 2, 3, 2},       {3.5, 4, 3, 4, 3},         {-2.5, -2, -3, -2, -2}, {-0.4, 0, -1, 0, 0},
                 {1.75, 2, 1, 2, 1},      {2147483647.4, 2147483647, 2147483647, INT32_MIN, 2147483647},
                 {kNaN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}, {-2147483648.6, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}};
    for (const Case& c : cases) {
        const int32_t want[4] = {c.nearest, c.down, c.up, c.zero};
        for (uint16_t rc = 0; rc < 4; ++rc) {
            SCOPED_TRACE(::testing::Message() << c.v << " rc " << rc);
            store16(0x300100, static_cast<uint16_t>(0x037F | (rc << 10)));
            fldcw(0x300100);
            fld(c.v);
            fistp32(0x300104);
            EXPECT_EQ(load_s32(0x300104), want[rc]);
        }
    }
    store16(0x300100, 0x037F);
    fldcw(0x300100);
    fld(40000.0);
    fistp16(0x300108);
    EXPECT_EQ(load16(0x300108), 0x8000);  // does not fit: integer indefinite
    store32(0x30010C, static_cast<uint32_t>(-7));
    fild32(0x30010C);
    EXPECT_EQ(st(0), -7.0);
    fnstcw(0x300110);
    EXPECT_EQ(load16(0x300110), 0x037F);
}

TEST_F(Translated, MemoryAccessWrapsAt32BitsAndIsUnalignedSafe) {
    store32(0x300001, 0xDEADBEEF);
    EXPECT_EQ(load32(0x300001), 0xDEADBEEFu);
    EXPECT_EQ(load16(0x300002), 0xADBEu);
    EXPECT_EQ(load_s8(0x300004), static_cast<int8_t>(0xDE));
    // Address arithmetic is 32-bit: an offset below zero wraps like the guest's.
    GuestVa base = 0x300010;
    store32(base - 4, 0x01020304);
    EXPECT_EQ(load32(base + 0xFFFFFFFCu), 0x01020304u);
    store64(0x300021, 0x1122334455667788ull);
    EXPECT_EQ(load64(0x300021), 0x1122334455667788ull);
}

// The translated accessors at addresses the compiler knows (below 2 GB as the move's
// displacement, above it as any other address), a constant stored as the move's immediate, and a
// word loaded from guest memory used as the next address: each reaches the word the plain
// accessors reach, and arithmetic on a loaded pointer wraps at 4 GB.
TEST_F(Translated, TranslatedAccessesAtKnownAddressesAndThroughLoadedPointers) {
    guest::store32(0x300080, 0xDEAD00u);
    guest::storef32(0x300084, 1.5f);
    guest::storef64(0x300088, -0.25);
    EXPECT_EQ(::load32(0x300080), 0xDEAD00u);
    EXPECT_EQ(::guest_load<float>(0x300084), 1.5f);
    EXPECT_EQ(::guest_load<double>(0x300088), -0.25);
    ::store32(0x300090, 0x89ABCDEFu);
    EXPECT_EQ(guest::load32(0x300090), 0x89ABCDEFu);
    EXPECT_EQ(guest::load_s32(0x300090), static_cast<int32_t>(0x89ABCDEFu));
    EXPECT_EQ(guest::loadf32(0x300084), 1.5f);
    EXPECT_EQ(guest::loadf64(0x300088), -0.25);

    guest::store32(0x80000010u, 0xFFFFFFFFu);
    guest::storef32(0xFFFFFFF4u, -2.0f);
    EXPECT_EQ(::load32(0x80000010u), 0xFFFFFFFFu);
    EXPECT_EQ(guest::load32(0x80000010u), 0xFFFFFFFFu);
    EXPECT_EQ(::guest_load<float>(0xFFFFFFF4u), -2.0f);
    EXPECT_EQ(guest::loadf32(0xFFFFFFF4u), -2.0f);

    // Pointers loaded from guest memory: one near 4 GB, whose word 0x20 past it lies at 0x10, and
    // one to a word holding the next pointer.
    ::store32(0x3000A0, 0xFFFFFFF0u);
    ::store32(0x3000A4, 0x300100u);
    ::store32(0x300108, 0x3000A0u);
    ::store32(0x10, 0x55AA55AAu);
    EXPECT_EQ(guest::load32(guest::load32(0x3000A0) + 0x20), 0x55AA55AAu);
    EXPECT_EQ(guest::load32(guest::load32_near<8>(guest::load32(0x3000A4))), 0xFFFFFFF0u);
    ::store32(0x10, 0);
}

// The accessors of translated code widen a byte or a half-word by its own sign, whatever the
// register held before and however the value is used next: as a word, as an offset added to an
// address, compared.
TEST_F(Translated, TranslatedLoadsWidenBytesAndHalfWordsByTheirSign) {
    constexpr GuestVa kAt = 0x300040, kTable = 0x301000;
    struct Case {
        uint32_t word;
        uint32_t u8, u16;
        int32_t s8, s16;
    };
    const Case cases[] = {
        {0x000000F0u, 0xF0u, 0x00F0u, -16, 0x00F0},
        {0x00008001u, 0x01u, 0x8001u, 1, -32767},
        {0xFFFFFFFFu, 0xFFu, 0xFFFFu, -1, -1},
        {0x00007F7Fu, 0x7Fu, 0x7F7Fu, 127, 32639},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        store32(kAt, c.word);
        for (uint32_t i = 0; i < 0x10000; i += 0x101) store32(kTable + 4 * i, i);
        EXPECT_EQ(uint32_t{guest::load8(kAt)}, c.u8);
        EXPECT_EQ(uint32_t{guest::load16(kAt)}, c.u16);
        EXPECT_EQ(int32_t{guest::load_s8(kAt)}, c.s8);
        EXPECT_EQ(int32_t{guest::load_s16(kAt)}, c.s16);
        // Address arithmetic on the widened value stays 32-bit.
        EXPECT_EQ(kTable + 4 * static_cast<uint32_t>(guest::load_s8(kAt)), kTable + 4 * static_cast<uint32_t>(c.s8));
        EXPECT_EQ(guest::load8(kAt) >= 0x80, c.u8 >= 0x80);
        EXPECT_EQ(guest::load_s16(kAt) < 0, c.s16 < 0);
        if (c.u16 % 0x101 == 0) {
            EXPECT_EQ(guest::load32(kTable + 4 * guest::load16(kAt)), c.u16);
        }
    }
}

TEST_F(Translated, RepStringInstructionsHonourTheDirectionFlag) {
    for (uint32_t i = 0; i < 8; ++i) store8(0x300200 + i, static_cast<uint8_t>(i + 1));
    cpu.esi = 0x300200;
    cpu.edi = 0x300300;
    cpu.ecx = 2;
    rep_movsd();
    EXPECT_EQ(load64(0x300300), load64(0x300200));
    EXPECT_EQ(cpu.ecx, 0u);
    EXPECT_EQ(cpu.edi, 0x300308u);
    cpu.direction = 1;
    cpu.edi = 0x300403;
    cpu.eax = 0x7A;
    cpu.ecx = 4;
    rep_stosb();
    EXPECT_EQ(load32(0x300400), 0x7A7A7A7Au);
    EXPECT_EQ(cpu.edi, 0x3003FFu);
}
