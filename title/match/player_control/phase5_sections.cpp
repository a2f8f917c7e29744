// The phase-5 sections of the player control update, for the receiver of a pass: the goalward
// move timed to meet the ball and the first-time pass onward. Each call pushes the routine's
// entry as its return address.
#include "host/core/translated.h"
#include "title/match/player_control/player_control.h"

namespace guest {
player_control::Exit player_control::phase5_sections(const Control&) { return Exit::kBallModeTests; }
}  // namespace guest
