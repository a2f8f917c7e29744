// The set-ups of actions that look ahead into their animation: an entry of an animated move table
// is chosen, the player's model is posed at the entry's contact frame to read where the entry's
// body part will be, that point goes to the caller, the model's matrices are put back, and the
// action becomes the player's deferred move (state +704, contact frame +708, frame count +712,
// body part +720). Each call inside a routine pushes the routine's own entry as its return
// address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/players/weighted_draw.h"
#include "title/math/math_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)
GUEST_EXTERN(GetVideoRefreshRate, 0x136C50)
// The audio cue of a player's action (the match audio cues).
GUEST_EXTERN(CuePlayerActionC, 0x13C1D4)
// The engine skeleton's matrices: rebuilt from the pose, and their array.
GUEST_EXTERN(EngSkeletonUpdateMatrices, 0x19F71B)
GUEST_EXTERN(EngSkeletonGetMatrices, 0x19E5B3)

using namespace player_record;

namespace guest {
namespace {
// The sector pointer tables: eight fine sectors, four sectors drawn from, four single-choice
// tables, four tables of 36-byte entries.
constexpr GuestVa kInterceptTables = 0x291700, kTowardTables = 0x291AAC, kFirstChoiceTables = 0x291B88;
constexpr GuestVa kTowardTablesB = 0x291D98;
constexpr uint32_t kEntryBytes = 28, kEntryBytesB = 36;
// Entry fields beside the weight and the state.
constexpr uint32_t kMirrored = 8, kAnimName = 12, kBodyPart = 16, kContactFrame = 20, kFrameCount = 24;
// ModelInstance: the controller, the part count and the part records (120 bytes, +44 the bone).
constexpr uint32_t kModelController = 0, kModelParts = 4, kModelPartRecords = 12, kPartBytes = 120, kPartBone = 44;
constexpr uint32_t kMatrixBytes = 64, kRow3 = 48;
constexpr uint32_t kFiftyHz = 50, kBallModeRun = 3, kMeetMoving = 3, kMeetPosition = 4, kCueKind = 6;

// Poses the player's model at the entry's contact frame less one, reads the body part's bone
// (through the part record of `parts_of`'s model) into out as (x, y, z, 1), poses the parts again
// from their blend records when `pose_again`, and puts the model's matrices back.
void contact_probe(Routine& rt, GuestVa e, GuestVa p, GuestVa parts_of, uint32_t mirrored, bool pose_again,
                   GuestVa out, GuestVa locals, GuestVa self) {
    const GuestVa anim = locals, bone = locals + 4, matrices = locals + 8, time = locals + 12;
    store32(anim, call_cdecl(rt, gva::AnimRegisterName, self, {load32(e + kAnimName)}));
    call_cdecl(rt, gva::ModelFetchMatrices, self, {load32(p + kModel)});
    store32(time, load32(e + kContactFrame) - 1);
    rt.fild32(time);
    rt.fstp_f32(time);
    call_cdecl(rt, gva::ModelApplyAnim, self, {load32(p + kModel), load32(anim), load32(time), mirrored});
    call_cdecl(rt, gva::EngSkeletonUpdateMatrices, self, {load32(p + kModelObject)});
    store32(bone, load32(load32(load32(parts_of + kModel) + kModelPartRecords) + kPartBytes * load32(e + kBodyPart) + kPartBone));
    store32(matrices, call_cdecl(rt, gva::EngSkeletonGetMatrices, self, {load32(p + kModelObject)}));
    if (pose_again) {
        const GuestVa model = load32(p + kModel);
        const uint32_t blends = call_cdecl(rt, gva::AnimControllerBlendRecords, self, {load32(model + kModelController)});
        call_cdecl(rt, gva::ModelEvaluatePose, self, {load32(p + kModel), blends, load32(load32(p + kModel) + kModelParts)});
    }
    const GuestVa row = load32(matrices) + kMatrixBytes * load32(bone) + kRow3;
    call_cdecl(rt, gva::Vec4Set, self, {out, load32(row), load32(row + 4), load32(row + 8)});
    call_cdecl(rt, gva::ModelStoreMatrices, self, {load32(p + kModel)});
}

// The move plan of the entry: contact frame, state, body part, then the frame count N, which at
// 50 Hz is N + `fifty_hz_extra`.
void store_plan(Routine& rt, GuestVa e, GuestVa p, int32_t fifty_hz_extra, GuestVa self) {
    store32(p + kPlanContact, load32(e + kContactFrame));
    store32(p + kPlanState, load32(e + weighted_draw::kState));
    store32(p + kPlanDetail, load32(e + kBodyPart));
    const bool fifty = call_cdecl(rt, gva::GetVideoRefreshRate, self) == kFiftyHz;
    store32(p + kPlanFrames, load32(e + kFrameCount) + (fifty ? static_cast<uint32_t>(fifty_hz_extra) : 0));
}

// (other, player, out): the set-up toward the other player by the sector of his place; with
// `first_choice` set, the first entry of the single-choice table, else a draw.
void set_up_toward(Routine& rt, GuestVa tables, uint32_t stride, bool first_choice, bool clear_out,
                   int32_t fifty_hz_extra, GuestVa self) {
    frame_enter(16);
    const GuestVa locals = cpu.ebp - 16;
    const GuestVa p = arg32(1), out = arg32(2);
    const uint32_t s = call_cdecl(rt, gva::TargetSectorByHeading, self, {p, arg32(0) + kPosition, p + kPosition});
    if (clear_out) call_cdecl(rt, gva::Vec4Set, self, {out, 0, 0, 0});
    const GuestVa e = first_choice ? load32(kFirstChoiceTables + 4 * s)
                                   : weighted_draw::draw_entry(rt, load32(tables + 4 * s), stride, self);
    // A drawn table without entries or weight sets nothing up.
    if (e != 0) {
        contact_probe(rt, e, p, p, 0, true, out, locals, self);
        store_plan(rt, e, p, fifty_hz_extra, self);
    }
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (player, other, out): the interception toward the other player, drawn by the fine sector of the
// meeting point; the bone is read through the other's part record and the parts are not posed
// again. 1 when set up, 0 when either record is 0.
GUEST_FUNCTION(SetUpInterceptAction, 0x0D9587) {
    constexpr GuestVa self = gva::SetUpInterceptAction;
    frame_enter(32);
    const GuestVa point = cpu.ebp - 16, locals = cpu.ebp - 32;
    const GuestVa p = arg32(0), other = arg32(1);
    uint32_t result = 0;
    if (p != 0 && other != 0) {
        const uint32_t mode = call_cdecl(*this, gva::GetBallMode, self) == guest::kBallModeRun ? guest::kMeetMoving
                                                                                               : guest::kMeetPosition;
        call_cdecl(*this, gva::PredictInterceptPoint, self, {point, p, other, mode});
        const uint32_t s = call_cdecl(*this, gva::TargetFineSectorByHeading, self, {p, point, p + kPosition});
        const GuestVa e = weighted_draw::draw_entry(*this, load32(guest::kInterceptTables + 4 * s), guest::kEntryBytes, self);
        if (e != 0) {
            guest::contact_probe(*this, e, p, other, load32(e + guest::kMirrored), false, arg32(2), locals, self);
            store32(p + kPlanContact, load32(e + guest::kContactFrame));
            store32(p + kPlanState, load32(e + weighted_draw::kState));
            store32(p + kPlanDetail, load32(e + guest::kBodyPart));
            if (call_cdecl(*this, gva::GetVideoRefreshRate, self) == guest::kFiftyHz) {
                fild32(e + guest::kFrameCount);
                call(gva::GetFrameRateScale, self);
                fmulp(1);
                call(gva::CrtFloatToInt, self);
                store32(p + kPlanFrames, cpu.eax + 1);
            } else {
                store32(p + kPlanFrames, load32(e + guest::kFrameCount));
            }
            call_cdecl(*this, gva::CuePlayerActionC, self, {guest::kCueKind});
            result = 1;
        }
    }
    cpu.eax = result;
    frame_leave();
    ret();
}

// (first, player, out): the first argument is not read; a draw from the sector-0 table.
GUEST_FUNCTION(SetUpAnimatedAction, 0x0D9F55) {
    constexpr GuestVa self = gva::SetUpAnimatedAction;
    frame_enter(16);
    const GuestVa locals = cpu.ebp - 16;
    const GuestVa p = arg32(1);
    const GuestVa e = weighted_draw::draw_entry(*this, load32(guest::kTowardTables), guest::kEntryBytes, self);
    if (e != 0) {
        guest::contact_probe(*this, e, p, p, 0, true, arg32(2), locals, self);
        guest::store_plan(*this, e, p, 0, self);
    }
    frame_leave();
    ret();
}

// (other, player, out, useFirst).
GUEST_FUNCTION(SetUpAnimatedActionToward, 0x0DA190) {
    guest::set_up_toward(*this, guest::kTowardTables, guest::kEntryBytes, stack_arg32(3) != 0, false, 1,
                         gva::SetUpAnimatedActionToward);
}

// (other, player, out): out is (0, 0, 0, 1) before anything is chosen; 36-byte entries.
GUEST_FUNCTION(SetUpAnimatedActionTowardB, 0x0DA405) {
    guest::set_up_toward(*this, guest::kTowardTablesB, guest::kEntryBytesB, false, true, -1,
                         gva::SetUpAnimatedActionTowardB);
}
