// Two candidate makers of the move maker, each laying runs round the player on the ground:
// the directional runs (a ring of 32 directions, a fan of 15 whose x follows the side's direction
// and one run along the player's facing, 48 slots scored by the lane grade, the facing gate, the
// anchor's direction score and the level's kind offset, drawn by weight) and the answers to a
// watched opponent (a run along the facing vector of kind 19 or 20 where the opponent's flags, his
// contact time and a roll allow it, else a ring of 8 or 16 runs scored by the veto of close flagged
// players and the watched path, drawn by weight). A target off the pitch (x or z, scaled by the
// side's direction, beyond 1728 or 993.6) refuses its slot with -2000.0 and leaves the slot's
// kind and flags as the last maker left them; each partial score is stored before the next term.
// The slot numbers (+0) and second players (+16) are never written.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/common/guest_inline_calls.h"
#include "title/common/word_getter_steps.h"
#include "title/match/accessor_steps.h"
#include "title/match/decisions/decision_fields.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/decisions/flag_tests.h"
#include "title/match/decisions/side_level_steps.h"
#include "title/match/motion/motion_names.h"
#include "title/match/player_field_steps.h"
#include "title/match/player_record.h"
#include "title/match/task_candidate.h"
#include "title/math/leaf_steps.h"
#include "title/math/math_names.h"
#include "title/math/sin_fast_steps.h"

GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)

// Routines of families above this one, and the words of the frame getters, whose steps the
// routines here run in place of their calls (word_getter_steps.h).
GUEST_EXTERN(RandomBelow, 0x0710C0)
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)
GUEST_EXTERN(SideMeterAtLeast, 0x0E9DEF)
namespace guest {
void GetFrameStep();
void GetFrameRateScale();
namespace {
constexpr GuestVa kFrameStepWord = 0x29425C, kFrameRateScaleWord = 0x294260;
// GetFrameStep() and GetFrameRateScale(): the float on the x87 stack.
void frame_step(Routine& rt, GuestVa self) {
    call_cdecl_inline<guest::GetFrameStep, 1, float_getter_steps<kFrameStepWord>>(rt, gva::GetFrameStep, self);
}
void frame_rate_scale(Routine& rt, GuestVa self) {
    call_cdecl_inline<guest::GetFrameRateScale, 1, float_getter_steps<kFrameRateScaleWord>>(rt, gva::GetFrameRateScale, self);
}
}  // namespace
}  // namespace guest

namespace guest {
namespace {
using namespace decision_fields;
using namespace match_side;
using namespace task_candidate;
using player_record::kPosX;
using player_record::kPosZ;
using player_record::kSpeed;
using player_record::kDirH;

constexpr GuestVa kAngleStep = 0x23256C,  // the ring's and the fan's angle step
    kOddOffset = 0x23121C,                // the angle offset of the odd ring slots
    kFanStart = 0x231218,                 // the fan's start angle
    kRunSpeed = 0x232380, kFanSpeed = 0x232384, kFanRate = 0x2322AC,  // the run distances
    kFacingRate = 0x2322BC, kFacingStep = 0x2323A4, kFacingSpeedB = 0x232370, kFacingSpeedC = 0x232568;
constexpr GuestVa kRunFlagWord = kTaskFlagWords, kFacingFlagWord = kTaskFlagWords + 4,
                  kKind20FlagWord = kTaskFlagWords + 8, kKind19FlagWord = kTaskFlagWords + 20;

constexpr uint32_t kPitchX = float_arg(1728.0f), kPitchXMinus = float_arg(-1728.0f);
constexpr uint32_t kPitchZ = 0x44786667;  // 993.6, one step above the float nearest to it
constexpr uint32_t kMeterBits = float_arg(50.0f), kAnswerScore = float_arg(15.0f);
constexpr uint32_t kRingSmallStep = 0x3F490FDB, kRingStep = 0x3EC90FDB;  // pi/4 and pi/8
constexpr uint32_t kRingSlots = 32, kFanSlots = 15, kDirectionalSlots = 48, kRingSmall = 8, kRingLarge = 16;
constexpr uint32_t kKindRing = 7, kKindFan = 8, kKindFacing = 9, kKindAnswerRing = 10, kKind19 = 19, kKind20 = 20;
constexpr uint32_t kKind19Flags[1] = {0x2000000}, kKind20Flags[3] = {0x800000, 0x2, 0x1000000};
constexpr uint32_t kRollBound = 1000;

// The frame both makers lay their runs in.
struct RunFrame {
    GuestVa base, d;                          // the player's ground point, the run's direction
    GuestVa p, slot, index, angle, cosine, sine, delay_hold, dist, count, step;
    explicit RunFrame(GuestVa ebp)
        : base(ebp - 16), d(ebp - 32), p(ebp - 36), slot(ebp - 40), index(ebp - 44), angle(ebp - 48),
          cosine(ebp - 52), sine(ebp - 56), delay_hold(ebp - 60), dist(ebp - 64), count(ebp - 68), step(ebp - 72) {}
    static constexpr uint32_t kBytes = 72;
};

struct RunSteps {
    Routine& rt;
    GuestVa self;
    const RunFrame& f;

    uint32_t entry() const { return arg32(0); }
    uint32_t side() const { return arg32(1); }
    GuestVa slot() const { return load32(f.slot); }

    // The player and his ground point (x, 0, z), and the first slot of the table.
    void start() const {
        store32(f.p, call_cdecl_inline<guest::GetPlayer, 0, get_player_steps>(rt, gva::GetPlayer, self, {load32(entry() + kEntryPlayer)}));
        call_cdecl_inline<guest::Vec4Set, 0, vec4_set_steps>(rt, gva::Vec4Set, self, {f.base, load32(load32(f.p) + kPosX), 0, load32(load32(f.p) + kPosZ)});
        store32(f.slot, load32(kTableAddress));
    }
    // A ring angle: (i / 2) x step, plus the offset for an odd i.
    void ring_angle(uint32_t i, GuestVa step) const {
        store32(f.index, i / 2);
        rt.fild32(f.index);
        rt.fmul(loadf32(step));
        if (i % 2 != 0) rt.fadd(K(kOddOffset));
        rt.fstp_f32(f.angle);
    }
    // d = (CosFast(angle) [x the side's direction], 0, SinFast(angle)).
    void set_direction(bool follow_side) const {
        call_cdecl_inline<guest::CosFast, 1, cos_fast_steps>(rt, gva::CosFast, self, {load32(f.angle)});
        if (follow_side) rt.fmul(loadf32(side() + kSideDirection));
        rt.fstp_f32(f.cosine);
        call_cdecl_inline<guest::SinFast, 1, sin_fast_steps>(rt, gva::SinFast, self, {load32(f.angle)});
        rt.fstp_f32(f.sine);
        call_cdecl_inline<guest::Vec4Set, 0, vec4_set_steps>(rt, gva::Vec4Set, self, {f.d, load32(f.cosine), 0, load32(f.sine)});
    }
    // A ring run's distance: (speed factor x speed) x (delay x hold), the level's values multiplied
    // as integers, asked afresh for each slot.
    void ring_distance() const {
        const uint32_t delay = call_cdecl_inline<guest::SideLevelDelay, 0, side_level_delay_steps>(rt, gva::SideLevelDelay, self, {side()});
        store32(f.delay_hold, delay * call_cdecl_inline<guest::SideLevelHold, 0, side_level_hold_steps>(rt, gva::SideLevelHold, self, {side()}));
        rt.fld_f32(kRunSpeed);
        rt.fmul(loadf32(load32(f.p) + kSpeed));
        rt.fild32(f.delay_hold);
        rt.fmulp(1);
        rt.fstp_f32(f.dist);
    }
    // The slot's target, base + d x dist; true when the pitch tests refuse it (then its score is
    // -2000.0 and nothing else of it changes).
    void place_target() const {
        call_cdecl_inline<guest::Vec3AddScaled, 0, vec3_add_scaled_steps>(rt, gva::Vec3AddScaled, self,
                                                                          {slot() + kTarget, f.base, f.d, load32(f.dist)});
    }
    bool refused_off_pitch() const {
        const uint32_t dir = load32(side() + kSideDirection);
        if (call_cdecl(rt, gva::ClassifyXScaled, self, {slot() + kTarget, kPitchX, kPitchXMinus, dir}) != 0 ||
            call_cdecl(rt, gva::IsZOutside, self, {slot() + kTarget, kPitchZ, kPitchZ, dir}) != 0) {
            refuse();
            return true;
        }
        return false;
    }
    void refuse() const { store32(slot() + kScore, kRefusedBits); }
    void set_kind(uint32_t kind, uint32_t flags) const {
        store32(slot() + kKind, kind);
        store32(slot() + kFlagBits, flags);
    }
    // The term a call left on the stack added to the slot's score, the sum stored.
    void add_to_score() const {
        rt.fadd(loadf32(slot() + kScore));
        rt.fstp_f32(slot() + kScore);
    }
    // A directional run scored: its first term, then the anchor's score and the level's offset.
    void score_run(uint32_t kind) const {
        if (kind == kKindRing)
            call_cdecl(rt, gva::RateLaneSafety, self, {entry(), side(), slot() + kTarget, kind, 0});
        else
            call_cdecl(rt, gva::ScoreFacingGate, self, {entry(), side(), slot() + kTarget, f.d, kind});
        rt.fstp_f32(slot() + kScore);
        call_cdecl(rt, gva::ScoreDirectionToAnchor, self, {entry(), side(), f.d, kind, load32(slot() + kScore)});
        add_to_score();
        call_cdecl_inline<guest::SideLevelKindOffset, 1, side_level_kind_offset_steps>(rt, gva::SideLevelKindOffset, self, {kind, side()});
        add_to_score();
    }
    void next_slot() const { store32(f.slot, slot() + kSlotBytes); }
};
}  // namespace
}  // namespace guest

// (entry, side): the slot RandomTreePick(48) draws among the 48 runs: slots 0..31 the ring of
// kind 7 (pairs 2k, 2k+1 at k steps and k steps plus the offset), 32..46 the fan of kind 8 with the
// run flag word, 47 the facing run of kind 9 with both flag words, refused while the side's meter
// is below 50 (or no number).
GUEST_FUNCTION(ProposeDirectionalRuns, 0x104089) {
    constexpr GuestVa self = gva::ProposeDirectionalRuns;
    frame_enter(RunFrame::kBytes);
    const RunFrame f(cpu.ebp);
    const RunSteps run{*this, self, f};
    run.start();

    for (uint32_t i = 0; i < kRingSlots; ++i) {
        run.ring_angle(i, kAngleStep);
        run.set_direction(false);
        run.ring_distance();
        run.place_target();
        if (!run.refused_off_pitch()) {
            run.set_kind(kKindRing, 0);
            run.score_run(kKindRing);
        }
        run.next_slot();
    }

    for (uint32_t i = 1; i <= kFanSlots; ++i) {
        store32(f.index, i);
        fild32(f.index);
        fmul(K(kAngleStep));
        fadd(K(kFanStart));
        fstp_f32(f.angle);
        run.set_direction(true);
        // (a x (b x speed)) x (c x GetFrameRateScale()); the first product waits on the stack
        // across the call.
        fld_f32(kFanSpeed);
        fmul(loadf32(load32(f.p) + kSpeed));
        fmul(K(kRunSpeed));
        guest::frame_rate_scale(*this, self);
        fmul(K(kFanRate));
        fmulp(1);
        fstp_f32(f.dist);
        run.place_target();
        if (!run.refused_off_pitch()) {
            run.set_kind(kKindFan, load32(kRunFlagWord));
            run.score_run(kKindFan);
        }
        run.next_slot();
    }

    // The facing run: the whole facing vector, height included.
    call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(*this, gva::Vec3Copy, self, {f.d, call_cdecl_inline<guest::PlayerVec348Addr, 0, player_vec348_addr_steps>(*this, gva::PlayerVec348Addr, self, {load32(f.p)})});
    guest::frame_step(*this, self);
    fmul(K(kFacingStep));
    fmul(K(kFacingSpeedB));
    fmul(K(kFacingSpeedC));
    guest::frame_rate_scale(*this, self);
    fmul(K(kFacingRate));
    fmulp(1);
    fstp_f32(f.dist);
    run.place_target();
    const uint32_t player_side = call_cdecl_inline<guest::GetPlayerSide, 0, get_player_side_steps>(*this, gva::GetPlayerSide, self, {load32(f.p)});
    if (call_cdecl(*this, gva::SideMeterAtLeast, self, {player_side, kMeterBits}) == 0) {
        run.refuse();
    } else if (!run.refused_off_pitch()) {
        run.set_kind(kKindFacing, load32(kFacingFlagWord) | load32(kRunFlagWord));
        run.score_run(kKindFacing);
    }

    cpu.eax = call_cdecl(*this, gva::RandomTreePick, self, {kDirectionalSlots});
    frame_leave();
    ret();
}

// (entry, side): slot 0 with a run of kind 19 or 20 along the player's facing vector, score 15.0,
// where the watched opponent (entry +92, looked up afresh for each flag test) carries the kind's
// flags, his contact time (entry +1172) is below the level's scaled factor and a roll below 1000
// beats the level's range for the kind; a failed chance of kind 19 goes on to kind 20's. Else the
// slot RandomTreePick(n) draws among n ring runs of kind 10: 8 at steps of pi/4 for the levels 0
// and 1, 16 at pi/8 for any other level word.
GUEST_FUNCTION(ProposeWatchedOpponentResponse, 0x10457B) {
    constexpr GuestVa self = gva::ProposeWatchedOpponentResponse;
    frame_enter(RunFrame::kBytes);
    const RunFrame f(cpu.ebp);
    const RunSteps run{*this, self, f};
    auto entry = [] { return arg32(0); };
    auto side = [] { return arg32(1); };
    run.start();

    // The watched opponent's record, looked up afresh for each flag test.
    auto watched = [&] { return call_cdecl_inline<guest::GetPlayer, 0, get_player_steps>(*this, gva::GetPlayer, self, {load32(entry() + kEntryWatched)}); };
    // The time test (a time that is no number fails it), then the roll against the level's range.
    auto chance = [&](uint32_t kind) {
        call_cdecl(*this, gva::SideLevelScaledFactor, self, {side()});
        if (fcomp(loadf32(entry() + kEntryWatchedTime)) != kAbove) return false;
        const int32_t roll = static_cast<int32_t>(call_cdecl(*this, gva::RandomBelow, self, {kRollBound}));
        return roll < static_cast<int32_t>(call_cdecl(*this, gva::SideLevelRange, self, {kind, side()}));
    };
    // Slot 0: base + facing x (speed x delay).
    auto answer = [&](uint32_t kind, GuestVa flag_word) {
        const GuestVa c0 = run.slot();
        store32(f.delay_hold, call_cdecl_inline<guest::SideLevelDelay, 0, side_level_delay_steps>(*this, gva::SideLevelDelay, self, {side()}));
        fld_f32(load32(f.p) + kSpeed);
        fild32(f.delay_hold);
        fmulp(1);
        fstp_f32(f.dist);
        call_cdecl(*this, gva::Vec3AddScaled, self, {c0 + kTarget, f.base, load32(f.p) + kDirH, load32(f.dist)});
        store32(c0 + kKind, kind);
        store32(c0 + kFlagBits, load32(flag_word));
        store32(c0 + kScore, kAnswerScore);
        cpu.eax = c0;
        frame_leave();
        ret();
    };
    if (decisions::any_flag_set(*this, self, kKind19Flags, watched) && chance(kKind19))
        return answer(kKind19, kKind19FlagWord);
    if (decisions::any_flag_set(*this, self, kKind20Flags, watched) && chance(kKind20))
        return answer(kKind20, kKind20FlagWord);

    // The ring of kind 10.
    const int32_t level = static_cast<int32_t>(load32(side() + kSideLevel));
    const bool small = level >= 0 && level <= 1;
    store32(f.count, small ? kRingSmall : kRingLarge);
    store32(f.step, small ? kRingSmallStep : kRingStep);
    for (uint32_t i = 0; i < load32(f.count); ++i) {
        run.ring_angle(i, f.step);
        run.set_direction(false);
        run.ring_distance();
        run.place_target();
        if (!run.refused_off_pitch()) {
            run.set_kind(kKindAnswerRing, 0);
            call_cdecl(*this, gva::ScoreCloseFlaggedPlayers, self, {entry(), load32(side() + kSideOpponent), f.d, 0});
            fstp_f32(run.slot() + kScore);
            call_cdecl(*this, gva::ScoreDirectionVsWatchedPath, self, {entry(), side(), f.d, load32(run.slot() + kScore)});
            run.add_to_score();
        }
        run.next_slot();
    }
    cpu.eax = call_cdecl(*this, gva::RandomTreePick, self, {load32(f.count)});
    frame_leave();
    ret();
}
