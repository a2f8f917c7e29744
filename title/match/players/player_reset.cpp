// The reset of a player record for a match: vectors zeroed (the two unit vectors along x), counters
// and flag words cleared, no state and no pad, the marks at -999.0, the level at 100, the side
// from the index, the three values of the current set-up (or their defaults) and the per-frame
// rates. Words the reset does not list keep their contents: the node, the model and bone object,
// the run target among them. Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(GetSetupId, 0x0EA5DA)
GUEST_EXTERN(SetupGetColour0C, 0x14FB50)

using namespace player_record;

namespace guest {
namespace {
constexpr uint32_t kOne = 0x3F800000, kLastFactorBits = 0x3E19999A /* 0.15 */, kFactorBits = 0x3DCCCCCD /* 0.1 */;
constexpr uint32_t kNoMark = kNoAngleBits, kFullLevel = 0x42C80000 /* 100.0 */;
constexpr uint32_t kNone = 0xFFFFFFFFu, kNoTarget = 999, kTimerStart = 10;
// The set-up values when the set-up has none: 0.55, 0.65, 0.61.
constexpr uint32_t kSetupDefaults[3] = {0x3F0CCCCD, 0x3F266666, 0x3F1C28F6};
// The last player of each side, and the last index of side 0.
constexpr uint32_t kLastOfSide0 = 10, kLastOfSide1 = 21;
// The rate factor of the two per-frame amounts.
constexpr GuestVa kRateFactor = 0x2323A4;

// Vec4Set(v, x, y, z): the three floats and 1.0.
void vec4(Routine& rt, GuestVa v, uint32_t x, GuestVa self) {
    call_cdecl(rt, gva::Vec4Set, self, {v, x, 0, 0});
}
void zero_words(GuestVa p, uint32_t from, uint32_t to) {
    for (uint32_t o = from; o <= to; o += 4) store32(p + o, 0);
}
}  // namespace
}  // namespace guest

// (index 0..21): the record of the index reset; the index is not tested.
GUEST_FUNCTION(ResetPlayerForMatch, 0x0DB538) {
    constexpr GuestVa self = gva::ResetPlayerForMatch;
    frame_enter(8);
    const GuestVa p = cpu.ebp - 4, t = cpu.ebp - 8;
    store32(p, call_cdecl(*this, gva::GetPlayer, self, {arg32(0)}));
    store32(load32(p) + kOwnIndex, arg32(0));
    for (uint32_t v : {220u, 236u, 252u, 268u, 284u, 300u, 316u}) guest::vec4(*this, load32(p) + v, 0, self);
    for (uint32_t v : {332u, 348u}) guest::vec4(*this, load32(p) + v, guest::kOne, self);
    for (uint32_t v : {364u, 380u, 396u, 412u, 444u}) guest::vec4(*this, load32(p) + v, 0, self);
    guest::zero_words(load32(p), 464, 504);
    const uint32_t index = arg32(0);
    store32(load32(p) + kLastFactor,
            index == guest::kLastOfSide0 || index == guest::kLastOfSide1 ? guest::kLastFactorBits : guest::kFactorBits);
    store32(load32(p) + kRateA, 0);
    store32(load32(p) + kSpeed, 0);
    for (uint32_t o : {520u, 524u, 528u, 532u}) store32(load32(p) + o, guest::kNoMark);
    store32(load32(p) + kLevel, guest::kFullLevel);
    guest::zero_words(load32(p), 552, 564);
    store32(load32(p) + kState, guest::kNone);
    guest::zero_words(load32(p), 572, 616);
    store32(load32(p) + kWord620, guest::kNoTarget);
    guest::zero_words(load32(p), 632, 684);
    store32(load32(p) + kSide, static_cast<int32_t>(arg32(0)) > static_cast<int32_t>(guest::kLastOfSide0) ? 1 : 0);
    store32(load32(p) + kPad, guest::kNone);
    store32(load32(p) + kHandOver, 0);
    call_cdecl(*this, gva::SetPlayerField696, self, {load32(p), 0});
    guest::zero_words(load32(p), 700, 732);
    guest::zero_words(load32(p), 740, 752);
    store32(t, call_cdecl(*this, gva::SetupGetColour0C, self, {call_cdecl(*this, gva::GetSetupId, self)}));
    for (uint32_t i = 0; i < 3; ++i)
        store32(load32(p) + kSetupTriple + 4 * i, load32(t) != 0 ? load32(load32(t) + 4 * i) : guest::kSetupDefaults[i]);
    call_cdecl(*this, gva::ResetPlayerTimers, self, {load32(p)});
    frame_leave();
    ret();
}

// (record): the two timers at 10, the two per-frame amounts the frame step times the rate factor
// (the step asked for each).
GUEST_FUNCTION(ResetPlayerTimers, 0x0DBAB7) {
    constexpr GuestVa self = gva::ResetPlayerTimers;
    frame_enter();
    store32(arg32(0) + kWord596, guest::kTimerStart);
    call(gva::GetFrameStep, self);
    fmul(K(guest::kRateFactor));
    fstp_f32(arg32(0) + kRateA);
    call(gva::GetFrameStep, self);
    fmul(K(guest::kRateFactor));
    fstp_f32(arg32(0) + kSpeed);
    store32(arg32(0) + kWord612, guest::kTimerStart);
    frame_leave();
    ret();
}
