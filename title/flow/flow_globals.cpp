// The one-word accessors of the game-flow globals: rate and frame step, game flags, state,
// situation and period, the sides' team ids and set-up, the per-side words and the seven
// per-side match counters. A getter answers its word (a float on the x87 stack), a setter stores
// its argument as given (a float as its bit pattern), an incrementer leaves the new value in
// eax. Only the checked setters test their argument; they ignore a value out of range.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/marker_names.h"
#include "title/flow/flow_accessors.h"
#include "title/flow/flow_block.h"
#include "title/flow/flow_names.h"

// Routines of the screens beside this family.
GUEST_EXTERN(IsValidSetupId, 0x14FA03)

using namespace flow_block;

GUEST_FUNCTION(GetRefreshRate, 0x0E9C60) { get_word(kRefreshRate); }
GUEST_FUNCTION(SetRefreshRate, 0x0E9C6A) { set_word(kRefreshRate); }
GUEST_FUNCTION(GetFrameStep, 0x0E9C77) { get_float(*this, kFrameStep); }
GUEST_FUNCTION(SetFrameStep, 0x0E9C82) { set_word(kFrameStep); }
GUEST_FUNCTION(GetFrameRateScale, 0x0E9C8F) { get_float(*this, kFrameRateScale); }
GUEST_FUNCTION(SetFrameRateScale, 0x0E9C9A) { set_word(kFrameRateScale); }

// (mask)
GUEST_FUNCTION(ClearGameFlags, 0x0E9F98) {
    store32(kGameFlags, load32(kGameFlags) & ~stack_arg32(0));
    ret();
}

// (mask): a zero mask clears every flag.
GUEST_FUNCTION(SetGameFlags, 0x0E9FB0) {
    if (stack_arg32(0) == 0) {
        store32(kGameFlags, 0);
    } else {
        store32(kGameFlags, load32(kGameFlags) | stack_arg32(0));
    }
    ret();
}

GUEST_FUNCTION(SetGameState, 0x0EA17F) { set_word_in(kGameState, 0, 11); }
GUEST_FUNCTION(GetPreviousMatchSituation, 0x0EA198) { get_word(kPrevMatchSituation); }

// (situation): the situation it replaces becomes the previous one.
GUEST_FUNCTION(SetMatchSituation, 0x0EA1A2) {
    store32(kPrevMatchSituation, load32(kMatchSituation));
    store32(kMatchSituation, stack_arg32(0));
    ret();
}

GUEST_FUNCTION(SetMatchPeriod, 0x0EA411) { set_word_in(kMatchPeriod, 0, 4); }
GUEST_FUNCTION(GetMatchPeriod, 0x0EA42A) { get_word(kMatchPeriod); }

// (team id, side): stored only for a valid team on a valid side; the team is asked first.
GUEST_FUNCTION(SetSideTeamId, 0x0EA533) {
    call_cdecl(*this, gva::IsValidTeamId, gva::SetSideTeamId, {stack_arg32(0)});
    if (cpu.eax != 0) {
        call_cdecl(*this, gva::IsValidSide, gva::SetSideTeamId, {stack_arg32(1)});
        if (cpu.eax != 0) store32(kSideTeamId + 4 * stack_arg32(1), stack_arg32(0));
    }
    ret();
}

// (side): the side's team id, 0 for an invalid side.
GUEST_FUNCTION(GetSideTeamId, 0x0EA565) {
    call_cdecl(*this, gva::IsValidSide, gva::GetSideTeamId, {stack_arg32(0)});
    cpu.eax = cpu.eax != 0 ? load32(kSideTeamId + 4 * stack_arg32(0)) : 0;
    ret();
}

// (side)
GUEST_FUNCTION(SetChosenSide, 0x0EA594) {
    call_cdecl(*this, gva::IsValidSide, gva::SetChosenSide, {stack_arg32(0)});
    if (cpu.eax != 0) store32(kChosenSide, stack_arg32(0));
    ret();
}

GUEST_FUNCTION(GetChosenSide, 0x0EA5B2) { get_word(kChosenSide); }

// (id)
GUEST_FUNCTION(SetSetupId, 0x0EA5BC) {
    call_cdecl(*this, gva::IsValidSetupId, gva::SetSetupId, {stack_arg32(0)});
    if (cpu.eax != 0) store32(kSetupId, stack_arg32(0));
    ret();
}

GUEST_FUNCTION(GetSetupId, 0x0EA5DA) { get_word(kSetupId); }
GUEST_FUNCTION(GetAttackingSide, 0x0EA168) { get_word(kAttackingSide); }
GUEST_FUNCTION(SetAttackingSide, 0x0EA172) { set_word(kAttackingSide); }

// The per-side words: (side) and (side, value), the side taken as given.
GUEST_FUNCTION(GetSideWordA, 0x0E9FE2) { get_side_word(kSideWordA); }
GUEST_FUNCTION(SetSideWordA, 0x0E9FF1) { set_side_word(kSideWordA); }
GUEST_FUNCTION(SetSideWordB, 0x0EA967) { set_side_word(kSideWordB); }
GUEST_FUNCTION(GetSideWordB, 0x0EA99F) { get_side_word(kSideWordB); }

// Counter n of side s at kSideCount + 8 * (n - 1) + 4 * s.
GUEST_FUNCTION(GetFlowSideCount1, 0x0EA7BC) { get_side_word(kSideCount + 0); }
GUEST_FUNCTION(SetFlowSideCount1, 0x0EA7CB) { set_side_word(kSideCount + 0); }
GUEST_FUNCTION(IncFlowSideCount1, 0x0EA7DD) { inc_side_word(kSideCount + 0); }
GUEST_FUNCTION(GetFlowSideCount2, 0x0EA7F9) { get_side_word(kSideCount + 8); }
GUEST_FUNCTION(SetFlowSideCount2, 0x0EA808) { set_side_word(kSideCount + 8); }
GUEST_FUNCTION(IncFlowSideCount2, 0x0EA81A) { inc_side_word(kSideCount + 8); }
GUEST_FUNCTION(GetFlowSideCount3, 0x0EA836) { get_side_word(kSideCount + 16); }
GUEST_FUNCTION(SetFlowSideCount3, 0x0EA845) { set_side_word(kSideCount + 16); }
GUEST_FUNCTION(IncFlowSideCount3, 0x0EA857) { inc_side_word(kSideCount + 16); }
GUEST_FUNCTION(GetFlowSideCount4, 0x0EA873) { get_side_word(kSideCount + 24); }
GUEST_FUNCTION(SetFlowSideCount4, 0x0EA882) { set_side_word(kSideCount + 24); }
GUEST_FUNCTION(IncFlowSideCount4, 0x0EA894) { inc_side_word(kSideCount + 24); }
GUEST_FUNCTION(GetFlowSideCount5, 0x0EA8B0) { get_side_word(kSideCount + 32); }
GUEST_FUNCTION(SetFlowSideCount5, 0x0EA8BF) { set_side_word(kSideCount + 32); }
GUEST_FUNCTION(IncFlowSideCount5, 0x0EA8D1) { inc_side_word(kSideCount + 32); }
GUEST_FUNCTION(GetFlowSideCount6, 0x0EA8ED) { get_side_word(kSideCount + 40); }
GUEST_FUNCTION(SetFlowSideCount6, 0x0EA8FC) { set_side_word(kSideCount + 40); }
GUEST_FUNCTION(IncFlowSideCount6, 0x0EA90E) { inc_side_word(kSideCount + 40); }
GUEST_FUNCTION(GetFlowSideCount7, 0x0EA92A) { get_side_word(kSideCount + 48); }
GUEST_FUNCTION(SetFlowSideCount7, 0x0EA939) { set_side_word(kSideCount + 48); }
GUEST_FUNCTION(IncFlowSideCount7, 0x0EA94B) { inc_side_word(kSideCount + 48); }
