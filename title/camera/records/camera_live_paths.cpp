// The builders that place a camera record's path from the match as it stands: the swing from over
// the ball to a camera near the line z = 0 looking at the positive goal, the low shot on the
// previous ball owner (or on the ball from a fixed corner when there is none), and the ten-point
// paths around a player or around the other side's last player. List 1 holds the camera
// positions, list 2 the points looked at. They write the record only through its setters and
// leave its segment and frame counter alone, so one rebuilt every frame follows its subject while
// the record keeps its progress. Each call pushes the builder's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_steps.h"
#include "title/camera/records/record_steps.h"
#include "title/camera/records/records_names.h"
#include "title/common/guest_conventions.h"

GUEST_EXTERN(Vec3Add, 0x06E1C0)  // (out, a, b)

// Routines of the match code beside this family.
GUEST_EXTERN(GetPlayer, 0x08AEC0)           // (index) -> the player record, 0 outside 0..21
GUEST_EXTERN(GetModelPartPos, 0x08F330)     // (object, part, out)
GUEST_EXTERN(GetBallState, 0x097C2B)        // -> the ball record (its position at +0)
GUEST_EXTERN(GetPrevBallOwner, 0x097F31)    // -> the previous ball owner's index
GUEST_EXTERN(GetPlayerSide, 0x0DCAA3)       // (player) -> 0 or 1
GUEST_EXTERN(PlayerPositionAddr, 0x0DD12E)  // (player) -> its position
GUEST_EXTERN(PlayerVec348Addr, 0x0DD162)    // (player) -> its vector at +348
GUEST_EXTERN(GetOpposingLastPlayer, 0x0F05B6)  // (side) -> player 10 for a non-zero side, else 21

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)  // -> non-zero in the periods that swap ends

namespace guest {
namespace {
using record_steps::begin_path;
using record_steps::set_point;

constexpr uint32_t kSplineKind = 1;
using camera_steps::kF0;

// Point j of list `list` = (st(0), y, z): the x the x87 stack holds is stored into its argument
// as a float, between the pushes of y and j.
void set_point_x(Routine& rt, uint32_t i, uint32_t list, uint32_t j, uint32_t y, uint32_t z, GuestVa self) {
    push32(z);
    push32(y);
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    push32(j);
    push32(list);
    push32(i);
    rt.call(gva::SetCameraRecordPoint, self);
    pop_args(24);
}

// The swing over the ball: D, subtracted from the ball's x for the camera's later points.
constexpr GuestVa kBallBack = 0x232028;
constexpr uint32_t kBallPoints = 10, kBallFrames = 80;
constexpr uint32_t kOverBall = float_arg(150.0f), kRise = float_arg(240.0f), kHold = float_arg(200.0f),
                   kGoalX = float_arg(1800.0f), kGoalY = float_arg(-35.0f);

// The previous owner's shot: the factor of his +348 vector, the camera's x shifts at points 6 to
// 8, the corner the ball is filmed from without an owner, the heights of camera and subject.
constexpr GuestVa kOwnerReach = 0x23122C, kShift1 = 0x231210, kShift2 = 0x231AD4;
constexpr uint32_t kOwnerPoints = 19, kOwnerSegments = 16;
constexpr uint32_t kCornerX = float_arg(1800.0f), kCornerZ = float_arg(1080.0f), kLowCamera = float_arg(50.0f),
                   kSubjectHeight = float_arg(30.0f);
constexpr int32_t kPlayers = 22;

// The ten-point paths: per point the title-image offsets (x, z) of the first and the second set,
// the camera's height and the look-at point's.
constexpr GuestVa kOffsets[2][10][2] = {
    {{0x23EFB0, 0x232028}, {0x23EFB0, 0x232028}, {0x23F064, 0x231FD8}, {0x23F060, 0x23122C}, {0x231FD4, 0x231F4C},
     {0x232578, 0x2311D8}, {0x23F05C, 0x23F05C}, {0x2311D8, 0x23F058}, {0x231F4C, 0x23F054}, {0x231F4C, 0x23F054}},
    {{0x232024, 0x23F060}, {0x232024, 0x23F060}, {0x232100, 0x231FD4}, {0x232028, 0x232578}, {0x231FD8, 0x23F05C},
     {0x23122C, 0x2311D8}, {0x231F4C, 0x231F4C}, {0x2311D8, 0x2313D0}, {0x23F05C, 0x2322BC}, {0x23F05C, 0x2322BC}},
};
constexpr uint32_t kRingPoints = 10;
constexpr uint32_t kRingHeight = float_arg(20.0f), kCentreHeight = float_arg(50.0f);

// Ten points around model part 0 of `centre`, which the local `c` receives. The first offset set
// is taken when the period's end swap equals the centre's side, the second otherwise; `reversed`
// turns the choice round.
void ten_point_path(Routine& rt, uint32_t i, GuestVa centre, uint32_t total, bool reversed, GuestVa c, GuestVa self) {
    begin_path(rt, i, kRingPoints, record_steps::frames_per_segment(total, kRingPoints), kSplineKind, self);
    call_cdecl(rt, gva::GetModelPartPos, self, {centre, 0, c});
    const uint32_t side = call_cdecl(rt, gva::GetPlayerSide, self, {centre});
    const uint32_t swap = call_cdecl(rt, gva::PeriodSwapsEnds, self) != 0 ? 1 : 0;
    const uint32_t set = (swap == side) != reversed ? 0 : 1;
    for (uint32_t j = 0; j < kRingPoints; ++j) {
        rt.fld_f32(c + 8);
        rt.fadd(K(kOffsets[set][j][1]));
        cpu.esp -= 4;
        rt.fstp_f32(cpu.esp);
        push32(kRingHeight);
        rt.fld_f32(c + 0);
        rt.fadd(K(kOffsets[set][j][0]));
        cpu.esp -= 4;
        rt.fstp_f32(cpu.esp);
        push32(j);
        push32(1);
        push32(i);
        rt.call(gva::SetCameraRecordPoint, self);
        pop_args(24);
    }
    for (uint32_t j = 0; j < kRingPoints; ++j) set_point(rt, i, 2, j, load32(c + 0), kCentreHeight, load32(c + 8), self);
}
}  // namespace
}  // namespace guest

// (unused, index): ten points, 80 frames per segment, kind 1. The camera: three times over the
// ball at height 150, then at the ball's x less D on the line z = 0, at height 240 once and 200
// six times. Looked at: three times the ball, then seven times (1800, -35, 0).
GUEST_FUNCTION(SetCameraRecordBallPath, 0x140F58) {
    constexpr GuestVa self = gva::SetCameraRecordBallPath;
    frame_enter();
    const GuestVa ball = call_cdecl(*this, gva::GetBallState, self);
    begin_path(*this, arg32(1), guest::kBallPoints, guest::kBallFrames, guest::kSplineKind, self);
    for (uint32_t j = 0; j < 3; ++j) set_point(*this, arg32(1), 1, j, load32(ball + 0), guest::kOverBall, load32(ball + 8), self);
    for (uint32_t j = 3; j < guest::kBallPoints; ++j) {
        fld_f32(ball + 0);
        fsub(K(guest::kBallBack));
        guest::set_point_x(*this, arg32(1), 1, j, j == 3 ? guest::kRise : guest::kHold, guest::kF0, self);
    }
    for (uint32_t j = 0; j < 3; ++j) record_steps::set_point_at(*this, arg32(1), 2, j, ball, self);
    for (uint32_t j = 3; j < guest::kBallPoints; ++j)
        set_point(*this, arg32(1), 2, j, guest::kGoalX, guest::kGoalY, guest::kF0, self);
    frame_leave();
    ret();
}

// (unused, index, total): nineteen points, total / 16 frames per segment (at least 1), kind 1.
// The subject F is the previous owner's position, or the ball when the index names no player;
// the camera base is F plus K x his +348 vector in x and z, or (1800, 1080) for the ball. The
// camera: (base x, 50, base z), its x shifted by S1, S2, S1 at points 6, 7 and 8. Looked at:
// (F.x, 30, F.z). No height of the owner reaches the record.
GUEST_FUNCTION(SetCameraRecordPrevOwnerPath, 0x141232) {
    constexpr GuestVa self = gva::SetCameraRecordPrevOwnerPath;
    frame_enter(24);
    const GuestVa base = cpu.ebp - 12, reach = cpu.ebp - 24;
    const int32_t owner = static_cast<int32_t>(call_cdecl(*this, gva::GetPrevBallOwner, self));
    GuestVa subject;
    if (owner >= guest::kPlayers || owner <= -1) {
        subject = call_cdecl(*this, gva::GetBallState, self);
        store32(base + 0, guest::kCornerX);
        store32(base + 8, guest::kCornerZ);
    } else {
        subject = call_cdecl(*this, gva::PlayerPositionAddr, self,
                             {call_cdecl(*this, gva::GetPlayer, self, {static_cast<uint32_t>(owner)})});
        const GuestVa v = call_cdecl(*this, gva::PlayerVec348Addr, self,
                                     {call_cdecl(*this, gva::GetPlayer, self, {static_cast<uint32_t>(owner)})});
        fld_f32(v + 0);
        fmul(K(guest::kOwnerReach));
        fstp_f32(reach + 0);
        store32(reach + 4, guest::kF0);  // the base's height, which no point uses, is the owner's
        fld_f32(v + 8);
        fmul(K(guest::kOwnerReach));
        fstp_f32(reach + 8);
        call_cdecl(*this, gva::Vec3Add, self, {base, subject, reach});
    }
    begin_path(*this, arg32(1), guest::kOwnerPoints, record_steps::frames_per_segment(arg32(2), guest::kOwnerSegments),
               guest::kSplineKind, self);
    for (uint32_t j = 0; j < guest::kOwnerPoints; ++j) {
        if (j >= 6 && j <= 8) {
            fld_f32(j == 7 ? guest::kShift2 : guest::kShift1);
            fadd(loadf32(base + 0));
            guest::set_point_x(*this, arg32(1), 1, j, guest::kLowCamera, load32(base + 8), self);
        } else {
            set_point(*this, arg32(1), 1, j, load32(base + 0), guest::kLowCamera, load32(base + 8), self);
        }
    }
    for (uint32_t j = 0; j < guest::kOwnerPoints; ++j)
        set_point(*this, arg32(1), 2, j, load32(subject + 0), guest::kSubjectHeight, load32(subject + 8), self);
    frame_leave();
    ret();
}

// (index, player, total): ten points around the player, total / 10 frames per segment (at
// least 1), kind 1: the camera at height 20 at the offsets of the set that the period's end swap
// and his side choose, the look-at point ten times his centre at height 50.
GUEST_FUNCTION(SetCameraRecordPlayerPath10, 0x1417E4) {
    frame_enter(12);
    guest::ten_point_path(*this, arg32(0), arg32(1), arg32(2), false, cpu.ebp - 12, gva::SetCameraRecordPlayerPath10);
    frame_leave();
    ret();
}

// (index, player, total): as SetCameraRecordPlayerPath10 around the last player of the other
// side, the set chosen the other way round, so both take the same set for one player.
GUEST_FUNCTION(SetCameraRecordOpposingPath10, 0x141E7F) {
    constexpr GuestVa self = gva::SetCameraRecordOpposingPath10;
    frame_enter(12);
    const GuestVa opposing =
        call_cdecl(*this, gva::GetOpposingLastPlayer, self, {call_cdecl(*this, gva::GetPlayerSide, self, {arg32(1)})});
    guest::ten_point_path(*this, arg32(0), opposing, arg32(2), true, cpu.ebp - 12, self);
    frame_leave();
    ret();
}
