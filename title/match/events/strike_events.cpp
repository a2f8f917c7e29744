// The ball-strike events: the frame of an animation at which a body part meets the ball. Event 160
// strikes when the part touches the ball (players with flag 64) or the player owns it; 163 plays
// it with part 12 to the player of match slot 3 or sends it on to the player's run target; 200
// and 201 release it with a fixed kind, and 180 sets the ball's mode and velocity from the
// script. Each returns 0 (a wait after it runs the event again next frame). Each call inside a
// handler pushes the handler's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effect_trigger_names.h"
#include "title/match/ball_action/ball_action_names.h"
#include "title/match/contacts/contacts_names.h"
#include "title/match/events/event_handler.h"
#include "title/match/events/events_names.h"
#include "title/match/events/strike_steps.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// Routines of families above this one: the game flow's per-side count of strikes.
GUEST_EXTERN(IncFlowSideCount5, 0x0EA8D1)
// The match audio cues and the object set-up's side statistics, beside the match code.
GUEST_EXTERN(PlayStrikeSound, 0x13E7A8)
GUEST_EXTERN(PlayBallActionCues, 0x13BB7B)
GUEST_EXTERN(CuePlayerActionC, 0x13C1D4)
GUEST_EXTERN(AddSideStat, 0x15B501)

using namespace player_record;
using guest::anim_event::owner;
using guest::strike_steps::kNoMarkBits;
using guest::anim_event::param;

namespace guest {
namespace {
constexpr uint32_t kContactFlag = 64, kStrikePhase = 6, kStrikeCount = 15, kEffectKind = 16, kStrikeSound = 2;
constexpr float kStrikeRadius = 30.0f, kPart12Radius = 23.0f;
constexpr uint32_t kLastOwner = 0xFFFFFF9D, kStatStrikes = 1, kOwnSide = 1;  // AddSideStat(-99, 1, 1)
constexpr uint32_t kPart12 = 12, kPassSelector = 5, kPassPhase = 5, kPassWord = 5, kPassKind = 5;
constexpr uint32_t kOnWord = 4, kOnPhase = 2, kOnKind = 17, kPart12Cue = 7, kPart12Sound = 1;
constexpr uint32_t kReleasePhase = 2, kReleaseWord = 20;

// Events 200 and 201: phase 2, ball word 20, the action of `kind` with part p1, no owner.
void release_with_kind(Routine& rt, uint32_t kind, GuestVa self) {
    frame_enter();
    const GuestVa p = owner(rt, self);
    call_cdecl(rt, gva::SetMatchPhase, self, {kReleasePhase});
    call_cdecl(rt, gva::SetBallWord128, self, {kReleaseWord});
    call_cdecl(rt, gva::ApplyBallAction, self, {p, kind, param(1)});
    call_cdecl(rt, gva::SetBallOwner, self, {0});
    guest::anim_event::leave_zero();
}
}  // namespace
}  // namespace guest

// Strike with contact or possession: p1 the part, p2 the kind. The hand-over word goes first;
// nobody owns the ball while it travels, and the statistic counts for the last owner's side.
GUEST_FUNCTION(OnAnimEvent160, 0x08B8DB) {
    constexpr GuestVa self = gva::OnAnimEvent160;
    frame_enter();
    const GuestVa p = owner(*this, self);
    const uint32_t part = param(1), kind = param(2);
    call_cdecl(*this, gva::SetPlayerField696, self, {p, 0});
    const bool contact = call_cdecl(*this, gva::ObjTestFlags, self, {p, guest::kContactFlag}) != 0 &&
                         call_cdecl(*this, gva::PlayerBallContact, self, {p, part, float_arg(guest::kStrikeRadius)}) == 1;
    if (contact || call_cdecl(*this, gva::GetBallOwnerPlayer, self) == p) {
        call_cdecl(*this, gva::SetMatchSlot7, self, {p});
        const uint32_t n = call_cdecl(*this, gva::GetPlayerField604ByIndex, self, {load32(p + kOwnIndex)});
        call_cdecl(*this, gva::SetPlayerField604ByIndex, self, {load32(p + kOwnIndex), n + 1});
        call_cdecl(*this, gva::SetMatchPhase, self, {guest::kStrikePhase});
        call_cdecl(*this, gva::SetBallOwner, self, {0});
        call_cdecl(*this, gva::SetMatchSlot3, self, {0});
        call_cdecl(*this, gva::SetPlayerField700, self, {p, guest::kStrikeCount});
        call_cdecl(*this, gva::ApplyBallAction, self, {p, kind, part});
        if (kind == guest::kEffectKind) call_cdecl(*this, gva::StartEffect74OnMatchMatrix, self);
        call_cdecl(*this, gva::PlayStrikeSound, self, {guest::kStrikeSound});
        call_cdecl(*this, gva::PlayBallActionCues, self, {part, kind});
        call_cdecl(*this, gva::AddSideStat, self, {guest::kLastOwner, guest::kStatStrikes, guest::kOwnSide});
        call_cdecl(*this, gva::IncFlowSideCount5, self, {load32(p + kSide)});
    }
    guest::anim_event::leave_zero();
}

// Strike with part 12: p1 = 5 passes to the slot-3 player (none: nothing after the contact test),
// any other value sends the ball to the player's run target. Without contact only the hand-over
// word is cleared.
GUEST_FUNCTION(OnAnimEvent163, 0x08BC46) {
    constexpr GuestVa self = gva::OnAnimEvent163;
    frame_enter();
    const GuestVa p = owner(*this, self);
    const uint32_t selector = param(1);
    const uint32_t c = call_cdecl(*this, gva::PlayerBallContact, self, {p, guest::kPart12, float_arg(guest::kPart12Radius)});
    if (c != 1) {
        call_cdecl(*this, gva::SetPlayerField696, self, {p, 0});
    } else {
        bool played = true;
        if (selector == guest::kPassSelector) {
            const GuestVa q = call_cdecl(*this, gva::GetMatchSlot3Player, self);
            if (call_cdecl(*this, gva::IsPlayer, self, {q}) == 0) {
                played = false;
            } else {
                call_cdecl(*this, gva::SetMatchPhase, self, {guest::kPassPhase});
                call_cdecl(*this, gva::SetMatchSlot6, self, {p});
                call_cdecl(*this, gva::SetBallWord128, self, {guest::kPassWord});
                guest::strike_steps::target_from(*this, call_cdecl(*this, gva::PlayerPositionAddr, self, {q}), self);
                guest::strike_steps::target_at_constant_height(*this, self);
                call_cdecl(*this, gva::SetPlayerField696, self, {q, 1});
                call_cdecl(*this, gva::SetPlayerF520, self, {q, kNoMarkBits});
                call_cdecl(*this, gva::SetPlayerF524, self, {q, kNoMarkBits});
                call_cdecl(*this, gva::Vec4Set, self, {call_cdecl(*this, gva::PlayerVec284Addr, self, {q}), 0, 0, 0});
                call_cdecl(*this, gva::ApplyBallAction, self, {p, guest::kPassKind, guest::kPart12});
            }
        } else {
            guest::strike_steps::target_from(*this, p + kRunTarget, self);
            call_cdecl(*this, gva::SetBallWord128, self, {guest::kOnWord});
            call_cdecl(*this, gva::SetMatchPhase, self, {guest::kOnPhase});
            call_cdecl(*this, gva::ApplyBallAction, self, {p, guest::kOnKind, guest::kPart12});
            call_cdecl(*this, gva::ReleaseSlot3And4Players, self);
        }
        if (played) {
            call_cdecl(*this, gva::CuePlayerActionC, self, {guest::kPart12Cue});
            call_cdecl(*this, gva::PlayStrikeSound, self, {guest::kPart12Sound});
        }
    }
    guest::anim_event::leave_zero();
}

GUEST_FUNCTION(OnAnimEvent200, 0x08BA29) { guest::release_with_kind(*this, 14, gva::OnAnimEvent200); }
GUEST_FUNCTION(OnAnimEvent201, 0x08BA7D) { guest::release_with_kind(*this, 8, gva::OnAnimEvent201); }

// The ball's mode p0 and velocity (p1, p2, p3) straight from the script; the record is fetched
// and not used.
GUEST_FUNCTION(OnAnimEvent180, 0x08D2D1) {
    constexpr GuestVa self = gva::OnAnimEvent180;
    frame_enter();
    owner(*this, self);
    call_cdecl(*this, gva::SetBallModeVector, self, {param(0), param(1), param(2), param(3)});
    guest::anim_event::leave_zero();
}
