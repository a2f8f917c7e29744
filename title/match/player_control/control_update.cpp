// The update of one footballer, once a frame: the snapshot of the match into the routine's frame
// (phase, ball owner, slots 3 and 4, ball mode, the goal its side attacks), the hand-over upkeep,
// the state decision, the pad switch to a team-mate on request, and the dispatch to the ball
// owner's, the off-ball or the phase-5 sections; then the closing steps: the plan expiry and ball
// contact of the phase-5 path, the pending-state countdown that starts a queued move, and the
// effect the ball owner carries on a body part. Every path returns 0; situation 26 returns at
// once. Each call pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/match/contacts/contacts_names.h"
#include "title/match/logic/logic_names.h"
#include "title/match/match_names.h"
#include "title/match/player_control/player_control.h"
#include "title/match/player_control/player_control_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/sound/sound_voice.h"

// Routines of families beside this one: the player-action cue.
GUEST_EXTERN(CuePlayerActionB, 0x13C061)

// Routines of families above this one.
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(RandomBelow, 0x0710C0)

using namespace player_record;

namespace guest {
namespace {
using namespace player_control;

constexpr uint32_t kSituationNoUpdate = 26, kPhaseNoSwitch = 4, kPhaseReceive = 5, kPhaseKeepHandOver = 3;
constexpr uint32_t kModeKeepHandOverA = 14, kModeKeepHandOverB = 8;
// The goal lines at x = +1800.0 and -1800.0, as the words the routine stores.
constexpr uint32_t kGoalPlus = 0x44E10000, kGoalMinus = 0xC4E10000;
// The pad switch's button (row 0 of the button-configuration table).
constexpr GuestVa kSwitchButton = 0x389B24;
constexpr uint32_t kOwnerEffectFlag = 0x40000000;
// The ball contact of the phase-5 path: the midpoint of parts 19 and 15, a radius of 20.0.
constexpr uint32_t kContactPart = 0xFFFFFFFE, kContactRadius = 0x41A00000;
// The effect the ball owner carries, and the body parts it is put on (0..19).
constexpr uint32_t kOwnerEffect = 85, kEffectParts = 20;

bool plan_expiry_mode(uint32_t m) { return m == 5 || m == 6 || m == 4 || m == 19; }
bool contact_mode(uint32_t m) { return m == 3 || m == 18; }

// The plan expiry and the ball contact, at the end of the phase-5 sections.
void ball_mode_tests(const Control& c) {
    if (plan_expiry_mode(c.word(kBallMode))) {
        count_plan(c);
    }
    if (contact_mode(c.word(kBallMode)) &&
        c.call(gva::PlayerBallContact, {c.self(), kContactPart, kContactRadius}) != 0) {
        c.call(gva::ReleaseSlot3And4Players);
        c.call(gva::TakeControlFromNearestMate, {c.self()});
        c.call(gva::DecidePlayerState, {c.self()});
        c.call(gva::CuePlayerActionB);
    }
}

// A queued state is entered once its countdown has run below 0.
void countdown(const Control& c) {
    if (static_cast<int32_t>(load32(c.self() + kPlanState)) <= 0) return;
    store32(c.self() + kPlanFrames, load32(c.self() + kPlanFrames) - 1);
    if (static_cast<int32_t>(load32(c.self() + kPlanFrames)) < 0) {
        c.call(gva::SetPlayerState, {c.self(), load32(c.self() + kPlanState), 0, 0, 1});
        c.call(gva::ClearPlayerFields704And712, {c.self()});
        c.call(gva::ObjSetFlags2, {c.self(), kActedFlag2});
    }
}

// The ball owner with the effect flag puts the running effect on a random body part. The part is
// drawn whatever the lookups give, so the match's later draws stay where they are; with the
// effect not running there is no object to store into.
void owner_effect(const Control& c) {
    if (!c.flags(kOwnerEffectFlag)) return;
    if (load32(c.self() + kOwnIndex) != c.call(gva::GetBallOwner)) return;
    const uint32_t handle = c.call(gva::IsValidEffectId, {kOwnerEffect});
    const uint32_t part = c.call(gva::RandomBelow, {kEffectParts});
    const uint32_t matrix = c.call(gva::GetObjectPartMatrix, {c.self(), part});
    if (matrix != 0 && handle != 0) c.call(gva::ObjSetField36, {handle, matrix});
}
}  // namespace
}  // namespace guest

// (player) -> 0: one update of the player.
GUEST_FUNCTION(PlayerControlUpdate, 0x0CD20F) {
    using namespace guest::player_control;
    frame_enter(kFrameBytes);
    const Control c{*this, cpu.ebp, gva::PlayerControlUpdate};

    // The snapshot, in this order.
    store32(c.at(kSelfIndex), load32(c.self() + kOwnIndex));
    store32(c.at(kPhase), c.call(gva::GetMatchPhase));
    store32(c.at(kOwnerIndex), c.call(gva::GetBallOwner));
    store32(c.at(kSlot3Index), c.call(gva::GetMatchSlot3));
    store32(c.at(kSlot4Index), c.call(gva::GetMatchSlot4));
    store32(c.at(kBallMode), c.call(gva::GetBallMode));
    const uint32_t swapped = c.call(gva::PeriodSwapsEnds) != 0 ? 1 : 0;
    store32(c.at(kGoalX), load32(c.self() + kSide) == swapped ? guest::kGoalPlus : guest::kGoalMinus);
    store32(c.at(kReceiver), 0);
    store32(c.at(kFrames), 0);

    if (c.call(gva::GetMatchSituation) != guest::kSituationNoUpdate) {
        // A hand-over mark survives only on the slot-3 player, in phases 5 and 3 and in ball modes
        // 14 and 8, both read again here; losing it drops the queued state too.
        if (c.call(gva::IsPlayerField696Set, {c.self()}) != 0 && c.word(kSelfIndex) != c.word(kSlot3Index)) {
            const uint32_t phase = c.call(gva::GetMatchPhase);
            if (phase != guest::kPhaseReceive && phase != guest::kPhaseKeepHandOver) {
                const uint32_t mode = c.call(gva::GetBallMode);
                if (mode != guest::kModeKeepHandOverA && mode != guest::kModeKeepHandOverB) {
                    c.call(gva::SetPlayerField696, {c.self(), 0});
                    c.call(gva::ClearPlayerFields704And712, {c.self()});
                }
            }
        }

        c.call(gva::DecidePlayerState, {c.self()});

        // The pad switch: the pad moves to the team-mate the focus search names (the player
        // itself keeps it when the search names it).
        if (c.word(kSelfIndex) != c.word(kOwnerIndex) && c.word(kSelfIndex) != c.word(kSlot3Index) &&
            c.word(kSelfIndex) != c.word(kSlot4Index) && c.word(kPhase) != guest::kPhaseNoSwitch &&
            c.call(gva::PlayerIsControlled, {c.self()}) != 0 &&
            c.call(gva::PlayerButtonTestA, {c.self(), load32(guest::kSwitchButton)}) != 0) {
            const uint32_t pad = load32(c.self() + kPad);
            const uint32_t holder = c.call(gva::NearestUncontrolledToFocus, {c.self()});
            c.call(gva::TransferPlayerControl, {holder, c.self(), pad});
        }

        Exit exit;
        if (c.word(kSelfIndex) == c.word(kOwnerIndex)) {
            exit = owner_sections(c);
        } else if (c.flags2(kActedFlag2)) {
            exit = Exit::kOwnerEffect;
        } else {
            store32(c.at(kMate), c.call(gva::GetMatchSlot3Player));
            if (c.word(kMate) != c.self())
                exit = off_ball_sections(c);
            else if (c.word(kPhase) == guest::kPhaseReceive)
                exit = phase5_sections(c);
            else
                exit = Exit::kCountdown;
        }

        if (exit == Exit::kBallModeTests) guest::ball_mode_tests(c);
        if (exit != Exit::kOwnerEffect) guest::countdown(c);
        guest::owner_effect(c);
    }
    cpu.eax = 0;
    frame_leave();
    ret();
}
