// The table of the 22 player records and the small accessors beside it: the record of an index,
// two position reads, single words of the ball record, the match slots, the match phase and the
// game flow's match situation, and a flag test, three stores and a test of player records. Plain
// loads and stores on a standard frame; none tests its record.
#include <cstdint>

#include "host/core/translated.h"
#include "title/match/accessor_steps.h"
#include "title/match/block_access.h"
#include "title/match/flag_test_steps.h"
#include "title/match/match_names.h"
#include "title/match/player_access.h"
#include "title/match/player_record.h"
#include "title/match/state/match_block.h"

namespace guest {
namespace {
using namespace player_record;
// The game flow's match situation word.
constexpr GuestVa kMatchSituation = 0x294270;
}  // namespace
}  // namespace guest

using namespace guest::player_access;

// (index): the record of index 0..21, 0 for any other.
GUEST_FUNCTION(GetPlayer, 0x08AEC0) { get_player_steps(*this); }

GUEST_FUNCTION(GetPlayerX, 0x08AF00) { get_float(*this, kPosX); }
GUEST_FUNCTION(GetPlayerZ, 0x08AF10) { get_float(*this, kPosZ); }

GUEST_FUNCTION(GetBallZ, 0x08AF20) { guest::block_access::get_float(*this, match_block::kVec0 + 8); }
GUEST_FUNCTION(GetMatchSlot7, 0x08AF30) { guest::block_access::get_word(match_block::kMatchSlot7); }
GUEST_FUNCTION(GetMatchPhase, 0x08AF40) { guest::block_access::get_word(match_block::kMatchPhase); }
GUEST_FUNCTION(GetBallOwner, 0x08AF50) { get_ball_owner_steps(*this); }
GUEST_FUNCTION(GetMatchSituation, 0x08AF60) { guest::block_access::get_word(kMatchSituation); }
GUEST_FUNCTION(GetBallMode, 0x08AF70) { guest::block_access::get_word(match_block::kBallMode); }

GUEST_FUNCTION(ObjTestFlags2, 0x08AF80) { obj_test_flags2_steps(*this); }
GUEST_FUNCTION(SetPlayerPadWord744, 0x08AFA0) { set_word(kPadHeld); }
GUEST_FUNCTION(SetPlayerF520, 0x08AFC0) { set_word(kMoveHeading); }
GUEST_FUNCTION(SetPlayerF532, 0x08AFE0) { set_word(kMarkD); }

// (record): 1 when the hand-over word is above 0 (signed), else 0.
GUEST_FUNCTION(IsPlayerField696Set, 0x08B000) {
    frame_enter();
    cpu.eax = static_cast<int32_t>(load32(arg32(0) + kHandOver)) > 0 ? 1 : 0;
    frame_leave();
    ret();
}
