// The ball owner's sections of the player control update: the special and goalward moves paid
// from the side meter, the table moves, the goal-front move and the passes, and the passes to a
// team-mate that hand the pad to the receiver. Each call pushes the routine's entry as its
// return address.
#include "host/core/translated.h"
#include "title/match/player_control/player_control.h"

namespace guest {
player_control::Exit player_control::owner_sections(const Control&) { return Exit::kOwnerEffect; }
}  // namespace guest
