// The key-point camera path: two polylines of key points (the camera position's and the look-at
// point's) walked one segment per step of a fixed number of frames, written into camera points A
// and B once per frame while the path runs, and the small accessors the camera shots start,
// steer and poll it through.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_block.h"
#include "title/camera/camera_names.h"
#include "title/common/guest_conventions.h"
#include "title/camera/camera_steps.h"
#include "title/engine/core/vector/eng_float.h"

GUEST_EXTERN(EngVec3Length, 0x1AFF4C)  // (v) -> st(0)

using namespace camera_block;

namespace guest {
namespace {
constexpr GuestVa kPathTable = 0x2712B4, kZero = 0x2311D8;
constexpr uint32_t kPathDefSize = 20, kKeySize = 12;
constexpr int32_t kRunning = 0, kFinished = 3;

// The frame's places: the two transformed keys, their difference (the direction once normalised),
// its length and the distance along it, and the two points found.
constexpr int32_t kKey0 = -12, kKey1 = -24, kDelta = -36, kLength = -40, kDistance = -44, kPointPA = -56,
                  kPointPB = -68;
constexpr uint32_t kLocals = 68;

// Key point k of the array, turned into the camera's axes (the stored z negated as the height,
// the stored y as the depth) and scaled per axis.
void transform_key(Routine& rt, GuestVa out, GuestVa keys, uint32_t k, GuestVa scale) {
    const GuestVa key = keys + kKeySize * k;
    rt.fld_f32(key + 0);
    rt.fmul(loadf32(scale + 0));
    rt.fstp_f32(out + 0);
    rt.fld_f32(key + 8);
    rt.fchs();
    rt.fmul(loadf32(scale + 4));
    rt.fstp_f32(out + 4);
    rt.fld_f32(key + 4);
    rt.fmul(loadf32(scale + 8));
    rt.fstp_f32(out + 8);
}

// The point of one path for this frame: the fraction counter / step length of the way from key
// `index` to the next, taken along the normalised difference (a zero difference stays zero).
void path_point(Routine& rt, GuestVa keys_word, GuestVa index_word, GuestVa scale, GuestVa out) {
    const GuestVa key0 = cpu.ebp + kKey0, key1 = cpu.ebp + kKey1, d = cpu.ebp + kDelta;
    const GuestVa len = cpu.ebp + kLength, s = cpu.ebp + kDistance;
    transform_key(rt, key0, load32(keys_word), load32(index_word), scale);
    transform_key(rt, key1, load32(keys_word), load32(index_word) + 1, scale);
    camera_steps::sub3(rt, d, key1, key0);
    call_cdecl(rt, gva::EngVec3Length, gva::UpdateCameraPath, {d});
    rt.fstp_f32(len);
    rt.fld_f32(len);
    if (rt.fcomp(K(kZero)) != kEqual) {
        call_cdecl(rt, gva::EngVec3Normalize, gva::UpdateCameraPath, {d, d});
        rt.fstp_st(0);
    }
    rt.fild32(kPathFrame);
    rt.fdiv(static_cast<double>(load_s32(kPathStepLength)));
    rt.fmul(loadf32(len));
    rt.fstp_f32(s);
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(d + c);
        rt.fmul(loadf32(s));
        rt.fstp_f32(d + c);
    }
    camera_steps::add3(rt, out, d, key0);
}

// push z, y, x / call the point's setter / add esp, 12
void set_point(Routine& rt, GuestVa setter, GuestVa p) {
    call_cdecl(rt, setter, gva::UpdateCameraPath, {load32(p + 0), load32(p + 4), load32(p + 8)});
}

// An accessor's one stored argument, or its one word answered.
void set_word(GuestVa va) {
    store32(va, stack_arg32(0));
    ret();
}
void get_word(GuestVa va) {
    cpu.eax = load32(va);
    ret();
}
void set_vec(GuestVa va) {
    store32(va + 0, stack_arg32(0));
    store32(va + 4, stack_arg32(1));
    store32(va + 8, stack_arg32(2));
    ret();
}
}  // namespace
}  // namespace guest

// One frame of the path while it runs (state 0). The step counter is compared for equality only:
// a step length lowered below it never completes the step, and the points move on along the
// extended segment. The path ends when key index B reaches key count B - 1; key count A is not
// consulted.
GUEST_FUNCTION(UpdateCameraPath, 0x0A571A) {
    frame_enter(guest::kLocals);
    if (load_s32(kPathState) != guest::kRunning) return frame_leave(), ret();
    const GuestVa pa = cpu.ebp + guest::kPointPA, pb = cpu.ebp + guest::kPointPB;
    guest::path_point(*this, kPathKeysA, kPathKeyA, kPathScaleA, pa);
    guest::path_point(*this, kPathKeysB, kPathKeyB, kPathScaleB, pb);
    call_cdecl(*this, gva::SetCameraPointC, gva::UpdateCameraPath,
               {camera_steps::kF0, camera_steps::kF1, camera_steps::kF0});
    const bool swap = load32(kPathSwap) != 0;
    guest::set_point(*this, gva::SetCameraPointA, swap ? pb : pa);
    guest::set_point(*this, gva::SetCameraPointB, swap ? pa : pb);
    if (load32(kPathFrame) == load32(kPathStepLength)) {
        store32(kPathFrame, 0);
        store32(kPathKeyA, load32(kPathKeyA) + 1);
        store32(kPathKeyB, load32(kPathKeyB) + 1);
    }
    store32(kPathFrame, load32(kPathFrame) + 1);
    if (load32(kPathKeyB) == load32(kPathKeyCountB) - 1) store32(kPathState, guest::kFinished);
    frame_leave();
    ret();
}

GUEST_FUNCTION(SetCameraPathKeysA, 0x0A5B58) { guest::set_word(kPathKeysA); }
GUEST_FUNCTION(SetCameraPathKeysB, 0x0A5B65) { guest::set_word(kPathKeysB); }
GUEST_FUNCTION(GetCameraPathKeysA, 0x0A5B72) { guest::get_word(kPathKeysA); }
GUEST_FUNCTION(GetCameraPathKeysB, 0x0A5B7C) { guest::get_word(kPathKeysB); }
GUEST_FUNCTION(GetCameraPathState, 0x0A5B86) { guest::get_word(kPathState); }
GUEST_FUNCTION(SetCameraPathState, 0x0A5B90) { guest::set_word(kPathState); }

// (i): path number, both key arrays and both key counts from entry i of the title's path table;
// the indexes, the counter, the step length, the scales, the swap flag and the state stay.
GUEST_FUNCTION(SelectCameraPath, 0x0A5B9D) {
    const GuestVa def = guest::kPathTable + guest::kPathDefSize * stack_arg32(0);
    store32(kPathNumber, stack_arg32(0));
    store32(kPathKeysA, load32(def + 0));
    store32(kPathKeysB, load32(def + 4));
    store32(kPathKeyCountA, load32(def + 8));
    store32(kPathKeyCountB, load32(def + 12));
    ret();
}

GUEST_FUNCTION(SetCameraPathScaleA, 0x0A5BF1) { guest::set_vec(kPathScaleA); }
GUEST_FUNCTION(SetCameraPathScaleB, 0x0A5C10) { guest::set_vec(kPathScaleB); }
GUEST_FUNCTION(SetCameraPathStepFrames, 0x0A5C2F) { guest::set_word(kPathStepLength); }
GUEST_FUNCTION(SetCameraPathSwap, 0x0A5C3C) { guest::set_word(kPathSwap); }
