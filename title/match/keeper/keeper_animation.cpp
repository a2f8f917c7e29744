// The save move of the goal-defending player in the zone where the ball crosses his plane: one of
// the zone's two move lists by the frames left until the ball arrives (or, for the low middle and
// middle zones in ball mode 16, a special list), an entry drawn from it into the move plan, and,
// for an entry with two key frames, the direction the leading part moves between them, sampled on
// the player's model with the visible pose put back, stored in ball vector 10 for the ball's
// reaction. Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/keeper/keeper_names.h"
#include "title/match/player_record.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(EngSkeletonUpdateMatrices, 0x19F71B)
GUEST_EXTERN(EngSkeletonGetMatrices, 0x19E5B3)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(RandomBelow, 0x0710C0)
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)

using namespace player_record;

namespace guest {
namespace {
constexpr uint32_t kNone = 0xFFFFFFFF;
// 75 list pointers each, by zone; the special list of zones 22 and 37 in ball mode 16, taken when
// the draw falls below 65 (side levels 0 and 1) or 45.
constexpr GuestVa kZoneTableA = 0x295D90, kZoneTableB = 0x297B10, kSpecialList = 0x297C90;
constexpr uint32_t kSpecialZoneLow = 22, kSpecialZoneHigh = 37, kTightMode = 16, kMinFrames = 2;
constexpr uint32_t kSpecialLevels = 2, kSpecialBelowLow = 65, kSpecialBelowHigh = 45;
// In ball mode 20 with both lists fitting, a draw of 75 or more takes A.
constexpr uint32_t kChoiceMode = 20, kChoiceA = 75;
// ZoneMoveEntry: 28 bytes, the list ended by the move id -1.
constexpr uint32_t kEntryBytes = 28, kEntryName = 4, kEntryFrames = 8, kEntryPart = 12, kEntryMirrored = 16,
                   kEntryKey1 = 20, kEntryKey2 = 24;
// ModelInstance: the 120-byte part records (the bone index at +44); the skeleton's 64-byte
// matrices, row 3 the bone's position.
constexpr uint32_t kModelParts = 12, kPartBytes = 120, kPartBone = 44, kMatrixBytes = 64, kMatrixRow3 = 48;

// The position of the entry's leading part with the model posed at key frame `key` - 1, into out.
void sample(Routine& rt, GuestVa player, GuestVa entry, uint32_t anim, uint32_t key, GuestVa time, GuestVa out,
            GuestVa self) {
    store32(time, key - 1);
    rt.fild32(time);
    rt.fstp_f32(time);
    call_cdecl(rt, gva::ModelApplyAnim, self,
               {load32(player + kModel), anim, load32(time), load32(entry + kEntryMirrored)});
    call_cdecl(rt, gva::EngSkeletonUpdateMatrices, self, {load32(player + kModelObject)});
    const uint32_t bone =
        load32(load32(load32(player + kModel) + kModelParts) + kPartBytes * load32(entry + kEntryPart) + kPartBone);
    const GuestVa matrices = call_cdecl(rt, gva::EngSkeletonGetMatrices, self, {load32(player + kModelObject)});
    for (uint32_t i = 0; i < 3; ++i) store32(out + 4 * i, load32(matrices + kMatrixBytes * bone + kMatrixRow3 + 4 * i));
}
}  // namespace
}  // namespace guest

// (player): eax the move written to +704, 0 when the zone offers none. The list is the one of the
// zone's two that fits the frames left (A where both fit, except for a draw below 75 in ball mode
// 20), its entry drawn at random; +712 counts the frames the move leaves before the ball arrives.
GUEST_FUNCTION(PlayZoneAnimation, 0x0EF7B6) {
    constexpr GuestVa self = gva::PlayZoneAnimation;
    frame_enter(56);
    const GuestVa n = cpu.ebp - 4, list = cpu.ebp - 8, entry = cpu.ebp - 12, count = cpu.ebp - 16;
    const GuestVa anim = cpu.ebp - 20, time = cpu.ebp - 24, pa = cpu.ebp - 40, pb = cpu.ebp - 56;
    const GuestVa player = arg32(0);
    call(gva::GetBallFD0, self);
    call(gva::CrtFloatToInt, self);
    store32(n, cpu.eax);
    store32(player + kPlan724, kNone);
    const GuestVa vec10 = call_cdecl(*this, gva::GetBallVec10, self);
    call_cdecl(*this, gva::Vec4Set, self, {vec10, float_arg(0.0f), float_arg(0.0f), float_arg(0.0f)});
    const uint32_t zone = load32(player + kKeeperZone);
    const int32_t frames = static_cast<int32_t>(load32(n));
    store32(list, 0);
    bool special = false;
    if ((zone == kSpecialZoneLow || zone == kSpecialZoneHigh) &&
        call_cdecl(*this, gva::GetBallMode, self) == kTightMode && frames > static_cast<int32_t>(kMinFrames)) {
        const uint32_t r = call_cdecl(*this, gva::RandomBelow, self, {100});
        const int32_t level = static_cast<int32_t>(call_cdecl(*this, gva::GetMatchSideWord20, self, {load32(player + kSide)}));
        if (r < (level < static_cast<int32_t>(kSpecialLevels) ? kSpecialBelowLow : kSpecialBelowHigh)) {
            store32(list, kSpecialList);
            special = true;
        }
    }
    if (!special) {
        const GuestVa a = load32(kZoneTableA + 4 * zone), b = load32(kZoneTableB + 4 * zone);
        const bool fits_a = static_cast<int32_t>(load32(a + kEntryFrames)) <= frames;
        const bool fits_b = static_cast<int32_t>(load32(b + kEntryFrames)) <= frames;
        if (fits_a && fits_b) {
            if (call_cdecl(*this, gva::GetBallMode, self) == kChoiceMode) {
                store32(list, call_cdecl(*this, gva::RandomBelow, self, {100}) >= kChoiceA ? a : b);
            } else {
                call_cdecl(*this, gva::RandomBelow, self, {100});
                call_cdecl(*this, gva::GetMatchSideWord20, self, {load32(player + kSide)});
                store32(list, a);
            }
        } else if (fits_a) {
            store32(list, a);
        } else if (fits_b) {
            store32(list, b);
        } else {
            call_cdecl(*this, gva::ClearPlayerFields704And712, self, {player});
            cpu.eax = 0;
            frame_leave();
            ret();
            return;
        }
    }
    store32(count, 0);
    while (load32(load32(list) + kEntryBytes * load32(count)) != kNone) store32(count, load32(count) + 1);
    if (static_cast<int32_t>(load32(count)) < 1) {
        call_cdecl(*this, gva::ClearPlayerFields704And712, self, {player});
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    store32(entry, load32(list) + kEntryBytes * call_cdecl(*this, gva::RandomBelow, self, {load32(count)}));
    const GuestVa e = load32(entry);
    store32(player + kPlanState, load32(e));
    store32(player + kPlanDetail, load32(e + kEntryPart));
    store32(player + kPlan716, 0);
    fild32(n);
    fild32(e + kEntryFrames);
    call(gva::GetFrameRateScale, self);
    fmulp(1);
    fsubp(1);
    call(gva::CrtFloatToInt, self);
    store32(player + kPlanFrames, cpu.eax);
    if (load32(e + kEntryKey1) != kNone) {
        store32(anim, call_cdecl(*this, gva::AnimRegisterName, self, {load32(e + kEntryName)}));
        call_cdecl(*this, gva::ModelFetchMatrices, self, {load32(player + kModel)});
        sample(*this, player, e, load32(anim), load32(e + kEntryKey1), time, pa, self);
        sample(*this, player, e, load32(anim), load32(e + kEntryKey2), time, pb, self);
        call_cdecl(*this, gva::ModelStoreMatrices, self, {load32(player + kModel)});
        const GuestVa v = call_cdecl(*this, gva::GetBallVec10, self);
        call_cdecl(*this, gva::Vec3Sub, self, {v, pb, pa});
        call_cdecl(*this, gva::Vec3Normalize, self, {v});
    }
    cpu.eax = load32(player + kPlanState);
    frame_leave();
    ret();
}
