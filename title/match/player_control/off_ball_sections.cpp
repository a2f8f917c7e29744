// The off-ball sections of the player control update, for a player that neither owns the ball nor
// is the slot-3 player: the first action button (a challenge, paid from the side meter with the
// second button held; in phase 2 only a turn while the ball is near and free of opponents), the
// ball touching the player in phase 2 (deflected when fast, headed on when high, else taken, which
// makes the player the ball owner), the second action button in phase 2; and, in phase 2 with the
// ball in flight in ball mode 14 or 8, the fourth button sending the side's player nearest the
// ball's target point to meet it with a timed move, and the meeting-time check of a player that
// holds the hand-over. Every path ends at the countdown. Each call pushes the routine's entry as
// its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/ball_action/ball_action_names.h"
#include "title/match/contacts/contacts_names.h"
#include "title/match/match_names.h"
#include "title/match/player_control/player_control.h"
#include "title/match/player_control/player_control_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"
#include "title/text/match_helpers_names.h"

// Routines of families beside this one: the camera's delayed shot, and the shot from the ball
// that follows a take-over.
GUEST_EXTERN(SetCameraShotDelay, 0x0A1DB6)
GUEST_EXTERN(SetPendingCameraShot, 0x0A1DC3)
GUEST_EXTERN(CameraShotViewWordBall, 0x09C026)

// Routines of families above this one.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)

using namespace player_record;

namespace guest {
namespace {
using namespace player_control;

constexpr uint32_t kPhaseOpenPlay = 2, kModeFlightA = 14, kModeFlightB = 8;
// The near-ball distance, the fast-ball and second speed factors (times the frame step), the
// ball height limit and the factor of the ball's vertical speed taken over.
constexpr GuestVa kNearBall = 0x2313D0, kFastBall = 0x23128C, kHighBallSpeed = 0x23236C, kHighBall = 0x231AD4,
                  kTakenLift = 0x2313D8;
// The meeting plan's speed and margin factors, least frame count and least meeting height.
constexpr GuestVa kChaseSpeed = 0x232370, kChaseMargin = 0x23128C, kLeastFrames = 0x2311D8, kLeastHeight = 0x2322BC;
constexpr uint32_t kContactPart = 19, kDeflectAction = 12, kDeflectState = 269, kNoPart = 0xFFFFFFFF;
constexpr int32_t kTakenLock = 8;
// The second flag word's pass bits that keep the ball off a player that has just played it.
constexpr uint32_t kPassBits2[3] = {128, 2048, 1024};

void set_state(const Control& c, uint32_t state) { c.call(gva::SetPlayerState, {c.self(), state, 0, 0, 1}); }

// An action button: the dearer picker with the second button held and 30 points, else the free
// one; then the heading turn.
void action(const Control& c, GuestVa paid, GuestVa free) {
    if (c.held(kButton1) && meter_at_least(c, 30.0f)) {
        charge(c, -30.0f);
        c.call(paid, {c.self()});
    } else {
        c.call(free, {c.self()});
    }
    c.heading_turn();
}

// The first action button; in phase 2 a ball near the player and free of opponents only turns it.
void first_action(const Control& c) {
    if (c.word(kPhase) == kPhaseOpenPlay) {
        c.call(gva::Vec3Sub, {c.at(kDelta), c.call(gva::GetBallState), c.self() + kPosition});
        c.call(gva::Vec3Length, {c.at(kDelta)});
        c.rt.fstp_f32(c.at(kDist));
        c.rt.fld_f32(c.at(kDist));
        if (c.rt.fcomp(K(kNearBall)) == kBelow &&
            c.call(gva::CountOpponentsWithin, {c.self(), c.call(gva::GetBallState), float_arg(120.0f)}) == 0) {
            c.heading_turn();
            return;
        }
    }
    action(c, gva::PickState233to235, gva::PickState236or237);
}

// The ball touching the player in phase 2: fast, it is deflected (state 269); high and not slow,
// headed on; else the player takes it: the ball's velocity becomes the player's motion with the
// ball's lift scaled, the slots are released, the player owns the ball and its buttons rest.
void contact(const Control& c) {
    c.call(gva::Vec3Length, {c.call(gva::GetBallVec9)});
    c.rt.fstp_f32(c.at(kBallSpeed));
    c.rt.call(gva::GetFrameStep, c.entry);
    c.rt.fmul(K(kFastBall));
    if (c.rt.fcomp(loadf32(c.at(kBallSpeed))) == kBelow) {
        c.call(gva::ApplyBallAction, {c.self(), kDeflectAction, kNoPart});
        set_state(c, kDeflectState);
        return;
    }
    c.rt.call(gva::GetFrameStep, c.entry);
    c.rt.fmul(K(kHighBallSpeed));
    if (c.rt.fcomp(loadf32(c.at(kBallSpeed))) == kBelow) {
        c.rt.call(gva::GetBallY, c.entry);
        if (c.rt.fcomp(K(kHighBall)) == kAbove) {
            c.call(gva::ApplyBallAction, {c.self(), kDeflectAction, kNoPart});
            return;
        }
    }
    // Vec4Set(GetBallVec9(), x, y, z), its values read z, y, x.
    c.call(gva::GetPlayerVec284Z, {c.self()});
    const uint32_t z = logic_steps::st0_word(c.rt);
    c.rt.call(gva::GetBallVec9Y, c.entry);
    c.rt.fmul(K(kTakenLift));
    const uint32_t y = logic_steps::st0_word(c.rt);
    c.call(gva::GetPlayerVec284X, {c.self()});
    const uint32_t x = logic_steps::st0_word(c.rt);
    c.call(gva::Vec4Set, {c.call(gva::GetBallVec9), x, y, z});
    c.call(gva::ReleaseSlot3And4Players);
    c.call(gva::TakeControlFromNearestMate, {c.self()});
    store32(c.self() + kPadPrevious, load32(c.self() + kPadHeld));
    store32(c.self() + kInputLock, kTakenLock);
    c.call(gva::SetCameraShotDelay, {0});
    c.call(gva::SetPendingCameraShot, {gva::CameraShotViewWordBall});
}

bool ball_touches(const Control& c) {
    if (c.word(kPhase) != kPhaseOpenPlay ||
        c.call(gva::PlayerBallContact, {c.self(), kContactPart, float_arg(25.0f)}) == 0)
        return false;
    for (uint32_t bit : kPassBits2)
        if (c.flags2(bit)) return false;
    return true;
}

bool flight_mode(uint32_t m) { return m == kModeFlightA || m == kModeFlightB; }

// The side's player nearest the ball's target point is sent to meet the ball: the hand-over mark,
// the turn toward the meeting point, the move the table gives there, started its lead time before
// the ball arrives.
void meeting_plan(const Control& c) {
    store32(c.at(kChaser), c.call(gva::NearestSidePlayerToBallVec6, {c.self()}));
    const auto chaser = [&] { return c.word(kChaser); };
    if (!c.is_player(chaser())) return;
    const uint32_t margin = rate_scale_times(c, kChaseMargin);
    const uint32_t speed = c.product(chaser() + kSpeed, kChaseSpeed);
    c.meet_ball(chaser(), speed, 250.0f, 80.0f, margin);
    c.rt.fld_f32(c.at(kFrames));
    if (c.rt.fcomp(K(kLeastFrames)) & (kBelow | kUnordered)) return;
    c.rt.fld_f32(chaser() + kTarget + 4);
    if (c.rt.fcomp(K(kLeastHeight)) != kAbove) return;
    c.call(gva::SetPlayerField696, {chaser(), 1});
    turn_to_meeting(c, chaser());
    c.call(gva::PlanSectorMove, {chaser()});
    store32(chaser() + kWord584, 0xFFFFFFFF);
    time_plan(c, chaser());
}

// The ball in flight: the plan on the fourth button in phase 2, else the meeting-time check.
void ball_in_flight(const Control& c) {
    if (c.word(kPhase) == kPhaseOpenPlay && flight_mode(c.word(kBallMode)) && c.pressed(kButton3) &&
        c.call(gva::IsPlayerField696Set, {c.self()}) == 0)
        return meeting_plan(c);
    if (!flight_mode(c.word(kBallMode)) || c.call(gva::IsPlayerField696Set, {c.self()}) == 0) return;
    count_plan(c);
}
}  // namespace

player_control::Exit player_control::off_ball_sections(const Control& c) {
    if (c.pressed(kButton6) && c.call(gva::GetMatchSlot4Player) != c.self()) {
        first_action(c);
    } else if (ball_touches(c)) {
        contact(c);
    } else if (c.word(kPhase) == kPhaseOpenPlay && c.pressed(kButton7)) {
        action(c, gva::PickState238to241, gva::PickState230to232);
    } else {
        ball_in_flight(c);
    }
    return Exit::kCountdown;
}
}  // namespace guest
