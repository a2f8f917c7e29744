// The full-screen effect's start: BeginScreenEffect with its start work per mode, the duration's
// frame count (MaxAbsTrunc8), the fourteen preset starters and the cycling starter.
#include <array>
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/screens/screen_effect_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(TaskSuspendByKey, 0x12BF11)

using namespace screen_effect;

namespace guest {
namespace {
// The math core's zero constant, against which the duration's start tests each delta.
constexpr GuestVa kZero = 0x2311D8;
// The margin by which ScreenEffectStartOversize grows the buffer's rectangle.
constexpr GuestVa kOversizeMargin = 0x231AD4;

// A preset: its length (0: the caller's argument), kind, and the eight step floats by bit
// pattern, corner 0's (dx, dy) first.
struct Preset {
    // Goes into the record's duration, which a mode start reaching kStartDuration later replaces
    // with its own count.
    uint32_t length;
    // Stored as the record's mode, counted from 1: the start and step tables are indexed by mode -
    // 1. Mode 6 is the one whose end switches the continuous capture off, and modes 4 and 5 are
    // drawn without setting states 10 and 11.
    uint32_t kind;
    bool oversize;
    std::array<uint32_t, 8> steps;
};
constexpr uint32_t kNeg = 0x80000000u;
// Single-precision bit patterns, the name giving the decimal value: k9_6 is 9.6. The pairs 19.2 /
// 13.44, 6.4 / 4.48 and 1.28 / 0.896 share the ratio 10 : 7.
constexpr uint32_t k2 = 0x40000000u, k5 = 0x40A00000u, k6 = 0x40C00000u, k9_6 = 0x4119999Au,
                   k6_72 = 0x40D70A3Eu, k4_48 = 0x408F5C29u, k6_4 = 0x40CCCCCDu, k19_2 = 0x4199999Au,
                   k0_448 = 0x3EE56042u, k0_896 = 0x3F656042u, k1_28 = 0x3FA3D70Bu, k13_44 = 0x41570A3Eu,
                   k0_64 = 0x3F23D70Au;
// Sets the sign bit, so n(k5) is 0xC0A00000, or -5.0; a pattern already negative stays negative.
constexpr uint32_t n(uint32_t bits) { return bits | kNeg; }

// Corners 0 and 2 head outwards along their diagonal while 1 and 3 head inwards, so the rectangle
// is sheared and not scaled.
constexpr Preset kSkew{115, 5, false, {n(k5), n(k5), k5, n(k5), k5, k5, n(k5), k5}};
// All four corners move inwards: each drift takes 12 off the width and 4 off the height.
constexpr Preset kShrink{95, 5, false, {k6, k2, k6, n(k2), n(k6), n(k2), n(k6), k2}};
constexpr Preset kGrow{95, 5, false, {n(k6_4), n(k4_48), n(k6_4), k4_48, k6_4, k4_48, k6_4, n(k4_48)}};
constexpr Preset kShrinkSlow{95, 5, false, {k1_28, k0_896, k1_28, n(k0_896), n(k1_28), n(k0_896), n(k1_28), k0_896}};
constexpr Preset kFull{0, 4, false, {0, 0, 0, 0, 0, 0, 0, 0}};
// Corner 0 stays put and the other three close on it, 19.2 across and 13.44 up per drift. The next
// three presets do the same around corners 1, 2 and 3.
constexpr Preset kEdgeStep{60, 1, false, {0, 0, 0, n(k13_44), n(k19_2), n(k13_44), n(k19_2), 0}};
constexpr Preset kEdgeStepBottomLeft{60, 1, false, {0, k13_44, 0, 0, n(k19_2), 0, n(k19_2), k13_44}};
constexpr Preset kEdgeStepBottomRight{60, 1, false, {k19_2, k13_44, k19_2, 0, 0, 0, 0, k13_44}};
constexpr Preset kEdgeStepTopRight{60, 1, false, {k19_2, 0, k19_2, n(k13_44), 0, n(k13_44), 0, 0}};
// Corners 0 and 1 stay; the right side moves left by 9.6 and loses 0.896 of its height per drift,
// giving a trapezium. The next three presets treat the other sides alike.
constexpr Preset kRightEdge{60, 2, false, {0, 0, 0, 0, n(k9_6), n(k0_448), n(k9_6), k0_448}};
constexpr Preset kLeftEdge{60, 2, false, {k9_6, k0_448, k9_6, n(k0_448), 0, 0, 0, 0}};
constexpr Preset kBottomEdge{60, 2, false, {0, 0, k0_64, n(k6_72), n(k0_64), n(k6_72), 0, 0}};
constexpr Preset kTopEdge{60, 2, false, {k0_64, k6_72, 0, 0, 0, 0, n(k0_64), k6_72}};
constexpr Preset kOversize{0, 6, true, {0, 0, 0, 0, 0, 0, 0, 0}};

// The body every starter shares, with the locals slot (ebp-4), W (ebp-8) and H (ebp-12).
void start_preset(Routine& rt, GuestVa self, const Preset& p) {
    frame_enter(12);
    const GuestVa slot = cpu.ebp - 4, w = cpu.ebp - 8, h = cpu.ebp - 12;
    call_cdecl(rt, gva::TakeScreenEffectSlot, self, {slot});
    // With the single record in use nothing has been changed yet, so a start during a running
    // effect leaves that effect as it is.
    if (load_s32(slot) == -1) {
        frame_leave();
        return ret();
    }
    // The size arrives as an integer and is turned into a float in the same word, because the
    // corner setter stores bits without converting them.
    store32(w, call_cdecl(rt, gva::GetCameraBufferWidth, self));
    rt.fild32(w);
    rt.fstp_f32(w);
    store32(h, call_cdecl(rt, gva::GetCameraBufferHeight, self));
    rt.fild32(h);
    rt.fstp_f32(h);
    // Must follow the take, which writes 255 into the duration. Only a preset of length 0 reads
    // the starter's own first argument.
    call_cdecl(rt, gva::ScreenEffectSetDuration, self, {load32(slot), p.length != 0 ? p.length : arg32(0)});
    call_cdecl(rt, gva::ScreenEffectSetCounter, self, {load32(slot), 0});

    // Corner c's coordinate: 0 or the size (edge), grown outwards by the margin for Oversize.
    const auto coordinate = [&](GuestVa size, bool far, GuestVa out) {
        if (!p.oversize) {
            store32(out, far ? load32(size) : 0);
            return;
        }
        // The far side becomes size + margin and the near side -margin, so the rectangle grows by
        // twice the margin in each direction.
        if (far) {
            rt.fld_f32(size);
            rt.fadd(K(kOversizeMargin));
        } else {
            rt.fld(K(kOversizeMargin));
            rt.fchs();
        }
        rt.fstp_f32(out);
    };
    // (0, 0), (0, H), (W, H), (W, 0).
    constexpr bool kFarX[4] = {false, false, true, true};
    constexpr bool kFarY[4] = {false, true, true, false};
    for (uint32_t c = 0; c < 4; ++c) {
        // The arguments are built in place: record, corner, x and y at esp + 0, 4, 8 and 12, the
        // order ScreenEffectSetCorner reads.
        cpu.esp -= 16;
        coordinate(h, kFarY[c], cpu.esp + 12);
        coordinate(w, kFarX[c], cpu.esp + 8);
        store32(cpu.esp + 4, c);
        store32(cpu.esp, load32(slot));
        rt.call(gva::ScreenEffectSetCorner, self);
        pop_args(16);
    }
    for (uint32_t c = 0; c < 4; ++c)
        call_cdecl(rt, gva::ScreenEffectSetDelta, self, {load32(slot), c, p.steps[2 * c], p.steps[2 * c + 1]});
    // Mode and deltas have to be in the record before BeginScreenEffect, which picks its work by
    // the mode and may derive the duration from the deltas.
    call_cdecl(rt, gva::ScreenEffectSetMode, self, {load32(slot), p.kind});
    call_cdecl(rt, gva::BeginScreenEffect, self, {load32(slot)});
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (a0 .. a7): the largest of the truncated magnitudes, 0 when each is below 1 or not a number.
GUEST_FUNCTION(MaxAbsTrunc8, 0x15D130) {
    constexpr GuestVa self = gva::MaxAbsTrunc8;
    frame_enter(4);
    const GuestVa r = cpu.ebp - 4;
    store32(r, 0);
    // Leaves |a_k| on the x87 stack; the argument is widened to a double in eight bytes of guest
    // stack for the CRT routine.
    const auto fabs_of = [&](uint32_t k) {
        fld_f32(arg_addr(k));
        cpu.esp -= 8;
        fstp_f64(cpu.esp);
        call(gva::CrtFabs, self);
        pop_args(8);
    };
    for (uint32_t k = 0; k < 8; ++k) {
        fabs_of(k);
        fild32(r);
        // The compare pops r and the fpop drops |a_k|, so the x87 stack is level again and the
        // magnitude must be computed anew before truncation.
        const X87Outcome o = fcomp(st(1));   // r against |a_k|
        fpop();
        // An unordered result fails this test, which is how a NaN is passed over. With r = 33, a
        // value of -47.6 makes it 47.
        if (o == kBelow) {
            fabs_of(k);
            call(gva::CrtFloatToInt, self);
            store32(r, cpu.eax);
        }
    }
    cpu.eax = load32(r);
    frame_leave();
    ret();
}

// (i): shows the record, starts it running, asks for a capture, then the mode's start work.
GUEST_FUNCTION(BeginScreenEffect, 0x15D359) {
    constexpr GuestVa self = gva::BeginScreenEffect;
    frame_enter(32);
    const GuestVa s = cpu.ebp - 32;   // the eight quotients
    store32(record(arg32(0)) + kShown, 1);
    // UpdateScreenEffect steps a record only in state 1 or 2.
    store32(record(arg32(0)) + kState, 2);
    // The started flag keeps the task from being suspended again; UpdateScreenCapture resumes the
    // same key once no capture is requested.
    if (call_cdecl(*this, gva::ScreenEffectGetStarted, self) == 0) {
        call_cdecl(*this, gva::ScreenEffectSetStarted, self, {1});
        call_cdecl(*this, gva::TaskSuspendByKey, self, {kCaptureTaskKey});
    }
    if (call_cdecl(*this, gva::ScreenEffectIsCaptureRequested, self) != 1)
        call_cdecl(*this, gva::ScreenEffectSetCaptureRequest, self, {1});
    // Unsigned, so mode 0 or the idle -1 wraps far above 5 and leaves here, with the record
    // already shown and the capture requested.
    const uint32_t k = load32(record(arg32(0)) + kMode) - 1;
    if (k > 5) {
        frame_leave();
        return ret();
    }
    switch (const GuestVa target = jump_table_entry(kModeStarts, k)) {
    case kStartDuration:
        // Frames for each coordinate to cross the whole buffer: size / delta, width for even j (x)
        // and height for odd j (y). A width of 640 with delta -19.2 gives -33.3, which counts as
        // 33.
        for (uint32_t j = 0; j < 8; ++j) {
            const GuestVa d = record(arg32(0)) + kDeltas + 4 * j;
            fld_f32(d);
            // True for anything but equality, so a zero delta skips the division and contributes
            // 0.
            if (fcomp(K(guest::kZero)) & (kBelow | kAbove | kUnordered)) {
                store32(s + 4 * j, call_cdecl(*this, j % 2 == 0 ? gva::GetCameraBufferWidth
                                                                : gva::GetCameraBufferHeight, self));
                fild32(s + 4 * j);
                fdiv(loadf32(d));
                fstp_f32(s + 4 * j);
            } else {
                store32(s + 4 * j, 0);
            }
        }
        // Pushed last to first, so quotient 0 ends up as the first argument.
        for (uint32_t j = 8; j-- > 0;) push32(load32(s + 4 * j));
        call(gva::MaxAbsTrunc8, self);
        pop_args(32);
        // The largest count wins, so the slowest coordinate sets the length. With all deltas zero
        // the duration is 0 and the next update releases the record.
        store32(record(arg32(0)) + kDuration, cpu.eax);
        break;
    case kStartHold:
        // UpdateScreenEffect switches this off again when the effect of mode 6 ends.
        call_cdecl(*this, gva::ScreenEffectSetContinuous, self, {1});
        break;
    case kStartOpaque:
    case kStartOpaque2:
        store8(record(arg32(0)) + kAlpha, 255);
        break;
    case kStartNone:
    case kStartEnd:
        break;
    default:
        // The frame is left open for the code at the target, so nothing after the switch may run.
        jump_indirect(target);
        return;
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(ScreenEffectStartSkew, 0x15F1C4) { guest::start_preset(*this, gva::ScreenEffectStartSkew, guest::kSkew); }
GUEST_FUNCTION(ScreenEffectStartShrink, 0x15F36B) { guest::start_preset(*this, gva::ScreenEffectStartShrink, guest::kShrink); }
GUEST_FUNCTION(ScreenEffectStartGrow, 0x15F512) { guest::start_preset(*this, gva::ScreenEffectStartGrow, guest::kGrow); }
GUEST_FUNCTION(ScreenEffectStartShrinkSlow, 0x15F6B9) {
    guest::start_preset(*this, gva::ScreenEffectStartShrinkSlow, guest::kShrinkSlow);
}
GUEST_FUNCTION(ScreenEffectStartFull, 0x15F860) { guest::start_preset(*this, gva::ScreenEffectStartFull, guest::kFull); }
GUEST_FUNCTION(ScreenEffectStartEdgeStep, 0x15F9D6) {
    guest::start_preset(*this, gva::ScreenEffectStartEdgeStep, guest::kEdgeStep);
}
GUEST_FUNCTION(ScreenEffectStartEdgeStepBottomLeft, 0x15FB7D) {
    guest::start_preset(*this, gva::ScreenEffectStartEdgeStepBottomLeft, guest::kEdgeStepBottomLeft);
}
GUEST_FUNCTION(ScreenEffectStartEdgeStepBottomRight, 0x15FD24) {
    guest::start_preset(*this, gva::ScreenEffectStartEdgeStepBottomRight, guest::kEdgeStepBottomRight);
}
GUEST_FUNCTION(ScreenEffectStartEdgeStepTopRight, 0x15FECB) {
    guest::start_preset(*this, gva::ScreenEffectStartEdgeStepTopRight, guest::kEdgeStepTopRight);
}
GUEST_FUNCTION(ScreenEffectStartRightEdge, 0x160072) {
    guest::start_preset(*this, gva::ScreenEffectStartRightEdge, guest::kRightEdge);
}
GUEST_FUNCTION(ScreenEffectStartLeftEdge, 0x160219) {
    guest::start_preset(*this, gva::ScreenEffectStartLeftEdge, guest::kLeftEdge);
}
GUEST_FUNCTION(ScreenEffectStartBottomEdge, 0x1603C0) {
    guest::start_preset(*this, gva::ScreenEffectStartBottomEdge, guest::kBottomEdge);
}
GUEST_FUNCTION(ScreenEffectStartTopEdge, 0x160567) {
    guest::start_preset(*this, gva::ScreenEffectStartTopEdge, guest::kTopEdge);
}
GUEST_FUNCTION(ScreenEffectStartOversize, 0x16070E) {
    guest::start_preset(*this, gva::ScreenEffectStartOversize, guest::kOversize);
}

// (): starts the preset of the cycle index (Skew beyond 7), then moves the index on, round at 8.
GUEST_FUNCTION(StartScreenEffect, 0x16090E) {
    constexpr GuestVa self = gva::StartScreenEffect;
    frame_enter();
    const uint32_t n = load32(kCycleIndex);
    if (n > 7) {
        call(gva::ScreenEffectStartSkew, self);
    } else {
        // The cases are addresses read from the title's table, so that table decides which index
        // starts which preset. Each preset here has its own length, hence no argument is pushed.
        switch (const GuestVa target = jump_table_entry(kCycleCases, n)) {
        case 0x16092A: call(gva::ScreenEffectStartSkew, self); break;
        case 0x160931: call(gva::ScreenEffectStartShrink, self); break;
        case 0x160938: call(gva::ScreenEffectStartGrow, self); break;
        case 0x16093F: call(gva::ScreenEffectStartEdgeStep, self); break;
        case 0x160946: call(gva::ScreenEffectStartEdgeStepBottomLeft, self); break;
        case 0x16094D: call(gva::ScreenEffectStartEdgeStepBottomRight, self); break;
        case 0x160954: call(gva::ScreenEffectStartEdgeStepTopRight, self); break;
        case 0x16095B: call(gva::ScreenEffectStartShrinkSlow, self); break;
        default:
            jump_indirect(target);
            return;
        }
    }
    // The index moves on even when the starter found no free record, so that preset is passed over
    // until the next round.
    store32(kCycleIndex, load32(kCycleIndex) + 1);
    if (load32(kCycleIndex) == 8) store32(kCycleIndex, 0);
    frame_leave();
    ret();
}
