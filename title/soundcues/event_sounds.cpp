// The sounds of moments of a player's animation: a touch of the ball by its kind, and an event
// kind the animation script carries, which plays a sound at once, queues commentary, or (for the
// kinds without a sound of their own) queues the crowd's murmur and now and then a line chosen by
// the kind, gated by a clock of its own.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/soundcues/cue_state.h"
#include "title/soundcues/score_cues.h"
#include "title/soundcues/soundcues_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetFlowWordH, 0x0EA4FD)

// Routines of the match code, beside this one.
GUEST_EXTERN(RandomChance256, 0x0CA820)

using namespace cues;

namespace guest {
namespace {
constexpr uint32_t kAnySlot = 0xFFFF, kFlags = 1;
// The touch sounds: kinds 3 and 2 at the user's level, any other one at a share of it.
constexpr uint32_t kKind3Sound = 5236, kKind2Sound = 5171, kTouchSound = 5167;
constexpr uint32_t kKickPriority = 15, kTouchPriority = 50;
constexpr GuestVa kTouchFactor = 0x23F048;  // a double
// The event kinds' sounds.
constexpr uint32_t kSound5208 = 5208, kSound5209 = 5209, kSound5237 = 5237, kSound5238 = 5238, kSound5260 = 5260;
constexpr GuestVa kKind16Factor = 0x23F050;
// The event kinds' cue lists.
constexpr GuestVa kMurmur = 0x25253C, kKind13First = 0x252748, kKind4Line = 0x25278C, kKind10Second = 0x2527B8,
                  kKind13Second = 0x2527E8, kKind15Line = 0x254FAC, kKind7Line = 0x255DC0, kKind9Line = 0x255ED8,
                  kKind8Line = 0x255FDC, kKind2Line = 0x256608, kKind3Line = 0x2566A8;
// The runs of cue lists of the gated lines: near the goal, and kind 1.
constexpr GuestVa kNearGoalLists = 0x2B9FD4, kKind1Lists = 0x2B9FBC;
// EventCueGate: while above the threshold no gated line is added; re-armed to base + (rand & 3).
constexpr GuestVa kEventCueGate = 0x3B4314, kGateThreshold = 0x2311D8, kGateBase = 0x231288;
// The cue state word the default branch clears.
constexpr GuestVa kClearedWord = 0x3B42B4;
constexpr uint32_t kKind8Chance = 77, kCoin = 128;
}  // namespace
}  // namespace guest

// (kind): kind 3 and kind 2 their sounds at the user's level, any other kind the touch sound at
// the level scaled by the title's double factor. The instance, or 0.
GUEST_FUNCTION(PlayStrikeSound, 0x13E7A8) {
    frame_enter(4);
    const GuestVa level = cpu.ebp - 4, self = gva::PlayStrikeSound;
    auto kick = [&](uint32_t id) {
        return call_cdecl(*this, gva::PlaySfx, self, {id, guest::kAnySlot, guest::kKickPriority, guest::kFlags});
    };
    if (arg32(0) == 3) return guest::answer(kick(guest::kKind3Sound));
    if (arg32(0) == 2) return guest::answer(kick(guest::kKind2Sound));
    guest::level_of_setting(*this, kSoundSetting, self);
    fmul(KD(guest::kTouchFactor));
    fstp_f32(level);
    guest::answer(call_cdecl(*this, gva::PlayCue, self,
                             {guest::kTouchSound, guest::kAnySlot, guest::kTouchPriority, load32(level), guest::kFlags}));
}

// (kind): the kind's sound or lines; the kinds without either the murmur, and with the gate open
// at most one further line (near the goal on a coin, else by kind 1, 2 or 3) and the gate re-armed.
GUEST_FUNCTION(PlayEventCue, 0x13E914) {
    frame_enter(8);
    const GuestVa level = cpu.ebp - 4, draw = cpu.ebp - 8, self = gva::PlayEventCue;
    auto sfx = [&](uint32_t id, uint32_t priority) {
        call_cdecl(*this, gva::PlaySfx, self, {id, guest::kAnySlot, priority, guest::kFlags});
    };
    auto pick = [&](GuestVa list, float delay, uint32_t priority) { guest::pick_cue(*this, list, delay, priority, self); };
    auto pick_scaled = [&](GuestVa list, float delay, uint32_t priority, float factor) {
        call_cdecl(*this, gva::PickRandomCueWithLevel, self, {list, float_arg(delay), priority, float_arg(factor)});
    };
    auto pick_from = [&](GuestVa lists) {
        call_cdecl(*this, gva::PickRandomCueFromLists, self, {lists, float_arg(0.0f), 50});
    };
    const uint32_t kind = arg32(0);
    if (kind == 4) {
        pick_scaled(guest::kKind4Line, 0.0f, 50, 1.13f);
    } else if (kind == 16) {
        guest::level_of_setting(*this, kSoundSetting, self);
        fmul(K(guest::kKind16Factor));
        fstp_f32(level);
        call_cdecl(*this, gva::PlayCue, self, {guest::kSound5260, guest::kAnySlot, 12, load32(level), guest::kFlags});
    } else if (kind == 18) {
        if (call_cdecl(*this, gva::GetFlowWordH, self) == 0) sfx(guest::kSound5237, 10);
    } else if (kind == 19) {
        sfx(guest::kSound5260, 10);
    } else if (kind == 17) {
        sfx(guest::kSound5238, 10);
    } else if (kind == 5) {
        sfx(guest::kTouchSound, 10);
    } else if (kind == 7) {
        pick(guest::kKind7Line, 0.0f, 50);
        sfx(guest::kTouchSound, 50);
    } else if (kind == 9) {
        pick(guest::kKind9Line, 0.0f, 50);
        sfx(guest::kKind2Sound, 14);
    } else if (kind == 15) {
        pick(guest::kKind15Line, 0.0f, 75);
    } else if (kind == 8) {
        sfx(guest::kTouchSound, 10);
        if (call_cdecl(*this, gva::RandomChance256, self, {guest::kKind8Chance}) != 0) pick(guest::kKind8Line, 0.0f, 50);
    } else if (kind == 12) {
        sfx(guest::kSound5209, 10);
    } else if (kind == 11) {
        sfx(guest::kSound5208, 10);
    } else if (kind == 13) {
        pick_scaled(guest::kKind13First, 0.1f, 25, 1.0f);
        pick_scaled(guest::kKind13Second, 0.0f, 50, 1.1f);
    } else if (kind == 14) {
        sfx(guest::kKind2Sound, 14);
    } else if (kind == 10) {
        pick_scaled(guest::kKind13First, 0.1f, 25, 1.02f);
        pick_scaled(guest::kKind10Second, 0.0f, 25, 1.12f);
    } else {
        store32(guest::kClearedWord, float_arg(0.0f));
        pick(guest::kMurmur, 0.0f, 50);
        // A NaN gate does not compare above, so it lets a line through.
        if (guest::compare_with(*this, guest::kEventCueGate, guest::kGateThreshold) != kAbove) {
            if ((load32(kZoneFlags) & kZoneNearGoal) != 0 &&
                call_cdecl(*this, gva::RandomChance256, self, {guest::kCoin}) != 0) {
                pick_from(guest::kNearGoalLists);
            } else if (kind == 1) {
                pick_from(guest::kKind1Lists);
            } else if (kind == 2) {
                pick(guest::kKind2Line, 0.0f, 50);
            } else if (kind == 3) {
                pick(guest::kKind3Line, 0.0f, 50);
            }
            store32(draw, call_cdecl(*this, gva::CrtRand, self) & 3);
            fild32(draw);
            fadd(K(guest::kGateBase));
            fstp_f32(guest::kEventCueGate);
        }
    }
    frame_leave();
    ret();
}
