// The placement of a player's engine node: its modelling matrix rebuilt from the record's position
// and second heading under the fixed tilt of the models, a copy kept in the record, and while the
// replay (state object B) is in mode 2 or 4 the node shows the replay's matrix of the player in
// its place; the copies between the node, the record and the replay's matrices; a placement with
// no tilt. Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/node/eng_node.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"

GUEST_EXTERN(EngNodeTranslate, 0x1AF092)
GUEST_EXTERN(EngMatrixMarkChanged, 0x1A44E8)

// The replay's state object, a family beside this one in the layer order: its mode (-1 after reset, 1..4 while active) and its
// matrix of a player index.
GUEST_EXTERN(StateBGetMode, 0x132796)
GUEST_EXTERN(ReplayGetPoseMatrix, 0x132A01)

using namespace player_record;

namespace guest {
namespace {
// The factor that turns the second heading into the angle of the vertical turn, and the tilt.
constexpr GuestVa kAngleFactor = 0x231F90;
constexpr uint32_t kTiltBits = 0xC2B40000;  // -90.0
constexpr uint32_t kOneBits = 0x3F800000;   // 1.0
// The engine's combine modes: the matrix replaced, the transform applied after it.
constexpr uint32_t kReplace = 0, kAfter = 2;
// The replay modes in which the node shows the replay's matrix, and the one that restores.
constexpr int32_t kReplayShowA = 4, kReplayShowB = 2, kReplayRestore = 4;
constexpr uint32_t kMatrixWords = 16;

void copy_matrix(GuestVa to, GuestVa from) {
    for (uint32_t i = 0; i < kMatrixWords; ++i) store32(to + 4 * i, load32(from + 4 * i));
}
void put3(GuestVa v, uint32_t x, uint32_t y, uint32_t z) {
    store32(v, x);
    store32(v + 4, y);
    store32(v + 8, z);
}

// EngNodeRotate(node, axis, +304 x K, mode): the angle computed on the x87 stack and pushed.
void rotate_by_heading(Routine& rt, GuestVa node, GuestVa axis, GuestVa record, uint32_t mode, GuestVa self) {
    push32(mode);
    rt.fld_f32(record + kAltHeading);
    rt.fmul(K(kAngleFactor));
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    push32(axis);
    push32(node);
    rt.call(gva::EngNodeRotate, self);
    pop_args(16);
}
// EngNodeTranslate(node, position copied into pos, after).
void translate_to_position(Routine& rt, GuestVa node, GuestVa pos, GuestVa record, GuestVa self) {
    put3(pos, load32(record + kPosX), load32(record + kPosY), load32(record + kPosZ));
    call_cdecl(rt, gva::EngNodeTranslate, self, {node, pos, kAfter});
}
}  // namespace
}  // namespace guest

// (record): the node's matrix = tilt, then the turn by the second heading, then the position; the
// record keeps it; in replay modes 2 and 4 the node shows the replay's matrix of the record's index
// instead. The node is marked dirty. A record without a node: the mode is read, nothing else.
GUEST_FUNCTION(PlaceObjectNode, 0x0DD740) {
    constexpr GuestVa self = gva::PlaceObjectNode;
    frame_enter(44);
    const GuestVa mode = cpu.ebp - 4, n = cpu.ebp - 8, axis = cpu.ebp - 20, pos = cpu.ebp - 32, up = cpu.ebp - 44;
    store32(mode, call_cdecl(*this, gva::StateBGetMode, self));
    store32(n, load32(arg32(0) + kNode));
    if (load32(n) != 0) {
        guest::put3(axis, guest::kOneBits, 0, 0);
        call_cdecl(*this, gva::EngNodeRotate, self, {load32(n), axis, guest::kTiltBits, guest::kReplace});
        guest::put3(up, 0, guest::kOneBits, 0);
        guest::rotate_by_heading(*this, load32(n), up, arg32(0), guest::kAfter, self);
        guest::translate_to_position(*this, load32(n), pos, arg32(0), self);
        guest::copy_matrix(arg32(0) + kNodeMatrix, load32(n) + eng_node::kModelling);
        const int32_t m = static_cast<int32_t>(load32(mode));
        if (m == guest::kReplayShowA || m == guest::kReplayShowB) {
            const GuestVa replay = call_cdecl(*this, gva::ReplayGetPoseMatrix, self, {load32(arg32(0) + kOwnIndex)});
            guest::copy_matrix(load32(n) + eng_node::kModelling, replay);
            call_cdecl(*this, gva::EngMatrixMarkChanged, self, {load32(n) + eng_node::kModelling});
        }
        call_cdecl(*this, gva::EngNodeMarkDirty, self, {load32(n)});
    }
    frame_leave();
    ret();
}

// (record): the node's matrix copied into the record.
GUEST_FUNCTION(StoreNodeMatrix, 0x0DD86C) {
    frame_enter();
    guest::copy_matrix(arg32(0) + kNodeMatrix, load32(arg32(0) + kNode) + eng_node::kModelling);
    frame_leave();
    ret();
}

// (record): the replay's matrix of the record's index copied into the node, which is not marked
// dirty; the mode is read and not used.
GUEST_FUNCTION(ApplyStateBMatrix, 0x0DD88B) {
    constexpr GuestVa self = gva::ApplyStateBMatrix;
    frame_enter();
    call_cdecl(*this, gva::StateBGetMode, self);
    const GuestVa replay = call_cdecl(*this, gva::ReplayGetPoseMatrix, self, {load32(arg32(0) + kOwnIndex)});
    guest::copy_matrix(load32(arg32(0) + kNode) + eng_node::kModelling, replay);
    frame_leave();
    ret();
}

// (): in replay mode 4, each player's node given back the matrix his record keeps, and marked
// dirty; in any other mode nothing.
GUEST_FUNCTION(RestoreNodeMatrices, 0x0DD8BF) {
    constexpr GuestVa self = gva::RestoreNodeMatrices;
    frame_enter(8);
    const GuestVa i = cpu.ebp - 4, p = cpu.ebp - 8;
    if (static_cast<int32_t>(call_cdecl(*this, gva::StateBGetMode, self)) == guest::kReplayRestore) {
        for (store32(i, 0); load32(i) < kPlayerCount; store32(i, load32(i) + 1)) {
            store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(i)}));
            if (load32(load32(p) + kNode) != 0) {
                guest::copy_matrix(load32(load32(p) + kNode) + eng_node::kModelling, load32(p) + kNodeMatrix);
                call_cdecl(*this, gva::EngNodeMarkDirty, self, {load32(load32(p) + kNode)});
            }
        }
    }
    frame_leave();
    ret();
}

// (record): the node's matrix = the turn by the second heading, then the position; no tilt, no
// copy, not marked dirty here (the engine's calls mark it).
GUEST_FUNCTION(PlaceObjectNodeSimple, 0x0DD939) {
    constexpr GuestVa self = gva::PlaceObjectNodeSimple;
    frame_enter(24);
    const GuestVa up = cpu.ebp - 12, pos = cpu.ebp - 24;
    guest::put3(up, 0, guest::kOneBits, 0);
    guest::rotate_by_heading(*this, load32(arg32(0) + kNode), up, arg32(0), guest::kReplace, self);
    guest::translate_to_position(*this, load32(arg32(0) + kNode), pos, arg32(0), self);
    frame_leave();
    ret();
}
