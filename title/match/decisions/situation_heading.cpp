// The heading of match situations 14, 15 and 22: the entry's player turns (decision kind 15) for
// a short interval of its side's level, in situation 14 towards the half of the pitch across it
// where he stands beyond 216 (at random between them when he stands within), in 15 and 22 to one
// of four headings drawn at random. In every other situation, and while the flow countdown is
// above its limit, the entry is reset to stand with no heading and decides again at once.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/decisions/decisions_b_fields.h"
#include "title/match/decisions/decisions_b_names.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)
GUEST_EXTERN(GetFlowMarker, 0x0E9E7D)
GUEST_EXTERN(RandomBelow, 0x0710C0)

namespace guest {
namespace {
using namespace decisions_b;

constexpr uint32_t kSituationWing = 14, kSituationLong = 15, kSituationOther = 22;
constexpr uint32_t kHeadingKind = 15, kResetKind = 11;
// Situation 14: the z limit, the signs and the factor of the heading.
constexpr uint32_t kZLimit = float_arg(216.0f), kPlus = 0x3F800000, kMinus = 0xBF800000;
constexpr GuestVa kWingFactor = 0x2311F0;
// Situations 15 and 22: a quarter turn either way, then a twelfth either way.
constexpr uint32_t kHalfPi = 0x3FC90FDB, kMinusHalfPi = 0xBFC90FDB, kSixthPi = 0x3F060A92, kMinusSixthPi = 0xBF060A92;
}  // namespace
}  // namespace guest

// (entry, side): the heading decision of the entry.
GUEST_FUNCTION(DecideSituationHeading, 0x10E744) {
    constexpr GuestVa self = gva::DecideSituationHeading;
    frame_enter(28);
    const GuestVa own_pos = cpu.ebp - 16, situation = cpu.ebp - 20, sign = cpu.ebp - 24, delta = cpu.ebp - 28;
    auto entry = [] { return arg32(0); };
    auto side = [] { return arg32(1); };
    auto reset = [&] {
        store32(entry() + kDecisionKind, kResetKind);
        store32(entry() + kHeading, kNoHeadingBits);
        store32(entry() + kMoveFlags, 0);
        store32(entry() + kRethinkCountdown, 0);
        frame_leave();
        ret();
    };

    store32(situation, call_cdecl(*this, gva::GetMatchSituation, self));
    const uint32_t s = load32(situation);
    if (s != kSituationWing && s != kSituationLong && s != kSituationOther) return reset();
    const int32_t countdown = static_cast<int32_t>(call_cdecl(*this, gva::GetFlowMarker, self));
    const int32_t k = load32(situation) == kSituationLong ? -2 : 3;
    const int32_t six = 6 * static_cast<int32_t>(call_cdecl(*this, gva::GetRefreshRate, self));
    if (countdown > six - k * static_cast<int32_t>(call_cdecl(*this, gva::GetRefreshRate, self))) return reset();

    if (load32(situation) == kSituationWing) {
        call_cdecl(*this, gva::Vec3Copy, self,
                   {own_pos, call_cdecl(*this, gva::PlayerPositionAddr, self,
                                        {call_cdecl(*this, gva::GetPlayer, self, {load32(entry() + kPlayerIndex)})})});
        if (call_cdecl(*this, gva::IsZScaledAbove, self, {own_pos, kZLimit, kPlus, load32(side() + kDirection)}) != 0)
            store32(sign, kPlus);
        else if (call_cdecl(*this, gva::IsZScaledAbove, self, {own_pos, kZLimit, kMinus, load32(side() + kDirection)}) != 0)
            store32(sign, kMinus);
        else
            store32(sign, call_cdecl(*this, gva::RandomBelow, self, {100}) < 50 ? kPlus : kMinus);
        fld_f32(kWingFactor);
        fmul(loadf32(sign));
        fstp_f32(entry() + kHeading);
    } else {
        store32(entry() + kHeading, call_cdecl(*this, gva::RandomBelow, self, {100}) < 50 ? kHalfPi : kMinusHalfPi);
        store32(delta, call_cdecl(*this, gva::RandomBelow, self, {100}) < 60 ? kSixthPi : kMinusSixthPi);
        fld_f32(entry() + kHeading);
        fadd(loadf32(delta));
        fstp_f32(entry() + kHeading);
    }
    store32(entry() + kDecisionKind, kHeadingKind);
    store32(entry() + kMoveFlags, 0);
    store32(entry() + kRethinkCountdown, call_cdecl(*this, gva::SideLevelDelay, self, {side()}) - 1);
    frame_leave();
    ret();
}
