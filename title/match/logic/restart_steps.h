#pragma once
// Steps the restart set-ups share: the heading triple a restart gives, and the engine update of a
// moved player. Inline, so each set-up keeps its values in registers around them.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/logic/logic_fields.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"
#include "title/text/match_helpers_names.h"

namespace guest::restart_steps {
// The restart's heading triple (0, angle, 0) copied into the heading angles: the player does not
// turn afterwards.
inline void set_restart_heading(Routine& rt, GuestVa p, uint32_t angle, GuestVa self) {
    store32(p + player_record::kVecE, 0);
    store32(p + logic_fields::kBodyAngle, angle);
    store32(p + player_record::kVecE + 8, 0);
    call_cdecl(rt, gva::Vec3Copy, self, {p + player_record::kVecF, p + player_record::kVecE});
}
// The player's node and model brought to its new place at once.
inline void update_engine(Routine& rt, GuestVa p, GuestVa self) {
    call_cdecl(rt, gva::PlaceObjectNode, self, {p});
    call_cdecl(rt, gva::RunObjectModel, self, {load32(p + player_record::kModel)});
}
}  // namespace guest::restart_steps
