// The small entry points through which match, flow and audio code put messages on the in-match
// overlay: the shoot-out's attempt tally (ten marks of alternating attempts and a success count
// per side), the timed text slots with their language variants, the featured player's caption
// and the side effect. Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/screens/screens_c_names.h"
#include "title/soundcues/soundcues_names.h"

namespace guest {
namespace {
// The tally: ten 8-byte entries (three i16 item indexes, then the i16 state) and the two counts.
constexpr GuestVa kTally = 0x28C518, kSide0Count = 0x34B504, kSide1Count = 0x34E108;
constexpr uint32_t kTallyEntries = 10, kTallyEntryBytes = 8, kTallyState = 6;
constexpr uint16_t kNoAttempt = 0xFFFF;

// The timed slots' timers, the language word and the slots with language variants.
constexpr GuestVa kTimers = 0x367558, kLanguage = 0x389AD8;
constexpr uint32_t kPlainSlot = 0, kPlainVariantEffect = 92, kScoreSlot = 4;

// The player caption (timed slot 12) and the side effect.
constexpr GuestVa kCaptionSide = 0x34B5B4, kCaptionMember = 0x34B538;
constexpr uint32_t kCaptionSlot = 12, kTeamMembers = 11;
constexpr uint32_t kTimerOff = 0xBF800000, kTimerHeld = 0x461C3C00;  // -1.0, 9999.0
constexpr uint32_t kSideEffect = 121;
constexpr uint32_t kSideEffectX0 = 0x3CA66666, kSideEffectX1 = 0x3ECCCCCD, kSideEffectY = 0x3C5B6DB7;  // 0.0203125, 0.4, 0.013392857
}  // namespace
}  // namespace guest

// (): every mark cleared and both counts 0.
GUEST_FUNCTION(ClearShootoutBoard, 0x0C2EC0) {
    frame_enter(4);
    const GuestVa i = cpu.ebp - 4;
    for (store32(i, 0); load32(i) < guest::kTallyEntries; store32(i, load32(i) + 1))
        store16(guest::kTally + guest::kTallyEntryBytes * load32(i) + guest::kTallyState, guest::kNoAttempt);
    store32(guest::kSide0Count, 0);
    store32(guest::kSide1Count, 0);
    frame_leave();
    ret();
}

// (count, success, side): the attempt's mark (the tally starting over at side 0's every fifth
// attempt), the side's count on a success, and the cues.
GUEST_FUNCTION(MarkShootoutKick, 0x0C2F11) {
    constexpr GuestVa self = gva::MarkShootoutKick;
    frame_enter(4);
    const GuestVa i = cpu.ebp - 4;
    store32(i, static_cast<uint32_t>(static_cast<int32_t>(arg32(2) + 2 * arg32(0)) %
                                     static_cast<int32_t>(guest::kTallyEntries)));
    if (load32(i) == 0) call(gva::ClearShootoutBoard, self);
    store16(guest::kTally + guest::kTallyEntryBytes * load32(i) + guest::kTallyState, arg32(1) != 0 ? 1 : 0);
    if (arg32(1) != 0) {
        const GuestVa count = arg32(2) == 0 ? guest::kSide0Count : guest::kSide1Count;
        store32(count, load32(count) + 1);
    }
    call_cdecl(*this, gva::CueAttemptResult, self, {arg32(1)});
    frame_leave();
    ret();
}

// (slot, duration): the slot (or its language variant) started for the duration.
GUEST_FUNCTION(ShowTimedSlot, 0x0C2F8A) {
    constexpr GuestVa self = gva::ShowTimedSlot;
    frame_enter(8);
    const GuestVa slot = cpu.ebp - 4, effect = cpu.ebp - 8;
    store32(slot, arg32(0));
    const uint32_t language = load32(guest::kLanguage);
    if (load32(slot) == guest::kPlainSlot) {
        if (language == 1 || language == 3 || language == 4) {
            store32(slot, language == 1 ? 1 : language - 1);
        } else {
            store32(effect, call_cdecl(*this, gva::IsValidEffectId, self, {guest::kPlainVariantEffect}));
            if (load32(effect) != 0) call_cdecl(*this, gva::SetEffectActive, self, {load32(effect), 1});
        }
    } else if (load32(slot) == guest::kScoreSlot && language >= 1 && language <= 4) {
        store32(slot, guest::kScoreSlot + language);
    }
    store32(guest::kTimers + 4 * load32(slot), arg32(1));
    frame_leave();
    ret();
}

// (player, side): the caption of the side's team member armed in slot 12 until cleared; player
// -1 clears it.
GUEST_FUNCTION(ShowPlayerCaption, 0x0C36E4) {
    frame_enter();
    if (static_cast<int32_t>(arg32(0)) == -1) {
        store32(guest::kTimers + 4 * guest::kCaptionSlot, guest::kTimerOff);
    } else {
        store32(guest::kCaptionSide, arg32(1));
        store32(guest::kCaptionMember, static_cast<uint32_t>(static_cast<int32_t>(arg32(0)) %
                                                             static_cast<int32_t>(guest::kTeamMembers)));
        store32(guest::kTimers + 4 * guest::kCaptionSlot, guest::kTimerHeld);
    }
    frame_leave();
    ret();
}

// (side): effect 121 restarted at the side's spot.
GUEST_FUNCTION(StartSideEffect, 0x0C371E) {
    constexpr GuestVa self = gva::StartSideEffect;
    frame_enter(4);
    const GuestVa obj = cpu.ebp - 4;
    store32(obj, call_cdecl(*this, gva::IsValidEffectId, self, {guest::kSideEffect}));
    if (load32(obj) != 0) {
        call_cdecl(*this, gva::StopEffect, self, {load32(obj)});
        call_cdecl(*this, gva::SetEffectActive, self, {load32(obj), 1});
        call_cdecl(*this, gva::SetEffectPos, self,
                   {load32(obj), arg32(0) == 0 ? guest::kSideEffectX0 : guest::kSideEffectX1, guest::kSideEffectY, 0});
    }
    frame_leave();
    ret();
}
