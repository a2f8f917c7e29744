// The move-mode step of a running player: the move-mode word and the heading mark become the
// speed, the velocity along the heading, the heading triple and a running state from small tables
// by the sector of the target; with both marks at -999.0 the player stops and takes a standing
// state by who has the ball. A planned move under way (bit 0x8 of the second flag word) leaves the
// player alone. Each call pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/logic/logic_fields.h"
#include "title/match/logic/logic_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"
#include "title/text/match_helpers_names.h"

// The math family's routines no header names.
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(Vec3Scale, 0x06E672)

// Routines of families above this one.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)

using namespace player_record;
using namespace logic_fields;

namespace guest {
namespace {
// The run-speed factors per frame step (mode 4's own), mode 3's extra factor, mode 5's speed
// multiplier, the numerator of mode 9's conversion and the threshold of +464 in mode 1.
constexpr GuestVa kRunFactor = 0x2323A4, kRunFactor4 = 0x2323AC, kMode3Factor = 0x232370,
                  kMode5Factor = 0x231F80, kOne = 0x2311C8, kTimeThreshold = 0x2311D8;
constexpr uint32_t kNoMark = kNoAngleBits;
constexpr uint32_t kQuarterTurnDown = 0xBFC90FDB;  // -1.5707964, the x angle while running
// The run tables by sector, as the routine lays them on its stack.
constexpr uint32_t kRun3[4] = {30, 330, 333, 336}, kRun1[4] = {327, 329, 332, 335}, kRun4[4] = {317, 319, 321, 323};
constexpr uint32_t kState3Turn = 30, kState3Phase3 = 333, kState1AfterCatch = 327, kState9 = 283, kState5 = 34,
                   kState7 = 325;
constexpr uint32_t kStandOwner = 316, kStandStoppage = 311, kStandOpponents = 310, kStandMates = 309;
constexpr uint32_t kSituationStoppageA = 15, kSituationStoppageB = 22;
constexpr uint32_t kNoOwner = 0xFFFFFFFF;

// The velocity: (SinFast(h), 0.0, CosFast(h)) scaled by the float word s.
void move_along_heading(Routine& rt, GuestVa p, GuestVa dir, uint32_t s, GuestVa self) {
    call_cdecl(rt, gva::SinFast, self, {load32(p + kMoveHeading)});
    rt.fstp_f32(dir);
    store32(dir + 4, 0);
    call_cdecl(rt, gva::CosFast, self, {load32(p + kMoveHeading)});
    rt.fstp_f32(dir + 8);
    call_cdecl(rt, gva::Vec3Scale, self, {p + kStep, dir, s});
}
// The value in st(0) as the float word pushed for it.
uint32_t st0_word(Routine& rt) {
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    return pop32();
}
// The heading triple (-pi/2, h, 0, 1.0).
void orient(Routine& rt, GuestVa p, GuestVa self) {
    call_cdecl(rt, gva::Vec4Set, self, {p + kVecF, kQuarterTurnDown, load32(p + kMoveHeading), 0});
}
void set_state(Routine& rt, GuestVa p, uint32_t state, GuestVa self) {
    call_cdecl(rt, gva::SetPlayerState, self, {p, state, 0, 0, 1});
}
bool mark_unset(Routine& rt, GuestVa test, GuestVa p, GuestVa self) {
    return call_cdecl(rt, test, self, {p, kNoMark}) != 0;
}
}  // namespace
}  // namespace guest

// (player): the frame's running or standing by the move-mode word and the two marks.
GUEST_FUNCTION(ApplyPlayerMoveMode, 0x0D0A64) {
    constexpr GuestVa self = gva::ApplyPlayerMoveMode;
    frame_enter(64);
    const GuestVa dir = cpu.ebp - 12, sector = cpu.ebp - 16, run3 = cpu.ebp - 32, run1 = cpu.ebp - 48,
                  run4 = cpu.ebp - 64;
    for (uint32_t i = 0; i < 4; ++i) {
        store32(run3 + 4 * i, guest::kRun3[i]);
        store32(run1 + 4 * i, guest::kRun1[i]);
        store32(run4 + 4 * i, guest::kRun4[i]);
    }
    auto p = [&] { return arg32(0); };
    auto run_state = [&](GuestVa table) { return load32(table + 4 * load32(sector)); };
    auto frame_speed = [&](GuestVa factor) {
        call(gva::GetFrameStep, self);
        fmul(K(factor));
    };
    if (call_cdecl(*this, gva::ObjTestFlags2, self, {p(), kBusyFlag2}) != 0) {
        frame_leave();
        return ret();
    }
    if (!guest::mark_unset(*this, gva::PlayerF520Equals, p(), self)) {
        store32(sector, call_cdecl(*this, gva::TargetSectorByHeading, self, {p(), p() + kTarget, p() + kPosition}));
        switch (load32(p() + kSteerMode)) {
            case 3:
                frame_speed(guest::kRunFactor);
                fmul(K(guest::kMode3Factor));
                fstp_f32(p() + kSpeed);
                guest::move_along_heading(*this, p(), dir, load32(p() + kSpeed), self);
                if (call_cdecl(*this, gva::GetMatchPhase, self) == 3 && load32(sector) == 2) {
                    guest::set_state(*this, p(), guest::kState3Phase3, self);
                } else if (call_cdecl(*this, gva::GetMatchPhase, self) == 2 || load32(p() + kBlockState) == 2 ||
                           load32(p() + kBlockState) == 1) {
                    guest::set_state(*this, p(), guest::kState3Turn, self);
                    guest::orient(*this, p(), self);
                } else {
                    guest::set_state(*this, p(), run_state(run3), self);
                }
                break;
            case 1: {
                frame_speed(guest::kRunFactor);
                fstp_f32(p() + kSpeed);
                guest::move_along_heading(*this, p(), dir, load32(p() + kSpeed), self);
                bool after_catch = call_cdecl(*this, gva::GetMatchPhase, self) == 2 &&
                                   call_cdecl(*this, gva::GetPrevMatchPhase, self) == 4;
                if (after_catch) {
                    fld_f32(p() + kTime464);
                    after_catch = fcomp(K(guest::kTimeThreshold)) == kAbove;
                }
                if (after_catch) {
                    guest::set_state(*this, p(), guest::kState1AfterCatch, self);
                    guest::orient(*this, p(), self);
                } else {
                    guest::set_state(*this, p(), run_state(run1), self);
                }
                break;
            }
            case 9:
                frame_speed(guest::kRunFactor);
                fdivr(K(guest::kOne));
                fmul(loadf32(p() + kSpeed));
                guest::move_along_heading(*this, p(), dir, guest::st0_word(*this), self);
                guest::orient(*this, p(), self);
                guest::set_state(*this, p(), guest::kState9, self);
                break;
            case 2:
                frame_speed(guest::kRunFactor);
                fmul(loadf32(p() + kSpeed));
                guest::move_along_heading(*this, p(), dir, guest::st0_word(*this), self);
                guest::orient(*this, p(), self);
                call_cdecl(*this, gva::PickPairedStates, self, {p()});
                break;
            case 5:
                fld(K(guest::kMode5Factor));
                fmul(loadf32(p() + kSpeed));
                guest::move_along_heading(*this, p(), dir, guest::st0_word(*this), self);
                guest::orient(*this, p(), self);
                guest::set_state(*this, p(), guest::kState5, self);
                break;
            case 7:
                frame_speed(guest::kRunFactor);
                fstp_f32(p() + kSpeed);
                guest::move_along_heading(*this, p(), dir, load32(p() + kSpeed), self);
                guest::orient(*this, p(), self);
                guest::set_state(*this, p(), guest::kState7, self);
                break;
            case 4:
                frame_speed(guest::kRunFactor4);
                fstp_f32(p() + kSpeed);
                guest::move_along_heading(*this, p(), dir, load32(p() + kSpeed), self);
                guest::set_state(*this, p(), run_state(run4), self);
                break;
            default:
                break;
        }
    }

    // Standing: both marks unset.
    if (guest::mark_unset(*this, gva::PlayerF520Equals, p(), self) &&
        guest::mark_unset(*this, gva::PlayerF524Equals, p(), self)) {
        call_cdecl(*this, gva::Vec4Set, self, {p() + kStep, 0, 0, 0});
        uint32_t state;
        if (call_cdecl(*this, gva::GetBallOwner, self) == load32(p() + kOwnIndex)) {
            state = guest::kStandOwner;
        } else if (const uint32_t s = call_cdecl(*this, gva::GetMatchSituation, self);
                   s == guest::kSituationStoppageA || s == guest::kSituationStoppageB) {
            state = guest::kStandStoppage;
        } else if (call_cdecl(*this, gva::GetBallOwner, self) == guest::kNoOwner) {
            state = guest::kStandOpponents;
        } else {
            const uint32_t own = call_cdecl(*this, gva::GetPlayerSide, self, {p()});
            const uint32_t owner = call_cdecl(*this, gva::GetBallOwnerPlayer, self);
            state = own != call_cdecl(*this, gva::GetPlayerSide, self, {owner}) ? guest::kStandOpponents
                                                                                : guest::kStandMates;
        }
        guest::set_state(*this, p(), state, self);
    }
    frame_leave();
    ret();
}
