// The match core's routines on the match-state block: the addresses of the three ball orbit
// frames, the ball node and its matrix, the ball position set from three words, the block saved
// whole into a buffer (and its first word alone brought back), the reset of the ball record with
// the player slots, and the ball mode set with a velocity and one spin step. Standard frames;
// every call pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/block_access.h"
#include "title/match/match_names.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

namespace guest {
namespace {
using namespace match_block;
// The engine node's modelling matrix.
constexpr uint32_t kNodeMatrix = 0x10;
}  // namespace
}  // namespace guest

using namespace match_block;
using namespace guest::block_access;

GUEST_FUNCTION(GetMatchMatrixA, 0x08F390) { get_address(kOrbitFrame1); }
GUEST_FUNCTION(GetMatchMatrixB, 0x08F39A) { get_address(kOrbitFrame2); }
GUEST_FUNCTION(GetMatchMatrixC, 0x08F3A4) { get_address(kOrbitFrame3); }

// (): eax = the ball node's matrix, node + 0x10 (16 without a node: the word is not tested).
GUEST_FUNCTION(GetMatchSceneNodePart, 0x08F3AE) {
    frame_enter();
    cpu.eax = load32(kBallNode) + kNodeMatrix;
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetMatchSceneNode, 0x08F3BB) { get_word(kBallNode); }

// (x, y, z): the ball position's three words, bit for bit; w kept.
GUEST_FUNCTION(SetBallPosition, 0x08F3C5) {
    frame_enter();
    store32(kVec0 + 0, arg32(0));
    store32(kVec0 + 4, arg32(1));
    store32(kVec0 + 8, arg32(2));
    frame_leave();
    ret();
}

// (buffer): the block's first word copied back from the buffer, and only that word. The save
// below copies the whole block; nothing in the title calls this one, so it stays as the title has
// it.
GUEST_FUNCTION(RestoreMatchBlockWord, 0x08F3E4) {
    frame_enter();
    call_cdecl(*this, gva::CrtMemcpy, gva::RestoreMatchBlockWord, {kBlock, arg32(0), 4});
    frame_leave();
    ret();
}

// (buffer of at least 624 bytes): the whole block copied into it.
GUEST_FUNCTION(SaveMatchBlock, 0x08F3FC) {
    frame_enter();
    call_cdecl(*this, gva::CrtMemcpy, gva::SaveMatchBlock, {arg32(0), kBlock, kBlockBytes});
    frame_leave();
    ret();
}

// (): the ball record's start state, in this order: the twelve vectors (0, 0, 0, 1); the scalars
// +0xC0 to +0xFC cleared but +0xF0; slots 0 to 4 none, slot 5 0, slots 6 and 7 none; +0x120 to
// +0x138 cleared but +0x130. The shot zone, the match phases and the block's first part stay.
GUEST_FUNCTION(ResetBallState, 0x08F417) {
    frame_enter();
    for (uint32_t k = 0; k < kVectorCount; ++k)
        call_cdecl(*this, gva::Vec4Set, gva::ResetBallState, {ball_vec(k), 0, 0, 0});
    for (GuestVa w = kWordC0; w <= kBallFlags; w += 4)
        if (w != kWordF0) store32(w, 0);
    for (uint32_t s = 0; s < kSlotCount; ++s) store32(slot_at(s), slot_at(s) == kPossessionTicks ? 0 : kNoPlayer);
    for (GuestVa w = kWord120; w <= kWord138; w += 4)
        if (w != kWord130) store32(w, 0);
    frame_leave();
    ret();
}

// (mode, x, y, z): the ball mode, the velocity (x, y, z, 1), +0x120 and the steps since the
// action cleared through their setters, then one spin step.
GUEST_FUNCTION(SetBallModeVector, 0x08F635) {
    constexpr GuestVa self = gva::SetBallModeVector;
    frame_enter();
    store32(kBallMode, arg32(0));
    call_cdecl(*this, gva::Vec4Set, self, {kVec9, arg32(1), arg32(2), arg32(3)});
    call_cdecl(*this, gva::SetBallWord120, self, {0});
    call_cdecl(*this, gva::SetBallFC4, self, {0});
    call_cdecl(*this, gva::UpdateBallSpin, self);
    frame_leave();
    ret();
}
