#pragma once
// The text lookups, name texts, match result simulation and match set-up from the menu choices,
// and the neighbouring routines they call (team table, match options, the modes' screens),
// named once for their code and tests. Use with flow_names.h.
#include "host/core/translated.h"
#include "title/flow/game_flow_names.h"
#include "title/text/tournament_mode_names.h"

// Text lookups, name texts, match result simulation and the match set-up from the menus.
GUEST_EXTERN(RemapTextId, 0x0F0736)
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)
GUEST_EXTERN(DrawTextById, 0x0F09D9)
GUEST_EXTERN(DrawTextByIdDefault, 0x0F0977)
GUEST_EXTERN(DrawTextByIdScaled, 0x0F0AB2)
GUEST_EXTERN(DrawTextByIdScaledDefault, 0x0F06D0)
GUEST_EXTERN(LayoutTextById, 0x0F0A3F)
GUEST_EXTERN(FindLineBreak, 0x0F0BB7)
GUEST_EXTERN(DrawVideoStandardText, 0x0F0C17)
GUEST_EXTERN(SetTextAllLanguages, 0x0F0CCC)
GUEST_EXTERN(GetNameIdSlot, 0x0EAB0A)
GUEST_EXTERN(GetNameIdMember, 0x0EAA30)
GUEST_EXTERN(GetNameText, 0x0EAB28)
GUEST_EXTERN(LookupTextByCode, 0x0EABDE)
GUEST_EXTERN(GetNameIdChoiceWord, 0x0EAC3B)
GUEST_EXTERN(SimulateMatchResult, 0x0EAC58)
GUEST_EXTERN(PickWeightedMember, 0x0EB646)
GUEST_EXTERN(SetupMatchSides, 0x0EB82C)
GUEST_EXTERN(FinishMatchForMode, 0x0EBBFB)
GUEST_EXTERN(OpenScreenForMode, 0x0EBC6F)
GUEST_EXTERN(LowByteMinus4, 0x0AC01C)
GUEST_EXTERN(SwapWords, 0x0AC32B)
GUEST_EXTERN(SetFlowWordM, 0x0E9CC8)

// Match options and the mode routines of the front-end screens (the team table is the object
// set-up's, named in title/setup/setup_names.h).
// Mode 1 (PrepareMatchMode1, FinishMatchMode1) is the tournament mode of title/text.
GUEST_EXTERN(PrepareCurrentMatch, 0x15CE50)
GUEST_EXTERN(FinishCurrentMatch, 0x15D009)
