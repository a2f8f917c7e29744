// Camera shots that glide from where the camera is to a view and leave the view's own eye and
// target in charge: five fixed views, the current view at four lengths, the requested view, and
// the side views 15 and 16 by the side of match slot 7's player (or the last ball owner), also
// after the self-driven shot (view 21 without such a player). The steps carry no points of their
// own.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/shots/shot_skeleton.h"

// Routines of the match code beside this family.
GUEST_EXTERN(GetPlayer, 0x08AEC0)            // (index) -> the player record, 0 outside 0..21
GUEST_EXTERN(GetLastBallOwner, 0x097F5D)     // -> the last ball owner's index or -1
GUEST_EXTERN(GetMatchSlot7Player, 0x0DCA57)  // -> match slot 7's player record, or 0
GUEST_EXTERN(GetPlayerSide, 0x0DCAA3)        // (player) -> 0 or 1

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)  // -> non-zero in the periods that swap ends

namespace guest {
namespace {
using namespace shots;

// Match slot 7's player, else the last ball owner (0 when neither exists).
GuestVa slot7_or_last_owner(Routine& rt, const Shot& s) {
    const GuestVa p = call_cdecl(rt, gva::GetMatchSlot7Player, s.self, {});
    if (p != 0) return p;
    return call_cdecl(rt, gva::GetPlayer, s.self, {call_cdecl(rt, gva::GetLastBallOwner, s.self, {})});
}
// 15 when the player's side is the one PeriodSwapsEnds gives (1 when non-zero, else 0), else 16;
// a player that does not exist counts as side 0.
void by_side_slot7(Routine& rt, Shot& s) {
    const GuestVa p = slot7_or_last_owner(rt, s);
    const uint32_t k = call_cdecl(rt, gva::PeriodSwapsEnds, s.self, {}) != 0 ? 1 : 0;
    const uint32_t side = p != 0 ? call_cdecl(rt, gva::GetPlayerSide, s.self, {p}) : 0;
    s.choose_view(side == k ? 15 : 16);
}
// After the self-driven shot: the same choice, or view 21 without a player.
void after_self_driven(Routine& rt, Shot& s) {
    const GuestVa p = slot7_or_last_owner(rt, s);
    if (p == 0) {
        s.choose_view(21);
        return;
    }
    const uint32_t k = call_cdecl(rt, gva::PeriodSwapsEnds, s.self, {}) != 0 ? 1 : 0;
    s.choose_view(call_cdecl(rt, gva::GetPlayerSide, s.self, {p}) == k ? 15 : 16);
}

constexpr ShotRule kToView18{.view = 18, .length = 150};
constexpr ShotRule kToView17{.view = 17, .length = 150};
constexpr ShotRule kToView18Long{.view = 18, .length = 600};
constexpr ShotRule kToView19{.view = 19, .length = 300};
constexpr ShotRule kToView4{.view = 4, .length = 25};
constexpr ShotRule kCurrentView300{.view = kCurrentView, .length = 300};
constexpr ShotRule kCurrentView200{.view = kCurrentView, .length = 200};
constexpr ShotRule kCurrentView1{.view = kCurrentView, .length = 1};
constexpr ShotRule kRequested{.view = kRequestedViewWord, .length = 200};
constexpr ShotRule kBySideSlot7{.view = 15, .length = 200, .choose = by_side_slot7};
constexpr ShotRule kAfterSelfDriven{.view = 21, .length = 320, .choose = after_self_driven};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(CameraShotToView18, 0x09E5C9) { shots::run_shot(*this, kToView18, gva::CameraShotToView18); }
GUEST_FUNCTION(CameraShotToView17, 0x09E73B) { shots::run_shot(*this, kToView17, gva::CameraShotToView17); }
GUEST_FUNCTION(CameraShotToView18Long, 0x09E8AD) { shots::run_shot(*this, kToView18Long, gva::CameraShotToView18Long); }
GUEST_FUNCTION(CameraShotToView19, 0x09EA1F) { shots::run_shot(*this, kToView19, gva::CameraShotToView19); }
GUEST_FUNCTION(CameraShotToView4, 0x09F21E) { shots::run_shot(*this, kToView4, gva::CameraShotToView4); }
GUEST_FUNCTION(CameraShotCurrentView300, 0x09EB91) {
    shots::run_shot(*this, kCurrentView300, gva::CameraShotCurrentView300);
}
GUEST_FUNCTION(CameraShotCurrentView200, 0x09ED03) {
    shots::run_shot(*this, kCurrentView200, gva::CameraShotCurrentView200);
}
GUEST_FUNCTION(CameraShotKickOff, 0x09EE75) { shots::run_shot(*this, kCurrentView1, gva::CameraShotKickOff); }
GUEST_FUNCTION(CameraShotCurrentView200B, 0x09F657) {
    shots::run_shot(*this, kCurrentView200, gva::CameraShotCurrentView200B);
}
GUEST_FUNCTION(CameraShotRequestedView, 0x09FEA9) { shots::run_shot(*this, kRequested, gva::CameraShotRequestedView); }
GUEST_FUNCTION(CameraShotBySideSlot7, 0x0A01BD) { shots::run_shot(*this, kBySideSlot7, gva::CameraShotBySideSlot7); }
GUEST_FUNCTION(CameraShotBySideAfterSelfDriven, 0x0A0537) {
    shots::run_shot(*this, kAfterSelfDriven, gva::CameraShotBySideAfterSelfDriven);
}
