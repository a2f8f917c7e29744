// The off-ball sections of the player control update: the two action buttons, the ball touching
// the player in open play, and the team-mate sent to meet a ball in flight. Each call pushes the
// routine's entry as its return address.
#include "host/core/translated.h"
#include "title/match/player_control/player_control.h"

namespace guest {
player_control::Exit player_control::off_ball_sections(const Control&) { return Exit::kCountdown; }
}  // namespace guest
