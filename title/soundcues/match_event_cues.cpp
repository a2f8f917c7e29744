// The match cue step while play runs: the ball's zone updated and sampled every 0.333, the cues
// of a half's closing minutes, and, in open play in a frame in which the ball has moved along the
// pitch since the last sample, six reaction routines in a fixed order: to a change of owner and
// the ball's advance, each side's own crowd, the ball's zone, a free run at goal and a long spell
// of play outside the defended half. Each is paced by a cue clock of its own and queues what it
// chooses; the slot pass starts it.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/soundcues/cue_slots.h"
#include "title/soundcues/cue_state.h"
#include "title/soundcues/soundcues_names.h"

// Routines of families above this one.
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(UnpackFlowStamp, 0x0EA20C)

// Routines of the match code, beside this one.
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetMatchPhase, 0x08AF40)
GUEST_EXTERN(GetBallOwner, 0x08AF50)
GUEST_EXTERN(RandomChance256, 0x0CA820)
GUEST_EXTERN(IsPlayer, 0x0DC99A)

using namespace cues;

namespace guest {
namespace {
// The zero of the comparisons, the owner-change window, the advance that counts, the base of the
// reaction's re-arm time and the length of a spell of sustained play (title image).
constexpr GuestVa kZero = 0x2311D8, kOwnerWindow = 0x23226C, kAdvance = 0x231FBC, kReactionRearm = 0x231F74,
                  kSustainedTime = 0x232144;
// Immediate floats: the sampling interval, the zone cue's short and long waits, the sustained
// clock held far back.
constexpr uint32_t kSampleInterval = 0x3EAA7EFA, kZoneShortWait = float_arg(1.5f), kZoneWait = float_arg(6.0f),
                   kSustainedHeld = float_arg(-9999.0f);
// The match phases: the one whose time is counted, open play.
constexpr uint32_t kPhaseCounted = 2, kPhaseOpenPlay = 4;
constexpr uint32_t kSwapped = 1;
// The chances of the reaction's draws (out of 256, 128 a coin).
constexpr uint32_t kCoin = 128, kChanceSilent = 77, kChanceChannel = 154;
// The cue lists the reactions draw from (title image).
constexpr GuestVa kLongOwner = 0x2569E8, kWingAdvanceLeft = 0x2561FC, kWingLeft = 0x256238, kWingAdvance = 0x256268,
                  kWing = 0x256298, kHighZAdvance = 0x2562BC, kHighZ = 0x2562E0, kLowZ = 0x256304, kLowZAdvance = 0x256334,
                  kChannel = 0x256378, kChannelAdvance = 0x2563BC, kGeneralAttack = 0x256904;
constexpr GuestVa kZoneCentral = 0x256400, kZoneWide = 0x255BD8, kZoneFar = 0x25644C;
constexpr GuestVa kLateLead = 0x256874, kSustained = 0x2568C0;
// The late-lead cue's minutes: 61 to 79.
constexpr uint32_t kLateLeadFirst = 61, kLateLeadSpan = 18;
// The kind and priority of the reaction's queued cues; the zone and late-lead cues' priorities.
constexpr uint32_t kKindReaction = 3, kReactionPriority = 50, kZoneCentralPriority = 60, kZoneWidePriority = 56,
                   kLateLeadPriority = 60;
constexpr uint32_t kSampleWords[] = {kSampleZone, kSampleX, kSampleZ};
constexpr GuestVa kCurrentSample[] = {kZoneFlags, kZoneX, kZoneZ};

bool zone_has(uint32_t bits) { return (load32(kZoneFlags) & bits) != 0; }

// PickRandomCue(list, 0, priority).
void pick(Routine& rt, GuestVa list, uint32_t priority, GuestVa self) {
    call_cdecl(rt, gva::PickRandomCue, self, {list, 0, priority});
}
}  // namespace
}  // namespace guest

// (): the zone word updated; once the sampling countdown is below 0 the previous sample becomes
// the older one and the current words the previous one, for 0.333; the closing minutes' cues;
// then, only when the ball's x differs from the previous sample (so never in a sampling frame nor
// with the ball standing still along the pitch), the phase-2 time held at 0 outside phase 2 and,
// in open play, the six reactions.
GUEST_FUNCTION(MatchEventCues, 0x13D648) {
    frame_enter(4);
    const GuestVa phase = cpu.ebp - 4, self = gva::MatchEventCues;
    call_cdecl(*this, gva::UpdateBallZoneFlags, self);
    fld_f32(cue_countdown(kCountdownSample));
    if (fcomp(K(guest::kZero)) == kBelow) {
        for (const uint32_t w : guest::kSampleWords) store32(kOlderSample + w, load32(kPrevSample + w));
        for (uint32_t i = 0; i < 3; ++i) store32(kPrevSample + guest::kSampleWords[i], load32(guest::kCurrentSample[i]));
        store32(cue_countdown(kCountdownSample), guest::kSampleInterval);
    }
    call_cdecl(*this, gva::PlayEndOfHalfCues, self);
    fld_f32(kZoneX);
    fsub(loadf32(kPrevSample + kSampleX));
    if (fcomp(K(guest::kZero)) != kEqual) {
        store32(phase, call_cdecl(*this, gva::GetMatchPhase, self));
        if (load32(phase) != guest::kPhaseCounted) store32(cue_elapsed(kElapsedPhase2), 0);
        if (load32(phase) == guest::kPhaseOpenPlay) {
            for (const GuestVa cue : {gva::CueAttackReaction, gva::CueCrowdOfSide0, gva::CueCrowdOfSide1, gva::CueBallZone,
                                      gva::CueClearRun, gva::CueSustainedPlay})
                call_cdecl(*this, cue, self);
        }
    }
    frame_leave();
    ret();
}

// (): the crowd's reaction, while its countdown has run down and the ball is neither in the
// defended half, the defended end's far-line zone nor the attacked end's central area. An owner
// of long standing gets the long-owner cue and is forgotten, so that the next one counts as new.
// A new owner: the advance toward the attacked goal since the older sample chooses the set's
// reaction cue (drawn whatever follows) and the general cue by the wing bits (0x100 before
// 0x200), else by the central channel; a coin then queues the set's cue with the general one
// as its immediate follow-up, or the general one alone. No owner stops without re-arming.
GUEST_FUNCTION(CueAttackReaction, 0x13D712) {
    frame_enter(20);
    const GuestVa owner = cpu.ebp - 4, record = cpu.ebp - 8, set = cpu.ebp - 12, set_cue = cpu.ebp - 16,
                  scratch = cpu.ebp - 20, self = gva::CueAttackReaction;
    auto rearm = [&] { guest::rearm_countdown(*this, kCountdownReaction, guest::kReactionRearm, 7, scratch, self); };
    auto chance = [&](uint32_t n) { return call_cdecl(*this, gva::RandomChance256, self, {n}) != 0; };
    auto leave = [&] {
        frame_leave();
        ret();
    };
    if (!guest::countdown_run_down(*this, kCountdownReaction)) return leave();
    if (guest::zone_has(kZoneBackHalf | kZoneFarStrip | kZoneCentralForward)) return leave();
    fld_f32(cue_elapsed(kElapsedOwner));
    if (fcomp(K(guest::kOwnerWindow)) != kBelow) {
        guest::pick(*this, guest::kLongOwner, guest::kReactionPriority, self);
        store32(cue_elapsed(kElapsedOwner), 0);
        rearm();
        store32(kZoneOwner, kNoOwner);
        return leave();
    }
    store32(owner, call_cdecl(*this, gva::GetBallOwner, self));
    if (load32(owner) == kNoOwner) return leave();
    store32(record, call_cdecl(*this, gva::GetPlayer, self, {load32(owner)}));
    if (call_cdecl(*this, gva::IsPlayer, self, {load32(record)}) == 0) return leave();
    uint32_t d = load32(load32(record) + kPlayerSide);
    if (call_cdecl(*this, gva::PeriodSwapsEnds, self) == guest::kSwapped) d = load32(load32(record) + kPlayerSide) == 0 ? 1 : 0;
    store32(set, call_cdecl(*this, gva::CrowdSetOfPlayer, self, {load32(owner), 1}));
    if (d == 1) {
        fld_f32(kOlderSample + kSampleX);
        fsub(loadf32(kZoneX));
    } else {
        fld_f32(kZoneX);
        fsub(loadf32(kOlderSample + kSampleX));
    }
    const bool advance = fcomp(K(guest::kAdvance)) == kAbove;
    store32(set_cue, call_cdecl(*this, gva::PickCueAvoidRecent, self,
                                {crowd_set_list(load32(set), advance ? kSetReactionAdvance : kSetReaction)}));
    auto wing = [&] {
        if (guest::zone_has(kZoneStripLeft)) return advance ? guest::kWingAdvanceLeft : guest::kWingLeft;
        return advance ? guest::kWingAdvance : guest::kWing;
    };
    GuestVa list = 0;
    if (guest::zone_has(kZoneStripLowZ)) {
        list = chance(guest::kCoin) ? wing() : advance ? guest::kLowZAdvance : guest::kLowZ;
    } else if (guest::zone_has(kZoneStripHighZ)) {
        list = chance(guest::kCoin) ? wing() : advance ? guest::kHighZAdvance : guest::kHighZ;
    } else {
        if (!guest::zone_has(kZoneChannel)) return leave();
        if (chance(guest::kChanceSilent)) {
            rearm();
            return leave();
        }
        if (!chance(guest::kChanceChannel)) {
            list = advance ? guest::kChannelAdvance : guest::kChannel;
        } else {
            if (advance && chance(guest::kCoin))
                guest::pick(*this, crowd_set_list(load32(set), kSetAttack), guest::kReactionPriority, self);
            else
                guest::pick(*this, guest::kGeneralAttack, guest::kReactionPriority, self);
            rearm();
            return leave();
        }
    }
    const uint32_t general = call_cdecl(*this, gva::PickCueAvoidRecent, self, {list});
    if (chance(guest::kCoin))
        call_cdecl(*this, gva::QueueCueRequest, self,
                   {load32(set_cue), guest::kKindReaction, 0, guest::kReactionPriority, general, 0, 0});
    else
        call_cdecl(*this, gva::QueueCueRequest, self,
                   {general, guest::kKindReaction, 0, guest::kReactionPriority, kNoFollowUp, 0, 0});
    rearm();
    leave();
}

// (): while its countdown has run down, the cue of the attacked end's central area, else of its
// wide area, else of the defended end's far-line zone (where a coin waits 1.5 instead); then 6.0.
// Anywhere else nothing changes.
GUEST_FUNCTION(CueBallZone, 0x13DC4A) {
    frame_enter();
    const GuestVa self = gva::CueBallZone;
    if (guest::countdown_run_down(*this, kCountdownZone)) {
        bool played = true;
        if (guest::zone_has(kZoneCentralForward)) {
            guest::pick(*this, guest::kZoneCentral, guest::kZoneCentralPriority, self);
        } else if (guest::zone_has(kZoneWideForward)) {
            guest::pick(*this, guest::kZoneWide, guest::kZoneWidePriority, self);
        } else if (guest::zone_has(kZoneFarStrip)) {
            if (call_cdecl(*this, gva::RandomChance256, self, {guest::kCoin}) != 0) {
                store32(cue_countdown(kCountdownZone), guest::kZoneShortWait);
                played = false;
            } else {
                guest::pick(*this, guest::kZoneFar, guest::kZoneCentralPriority, self);
            }
        } else {
            played = false;
        }
        if (played) store32(cue_countdown(kCountdownZone), guest::kZoneWait);
    }
    frame_leave();
    ret();
}

// (): the ball in the defended half restarts the sustained-play time; once it has run its length,
// a coin plays the owner's set's sustained cue, else the late-lead cue (only for the leading
// set, in minutes 61 to 79, while its permission bit is set and the owner's side is not the one
// behind; the bit is then spent), else the general one. The time is then held far back until
// the defended half restarts it. No owner stops without a cue.
GUEST_FUNCTION(CueSustainedPlay, 0x13DFEE) {
    frame_enter(28);
    const GuestVa owner = cpu.ebp - 4, set = cpu.ebp - 8, record = cpu.ebp - 12, side = cpu.ebp - 16, hi = cpu.ebp - 20,
                  mid = cpu.ebp - 24, lo = cpu.ebp - 28, self = gva::CueSustainedPlay;
    auto leave = [&] {
        frame_leave();
        ret();
    };
    if (guest::zone_has(kZoneBackHalf)) {
        store32(cue_elapsed(kElapsedSustained), 0);
        return leave();
    }
    fld_f32(cue_elapsed(kElapsedSustained));
    if (fcomp(K(guest::kSustainedTime)) == kBelow) return leave();
    store32(owner, call_cdecl(*this, gva::GetBallOwner, self));
    if (load32(owner) == kNoOwner) return leave();
    store32(set, call_cdecl(*this, gva::CrowdSetOfPlayer, self, {load32(owner), 1}));
    store32(record, call_cdecl(*this, gva::GetPlayer, self, {load32(owner)}));
    if (call_cdecl(*this, gva::IsPlayer, self, {load32(record)}) == 0) return leave();
    store32(side, load32(load32(record) + kPlayerSide));
    call_cdecl(*this, gva::UnpackFlowStamp, self, {hi, mid, lo});
    if (call_cdecl(*this, gva::RandomChance256, self, {guest::kCoin}) != 0) {
        guest::pick(*this, crowd_set_list(load32(set), kSetSustained), guest::kReactionPriority, self);
    } else if (load32(set) == load32(kLeadingSet) && load32(hi) - guest::kLateLeadFirst <= guest::kLateLeadSpan &&
               (load32(kCueFlags) & kCueFlagLateLead) != 0 && load32(side) != load32(kTrailingSide)) {
        guest::pick(*this, guest::kLateLead, guest::kLateLeadPriority, self);
        store32(kCueFlags, load32(kCueFlags) & ~kCueFlagLateLead);
    } else {
        guest::pick(*this, guest::kSustained, guest::kReactionPriority, self);
    }
    store32(cue_elapsed(kElapsedSustained), guest::kSustainedHeld);
    leave();
}
