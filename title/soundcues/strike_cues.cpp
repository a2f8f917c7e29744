// The cues of a strike of the ball: the strike sounds at once, the crowd stirs unless the ball is
// still short of the forward third, and outside situation 15 and the shoot-out a pair of
// commentary lines follows by the kind of strike, the last ball action and the ball's flight.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/math_names.h"
#include "title/soundcues/cue_slots.h"
#include "title/soundcues/cue_state.h"
#include "title/soundcues/score_cues.h"
#include "title/soundcues/soundcues_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)

// Routines of the match code, beside this one.
GUEST_EXTERN(GetMatchPhase, 0x08AF40)
GUEST_EXTERN(GetMatchSituation, 0x08AF60)
GUEST_EXTERN(GetBallMode, 0x08AF70)
GUEST_EXTERN(RandomChance256, 0x0CA820)

using namespace cues;

namespace guest {
namespace {
// The strike sounds: a ball of mode 16 whatever the kind, else kinds 1 and 2.
constexpr uint32_t kBallMode16 = 16, kMode16Sound = 5248, kKind1Sound = 5167, kKind2Sound = 5168;
constexpr uint32_t kAnySlot = 0xFFFF, kSoundPriority = 60, kSoundFlags = 1;
constexpr uint32_t kContact = 0, kKind1 = 1;
// The crowd's stir, the situation and the period without commentary.
constexpr GuestVa kCrowdLine = 0x252478;
constexpr uint32_t kCrowdLevel = float_arg(1.02f), kPriority = 75, kKind1Priority = 73;
constexpr uint32_t kQuietSituation = 15, kShootOutPeriod = 4;
// Countdown 9 restarted at 11.0; countdown 14 paces the kind-1 line (5.0 after it); elapsed 5
// the quick repeat of a kind-2 line (pushed to 5.0 after it, restarted after a line by chance
// or by flight).
constexpr uint32_t kCountdownStrike = 9, kCountdownKind1 = 14, kElapsedStrike = 5;
constexpr uint32_t kStrikeRearmed = float_arg(11.0f), kFive = float_arg(5.0f);
// The phases of kind 0's second list.
constexpr uint32_t kPhaseA = 4, kPhaseB = 3;
constexpr GuestVa kContactLine = 0x254FAC, kContactPhaseLine = 0x254F7C, kKind1Line = 0x255180;
constexpr GuestVa kStrikeLine = 0x254F44, kLatchFollow = 0x255050, kQuickRepeat = 0x2550E8, kShortStir = 0x25249C,
                  kLevelLine = 0x255014, kShortFollow = 0x255314, kNearFollow = 0x254EEC, kLongFollow = 0x255134,
                  kClass16Last = 0x255744;
constexpr uint32_t kChanceShort = 192, kChanceLevel = 51, kChanceNear = 25, kCoin = 128, kClass16 = 16;
constexpr GuestVa kZero = 0x2311D8, kShortFlight = 0x2311DC, kRepeatWindow = 0x2313EC;
// The strike's vector in the player record: x, y, z.
constexpr uint32_t kStrikeX = 284, kStrikeY = 288, kStrikeZ = 292;
constexpr uint32_t kNone = 0xFFFFFFFFu;
}  // namespace
}  // namespace guest

// (player record, kind 0..2): the latch cleared, the strike's sound, the strike words reset, the
// crowd's stir unless the ball is short of the forward third; outside situation 15 and the
// shoot-out the kind's lines and the zone words reset.
GUEST_FUNCTION(PlayBallStrikeCues, 0x13B798) {
    frame_enter(16);
    const GuestVa self = gva::PlayBallStrikeCues, flight = cpu.ebp - 12, len = cpu.ebp - 16;
    const GuestVa rec = arg32(0);
    const uint32_t kind = arg32(1);
    auto pick = [&](GuestVa list, float delay, uint32_t priority = guest::kPriority) {
        guest::pick_cue(*this, list, delay, priority, self);
    };
    auto chance = [&](uint32_t n) { return call_cdecl(*this, gva::RandomChance256, self, {n}) != 0; };
    auto level_y = [&] { return guest::compare_with(*this, rec + guest::kStrikeY, guest::kZero) == kEqual; };
    auto play = [&](uint32_t id) {
        call_cdecl(*this, gva::PlaySfx, self, {id, guest::kAnySlot, guest::kSoundPriority, guest::kSoundFlags});
    };
    store32(kRunClass, 0);
    if (call_cdecl(*this, gva::GetBallMode, self) == guest::kBallMode16)
        play(guest::kMode16Sound);
    else if (kind != guest::kContact)
        play(kind == guest::kKind1 ? guest::kKind1Sound : guest::kKind2Sound);
    store32(cue_countdown(guest::kCountdownStrike), guest::kStrikeRearmed);
    store32(kLastEventKind, guest::kNone);
    store32(kSideRun, 0);
    store32(kLastEventTail, 0);
    if ((load32(kActionZone) & kZoneShortOfThird) == 0)
        call_cdecl(*this, gva::PickRandomCueWithLevel, self,
                   {guest::kCrowdLine, float_arg(0.0f), guest::kPriority, guest::kCrowdLevel});
    if (call_cdecl(*this, gva::GetMatchSituation, self) == guest::kQuietSituation ||
        call_cdecl(*this, gva::GetMatchPeriod, self) == guest::kShootOutPeriod) {
        frame_leave();
        return ret();
    }
    if (kind == guest::kContact) {
        // The phase is read twice and would have to be 4 and then 3: the second list is never
        // taken.
        const bool second = call_cdecl(*this, gva::GetMatchPhase, self) == guest::kPhaseA &&
                            call_cdecl(*this, gva::GetMatchPhase, self) == guest::kPhaseB;
        pick(second ? guest::kContactPhaseLine : guest::kContactLine, 0.0f);
    } else if (kind == guest::kKind1) {
        if (guest::compare_with(*this, cue_countdown(guest::kCountdownKind1), guest::kZero) == kBelow) {
            pick(guest::kKind1Line, 0.0f, guest::kKind1Priority);
            store32(cue_countdown(guest::kCountdownKind1), guest::kFive);
        }
    } else if (load32(kRunClass) == 1) {
        // The latch was cleared on entry, so this is never taken as it stands.
        pick(guest::kStrikeLine, 0.0f);
        pick(guest::kLatchFollow, 0.1f);
    } else if (guest::compare_with(*this, cue_elapsed(guest::kElapsedStrike), guest::kRepeatWindow) == kBelow) {
        pick(guest::kQuickRepeat, 0.0f);
        store32(cue_elapsed(guest::kElapsedStrike), guest::kFive);
    } else if ((load32(kActionZone) & kZoneShortOfThird) != 0) {
        pick(guest::kShortStir, 0.0f);
        if (chance(guest::kChanceShort)) pick(guest::kLevelLine, 0.0f);
        pick(guest::kShortFollow, 0.1f);
    } else if (chance(guest::kChanceLevel)) {
        pick(level_y() && load32(kLastActionClass) != guest::kClass16 ? guest::kLevelLine : guest::kStrikeLine, 0.0f);
        store32(cue_elapsed(guest::kElapsedStrike), 0);
    } else {
        store32(flight, load32(rec + guest::kStrikeX));
        store32(flight + 4, 0);
        store32(flight + 8, load32(rec + guest::kStrikeZ));
        push32(flight);
        call(gva::Vec3Length, self);
        pop_args(4);
        fstp_f32(len);
        if (load32(kLastActionClass) == guest::kClass16) {
            pick(guest::kStrikeLine, 0.0f);
            pick(chance(guest::kChanceNear) ? guest::kNearFollow
                 : chance(guest::kCoin)     ? guest::kLatchFollow
                                            : guest::kClass16Last,
                 0.1f);
        } else if (level_y()) {
            pick(chance(guest::kCoin) ? guest::kLevelLine : guest::kStrikeLine, 0.0f);
            pick(guest::kNearFollow, 0.1f);
        } else if (guest::compare_with(*this, len, guest::kShortFlight) != kAbove) {
            pick(guest::kStrikeLine, 0.0f);
            pick(guest::kNearFollow, 0.1f);
        } else {
            pick(guest::kStrikeLine, 0.0f);
            pick(guest::kLongFollow, 0.1f);
        }
        store32(cue_elapsed(guest::kElapsedStrike), 0);
    }
    call_cdecl(*this, gva::ResetBallZoneState, self);
    frame_leave();
    ret();
}
