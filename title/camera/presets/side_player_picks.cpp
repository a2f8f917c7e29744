// The shot before kick-off that shows one available player of each side: candidates gathered
// from each side's team, one picked at random per side, a close-up swinging round each in turn
// with his caption shown, and a final move from near the centre spot to camera view 4 that ends
// at a press, at a short countdown while an uncontrolled player owns the ball, or when played out.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_names.h"
#include "title/camera/presets/presets_names.h"
#include "title/camera/records/records_names.h"
#include "title/common/guest_conventions.h"

// Routines of the match code and the object set-up, beside this family: named here.
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetPlayerField556ByIndex, 0x0DBD01)  // (index) -> the status word, 0 available
GUEST_EXTERN(IsPlayer, 0x0DC99A)
GUEST_EXTERN(GetBallOwnerPlayer, 0x0DC9E5)
GUEST_EXTERN(PlayerIsControlled, 0x0DCFA4)
GUEST_EXTERN(PlayerPositionAddr, 0x0DD12E)
GUEST_EXTERN(PlayerVec348Addr, 0x0DD162)
GUEST_EXTERN(TeamMemberGetByte16, 0x15B304)  // (team, member) -> al

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(RandomBelow, 0x0710C0)
GUEST_EXTERN(ShowPlayerCaption, 0x0C36E4)  // (player or -1, side)
GUEST_EXTERN(AnySidePadPressed, 0x0B840E)
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)
GUEST_EXTERN(GetSideTeamId, 0x0EA565)
GUEST_EXTERN(TaskWait, 0x12BD95)

namespace guest::presets {
namespace {
// SidePlayerPicks: the candidate counts, the close-ups to play, the two picks, the last
// candidate test's byte, and the two candidate lists, up to the first camera record.
constexpr GuestVa kCount0 = 0x3B4398, kCount1 = 0x3B439C, kPicksToPlay = 0x3B43A0, kPick0 = 0x3B43A4,
                  kPick1 = 0x3B43A8, kLastTest = 0x3B43AC, kList0 = 0x3B43B0, kList1 = 0x3B43DC;
constexpr uint32_t kSlots = 11, kNone = 0xFFFFFFFF, kSkipButtons = 0x41, kFinalView = 4;
constexpr int32_t kSkippedSequence = -2, kPathOver = 4, kModeRecord = 2, kModeHandBack = 4;
constexpr uint32_t kNoPick0 = 10, kNoPick1 = 21;

// The swing's constants: the player's direction vector's reach and the five offsets round him
// (with the orbits' third offset), all positive, so the camera turns a quarter round him.
constexpr float kSwingVectorScale = 60.0f, kSwingOffsetZ1 = 130.0f, kSwingOffsetZ2 = 90.0f, kSwingOffsetX1 = 80.0f,
                kSwingOffsetX2 = 140.0f, kSwingOffsetX3 = 160.0f;

// x or z of p plus (or minus) an offset, stored as a float.
uint32_t offset(Routine& rt, GuestVa at, GuestVa p, float d) {
    rt.fld_f32(p);
    rt.fsub(d);
    rt.fstp_f32(at);
    return load32(at);
}

// (record, player): the swing round the player, eight points of 120 frames a segment, the
// camera from low on the -z side of a point ahead of him to height 50 on its -x side, looking at
// him at height 50.
void player_swing(Routine& rt, uint32_t record, uint32_t player, GuestVa self) {
    frame_enter(32);
    const GuestVa r = cpu.ebp - 4, p = cpu.ebp - 16, tmp = cpu.ebp - 20;
    store32(r, call_cdecl(rt, gva::GetPlayer, self, {player}));
    const GuestVa q = call_cdecl(rt, gva::PlayerPositionAddr, self, {load32(r)});
    const GuestVa v = call_cdecl(rt, gva::PlayerVec348Addr, self, {load32(r)});
    for (const uint32_t c : {0u, 8u}) {
        rt.fld_f32(v + c);
        rt.fmul(kSwingVectorScale);
        rt.fadd(loadf32(q + c));
        rt.fstp_f32(p + c);
    }
    call_cdecl(rt, gva::SetCameraRecordPointCount, self, {record, 8});
    call_cdecl(rt, gva::SetCameraRecordStepFrames, self, {record, 120});
    call_cdecl(rt, gva::SetCameraRecordKind, self, {record, 1});
    const GuestVa px = p + 0, pz = p + 8;
    struct Row {
        float dx, y, dz;
    };
    const Row rows[8] = {{0, 20, kOrbitOffsetsABC[2]}, {0, 20, kOrbitOffsetsABC[2]}, {0, 30, kSwingOffsetZ1},
                         {kSwingOffsetX1, 40, kSwingOffsetZ2}, {kSwingOffsetX2, 50, 0}, {kSwingOffsetX3, 50, 0},
                         {kSwingOffsetX3, 50, 0}, {kSwingOffsetX3, 50, 0}};
    for (uint32_t j = 0; j < 8; ++j) {
        const uint32_t x = rows[j].dx == 0 ? load32(px) : offset(rt, tmp, px, rows[j].dx);
        const uint32_t z = rows[j].dz == 0 ? load32(pz) : offset(rt, tmp - 4, pz, rows[j].dz);
        call_cdecl(rt, gva::SetCameraRecordPoint, self, {record, 1, j, x, float_arg(rows[j].y), z});
    }
    for (uint32_t j = 0; j < 8; ++j) {
        const GuestVa at = call_cdecl(rt, gva::PlayerPositionAddr, self, {load32(r)});
        call_cdecl(rt, gva::SetCameraRecordPoint, self, {record, 2, j, load32(at + 0), float_arg(50), load32(at + 8)});
    }
    frame_leave();
}

uint32_t refresh(Routine& rt, GuestVa self) { return call_cdecl(rt, gva::GetRefreshRate, self); }
}  // namespace
}  // namespace guest::presets

// (): the picks' globals at their start values, in their order.
GUEST_FUNCTION(ResetSidePlayerPicks, 0xFE130010) {
    using namespace guest::presets;
    store32(kCount0, 0);
    store32(kCount1, 0);
    store32(kPicksToPlay, 2);
    store32(kPick0, 0);
    store32(kPick1, 0);
    store8(kLastTest, 0);
    for (uint32_t k = 0; k < kSlots; ++k) store32(kList0 + 4 * k, kNone);
    for (uint32_t k = 0; k < kSlots; ++k) store32(kList1 + 4 * k, kNone);
    ret();
}

// (previous): the close-ups (none after a skipped sequence, -2) and the final move.
GUEST_FUNCTION(RunKickOffCameraSequence, 0x144EC8) {  // SidePlayerPicksShot
    using namespace guest::presets;
    constexpr GuestVa self = gva::RunKickOffCameraSequence;
    frame_enter(16);
    const GuestVa record = cpu.ebp - 4, skip = cpu.ebp - 8, done = cpu.ebp - 12, countdown = cpu.ebp - 16;
    call(gva::ResetSidePlayerPicks, self);
    store32(skip, 0);
    store32(done, 0);
    for (uint32_t side = 0; side < 2; ++side) {
        const uint32_t team = call_cdecl(*this, gva::GetSideTeamId, self, {side});
        const GuestVa count = side == 0 ? kCount0 : kCount1, list = side == 0 ? kList0 : kList1;
        for (uint32_t k = 0; k < kSlots; ++k) {
            store8(kLastTest, static_cast<uint8_t>(call_cdecl(*this, gva::TeamMemberGetByte16, self, {team, k})));
            if (load_s8(kLastTest) > 0 && call_cdecl(*this, gva::GetPlayerField556ByIndex, self, {side * kSlots + k}) == 0) {
                store32(list + 4 * load32(count), side * kSlots + k);
                store32(count, load32(count) + 1);
            }
        }
    }
    for (uint32_t side = 0; side < 2; ++side) {
        const GuestVa count = side == 0 ? kCount0 : kCount1, list = side == 0 ? kList0 : kList1;
        const GuestVa pick = side == 0 ? kPick0 : kPick1;
        if (load32(count) != 0)
            store32(pick, load32(list + 4 * call_cdecl(*this, gva::RandomBelow, self, {load32(count)})));
        else
            store32(pick, side == 0 ? kNoPick0 : kNoPick1);
    }
    for (int32_t t = 0; t < load_s32(kPicksToPlay); ++t) {
        const uint32_t player = load32(t == 0 ? kPick0 : kPick1), s = t == 0 ? 0 : 1;
        call_cdecl(*this, gva::ShowPlayerCaption, self, {player, s});
        call_cdecl(*this, gva::TakeCameraRecord, self, {record});
        if (static_cast<int32_t>(arg32(0)) == kSkippedSequence || load32(skip) != 0) break;
        if (load32(record) == kNone) continue;
        call_cdecl(*this, gva::SetCameraMode, self, {static_cast<uint32_t>(kModeRecord)});
        call_cdecl(*this, gva::SetActiveCameraRecord, self, {load32(record)});
        for (;;) {
            if (call_cdecl(*this, gva::AnySidePadPressed, self, {kSkipButtons}) != 0) {
                store32(skip, 1);
                break;
            }
            call_cdecl(*this, gva::TaskWait, self, {1});
            player_swing(*this, load32(record), player, self);
            if (static_cast<int32_t>(call_cdecl(*this, gva::CameraUpdate, self, {load32(record)})) == kPathOver) break;
        }
        call_cdecl(*this, gva::SetCameraMode, self, {static_cast<uint32_t>(kModeHandBack)});
        call_cdecl(*this, gva::FreeCameraRecord, self, {record});
    }
    call_cdecl(*this, gva::ShowPlayerCaption, self, {kNone, 0});
    call_cdecl(*this, gva::TaskWait, self, {1});
    call(gva::InitCameraRecords, self);
    call_cdecl(*this, gva::TakeCameraRecord, self, {record});
    if (load32(record) == kNone) return frame_leave(), ret();
    call_cdecl(*this, gva::SetCameraMode, self, {static_cast<uint32_t>(kModeRecord)});
    call_cdecl(*this, gva::SetActiveCameraRecord, self, {load32(record)});
    store32(countdown, call_cdecl(*this, gva::RandomBelow, self, {refresh(*this, self) * 3}));
    // View 4's eye and look-at point, on the start pair until the table gives them (a table
    // without view 4 leaves them so, and the move then stays on its start).
    cpu.esp -= 24;
    const GuestVa e = cpu.esp, tl = cpu.esp + 12;
    for (;;) {
        store32(countdown, load32(countdown) - 1);
        const uint32_t pressed = call_cdecl(*this, gva::AnySidePadPressed, self, {kSkipButtons});
        const uint32_t owner = call_cdecl(*this, gva::GetBallOwnerPlayer, self);
        if (call_cdecl(*this, gva::IsPlayer, self, {owner}) == 0)
            store32(done, pressed != 0 ? 1 : 0);
        else if (call_cdecl(*this, gva::PlayerIsControlled, self, {owner}) == 0)
            store32(done, load_s32(countdown) <= 0 ? 1 : 0);
        else
            store32(done, pressed != 0 ? 1 : 0);
        if (load32(done) != 0) break;
        storef32(e + 0, 0.0f);
        storef32(e + 4, 20.0f);
        storef32(e + 8, 100.0f);
        storef32(tl + 0, 0.0f);
        storef32(tl + 4, 19.0f);
        storef32(tl + 8, -200.0f);
        call_cdecl(*this, gva::FindCameraViewDef, self, {kFinalView, e});
        call_cdecl(*this, gva::GetCameraViewDefPoint, self, {kFinalView, tl});
        call_cdecl(*this, gva::SetCameraRecordMovePath, self,
                   {load32(record), float_arg(0), float_arg(20), float_arg(100), float_arg(0), float_arg(19),
                    float_arg(-200), load32(e + 0), load32(e + 4), load32(e + 8), load32(tl + 0), load32(tl + 4),
                    load32(tl + 8), refresh(*this, self) * 15});
        if (static_cast<int32_t>(call_cdecl(*this, gva::CameraUpdate, self, {load32(record)})) == kPathOver) break;
        call_cdecl(*this, gva::TaskWait, self, {1});
    }
    cpu.esp += 24;
    call_cdecl(*this, gva::SetCameraMode, self, {static_cast<uint32_t>(kModeHandBack)});
    call_cdecl(*this, gva::FreeCameraRecord, self, {record});
    frame_leave();
    ret();
}
