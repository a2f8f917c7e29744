// The action replay's frames: one recorded from the scene node, the 22 players and the extra
// player; two played back, blended by the blend value's fraction onto the same nodes and models
// (or onto the matrix block in the lead-in); and the place of one part of one player as the
// replay shows it, for the replay's camera shot.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/node/eng_node.h"
#include "title/state/replay_names.h"
#include "title/state/replay_steps.h"
#include "title/text/match_helpers_names.h"

GUEST_EXTERN(EngMatrixOrthoNormalize, 0x1A45A2)    // (out, in)
GUEST_EXTERN(EngMatrixMarkChanged, 0x1A44E8)       // (matrix) -> matrix
GUEST_EXTERN(EngSkeletonUpdateMatrices, 0x19F71B)  // (engine object)
GUEST_EXTERN(EngMatrixToAxisAngle, 0x1A5B64)       // (matrix, axis, angle, centre) -> matrix
GUEST_EXTERN(EngQuatRotate, 0x17A743)              // (q, axis, angle, combine mode) -> q

// Routines of families beside this one: the match and the object set-up.
GUEST_EXTERN(GetPlayer, 0x08AEC0)             // (index) -> the player record of 0..21, else 0
GUEST_EXTERN(GetMatchSceneNode, 0x08F3BB)     // () -> the match scene node
GUEST_EXTERN(SaveMatchBlock, 0x08F3FC)        // (buffer): the 624 bytes of the match globals copied
GUEST_EXTERN(SetPlayerVec208, 0x0DE34C)       // (record, x, y, z)
GUEST_EXTERN(GetExtraPlayer, 0x12ECAF)        // (index) -> the extra player's record for 0, else 0
GUEST_EXTERN(SyncAllSidePositions, 0x159575)  // ()

namespace guest {
namespace {
using namespace replay;
constexpr uint32_t kModeRecord = 0, kModePlayback = 1, kModeReplay = 2, kModeLeadIn = 4;
// Player records (the extra player's alike): the engine node, a matrix of the record's own, the
// model instance; a model's engine object; a node's modelling matrix.
constexpr uint32_t kRecNode = 4, kRecMatrix = 16, kRecModel = 148, kModelEngineObject = 8, kNodeMatrix = 16;
constexpr uint32_t kMatchBlockBytes = 624, kBlockSceneNode = 8, kBlockSceneMatrix = 16;
constexpr uint32_t kOneBits = 0x3F800000u, kQuarterTurnBits = 0x42B40000u;  // 1.0, 90.0
constexpr uint32_t kCombinePrepend = 2;
// A zero w stands in as 2^-20 of its sign, so that x/w, y/w and z/w stay finite.
constexpr uint32_t kTinyWBits = 0x35800000u, kSignBit = 0x80000000u;
// The node matrix of full playback: (x, y, z) to (x, z, -y), at the origin; rows +0 to +48.
constexpr uint32_t kFixedRows[4][3] = {
    {0x3F800000u, 0, 0}, {0, 0, 0xBF800000u}, {0, 0x3F800000u, 0}, {0, 0, 0}};
constexpr uint32_t kRowsInOrder[4] = {48, 32, 16, 0};

uint32_t mode_word() { return field(kMode); }

void copy_words(GuestVa to, GuestVa from, uint32_t words) {
    for (uint32_t i = 0; i < words; ++i) store32(to + 4 * i, load32(from + 4 * i));
}

// The record's model and node when it has both, else false.
bool posable(GuestVa record, GuestVa& model, GuestVa& node) {
    if (record == 0) return false;
    model = load32(record + kRecModel);
    node = load32(record + kRecNode);
    return model != 0 && node != 0;
}

// The blend weight f from the blend value, into a float local.
void take_fraction(Routine& rt, GuestVa f, GuestVa self) {
    push32(field(kBlend));
    rt.call(gva::FloatFraction, self);
    pop_args(4);
    rt.fstp_f32(f);
}

// dst = a + (b - a) x f, the difference, the product and the sum each rounded to a float.
void lerp(Routine& rt, GuestVa a, GuestVa b, GuestVa f, GuestVa tmp, GuestVa dst) {
    rt.fld_f32(b);
    rt.fsub(loadf32(a));
    rt.fstp_f32(tmp);
    rt.fld_f32(tmp);
    rt.fmul(loadf32(f));
    rt.fstp_f32(tmp);
    rt.fld_f32(tmp);
    rt.fadd(loadf32(a));
    rt.fstp_f32(dst);
}

// ---- Recording ----

struct RecordLocals {
    GuestVa block, q, r, q0, save, axis, angle, centre, unit;
};
constexpr uint32_t kRecordLocals = 772;
RecordLocals record_locals() {
    const GuestVa b = cpu.ebp;
    return {b - 624, b - 640, b - 652, b - 668, b - 732, b - 744, b - 748, b - 760, b - 772};
}

// Part j's translation into the pose, its rotation as (x/w, y/w, z/w); q keeps the quaternion.
void record_part(Routine& rt, const RecordLocals& l, GuestVa model, GuestVa pose, uint32_t j, GuestVa self) {
    call_cdecl(rt, gva::GetPartPoint, self, {model, l.q, pose + kPartPositions + 12 * j, j});
    if ((load32(l.q + 12) & ~kSignBit) == 0) store32(l.q + 12, (load32(l.q + 12) & kSignBit) | kTinyWBits);
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(l.q + c);
        rt.fdiv(loadf32(l.q + 12));
        rt.fstp_f32(pose + kPartRotations + 12 * j + c);
    }
}

// The root transform in the replay's axes: part 0's place as the node (or, in the lead-in, the
// record's own matrix lent to the node for the moment) puts it, stored (x, -z, y); part 0's
// rotation turned by the node matrix's and by a quarter turn about x.
void record_root(Routine& rt, const RecordLocals& l, GuestVa p, GuestVa model, GuestVa node, GuestVa pose,
                 GuestVa self) {
    if (mode_word() == kModeRecord) {
        call_cdecl(rt, gva::GetPartMatrixPos, self, {model, l.r, 0});
    } else if (mode_word() == kModeLeadIn) {
        copy_words(l.save, node + kNodeMatrix, 16);
        copy_words(node + kNodeMatrix, p + kRecMatrix, 16);
        call_cdecl(rt, gva::EngMatrixMarkChanged, self, {node + kNodeMatrix});
        call_cdecl(rt, gva::RunObjectModel, self, {model});
        call_cdecl(rt, gva::GetPartMatrixPos, self, {model, l.r, 0});
        copy_words(node + kNodeMatrix, l.save, 16);
        call_cdecl(rt, gva::EngMatrixMarkChanged, self, {node + kNodeMatrix});
    }
    store32(pose + kRootPosition, load32(l.r));
    rt.fld_f32(l.r + 8);
    rt.fchs();
    rt.fstp_f32(pose + kRootPosition + 4);
    store32(pose + kRootPosition + 8, load32(l.r + 4));
    copy_words(l.q0, l.q, 4);
    call_cdecl(rt, gva::EngMatrixToAxisAngle, self, {pose, l.axis, l.angle, l.centre});
    call_cdecl(rt, gva::EngQuatRotate, self, {l.q0, l.axis, load32(l.angle), kCombinePrepend});
    store32(l.unit, kOneBits);
    store32(l.unit + 4, 0);
    store32(l.unit + 8, 0);
    call_cdecl(rt, gva::EngQuatRotate, self, {l.q0, l.unit, kQuarterTurnBits, kCombinePrepend});
    copy_words(pose + kRootRotation, l.q0, 4);
}

// ---- Playback ----

struct ApplyLocals {
    GuestVa f, qa, qb, q, p, v, tmp;
};
constexpr uint32_t kApplyLocals = 80;
ApplyLocals apply_locals() {
    const GuestVa b = cpu.ebp;
    return {b - 4, b - 20, b - 36, b - 52, b - 64, b - 76, b - 80};
}

// The first three floats of each row of D blended from SA and SB, rows from the translation up;
// with fixed rows, full playback's node matrix instead.
void row_blend(Routine& rt, const ApplyLocals& l, GuestVa sa, GuestVa sb, GuestVa d, bool fixed) {
    for (uint32_t r = 0; r < 4; ++r) {
        const uint32_t row = kRowsInOrder[r];
        for (uint32_t c = 0; c < 3; ++c) {
            if (fixed)
                store32(d + row + 4 * c, kFixedRows[row / 16][c]);
            else
                lerp(rt, sa + row + 4 * c, sb + row + 4 * c, l.f, l.tmp, d + row + 4 * c);
        }
    }
    call_cdecl(rt, gva::EngMatrixOrthoNormalize, gva::ReplayApplyFrame, {d, d});
}

// The rotations at ra and rb blended and normalised into q, the positions at pa and pb into p,
// and set as part j of the model.
void set_blended(Routine& rt, const ApplyLocals& l, GuestVa model, GuestVa ra, GuestVa rb, GuestVa pa,
                 GuestVa pb, uint32_t j) {
    constexpr GuestVa self = gva::ReplayApplyFrame;
    call_cdecl(rt, gva::AnimQuatSlerp, self, {ra, rb, load32(l.f), l.q});
    call_cdecl(rt, gva::QuatNormalize, self, {l.q});
    for (uint32_t c = 0; c < 12; c += 4) lerp(rt, pa + c, pb + c, l.f, l.tmp, l.p + c);
    call_cdecl(rt, gva::ModelSetBoneTransform, self, {model, l.q, l.p, j});
}

// Part j from the stored (x/w, y/w, z/w) of poses EA and EB, each completed with w = 1.0.
void part_blend(Routine& rt, const ApplyLocals& l, GuestVa model, GuestVa ea, GuestVa eb, uint32_t j) {
    const uint32_t rot = kPartRotations + 12 * j, pos = kPartPositions + 12 * j;
    copy_words(l.qa, ea + rot, 3);
    store32(l.qa + 12, kOneBits);
    copy_words(l.qb, eb + rot, 3);
    store32(l.qb + 12, kOneBits);
    set_blended(rt, l, model, l.qa, l.qb, ea + pos, eb + pos, j);
}

// Every part of the model from poses EA and EB, in full playback part 0 from the root fields
// (which the skeleton then takes), and the skeleton rebuilt.
void pose_model(Routine& rt, const ApplyLocals& l, GuestVa model, GuestVa ea, GuestVa eb, bool root) {
    for (uint32_t j = 0; j < kParts; ++j) {
        part_blend(rt, l, model, ea, eb, j);
        if (j == 0 && root)
            set_blended(rt, l, model, ea + kRootRotation, eb + kRootRotation, ea + kRootPosition,
                        eb + kRootPosition, 0);
    }
    call_cdecl(rt, gva::EngSkeletonUpdateMatrices, gva::ReplayApplyFrame, {load32(model + kModelEngineObject)});
}
}  // namespace
}  // namespace guest

// (frame index): the scene node's matrix, then each player's node matrix, 21 parts and root
// transform, then the extra player's node matrix and parts, from the sources of the mode (the
// lead-in takes the matrices the records and the match globals keep). A player without record,
// model or node keeps the pose the frame had.
GUEST_FUNCTION(ReplayRecordFrame, 0x131C5B) {
    using namespace guest;
    using namespace guest::replay;
    constexpr GuestVa self = gva::ReplayRecordFrame;
    frame_enter(kRecordLocals);
    const RecordLocals l = record_locals();
    // The root position has no source outside recording and the lead-in, where it stays zero.
    for (uint32_t c = 0; c < 12; c += 4) store32(l.r + c, 0);
    const GuestVa frame = frame_at(arg32(0));
    call_cdecl(*this, gva::SaveMatchBlock, self, {l.block});
    const bool lead_in = mode_word() == kModeLeadIn;
    if (lead_in)
        copy_words(frame + kSceneMatrixAt, l.block + kBlockSceneMatrix, 16);
    else
        copy_words(frame + kSceneMatrixAt, load32(l.block + kBlockSceneNode) + kNodeMatrix, 16);
    for (uint32_t i = 0; i < kPlayers; ++i) {
        const GuestVa p = call_cdecl(*this, gva::GetPlayer, self, {i});
        GuestVa model = 0, node = 0;
        if (!posable(p, model, node)) continue;
        const GuestVa pose = frame + kPoseBytes * i;
        if (lead_in || mode_word() == kModeReplay)
            copy_words(pose, p + kRecMatrix, 16);
        else
            copy_words(pose, node + kNodeMatrix, 16);
        for (uint32_t j = 0; j < kParts; ++j) {
            record_part(*this, l, model, pose, j, self);
            if (j == 0) record_root(*this, l, p, model, node, pose, self);
        }
    }
    const GuestVa e = call_cdecl(*this, gva::GetExtraPlayer, self, {0});
    if (GuestVa model = 0, node = 0; posable(e, model, node)) {
        const GuestVa pose = frame + kExtraPose;
        for (uint32_t j = 0; j < kParts; ++j) record_part(*this, l, model, pose, j, self);
        copy_words(pose, (mode_word() == kModeLeadIn ? e + kRecMatrix : node + kNodeMatrix), 16);
    }
    frame_leave();
    ret();
}

// (): frames A and B blended by the blend value's fraction: the scene node's matrix, each
// player's parts, skeleton, node matrix and +208 vector, then the extra player's parts, skeleton
// and node matrix. The lead-in writes the matrices into the matrix block and leaves the nodes
// (still marked); full playback gives the players the fixed node matrix and part 0 the root
// transform. A player without record, model or node is left alone.
GUEST_FUNCTION(ReplayApplyFrame, 0x1306D2) {
    using namespace guest;
    using namespace guest::replay;
    constexpr GuestVa self = gva::ReplayApplyFrame;
    frame_enter(kApplyLocals);
    const ApplyLocals l = apply_locals();
    take_fraction(*this, l.f, self);
    const GuestVa fa = frame_at(field(kFrameA)), fb = frame_at(field(kFrameB));
    const GuestVa scene = call_cdecl(*this, gva::GetMatchSceneNode, self);
    const bool lead_in = mode_word() == kModeLeadIn;
    row_blend(*this, l, fa + kSceneMatrixAt, fb + kSceneMatrixAt, lead_in ? kSceneMatrix : scene + kNodeMatrix,
              false);
    call_cdecl(*this, gva::EngNodeMarkDirty, self, {scene});
    for (uint32_t i = 0; i < kPlayers; ++i) {
        const GuestVa p = call_cdecl(*this, gva::GetPlayer, self, {i});
        GuestVa model = 0, node = 0;
        if (!posable(p, model, node)) continue;
        const GuestVa ea = fa + kPoseBytes * i, eb = fb + kPoseBytes * i;
        const bool playback = mode_word() == kModePlayback;
        pose_model(*this, l, model, ea, eb, playback);
        row_blend(*this, l, ea, eb, lead_in ? kPoseMatrices + kMatrixBytes * i : node + kNodeMatrix, playback);
        call_cdecl(*this, gva::EngMatrixMarkChanged, self, {node + kNodeMatrix});
        call_cdecl(*this, gva::EngNodeMarkDirty, self, {node});
        call_cdecl(*this, gva::GetPartMatrixPos, self, {model, l.v, 0});
        call_cdecl(*this, gva::SetPlayerVec208, self, {p, load32(l.v), load32(l.v + 4), load32(l.v + 8)});
    }
    call(gva::SyncAllSidePositions, self);
    const GuestVa x = call_cdecl(*this, gva::GetExtraPlayer, self, {0});
    if (GuestVa model = 0, node = 0; posable(x, model, node)) {
        const GuestVa ea = fa + kExtraPose, eb = fb + kExtraPose;
        pose_model(*this, l, model, ea, eb, false);
        row_blend(*this, l, ea, eb, lead_in ? kPoseMatrices + kMatrixBytes * kPlayers : node + kNodeMatrix, false);
        call_cdecl(*this, gva::EngNodeMarkDirty, self, {node});
    }
    frame_leave();
    ret();
}

// (player record, part, out): the part's place at the replay's moment: its position and the
// node's translation in the player's pose, each blended between frames A and B, the position
// turned (x, z, -y) and added to the translation, then the part's rest offset added.
GUEST_FUNCTION(ReplayBonePosition, 0x12FC9D) {
    using namespace guest;
    using namespace guest::replay;
    constexpr GuestVa self = gva::ReplayBonePosition;
    frame_enter(44);
    const GuestVa f = cpu.ebp - 4, o = cpu.ebp - 16, p = cpu.ebp - 28, t = cpu.ebp - 40, tmp = cpu.ebp - 44;
    const uint32_t i = load32(arg32(0));
    take_fraction(*this, f, self);
    call_cdecl(*this, gva::ModelGetBuiltinRestPos, self, {arg32(1), o});
    const GuestVa a = frame_at(field(kFrameA)) + kPoseBytes * i, b = frame_at(field(kFrameB)) + kPoseBytes * i;
    const uint32_t part = kPartPositions + 12 * arg32(1);
    for (uint32_t c = 0; c < 12; c += 4) lerp(*this, a + part + c, b + part + c, f, tmp, p + c);
    for (uint32_t c = 0; c < 12; c += 4) lerp(*this, a + kTranslationRow + c, b + kTranslationRow + c, f, tmp, t + c);
    const GuestVa out = arg32(2);
    fld_f32(p);
    fadd(loadf32(t));
    fstp_f32(out);
    fld_f32(p + 8);
    fadd(loadf32(t + 4));
    fstp_f32(out + 4);
    fld_f32(p + 4);
    fchs();
    fadd(loadf32(t + 8));
    fstp_f32(out + 8);
    for (uint32_t c = 0; c < 12; c += 4) {
        fld_f32(out + c);
        fadd(loadf32(o + c));
        fstp_f32(out + c);
    }
    frame_leave();
    ret();
}
