// The camera-handler table's presets: a still shot from the +z side, a sweep along the
// touchline, a move from the ball owner to the current view's start, and the approach from where
// the camera is to the player who last had the ball (quick and slow).
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_block.h"
#include "title/camera/camera_names.h"
#include "title/camera/camera_steps.h"
#include "title/camera/presets/presets_names.h"
#include "title/camera/records/records_names.h"
#include "title/common/guest_conventions.h"

// Routines of the match code, beside this family: named here.
GUEST_EXTERN(GetPlayer, 0x08AEC0)           // (index) -> the player record, 0 outside 0..21
GUEST_EXTERN(GetLastBallOwner, 0x097F5D)    // -> the last owner's index or -1
GUEST_EXTERN(GetCameraViewDefs, 0x098060)   // -> the camera view table
GUEST_EXTERN(GetBallOwnerPlayer, 0x0DC9E5)  // -> the ball owner's record or 0
GUEST_EXTERN(PlayerPositionAddr, 0x0DD12E)  // (record) -> its position
GUEST_EXTERN(PlayerVec348Addr, 0x0DD162)    // (record) -> its direction vector

// The math family's vector setter, which no header names.
GUEST_EXTERN(Vec3Set, 0x06E2CF)  // (out, x, y, z)

using namespace camera_block;

namespace guest::presets {
namespace {
constexpr uint32_t kTen = 10, kFour = 4;

void header(Routine& rt, GuestVa self, uint32_t record, uint32_t count, uint32_t frames, uint32_t kind) {
    call_cdecl(rt, gva::SetCameraRecordPointCount, self, {record, count});
    call_cdecl(rt, gva::SetCameraRecordStepFrames, self, {record, frames});
    call_cdecl(rt, gva::SetCameraRecordKind, self, {record, kind});
}
void point(Routine& rt, GuestVa self, uint32_t record, uint32_t list, uint32_t j, uint32_t x, uint32_t y, uint32_t z) {
    call_cdecl(rt, gva::SetCameraRecordPoint, self, {record, list, j, x, y, z});
}
void point_at(Routine& rt, GuestVa self, uint32_t record, uint32_t list, uint32_t j, GuestVa p) {
    point(rt, self, record, list, j, load32(p + 0), load32(p + 4), load32(p + 8));
}

constexpr PresetPoint kSweepEye[kTen] = {{-1800, 400, 1080}, {-1800, 400, 1080}, {-900, 400, 1080}, {0, 400, 1080},
                                         {0, 400, 1080},     {0, 400, 1080},     {900, 400, 1080},  {1800, 400, 1080},
                                         {1800, 400, 1080},  {1800, 400, 1080}};
constexpr PresetPoint kSweepLook[kTen] = {{120, 100, 0},  {120, 100, 0},  {120, 200, 20}, {120, 300, 30},
                                          {120, 400, 40}, {120, 400, 30}, {120, 300, 20}, {120, 200, 0},
                                          {120, 100, 0},  {120, 100, 0}};
constexpr PresetPoint kStill[kTen] = {{0, 400, 1080}, {0, 400, 1080}, {0, 400, 1080}, {0, 400, 1080},
                                      {0, 400, 1080}, {0, 400, 1080}, {0, 400, 1080}, {0, 400, 1080},
                                      {0, 400, 1080}, {0, 400, 1080}};

// A ten-point path of fixed points written into the record that argument `record_arg` names.
void fixed_ten(Routine& rt, GuestVa self, unsigned record_arg, uint32_t frames, uint32_t kind, const PresetPoint* eye,
               const PresetPoint* look) {
    frame_enter();
    const uint32_t record = arg32(record_arg);
    header(rt, self, record, kTen, frames, kind);
    for (uint32_t list = 1; list <= 2; ++list)
        for (uint32_t j = 0; j < kTen; ++j) {
            const PresetPoint& p = (list == 1 ? eye : look)[j];
            point(rt, self, record, list, j, float_arg(p.x), float_arg(p.y), float_arg(p.z));
        }
    frame_leave();
}
constexpr float kOwnerClimbX[4] = {100, 110, 120, 130}, kOwnerClimbY[4] = {20, 30, 40, 50};

// (record): the approach to the last owner over `frames` frames; a slot holding no player leaves
// the record as it was, since there is no record to aim at.
void to_last_owner(Routine& rt, GuestVa self, uint32_t frames) {
    frame_enter(36);
    const GuestVa owner = cpu.ebp - 4, a = cpu.ebp - 8, b = cpu.ebp - 12, v = cpu.ebp - 24, d = cpu.ebp - 36;
    store32(owner, call_cdecl(rt, gva::GetPlayer, self, {call_cdecl(rt, gva::GetLastBallOwner, self)}));
    if (load32(owner) == 0) return frame_leave();
    store32(a, call_cdecl(rt, gva::GetCameraPointA, self));
    store32(b, call_cdecl(rt, gva::GetCameraPointB, self));
    const GuestVa dir = call_cdecl(rt, gva::PlayerVec348Addr, self, {load32(owner)});
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(dir + c);
        rt.fmul(kOrbitOffsetsABC[0]);
        rt.fstp_f32(v + c);
    }
    const GuestVa pos = call_cdecl(rt, gva::PlayerPositionAddr, self, {load32(owner)});
    const GuestVa x = cpu.ebp - 40, z = cpu.ebp - 44;
    rt.fld_f32(pos + 0);
    rt.fadd(loadf32(v + 0));
    rt.fstp_f32(x);
    rt.fld_f32(pos + 8);
    rt.fadd(loadf32(v + 8));
    rt.fstp_f32(z);
    call_cdecl(rt, gva::Vec3Set, self, {d, load32(x), load32(v + 4), load32(z)});
    const uint32_t record = arg32(0);
    header(rt, self, record, kFour, frames, 2);
    point_at(rt, self, record, 1, 0, load32(a));
    point_at(rt, self, record, 1, 1, load32(a));
    point_at(rt, self, record, 1, 2, d);
    point_at(rt, self, record, 1, 3, d);
    point_at(rt, self, record, 2, 0, load32(b));
    point_at(rt, self, record, 2, 1, load32(b));
    const GuestVa at = call_cdecl(rt, gva::PlayerPositionAddr, self, {load32(owner)});
    point_at(rt, self, record, 2, 2, at);
    point_at(rt, self, record, 2, 3, at);
    frame_leave();
}
}  // namespace
}  // namespace guest::presets

// (record): ten points at (0, 400, 1080), the camera looking at its own place.
GUEST_FUNCTION(CameraPresetSideStill, 0xFE13001C) {
    guest::presets::fixed_ten(*this, gva::CameraPresetSideStill, 0, 100, 1, guest::presets::kStill,
                              guest::presets::kStill);
    ret();
}

// (unused, record): the sweep along the +z touchline, the look-at point rising and falling.
GUEST_FUNCTION(CameraPresetSideSweep, 0xFE130020) {
    guest::presets::fixed_ten(*this, gva::CameraPresetSideSweep, 1, 360, 2, guest::presets::kSweepEye,
                              guest::presets::kSweepLook);
    ret();
}

// (unused, record): from low by the ball owner (or the centre spot) up to the current view's
// start eye and look-at point. Without a view of the current id the record is left as it was
// (the table holds nothing past its last entry to aim at).
GUEST_FUNCTION(CameraPresetOwnerToView, 0xFE130024) {
    using namespace guest::presets;
    constexpr GuestVa self = gva::CameraPresetOwnerToView;
    frame_enter(48);
    const GuestVa p = cpu.ebp - 12, s = cpu.ebp - 24, t = cpu.ebp - 36, zv = cpu.ebp - 40;
    const uint32_t owner = call_cdecl(*this, gva::GetBallOwnerPlayer, self);
    if (owner != 0)
        camera_steps::copy3(p, call_cdecl(*this, gva::PlayerPositionAddr, self, {owner}));
    else
        camera_steps::set3(p, camera_steps::kF0, camera_steps::kF0, camera_steps::kF0);
    const GuestVa defs = call_cdecl(*this, gva::GetCameraViewDefs, self);
    const int32_t count = static_cast<int32_t>(call_cdecl(*this, gva::GetCameraViewCount, self));
    const uint32_t id = call_cdecl(*this, gva::GetCameraView, self);
    int32_t k = 0;
    while (k < count && load32(defs + kViewDefSize * k + kDefId) != id) ++k;
    if (k == count) return frame_leave(), ret();
    const GuestVa def = defs + kViewDefSize * k;
    camera_steps::add3(*this, s, def + kDefEye, def + kDefExtraEye);
    camera_steps::add3(*this, t, def + kDefLookAt, def + kDefExtraLookAt);
    const uint32_t record = arg32(1);
    header(*this, self, record, kTen, 180, 2);
    fld_f32(p + 8);
    fadd(kOrbitOffsetsABC[0]);
    fstp_f32(zv);
    point(*this, self, record, 1, 0, load32(p + 0), float_arg(10), load32(zv));
    for (uint32_t j = 1; j <= 4; ++j)
        point(*this, self, record, 1, j, float_arg(kOwnerClimbX[j - 1]), float_arg(kOwnerClimbY[j - 1]), load32(zv));
    for (uint32_t j = 5; j < kTen; ++j) point_at(*this, self, record, 1, j, s);
    for (uint32_t j = 0; j <= 4; ++j)
        point(*this, self, record, 2, j, load32(p + 0), float_arg(static_cast<float>(5 + j)), load32(p + 8));
    for (uint32_t j = 5; j < kTen; ++j) point_at(*this, self, record, 2, j, t);
    frame_leave();
    ret();
}

GUEST_FUNCTION(CameraPresetToLastOwner, 0xFE130028) {
    guest::presets::to_last_owner(*this, gva::CameraPresetToLastOwner, 60);
    ret();
}

GUEST_FUNCTION(CameraPresetToLastOwnerSlow, 0xFE13002C) {
    guest::presets::to_last_owner(*this, gva::CameraPresetToLastOwnerSlow, 360);
    ret();
}
