// Camera shots that choose a view rather than place the camera: view 8 (or the wide views 8 to 10
// kept), the current view, or 19 in place of view 7 when the ball (or its vector 6 point) lies far
// along the pitch and not beyond the near limit across it; views 15 and 16 by the side of a
// flagged player or of the ball's owner; the current view for as long as the ball record says.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/shots/shot_skeleton.h"
#include "title/console/crt/crt_names.h"
#include "title/math/math_names.h"

// Routines of the match code and the animation beside this family.
GUEST_EXTERN(ObjTestFlags, 0x0167C0)         // (object, mask) -> the flag word and mask
GUEST_EXTERN(GetPlayer, 0x08AEC0)            // (index) -> the player record, 0 outside 0..21
GUEST_EXTERN(GetMatchSlot7, 0x08AF30)        // -> match slot 7's player index or -1
GUEST_EXTERN(GetBallState, 0x097C2B)         // -> the ball record (its position at +0)
GUEST_EXTERN(GetBallVec6, 0x097C49)          // -> the ball record's vector 6
GUEST_EXTERN(GetBallFC8, 0x097DE9)           // -> st(0) = the ball record's float at +0xC8
GUEST_EXTERN(GetLastBallOwner, 0x097F5D)     // -> the last ball owner's index or -1
GUEST_EXTERN(IsPlayer, 0x0DC99A)             // (address) -> 1 for one of the 22 player records
GUEST_EXTERN(GetBallOwnerPlayer, 0x0DC9E5)   // -> the ball owner's record, or 0
GUEST_EXTERN(GetPlayerSide, 0x0DCAA3)        // (player) -> 0 or 1

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)  // -> non-zero in the periods that swap ends

namespace guest {
namespace {
using namespace shots;

constexpr GuestVa kFarAlong = 0x2320FC, kNearAcross = 0x2320F8;
constexpr uint32_t kFlagged = 0x40, kPlayers = 22;

// In view 7, 19 when |P.x| is not below the far limit and P.z not above the near one.
void view7_rule(Routine& rt, Shot& s) {
    if (load_s32(kView) != 7) return;
    call_cdecl(rt, gva::AbsF, s.self, {load32(s.p)});
    if (rt.fcomp(K(kFarAlong)) == kBelow) return;
    rt.fld_f32(s.p + 8);
    if (rt.fcomp(K(kNearAcross)) & (kBelow | kEqual)) s.choose_view(19);
}

bool wide_first(Routine& rt, Shot& s) {
    s.p = call_cdecl(rt, gva::GetBallVec6, s.self, {});
    const int32_t v = load_s32(kView);
    s.choose_view(v == 8 || v == 9 || v == 10 ? v : 8);
    return true;
}
bool ball_first(Routine& rt, Shot& s) {
    s.choose_view(load_s32(kView));
    s.p = s.local(0);
    call_cdecl(rt, gva::Vec3Copy, s.self, {s.p, call_cdecl(rt, gva::GetBallState, s.self, {})});
    return true;
}
bool vec6_first(Routine& rt, Shot& s) {
    s.choose_view(load_s32(kView));
    s.p = call_cdecl(rt, gva::GetBallVec6, s.self, {});
    return true;
}

// 15 when the side is the one PeriodSwapsEnds gives (1 when it is non-zero, else 0), else 16.
int32_t side_view(Routine& rt, const Shot& s, uint32_t side) {
    const uint32_t e = call_cdecl(rt, gva::PeriodSwapsEnds, s.self, {}) != 0 ? 1 : 0;
    return side == e ? 15 : 16;
}
// The lowest-numbered player with the flag; its side, or side 0 when nobody has it (kept in q).
void find_flagged(Routine& rt, Shot& s) {
    for (uint32_t i = 0; i < kPlayers; ++i) {
        const GuestVa p = call_cdecl(rt, gva::GetPlayer, s.self, {i});
        if (call_cdecl(rt, gva::ObjTestFlags, s.self, {p, kFlagged}) != 0) {
            s.q = call_cdecl(rt, gva::GetPlayerSide, s.self, {p});
            return;
        }
    }
}
void flagged_side(Routine& rt, Shot& s) { s.choose_view(side_view(rt, s, s.q)); }
// The ball owner's side, else slot 7's, else the last owner's, else side 0.
void owner_side(Routine& rt, Shot& s) {
    uint32_t side = 0;
    GuestVa p = call_cdecl(rt, gva::GetBallOwnerPlayer, s.self, {});
    if (call_cdecl(rt, gva::IsPlayer, s.self, {p}) != 0) {
        side = call_cdecl(rt, gva::GetPlayerSide, s.self, {p});
    } else {
        p = call_cdecl(rt, gva::GetPlayer, s.self, {call_cdecl(rt, gva::GetMatchSlot7, s.self, {})});
        if (call_cdecl(rt, gva::IsPlayer, s.self, {p}) != 0) {
            side = call_cdecl(rt, gva::GetPlayerSide, s.self, {p});
        } else {
            p = call_cdecl(rt, gva::GetPlayer, s.self, {call_cdecl(rt, gva::GetLastBallOwner, s.self, {})});
            if (call_cdecl(rt, gva::IsPlayer, s.self, {p}) != 0) side = call_cdecl(rt, gva::GetPlayerSide, s.self, {p});
        }
    }
    s.choose_view(side_view(rt, s, side));
}
// A ball in the air (z above zero) gives the length 1, else the ball record's float as a count.
void timed_length(Routine& rt, Shot& s) {
    const GuestVa b = call_cdecl(rt, gva::GetBallState, s.self, {});
    if (above_zero(rt, b + 8)) {
        s.choose_length(1);
        return;
    }
    rt.call(gva::GetBallFC8, s.self);
    rt.call(gva::CrtFloatToInt, s.self);
    s.choose_length(static_cast<int32_t>(cpu.eax));
}

constexpr ShotRule kFreeKick{.guard = Guard::kNone, .view = 8, .length = 150, .before = wide_first, .choose = view7_rule};
constexpr ShotRule kBySideFlagged{
    .guard = Guard::kNone, .view = 15, .length = 400, .released = find_flagged, .choose = flagged_side};
constexpr ShotRule kBySideOwner{.guard = Guard::kNone, .view = 15, .length = 100, .choose = owner_side};
constexpr ShotRule kViewWordBall{
    .guard = Guard::kNone, .view = kCurrentView, .length = 200, .before = ball_first, .choose = view7_rule};
constexpr ShotRule kViewWordVec6{
    .guard = Guard::kNone, .view = kCurrentView, .length = 300, .before = vec6_first, .choose = view7_rule};
constexpr ShotRule kViewWordTimed{.guard = Guard::kNone, .view = kCurrentView, .length = 1, .choose = timed_length};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(CameraShotFreeKick, 0x09B9D4) { shots::run_shot(*this, kFreeKick, gva::CameraShotFreeKick); }
GUEST_FUNCTION(CameraShotBySideFlagged, 0x09BBC6) { shots::run_shot(*this, kBySideFlagged, gva::CameraShotBySideFlagged); }
GUEST_FUNCTION(CameraShotBySideOwner, 0x09BDD2) { shots::run_shot(*this, kBySideOwner, gva::CameraShotBySideOwner); }
GUEST_FUNCTION(CameraShotViewWordBall, 0x09C026) { shots::run_shot(*this, kViewWordBall, gva::CameraShotViewWordBall); }
GUEST_FUNCTION(CameraShotViewWordVec6, 0x09C1F7) { shots::run_shot(*this, kViewWordVec6, gva::CameraShotViewWordVec6); }
GUEST_FUNCTION(CameraShotViewWordTimed, 0x09C94D) { shots::run_shot(*this, kViewWordTimed, gva::CameraShotViewWordTimed); }
