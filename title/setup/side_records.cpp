// The sides' records: each team's scene entry names its pack, the pack entry of its texture
// dictionary and its members' part entries. Each call pushes the routine's own entry as its return
// address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/setup/setup_names.h"
#include "title/setup/side_names.h"

// (team id) -> the team's scene entry for an id the team records accept, else 0.
GUEST_FUNCTION(GetTeamSceneEntry, 0x155114) {
    frame_enter();
    if (call_cdecl(*this, gva::IsValidTeamId, gva::GetTeamSceneEntry, {arg32(0)}) != 0)
        cpu.eax = (arg32(0) + (setup::kTeamVisuals >> 4)) << 4;
    else
        cpu.eax = 0;
    frame_leave();
    ret();
}
