// The custom-team choice screen's input: a new team from one of the title's 50 teams or one of
// the created teams of page 0, taken into the team editor's two working copies, after which the
// screen hands over to the team editor. Each call pushes the routine's own entry as its return
// address.
#include <cstdint>

#include "host/core/translated.h"
#include "host/kernel/guest_printf.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effects_names.h"
#include "title/screens/screen_effect_slots.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"
#include "title/soundcues/soundcues_names.h"

// Routines of the flow, which stands beside this family in the layer order, and of families not
// built yet: named here rather than by including their headers.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)

namespace guest {
namespace {
using namespace screens;

constexpr uint32_t kUp = 0x1000, kDown = 0x2000, kLeft = 0x400, kRight = 0x800, kConfirm = 0x41, kBack = 0x82;
constexpr uint32_t kSfxConfirm = 5172, kSfxBack = 5178, kSfxUp = 5241, kSfxDown = 5176, kSfxLeft = 5175,
                   kSfxRight = 5245;
constexpr GuestVa kMode = 0x343864, kChoice = 0x34AEF8, kIndex = 0x34AEFC, kOpenCountdown = 0x34AE14,
                  kLastEdited = 0x2B4E74, kEditedTeamIndex = 0x34AF28;
constexpr GuestVa kLeftArrow = 0x34AF2C, kRightArrow = 0x34AF3C, kPadRepeatCount = 0x34AE18;
// CustomTeamPage: 12 records of 592 bytes per page; a record's base-team word 0 marks it free.
constexpr GuestVa kPages = 0x3438F0;
constexpr uint32_t kPageBytes = 7104, kTeamBytes = 592, kTeamsPerPage = 12;
constexpr uint32_t kTeamName = 0, kTeamPool = 32, kTeamPairs = 44, kTeamValues = 48, kTeamBase = 84,
                   kTeamPlayers = 88, kTeamMembers = 520, kPlayerBytes = 24, kSquad = 18, kLineUp = 11;
constexpr GuestVa team_record(uint32_t page, uint32_t i) { return kPages + kPageBytes * page + kTeamBytes * i; }
constexpr GuestVa kReference = 0x34B260, kEdited = 0x34AFE0;
constexpr uint32_t kNewTeam = 666, kBaseTeams = 50, kLastBaseIndex = kBaseTeams - 1;
// The cursor effects, the choice items (keys 7 and 8) and the choice's effect.
constexpr GuestVa kCursorEffects = 0x28B62C, kChoiceItems = 0x275E10;
constexpr uint32_t kFirstChoiceKey = 7, kChoiceEffect = 99;
constexpr GuestVa kOriginX = 0x232304, kOriginY = 0x231290;
constexpr uint32_t kChoiceSlot = 3, kMoveSlot = 4, kRowCursorSlot = 18, kMoveTime = 0x3F8CCCCD;  // 1.1
// The default names: a member's name, a substitute's (a text and the number), the team's.
constexpr GuestVa kMemberFormat = 0x28C068, kSubstituteFormat = 0x28C06C, kTeamFormat = 0x28C074;
constexpr uint32_t kSubstituteText = 463, kTeamText = 322;
constexpr uint32_t kMemberNameBytes = 13, kTeamNameBytes = 16;  // 12 and 15 characters

void sfx(Routine& rt, uint32_t id, GuestVa self) { call_cdecl(rt, gva::PlaySfx, self, {id, 1, 10, 1}); }
void start(uint32_t slot) { store16(effect_slot(slot) + kSlotState, kSlotStartOnce); }

// sprintf into a name field, bounded to the field: a long translated text is cut rather than run
// over the number, the flags or the next entry.
void format_name(GuestVa field, uint32_t bytes, GuestVa format, GuestVa args) {
    guest_barrier();
    guest_vsnprintf(field, bytes, format, args);
    guest_barrier();
}

// The base team t taken as a new team: its squad with default names where it has none, its five
// values rounded to tens and summed into the pool, the default team name.
void take_new_team(Routine& rt, uint32_t t, GuestVa args, GuestVa self) {
    store32(kLastEdited, kNewTeam);
    store32(kReference + kTeamBase, t);
    call_cdecl(rt, gva::CrtMemcpy, self,
               {kReference + kTeamPlayers, call_cdecl(rt, gva::TeamGetField28, self, {t}), kPlayerBytes * kSquad});
    for (uint32_t s = 0; s < kSquad; ++s) {
        const GuestVa e = kReference + kTeamPlayers + kPlayerBytes * s;
        if (load8(e + 15) == 0) {
            if (s < kLineUp) {
                store32(args, call_cdecl(rt, gva::TeamMemberLookup14, self, {t, s}));
                format_name(e, kMemberNameBytes, kMemberFormat, args);
            } else {
                store32(args, call_cdecl(rt, gva::GetText, self, {kSubstituteText, 0}));
                store32(args + 4, load8(e + 13));
                format_name(e, kMemberNameBytes, kSubstituteFormat, args);
            }
            store8(e + 15, 1);
        }
        store8(e + 16, 1);
        store32(kReference + kTeamMembers + 4 * s, s);
    }
    store32(kEditedTeamIndex, call_cdecl(rt, gva::CountCustomTeams, self, {0}));
    store32(args, call_cdecl(rt, gva::GetTextForm0, self, {kTeamText}));
    store32(args + 4, load32(kEditedTeamIndex) + 1);
    format_name(kReference + kTeamName, kTeamNameBytes, kTeamFormat, args);
    call_cdecl(rt, gva::CrtMemcpy, self, {kReference + kTeamPairs, call_cdecl(rt, gva::TeamGetField0C, self, {t}), 40});
    store32(kReference + kTeamPool, 0);
    for (uint32_t k = 0; k < 5; ++k) {
        const GuestVa v = kReference + kTeamValues + 8 * k;
        store32(v, static_cast<uint32_t>((load_s32(v) + 5) / 10 * 10));
        store32(kReference + kTeamPool, load32(kReference + kTeamPool) + load32(v));
    }
    call_cdecl(rt, gva::CrtMemcpy, self, {kEdited, kReference, kTeamBytes});
}

// The choice's effect moved to the chosen item, in effect space from the first choice's item.
void place_choice_effect(Routine& rt, GuestVa x, GuestVa y, GuestVa self) {
    const uint32_t a = call_cdecl(rt, gva::FindScreenItem, self, {load32(kChoice) + kFirstChoiceKey, 0});
    const uint32_t b = call_cdecl(rt, gva::FindScreenItem, self, {kFirstChoiceKey, 0});
    const GuestVa ia = kChoiceItems + kItemBytes * a, ib = kChoiceItems + kItemBytes * b;
    rt.fld_f32(ia + kItemX);
    rt.fsub(loadf32(ib + kItemX));
    rt.fdiv(K(kEffectDivisorX));
    rt.fadd(K(kOriginX));
    rt.fstp_f32(x);
    rt.fld_f32(ia + kItemY);
    rt.fsub(loadf32(ib + kItemY));
    rt.fdiv(K(kEffectDivisorY));
    rt.fadd(K(kOriginY));
    rt.fstp_f32(y);
    if (const uint32_t e = call_cdecl(rt, gva::IsValidEffectId, self, {kChoiceEffect}))
        call_cdecl(rt, gva::SetEffectPos, self, {e, load32(x), load32(y), 0});
}

void choose_kind(Routine& rt, uint32_t mask, GuestVa x, GuestVa y, GuestVa self) {
    const uint32_t choice = load32(kChoice);
    if (mask & kUp) {
        if (choice == 1) {
            store32(kChoice, 0);
            store32(effect_slot(kMoveSlot) + kSlotTime, kMoveTime);
            sfx(rt, kSfxUp, self);
        }
    } else if (mask & kDown) {
        if (choice == 0) {
            store32(kChoice, 1);
            store32(effect_slot(kMoveSlot) + kSlotTime, kMoveTime);
            sfx(rt, kSfxDown, self);
        }
    } else if (mask & kBack) {
        call_cdecl(rt, gva::StartScreenItemEffects, self);
        start(1);
        sfx(rt, kSfxBack, self);
        call_cdecl(rt, gva::ClearAndRequestScreen, self, {6});
    } else if (mask & kConfirm) {
        const bool last_free = load32(team_record(0, kTeamsPerPage - 1) + kTeamBase) == 0;
        const bool one_created = load32(team_record(0, 0) + kTeamBase) != 0;
        if ((choice != 0 || last_free) && (choice != 1 || one_created)) {
            store32(kMode, choice + 1);
            start(0);
            sfx(rt, kSfxConfirm, self);
            store32(kCursorIndex, 0);
            call_cdecl(rt, gva::PlaceCursorEffects, self, {kCursorEffects});
            start(kChoiceSlot);
            place_choice_effect(rt, x, y, self);
        }
    }
}

void choose_team(Routine& rt, uint32_t mask, uint32_t pad, GuestVa args, GuestVa self) {
    const bool created = load32(kMode) == 2;
    const auto count = [&] { return static_cast<int32_t>(call_cdecl(rt, gva::CountCustomTeams, self, {0})); };
    const auto flash = [&](bool right) {
        const uint32_t highlight = load32(kPadRepeatCount + 4 * pad) + 1;
        store32(kLeftArrow, right ? 0 : highlight);
        store32(kRightArrow, right ? highlight : 0);
        store32(kCursorIndex, 0);
        call_cdecl(rt, gva::PlaceCursorEffects, self, {kCursorEffects});
        sfx(rt, right ? kSfxRight : kSfxLeft, self);
    };
    const int32_t index = load_s32(kIndex);
    if (mask & kLeft) {
        if (index <= 0)
            store32(kIndex, created ? static_cast<uint32_t>(count() - 1) : kLastBaseIndex);
        else
            store32(kIndex, static_cast<uint32_t>(index - 1));
        if (created && count() < 2) return;
        flash(false);
    } else if (mask & kRight) {
        if ((!created && index < static_cast<int32_t>(kLastBaseIndex)) || (created && index < count() - 1))
            store32(kIndex, static_cast<uint32_t>(index + 1));
        else
            store32(kIndex, 0);
        if (created && count() < 2) return;
        flash(true);
    } else if (mask & kConfirm) {
        if (load32(kChoice) == 0) {
            take_new_team(rt, load32(kIndex) + 1, args, self);
        } else {
            store32(kLastEdited, load32(kIndex));
            store32(kEditedTeamIndex, load32(kLastEdited));
            call_cdecl(rt, gva::CrtMemcpy, self, {kReference, team_record(0, load32(kEditedTeamIndex)), kTeamBytes});
            call_cdecl(rt, gva::CrtMemcpy, self, {kEdited, kReference, kTeamBytes});
        }
        store32(kOpenCountdown, 2);
        start(0);
        sfx(rt, kSfxConfirm, self);
    } else if (mask & kBack) {
        const GuestVa slot = effect_slot(kRowCursorSlot);
        const uint32_t id = static_cast<uint32_t>(int32_t{load_s16(slot + kSlotEffect)});
        if (const uint32_t e = call_cdecl(rt, gva::IsValidEffectId, self, {id})) call_cdecl(rt, gva::StopEffect, self, {e});
        store32(slot + kSlotPeriod, 0);
        store32(slot + kSlotTime, 0);
        store16(slot + kSlotState, 0);
        store32(kMode, 0);
        store32(kIndex, 0);
        store32(kRightArrow, 0);
        store32(kLeftArrow, 0);
        start(1);
        sfx(rt, kSfxBack, self);
    }
}
}  // namespace
}  // namespace guest

// (mask, pad): a press on the custom-team choice. Nothing but the offset nudge while the hand-over
// to the team editor runs.
GUEST_FUNCTION(UpdateCustomTeamChoiceScreen, 0x0BE98D) {
    constexpr GuestVa self = gva::UpdateCustomTeamChoiceScreen;
    frame_enter(16);
    const GuestVa x = cpu.ebp - 4, y = cpu.ebp - 8, args = cpu.ebp - 16;
    const uint32_t mask = arg32(0), pad = arg32(1);
    call_cdecl(*this, gva::NudgeScreenOffset, self, {mask});
    if (load32(kOpenCountdown) == 0) {
        if (load32(kMode) == 0)
            choose_kind(*this, mask, x, y, self);
        else
            choose_team(*this, mask, pad, args, self);
    }
    frame_leave();
    ret();
}

// (page) -> the created teams of the page: the records in use before the first free one.
GUEST_FUNCTION(CountCustomTeams, 0x0BE936) {
    const uint32_t page = stack_arg32(0);
    uint32_t n = 0;
    while (n < kTeamsPerPage && load32(team_record(page, n) + kTeamBase) != 0) ++n;
    cpu.eax = n;
    ret();
}
