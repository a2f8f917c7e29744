// Small pieces of the match logic that other parts of the game reach: the 0-255 chance test of the
// audio cues and a random value between two four-float vectors (both on the run-time's rand), a
// rotation about a point for screen elements, a point carried by an object's node, the matrix of
// a player's model part, a record's +80 address, and copies of the player table and of the
// record-sized block after it to and from a caller's buffer.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/match/logic/logic_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"

// The math family's routines no header names.
GUEST_EXTERN(Mat4Identity, 0x052D7B)
GUEST_EXTERN(Mat4RotateZ, 0x05B8F4)

// The engine's skeleton matrices, which no engine header names.
GUEST_EXTERN(EngSkeletonGetMatrices, 0x19E5B3)

// Routines of the object set-up beside the match code.
GUEST_EXTERN(IsExtraPlayer, 0x12EC64)

using namespace player_record;

namespace guest {
namespace {
// The divisor that scales a draw of rand into the unit range.
constexpr GuestVa kRandScale = 0x232364;
constexpr uint32_t kParityChance = 128;
// A model's part records (120 bytes each) and a part record's matrix index; parts and matrices
// 0..25; a matrix of 64 bytes.
constexpr uint32_t kModelParts = 12, kPartBytes = 120, kPartMatrix = 44, kPartCount = 26, kMatrixBytes = 64;
constexpr uint32_t kField80 = 80;
// The block of a record's size after the table, and the 16 bytes between, which no copy takes.
constexpr GuestVa kSpareRecord = kSnapshotArea;

// memcpy(to, from, bytes), its result left in eax.
void copy_block(Routine& rt, GuestVa to, GuestVa from, uint32_t bytes, GuestVa self) {
    call_cdecl(rt, gva::CrtMemcpy, self, {to, from, bytes});
}

// A float word with its sign changed on the x87, as the argument pushed for it.
uint32_t negated(Routine& rt, GuestVa va) {
    rt.fld_f32(va);
    rt.fchs();
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    return pop32();
}
}  // namespace
}  // namespace guest

// (n) -> 1 or 0: one draw of rand; 128 tests its lowest bit, any other n whether its low byte is
// at most n (signed), so 255 and above always pass and a negative n never does.
GUEST_FUNCTION(RandomChance256, 0x0CA820) {
    constexpr GuestVa self = gva::RandomChance256;
    frame_enter();
    if (arg32(0) == guest::kParityChance) {
        cpu.eax = call_cdecl(*this, gva::CrtRand, self) & 1;
    } else {
        const int32_t r = static_cast<int32_t>(call_cdecl(*this, gva::CrtRand, self) & 0xFF);
        cpu.eax = r <= static_cast<int32_t>(arg32(0)) ? 1 : 0;
    }
    frame_leave();
    ret();
}

// (low, high, out) -> out: out[i] = low[i] + (high[i] - low[i]) rand() / D for i = 0..3 in turn,
// one draw each.
GUEST_FUNCTION(RandomVec4Between, 0x0CA8F0) {
    constexpr GuestVa self = gva::RandomVec4Between;
    frame_enter(4);
    const GuestVa draw = cpu.ebp - 4;
    for (uint32_t i = 0; i < 4; ++i) {
        store32(draw, call_cdecl(*this, gva::CrtRand, self));
        fld_f32(arg32(1) + 4 * i);
        fsub(loadf32(arg32(0) + 4 * i));
        fild32(draw);
        fmulp(1);
        fdiv(K(guest::kRandScale));
        fadd(loadf32(arg32(0) + 4 * i));
        fstp_f32(arg32(2) + 4 * i);
    }
    cpu.eax = arg32(2);
    frame_leave();
    ret();
}

// (out, angle, centre): out = T(centre) Rz(angle) T(-centre), the translation in the fourth
// column: a point turned about (cx, cy) with z unchanged.
GUEST_FUNCTION(Mat4RotateZAbout, 0x0CA86C) {
    constexpr GuestVa self = gva::Mat4RotateZAbout;
    frame_enter(128);
    const GuestVa m = cpu.ebp - 64, n = cpu.ebp - 128;
    auto centre = [&] { return arg32(2); };
    call_cdecl(*this, gva::Mat4Identity, self, {m});
    const uint32_t z = guest::negated(*this, centre() + 8);
    const uint32_t y = guest::negated(*this, centre() + 4);
    const uint32_t x = guest::negated(*this, centre() + 0);
    call_cdecl(*this, gva::Mat4TranslateColumn, self, {n, m, x, y, z});
    call_cdecl(*this, gva::Mat4RotateZ, self, {m, n, arg32(1)});
    call_cdecl(*this, gva::Mat4TranslateColumn, self,
               {arg32(0), m, load32(centre() + 0), load32(centre() + 4), load32(centre() + 8)});
    frame_leave();
    ret();
}

// (object, point, out): out = (point, 1) W with W the world matrix of the object's node (+4),
// through the column product of W's first three columns with its translation row as the fourth.
GUEST_FUNCTION(TransformPointByNode, 0x0CB001) {
    constexpr GuestVa self = gva::TransformPointByNode;
    frame_enter(52);
    const GuestVa t = cpu.ebp - 48, w = cpu.ebp - 52;
    store32(w, call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {load32(arg32(0) + kNode)}));
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 4; ++j) store32(t + 16 * i + 4 * j, load32(load32(w) + 16 * j + 4 * i));
    call_cdecl(*this, gva::MatMulVec, self, {arg32(2), t, arg32(1)});
    frame_leave();
    ret();
}

// (object, part) -> the 64-byte matrix of the part of a player's (or the extra record's) model,
// or 0 for anything missing: no object, a record of neither kind, no skeleton, model or part
// records, a part or its matrix index outside 0..25, no matrix array.
GUEST_FUNCTION(GetObjectPartMatrix, 0x0CB0A7) {
    constexpr GuestVa self = gva::GetObjectPartMatrix;
    frame_enter(4);
    const GuestVa index = cpu.ebp - 4;
    auto object = [&] { return arg32(0); };
    auto none = [&] {
        cpu.eax = 0;
        frame_leave();
        ret();
    };
    if (object() == 0) return none();
    if (call_cdecl(*this, gva::IsPlayer, self, {object()}) == 0 &&
        call_cdecl(*this, gva::IsExtraPlayer, self, {object()}) == 0)
        return none();
    if (load32(object() + kModelObject) == 0 || load32(object() + kModel) == 0 ||
        load32(load32(object() + kModel) + guest::kModelParts) == 0)
        return none();
    const int32_t part = static_cast<int32_t>(arg32(1));
    if (part < 0 || part >= static_cast<int32_t>(guest::kPartCount)) return none();
    store32(index, load32(load32(load32(object() + kModel) + guest::kModelParts) + guest::kPartBytes * arg32(1) +
                          guest::kPartMatrix));
    const int32_t m = static_cast<int32_t>(load32(index));
    if (m < 0 || m >= static_cast<int32_t>(guest::kPartCount)) return none();
    const GuestVa mats = call_cdecl(*this, gva::EngSkeletonGetMatrices, self, {load32(object() + kModelObject)});
    if (mats == 0) return none();
    cpu.eax = mats + guest::kMatrixBytes * load32(index);
    frame_leave();
    ret();
}

// (record) -> record + 80. Two copies of one routine, both reached through function pointers.
GUEST_FUNCTION(GetRecordField80Address, 0x0CB09C, 0x12ECDE) {
    cpu.eax = stack_arg32(0) + guest::kField80;
    ret();
}

// (buffer) -> memcpy's result: the table or the block after it from or into the buffer, bytes as
// they stand.
GUEST_FUNCTION(RestorePlayerTable, 0x0CAF6E) {
    guest::copy_block(*this, kPlayers, stack_arg32(0), kTableBytes, gva::RestorePlayerTable);
    ret();
}
GUEST_FUNCTION(RestoreSpareRecord, 0x0CAF89) {
    guest::copy_block(*this, guest::kSpareRecord, stack_arg32(0), kPlayerBytes, gva::RestoreSpareRecord);
    ret();
}
GUEST_FUNCTION(SavePlayerTable, 0x0CAFA4) {
    guest::copy_block(*this, stack_arg32(0), kPlayers, kTableBytes, gva::SavePlayerTable);
    ret();
}
GUEST_FUNCTION(SaveSpareRecord, 0x0CAFBF) {
    guest::copy_block(*this, stack_arg32(0), guest::kSpareRecord, kPlayerBytes, gva::SaveSpareRecord);
    ret();
}
