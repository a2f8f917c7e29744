// The goal-net ripple: a goal hit pushes the net vertices near the ball's entry along its
// direction, and they swing back over 90 frames with a damped oscillation, written straight
// into the net models' geometry. The action replay replays the swing over the recording frames
// that the hit covered. Each call inside a routine pushes the routine's own entry as its
// return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/flow/flow_names.h"
#include "title/flow/overlay_calls.h"
#include "title/flow/overlay_neighbours.h"
#include "title/math/math_names.h"
#include "title/state/replay_names.h"

// Routines of the screens beside this family.
GUEST_EXTERN(GetRenderListModel, 0x150B31)

namespace guest {
namespace {
constexpr GuestVa kRecords = 0x36E550, kRecordCount = 0x3899A0;
constexpr uint32_t kRecordSize = 9308, kNets = 12, kMaxPoints = 192, kPointSize = 48;
constexpr uint32_t kRippleFrames = 90, kLockFlags = 10, kRecordingFrames = 305;
// NetRecord fields.
constexpr GuestVa kModel = 0x00, kSide = 0x04, kPending = 0x08, kReplayValid = 0x0C, kWindowClosed = 0x10,
                  kWindowStart = 0x14, kWindowEnd = 0x18, kReplayPosition = 0x1C, kReplayDirection = 0x28,
                  kReplaySpeed = 0x34, kCountdown = 0x38, kPointCount = 0x3C, kHitPosition = 0x40,
                  kHitDirection = 0x4C, kHitSpeed = 0x58, kPoints = 0x5C;
constexpr GuestVa kState = kPending;  // the NetState part starts at the pending word
// NetPoint fields.
constexpr GuestVa kIndex = 0x00, kDisplaced = 0x04, kRest = 0x10, kDisplacement = 0x1C, kFrames = 0x28,
                  kWeight = 0x2C;
// Title constants.
constexpr GuestVa kOne = 0x2311C8, kZero = 0x2311D8, kRippleLength = 0x231F98, kSpeedHigh = 0x232290,
                  kSpeedMid = 0x232554, kSpeedLow = 0x2313EC, kRadiusSlope = 0x232330, kXLimit = 0x232550,
                  kWeightScale = 0x2B4E70, kOscS = 0x2B4E64, kOscB = 0x2B4E68, kOscC = 0x2B4E6C, kOscD = 0x232520;
constexpr uint32_t kGoal = 18, kCelebration = 19, kReplayPlaying = 1;
constexpr uint32_t kRadius = 0x42340000;  // 45.0f

GuestVa record(uint32_t i) { return kRecords + kRecordSize * i; }
GuestVa point(GuestVa rec, uint32_t j) { return rec + kPoints + kPointSize * j; }
GuestVa geometry_of(uint32_t model) { return load32(model + 24); }
GuestVa positions_of(GuestVa geometry) { return load32(load32(geometry + 104) + 20); }


// (x, y, z) of the match in the net's axes: (x, -z, y).
void store_net_axes(Routine& rt, GuestVa out, GuestVa in) {
    store32(out + 0, load32(in + 0));
    rt.fld_f32(in + 8);
    rt.fchs();
    rt.fstp_f32(out + 4);
    store32(out + 8, load32(in + 4));
}

// A double argument of the run-time from st(0), popped.
void push_double_st0(Routine& rt) {
    cpu.esp -= 8;
    rt.fstp_f64(cpu.esp);
}

// A(u) = pow(D - sin(B + C u), 1.5) * sin(S u), each library result kept as a 32-bit float;
// the amplitude is stored at `out`. `scratch` is two words of the caller's frame.
void oscillation(Routine& rt, GuestVa u, GuestVa out, GuestVa scratch, GuestVa self) {
    rt.fld_f32(kOscC);
    rt.fmul(loadf32(u));
    rt.fadd(K(kOscB));
    push_double_st0(rt);
    rt.call(gva::CrtSin, self);
    pop_args(8);
    rt.fstp_f32(scratch);
    cpu.esp -= 8;
    storef64(cpu.esp, 1.5);
    rt.fld(KD(kOscD));
    rt.fsub(loadf32(scratch));
    push_double_st0(rt);
    rt.call(gva::CrtPow, self);
    pop_args(16);
    rt.fstp_f32(scratch);
    rt.fld_f32(kOscS);
    rt.fmul(loadf32(u));
    push_double_st0(rt);
    rt.call(gva::CrtSin, self);
    pop_args(8);
    rt.fstp_f32(scratch + 4);
    rt.fld_f32(scratch);
    rt.fmul(loadf32(scratch + 4));
    rt.fstp_f32(out);
}

// out = the point's rest + displacement * amplitude, per component.
void store_swung(Routine& rt, GuestVa out, GuestVa p, GuestVa amplitude) {
    for (uint32_t k = 0; k < 12; k += 4) {
        rt.fld_f32(p + kDisplacement + k);
        rt.fmul(loadf32(amplitude));
        rt.fadd(loadf32(p + kRest + k));
        rt.fstp_f32(out + k);
    }
}
void copy3(GuestVa out, GuestVa in) {
    for (uint32_t k = 0; k < 12; k += 4) store32(out + k, load32(in + k));
}
}  // namespace
}  // namespace guest

// (model) -> the index of the registered record of the model, or -1.
GUEST_FUNCTION(FindNetRecord, 0x0FEE30) {
    cpu.eax = 0xFFFFFFFF;
    for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(kRecordCount); ++i)
        if (load32(record(i) + kModel) == stack_arg32(0)) {
            cpu.eax = i;
            break;
        }
    ret();
}

// (register): with 1 the nets are taken from the render list; with 0 and 1 every registered
// net is put back at rest and its ripple, replay window and points are cleared. A pending hit
// survives.
GUEST_FUNCTION(ResetNetRipples, 0x0FEBF0) {
    constexpr GuestVa self = gva::ResetNetRipples;
    frame_enter(16);
    const GuestVa model = cpu.ebp - 4, geometry = cpu.ebp - 8, side = cpu.ebp - 12, i = cpu.ebp - 16;
    if (arg32(0) != 0) store32(kRecordCount, 0);
    for (store32(i, 0); load32(i) < kNets; store32(i, load32(i) + 1)) {
        const GuestVa rec = record(load32(i));
        call_cdecl(*this, gva::GetRenderListModel, self, {load32(i)});
        store32(model, cpu.eax);
        if (load32(model) == 0) {
            store32(rec + kModel, 0);
            store32(rec + kSide, 0xFFFFFFFF);
            continue;
        }
        store32(geometry, geometry_of(load32(model)));
        const GuestVa positions = positions_of(load32(geometry));
        store32(side, 1);
        fld_f32(positions + 0);
        if (fcomp(K(kZero)) & kBelow) store32(side, 0);
        call_cdecl(*this, gva::EngGeometryLock, self, {load32(geometry), kLockFlags});
        if (arg32(0) != 0) {
            store32(kRecordCount, load32(kRecordCount) + 1);
            store32(rec + kModel, load32(model));
            store32(rec + kSide, load32(side));
            store32(rec + kPointCount, 0);
        }
        for (uint32_t j = 0; static_cast<int32_t>(j) < load_s32(rec + kPointCount); ++j)
            copy3(positions + 12 * load32(point(rec, j) + kIndex), point(rec, j) + kRest);
        call_cdecl(*this, gva::EngGeometryUnlock, self, {load32(geometry)});
        store32(rec + kCountdown, 0);
        store32(rec + kWindowClosed, 0);
        store32(rec + kWindowEnd, 0);
        store32(rec + kWindowStart, 0);
        store32(rec + kReplayValid, 0);
        store32(rec + kPointCount, 0);
        for (uint32_t j = 0; j < kMaxPoints; ++j) store32(point(rec, j) + kIndex, 0xFFFFFFFF);
    }
    frame_leave();
    ret();
}

// (position, movement): a ball hit on the nets of the position's side whose ripple is idle;
// during a goal or its celebration the hit is also kept for the replay.
GUEST_FUNCTION(StartNetRipple, 0x0FEA69) {
    constexpr GuestVa self = gva::StartNetRipple;
    frame_enter(24);
    const GuestVa side = cpu.ebp - 4, direction = cpu.ebp - 16, speed = cpu.ebp - 20, i = cpu.ebp - 24;
    store32(side, 1);
    fld_f32(arg32(0) + 0);
    if (fcomp(K(kZero)) & kBelow) store32(side, 0);
    call_cdecl(*this, gva::EngVec3Normalize, self, {direction, arg32(1)});
    fstp_f32(speed);
    for (store32(i, 0); load_s32(i) < load_s32(kRecordCount); store32(i, load32(i) + 1)) {
        const GuestVa rec = record(load32(i));
        if (load32(rec + kSide) != load32(side) || load32(rec + kCountdown) != 0) continue;
        if (load32(rec + kWindowClosed) == 0) {
            const uint32_t situation = call_cdecl(*this, gva::GetMatchSituation, self);
            if (situation == kGoal || situation == kCelebration) {
                store32(rec + kWindowEnd, call_cdecl(*this, gva::StateBGetRecordFrame, self));
                store32(rec + kWindowStart, load32(rec + kWindowEnd));
                store_net_axes(*this, rec + kReplayPosition, arg32(0));
                store32(rec + kReplaySpeed, load32(speed));
                store_net_axes(*this, rec + kReplayDirection, direction);
                store32(rec + kReplayValid, 1);
            }
        }
        store32(rec + kPending, 1);
        store_net_axes(*this, rec + kHitPosition, arg32(0));
        store32(rec + kHitSpeed, load32(speed));
        store_net_axes(*this, rec + kHitDirection, direction);
        store32(rec + kPointCount, 0);
    }
    frame_leave();
    ret();
}

// (hit position, radius, vertex positions, vertex count, point count address, net state):
// collects the vertices within the radius of the hit (the radius grows with a fast ball), each
// pushed along the hit direction by a weight that falls to 0 at the radius.
GUEST_FUNCTION(AddNetRipplePoints, 0x0FE120) {
    constexpr GuestVa self = gva::AddNetRipplePoints;
    frame_enter(32);
    const GuestVa v = cpu.ebp - 4, r2 = cpu.ebp - 8, i = cpu.ebp - 12, d2 = cpu.ebp - 16, u = cpu.ebp - 20,
                  weight = cpu.ebp - 24, diff = cpu.ebp - 28;
    const GuestVa radius = arg_addr(1), count = arg32(4), state = arg32(5);
    const GuestVa hit = arg32(0), positions = arg32(2);
    const GuestVa direction = state + (kHitDirection - kState), points = state + (kPoints - kState);
    if (load_s32(count) >= static_cast<int32_t>(kMaxPoints)) {
        frame_leave();
        ret();
        return;
    }
    store32(v, load32(state + (kHitSpeed - kState)));
    store32(radius, kRadius);
    fld_f32(v);
    if (fcomp(K(kSpeedHigh)) & kAbove) storef32(v, 22.0f);
    fld_f32(v);
    if (!(fcomp(K(kSpeedMid)) & kAbove)) {
        fld_f32(v);
        if (fcomp(K(kSpeedLow)) & kBelow) storef32(v, 5.0f);
    } else {
        fld_f32(v);
        fsub(K(kSpeedMid));
        fmul(K(kRadiusSlope));
        fdiv(K(kSpeedMid));
        fadd(loadf32(radius));
        fstp_f32(radius);
        storef32(v, 11.0f);
    }
    fld_f32(v);
    fmul(K(kWeightScale));
    fstp_f32(v);
    fld_f32(radius);
    fmul(loadf32(radius));
    fstp_f32(r2);
    for (store32(i, 0); load32(i) < arg32(3) && load_s32(count) <= static_cast<int32_t>(kMaxPoints - 1);
         store32(i, load32(i) + 1)) {
        bool seen = false;
        for (uint32_t j = 0; static_cast<int32_t>(j) < load_s32(count) && !seen; ++j)
            seen = load32(points + kPointSize * j + kIndex) == load32(i);
        if (seen) continue;
        const GuestVa vertex = positions + 12 * load32(i);
        call_cdecl(*this, gva::AbsF, self, {load32(vertex + 0)});
        const bool outside = !(fcomp(K(kXLimit)) & kAbove);
        if (outside) continue;
        storef32(d2, 0.0f);
        for (uint32_t k = 0; k < 12; k += 4) {
            fld_f32(hit + k);
            fsub(loadf32(vertex + k));
            fstp_f32(diff);
            fld_f32(diff);
            fmul(loadf32(diff));
            fstp_f32(diff);
            fld_f32(d2);
            fadd(loadf32(diff));
            fstp_f32(d2);
        }
        fld_f32(d2);
        if (!(fcomp(loadf32(r2)) & kBelow)) continue;
        fld_f32(r2);
        fsub(loadf32(d2));
        fdiv(loadf32(r2));
        fstp_f32(u);
        cpu.esp -= 16;
        storef64(cpu.esp + 8, 3.0);
        fld_f32(u);
        fstp_f64(cpu.esp);
        call(gva::CrtPow, self);
        pop_args(16);
        fmul(loadf32(v));
        fmul(K(kOne));
        fstp_f32(weight);
        const GuestVa p = points + kPointSize * load32(count);
        store32(p + kWeight, load32(weight));
        store32(p + kIndex, load32(i));
        copy3(p + kRest, vertex);
        for (uint32_t k = 0; k < 12; k += 4) {
            fld_f32(direction + k);
            fmul(loadf32(weight));
            fadd(loadf32(p + kRest + k));
            fstp_f32(p + kDisplaced + k);
        }
        store32(p + kFrames, kRippleFrames);
        for (uint32_t k = 0; k < 12; k += 4) {
            fld_f32(p + kDisplaced + k);
            fsub(loadf32(p + kRest + k));
            fstp_f32(p + kDisplacement + k);
        }
        store32(count, load32(count) + 1);
    }
    frame_leave();
    ret();
}

// (model): one frame of the model's ripple, called by the render pass for every render-list
// entry. A new hit collects its points; in replay mode 1 the recorded window is played again;
// a live ripple counts down, its vertices following the computed swing one frame behind.
GUEST_FUNCTION(UpdateNetRipple, 0x0FE4BB) {
    constexpr GuestVa self = gva::UpdateNetRipple;
    frame_enter(24);
    const GuestVa rec_slot = cpu.ebp - 4, frame = cpu.ebp - 8, u = cpu.ebp - 12, amplitude = cpu.ebp - 16,
                  scratch = cpu.ebp - 24;
    store32(rec_slot, 0);
    for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(kRecordCount); ++i)
        if (load32(record(i) + kModel) == arg32(0)) {
            store32(rec_slot, record(i));
            break;
        }
    const GuestVa rec = load32(rec_slot);
    if (rec == 0) {
        frame_leave();
        ret();
        return;
    }
    const GuestVa geometry = geometry_of(arg32(0));
    const GuestVa positions = positions_of(geometry);

    if (load32(rec + kPending) != 0) {
        call_cdecl(*this, gva::AddNetRipplePoints, self,
                   {rec + kHitPosition, kRadius, positions, load32(geometry + 20), rec + kPointCount, rec + kState});
        store32(rec + kPending, 0);
        store32(rec + kCountdown, kRippleFrames);
    } else if (call_cdecl(*this, gva::StateBGetMode, self) == kReplayPlaying &&
               load32(rec + kWindowEnd) != load32(rec + kWindowStart)) {
        store32(rec + kWindowClosed, 0);
        store32(frame, call_cdecl(*this, gva::StateBGetReplayFrame, self));
        const int32_t f = load_s32(frame), start = load_s32(rec + kWindowStart), end = load_s32(rec + kWindowEnd);
        // A window that wraps past the last recording frame is the same window taken modulo
        // the recording: shown after its start up to its end, elapsed frames counted alike.
        const bool shown = start < end ? start < f && f <= end : f > start || f <= end;
        if (shown) {
            call_cdecl(*this, gva::EngGeometryLock, self, {geometry, kLockFlags});
            if (f == end) {
                store32(rec + kWindowEnd, 0);
                store32(rec + kWindowStart, 0);
            } else {
                const int32_t frames = static_cast<int32_t>(kRecordingFrames);
                int32_t elapsed = ((f - start - 1) % frames + frames) % frames;
                if (elapsed > static_cast<int32_t>(kRippleFrames)) elapsed = kRippleFrames;
                store32(u, static_cast<uint32_t>(elapsed));
                fild32(u);
                fdiv(K(kRippleLength));
                fsubr(K(kOne));
                fstp_f32(u);
                oscillation(*this, u, amplitude, scratch, self);
                for (uint32_t j = 0; static_cast<int32_t>(j) < load_s32(rec + kPointCount); ++j)
                    store_swung(*this, positions + 12 * load32(point(rec, j) + kIndex), point(rec, j), amplitude);
            }
            call_cdecl(*this, gva::EngGeometryUnlock, self, {geometry});
        }
    }

    if (load32(rec + kCountdown) == 0) {
        frame_leave();
        ret();
        return;
    }
    store32(rec + kCountdown, load32(rec + kCountdown) - 1);
    if (load32(rec + kCountdown) == 0 && load32(rec + kWindowClosed) == 0) {
        store32(rec + kWindowEnd, call_cdecl(*this, gva::StateBGetRecordFrame, self));
        store32(rec + kWindowClosed, 1);
    }
    fild32(rec + kCountdown);
    fdiv(K(kRippleLength));
    fstp_f32(u);
    oscillation(*this, u, amplitude, scratch, self);
    call_cdecl(*this, gva::EngGeometryLock, self, {geometry, kLockFlags});
    for (uint32_t j = 0; static_cast<int32_t>(j) < load_s32(rec + kPointCount); ++j) {
        const GuestVa p = point(rec, j);
        const GuestVa vertex = positions + 12 * load32(p + kIndex);
        if (load32(rec + kCountdown) == 0) {
            copy3(vertex, p + kRest);
        } else {
            copy3(vertex, p + kDisplaced);
            store_swung(*this, p + kDisplaced, p, amplitude);
        }
    }
    call_cdecl(*this, gva::EngGeometryUnlock, self, {geometry});
    frame_leave();
    ret();
}
