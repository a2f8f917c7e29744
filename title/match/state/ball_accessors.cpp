// The one-line accessors of the ball record and the match-state block, family by family: address
// getters, word getters and setters, float getters and setters, and the vector setters. Each does
// one load or one store (a vector setter one copy of three words) on a standard frame, with no
// arithmetic: a float getter widens the stored single exactly, a float setter stores its
// argument's 32 bits and answers them in eax, as a word setter does. Routines nothing in the
// title calls are built too, since the title's data can hold their addresses.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/block_access.h"
#include "title/match/state/ball_state_steps.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

namespace guest {
namespace {
using namespace match_block;

// The camera code's table of camera views, whose address one getter here answers, and the title
// float the match code takes as the ball's radius.
constexpr GuestVa kCameraViewDefs = 0x265008, kMatchConstF = 0x231280;

// (v): Vec3Copy(vector, v): x, y and z copied, w kept.
void copy_into(Routine& rt, GuestVa vector, GuestVa self) {
    frame_enter();
    call_cdecl(rt, gva::Vec3Copy, self, {vector, arg32(0)});
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

using namespace match_block;
using namespace guest::block_access;

// Address getters.
GUEST_FUNCTION(GetBallVec10, 0x097B99) { get_address(kVec10); }
GUEST_FUNCTION(GetBallVec2, 0x097BB9) { get_address(kVec2); }
GUEST_FUNCTION(GetBallVec1, 0x097BD9) { get_address(kVec1); }
GUEST_FUNCTION(GetBallState, 0x097C2B) { get_address(kBallState); }
GUEST_FUNCTION(GetBallVec7, 0x097C35) { get_address(kVec7); }
GUEST_FUNCTION(GetBallVec5, 0x097C3F) { get_address(kVec5); }
GUEST_FUNCTION(GetBallVec6, 0x097C49) { get_address(kVec6); }
GUEST_FUNCTION(GetBallVec8, 0x097C53) { get_address(kVec8); }
GUEST_FUNCTION(GetBallVec9, 0x097C5D) { get_address(kVec9); }
GUEST_FUNCTION(GetBallVec11, 0x097C67) { get_address(kVec11); }
GUEST_FUNCTION(GetCameraViewDefs, 0x098060) { get_address(kCameraViewDefs); }

// Word getters.
GUEST_FUNCTION(GetShotZone, 0x097B07) { get_word(kShotZone); }
GUEST_FUNCTION(GetBallWord120, 0x097B40) { get_word(kWord120); }
GUEST_FUNCTION(GetBallWord128, 0x097D0E) { get_word(kWord128); }
GUEST_FUNCTION(GetBallWordF0, 0x097DA3) { get_word(kWordF0); }
GUEST_FUNCTION(GetPrevMatchPhase, 0x097DBA) { get_word(kPrevMatchPhase); }
GUEST_FUNCTION(GetBallWord138, 0x097E80) { get_word(kWord138); }
GUEST_FUNCTION(GetPrevBallOwner, 0x097F31) { get_word(kPrevBallOwner); }
GUEST_FUNCTION(GetLastBallOwner, 0x097F5D) { get_word(kLastBallOwner); }
GUEST_FUNCTION(GetMatchSlot3, 0x097F87) { get_word(kMatchSlot3); }
GUEST_FUNCTION(GetMatchSlot4, 0x097FF3) { get_word(kMatchSlot4); }
GUEST_FUNCTION(GetMatchModelGroup1, 0x097FFD) { get_word(kModelGroup1); }
GUEST_FUNCTION(GetBallWord130, 0x098014) { get_word(kWord130); }
GUEST_FUNCTION(GetMatchSlot6, 0x098020) { get_word(kMatchSlot6); }

// Word setters.
GUEST_FUNCTION(SetShotZone, 0x097AFA) { set_word(kShotZone); }
GUEST_FUNCTION(SetBallWord120, 0x097B4A) { set_word(kWord120); }
GUEST_FUNCTION(SetBallWord128, 0x097D01) { set_word(kWord128); }
GUEST_FUNCTION(SetBallMode, 0x097D96) { set_word(kBallMode); }
GUEST_FUNCTION(SetBallWordF0, 0x097DAD) { set_word(kWordF0); }
GUEST_FUNCTION(SetPrevMatchPhase, 0x097DC4) { set_word(kPrevMatchPhase); }
GUEST_FUNCTION(SetBallWord130, 0x098007) { set_word(kWord130); }

// Float getters.
GUEST_FUNCTION(GetMatchConstF, 0x097B57) { get_float(*this, kMatchConstF); }
GUEST_FUNCTION(GetBallVec6X, 0x097C98) { get_float(*this, kVec6 + 0); }
GUEST_FUNCTION(GetBallVec6Y, 0x097CB0) { get_float(*this, kVec6 + 4); }
GUEST_FUNCTION(GetBallVec6Z, 0x097CC8) { get_float(*this, kVec6 + 8); }
GUEST_FUNCTION(GetBallVec9X, 0x097CE0) { get_float(*this, kVec9 + 0); }
GUEST_FUNCTION(GetBallVec9Y, 0x097CEB) { get_float(*this, kVec9 + 4); }
GUEST_FUNCTION(GetBallVec9Z, 0x097CF6) { get_float(*this, kVec9 + 8); }
GUEST_FUNCTION(GetBallFC4, 0x097DD1) { get_ball_fc4_steps(*this); }
GUEST_FUNCTION(GetBallFC8, 0x097DE9) { get_float(*this, kPlannedSteps); }
GUEST_FUNCTION(GetBallFCC, 0x097E01) { get_float(*this, kFloatCC); }
GUEST_FUNCTION(GetBallFD0, 0x097E19) { get_float(*this, kPlannedStepsB); }
GUEST_FUNCTION(GetBallFE0, 0x097E31) { get_float(*this, kPushDistance); }
GUEST_FUNCTION(GetBallFE4, 0x097E49) { get_float(*this, kOwnerHeading); }

// Float setters: the argument's bits, as a word setter stores them.
GUEST_FUNCTION(SetBallX, 0x097C71) { set_word(kVec0 + 0); }
GUEST_FUNCTION(SetBallY, 0x097C7E) { set_word(kVec0 + 4); }
GUEST_FUNCTION(SetBallZ, 0x097C8B) { set_word(kVec0 + 8); }
GUEST_FUNCTION(SetBallVec6X, 0x097CA3) { set_word(kVec6 + 0); }
GUEST_FUNCTION(SetBallVec6Y, 0x097CBB) { set_word(kVec6 + 4); }
GUEST_FUNCTION(SetBallVec6Z, 0x097CD3) { set_word(kVec6 + 8); }
GUEST_FUNCTION(SetBallFC4, 0x097DDC) { set_word(kStepsSinceAction); }
GUEST_FUNCTION(SetBallFC8, 0x097DF4) { set_word(kPlannedSteps); }
GUEST_FUNCTION(SetBallFCC, 0x097E0C) { set_word(kFloatCC); }
GUEST_FUNCTION(SetBallFD0, 0x097E24) { set_word(kPlannedStepsB); }
GUEST_FUNCTION(SetBallFE0, 0x097E3C) { set_word(kPushDistance); }
GUEST_FUNCTION(SetBallFE4, 0x097E54) { set_word(kOwnerHeading); }

// Vector setters.
GUEST_FUNCTION(SetBallVec10, 0x097BA3) { copy_into(*this, kVec10, gva::SetBallVec10); }
GUEST_FUNCTION(SetBallVec2, 0x097BC3) { copy_into(*this, kVec2, gva::SetBallVec2); }

// (x, y, z): the three words stored at the spin's x, y and z, its w kept.
GUEST_FUNCTION(SetBallVec4, 0x097E61) {
    frame_enter();
    store32(kVec4 + 0, arg32(0));
    store32(kVec4 + 4, arg32(1));
    store32(kVec4 + 8, arg32(2));
    frame_leave();
    ret();
}
