// The match set-up from the menu choices: the set-up block filled by the mode's preparation,
// the options applied, custom teams copied into team ids 64 and 65, the controller ports marked
// and the sides' first controllers listed; after the match the score recorded once and handed
// to the mode; and the front-end screen of each mode.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_flow_names.h"
#include "title/flow/match_setup_block.h"
#include "title/flow/match_setup_names.h"

// The screens' routine this file calls: the screens stand beside the flow in the layer order.
GUEST_EXTERN(OpenScreen, 0x0AF318)

GUEST_EXTERN(ClearSideLists, 0x0EA0ED)

// Routines of the screens family, which stands beside this one in the layer order: named here
// rather than by including its headers.
GUEST_EXTERN(ApplyMatchOptions, 0x0C2BFA)
GUEST_EXTERN(PrepareMatchMode3, 0x0AC710)
GUEST_EXTERN(FinishMatchMode3, 0x0AC958)

using namespace match_setup;

namespace guest {
namespace {
constexpr GuestVa kSideWordOption = 0x389AE0;
constexpr GuestVa kSideTeamWordA = 0x34B4FC, kSideTeamWordB = 0x34B5D4;
constexpr GuestVa kControllerSlots = 0x342D9C;
constexpr uint32_t kControllerSlotBytes = 904, kPorts = 4;
constexpr uint16_t kNoSide = static_cast<uint16_t>(-99);
constexpr uint32_t kTeamValues = 44, kTeamIdWord = 84, kFurther = 520;
constexpr uint32_t kCustomTeamA = 64, kCustomTeamB = 65;

// The side word of a side: the option's for a pad-controlled side, else the low bits of the
// computer sides' word.
void set_side_word(Routine& rt, uint32_t side, GuestVa control, GuestVa self) {
    const uint32_t value = load32(control) != 0xFFFFFFFFu ? load32(kSideWordOption) : load32(kComputerSideWord) & 0xF;
    call_cdecl(rt, gva::SetMatchSideWord20, self, {side, value});
}

// A side's team: a plain team id as it is; a custom team, found through the tournament user of
// the side, copied into the team table as team id copy_id.
void take_side_team(Routine& rt, GuestVa team, GuestVa user, uint32_t copy_id, GuestVa side_word, GuestVa self) {
    if ((load32(team) & 0x8000) == 0) {
        store32(side_word, load32(team));
        return;
    }
    const GuestVa entry = load32(tournament::kRecordWord) + tournament::kUserBytes * load32(user);
    const uint32_t user_team = load32(entry + tournament::kUserTeamId);
    GuestVa block;
    if (user_team & 0x4000) {
        block = entry + tournament::kCustomTeam;
    } else if (user_team & 0x2000) {
        block = load32(team_stores::kBlockB2Word) + team_stores::kB2Team;
    } else if (user_team & 0x1000) {
        block = load32(team_stores::kBlockB1Word) + team_stores::kB1Team;
    } else {
        const uint32_t k = call_cdecl(rt, gva::GetNameIdSlot, self, {load32(team)});
        const uint32_t j = call_cdecl(rt, gva::LowByteMinus4, self, {load32(team)});
        block = team_stores::profile_team(k, j);
    }
    call_cdecl(rt, gva::TeamCopyRecord, self,
               {copy_id, load32(block + kTeamIdWord), block, block + kTeamValues, block + team_stores::kMembers,
                block + kFurther});
    store32(side_word, copy_id);
}

void mark_port(uint32_t port, uint16_t side) {
    const GuestVa slot = kControllerSlots + kControllerSlotBytes * port;
    store16(slot, side);
    store16(slot + 2, side);
}
}  // namespace
}  // namespace guest

// (mode): 1 and 3 prepared by the front-end screens, 2 by the tournament; any other mode only
// clears the block and records the mode.
GUEST_FUNCTION(SetupMatchSides, 0x0EB82C) {
    constexpr GuestVa self = gva::SetupMatchSides;
    call_cdecl(*this, gva::CrtMemset, self, {kBase, 0, kBytes});
    store32(kMode, stack_arg32(0));
    switch (stack_arg32(0)) {
    case 1: call(gva::PrepareMatchMode1, self); break;
    case 2: call(gva::PrepareCurrentMatch, self); break;
    case 3: call(gva::PrepareMatchMode3, self); break;
    default: ret(); return;
    }
    call(gva::ClearSideLists, self);
    call(gva::ApplyMatchOptions, self);
    if (load32(kComputerSideWord) & 0x8000) {
        set_side_word(*this, 0, kControlA, self);
        set_side_word(*this, 1, kControlB, self);
    }
    take_side_team(*this, kTeamA, kUserA, kCustomTeamA, kSideTeamWordA, self);
    take_side_team(*this, kTeamB, kUserB, kCustomTeamB, kSideTeamWordB, self);
    call_cdecl(*this, gva::SetFlowWordM, self, {load32(kFlowWordMChoice) != 0 ? 1u : 0u});

    for (uint32_t port = 0; port < kPorts; ++port) store16(kControllerSlots + kControllerSlotBytes * port, kNoSide);
    if (static_cast<int32_t>(load32(kControlA)) >= 0)
        mark_port(load32(kControlA), 0);
    else if (static_cast<int32_t>(load32(kControlB)) >= 0)
        mark_port(load32(kControlB), 1);
    if (static_cast<int32_t>(load32(kControlA)) >= 0)
        store32(call_cdecl(*this, gva::SideListAddr, self, {0}), load32(kControlA));
    if (static_cast<int32_t>(load32(kControlB)) >= 0)
        store32(call_cdecl(*this, gva::SideListAddr, self, {1}), load32(kControlB));
    ret();
}

// (): once per set-up, the final score into the block and to the mode's finishing routine.
GUEST_FUNCTION(FinishMatchForMode, 0x0EBBFB) {
    constexpr GuestVa self = gva::FinishMatchForMode;
    if (load32(kFinishGuard) != 0) {
        ret();
        return;
    }
    store32(kFinishGuard, 1);
    store32(kGoalsA, call_cdecl(*this, gva::GetSideScore, self, {0}));
    store32(kGoalsB, call_cdecl(*this, gva::GetSideScore, self, {1}));
    switch (load32(kMode)) {
    case 1: call(gva::FinishMatchMode1, self); break;
    case 2: call(gva::FinishCurrentMatch, self); break;
    case 3: call(gva::FinishMatchMode3, self); break;
    default: break;
    }
    store32(kFinished, 1);
    ret();
}

// (): the front-end screen of the mode.
GUEST_FUNCTION(OpenScreenForMode, 0x0EBC6F) {
    const uint32_t mode = load32(kMode);
    const uint32_t screen = mode == 1 ? 21 : mode == 2 ? 28 : mode == 3 ? 34 : 6;
    call_cdecl(*this, gva::OpenScreen, gva::OpenScreenForMode, {screen});
    ret();
}
