#pragma once
// The action replay's tests on the state fixture: the state object at 0x3B35F0 set up by its own
// init over a fake buffer of a few frames, the driver's counters, the 22 players, the extra
// player and the match scene node as records in guest memory (engine nodes with their matrices,
// models whose part records and skeleton keys the real part readers and writers use), and the
// neighbours faked on the fixture's CallLog: the engine's matrix, node and skeleton routines,
// the part matrix position, the player table and the match globals.
#include <array>
#include <cstdint>
#include <vector>

#include "tests/title/state/state_fixture.h"
#include "title/state/replay_names.h"

GUEST_EXTERN(TitleCalloc, 0x073DB1)
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetExtraPlayer, 0x12ECAF)
GUEST_EXTERN(GetMatchSceneNode, 0x08F3BB)
GUEST_EXTERN(SaveMatchBlock, 0x08F3FC)
GUEST_EXTERN(SetPlayerVec208, 0x0DE34C)
GUEST_EXTERN(SyncAllSidePositions, 0x159575)
GUEST_EXTERN(EngMatrixOrthoNormalize, 0x1A45A2)
GUEST_EXTERN(EngMatrixMarkChanged, 0x1A44E8)
GUEST_EXTERN(EngNodeMarkDirty, 0x1AEDED)
GUEST_EXTERN(EngSkeletonUpdateMatrices, 0x19F71B)
GUEST_EXTERN(EngMatrixToAxisAngle, 0x1A5B64)
GUEST_EXTERN(EngQuatRotate, 0x17A743)
GUEST_EXTERN(GetPartMatrixPos, 0x0E07F0)
GUEST_EXTERN(RunObjectModel, 0x0E07D0)
GUEST_EXTERN(ModelSetBoneTransform, 0x0193B0)
GUEST_EXTERN(AnimQuatSlerp, 0x018A44)
GUEST_EXTERN(QuatNormalize, 0x0189BF)

namespace replay_test {
// The fake buffer: a few frames at a fixed place, its word set by the state object's init.
inline constexpr GuestVa kBuffer = 0x01000000;
inline constexpr uint32_t kBufferFrames = 16;
inline constexpr GuestVa kMatchGlobals = 0x33EDE0;
// Player records: their own index, the node, the record's matrix, the model, the +208 vector.
inline constexpr uint32_t kRecIndex = 0, kRecNode = 4, kRecMatrix = 16, kRecModel = 148, kRecVec208 = 208;
inline constexpr uint32_t kNodeMatrix = 16;
inline constexpr uint32_t kExtra = 22;
// A part's rotation quaternion and translation as the model's skeleton keeps them.
struct Part {
    std::array<float, 4> q{0, 0, 0, 1};
    std::array<float, 3> p{};
};
}  // namespace replay_test

class ReplayTest : public StateTest {
protected:
    void SetUp() override;

    // Entity e (0..21 a player, 22 the extra player): its record, node and model.
    struct Entity {
        GuestVa record = 0, node = 0, model = 0, skeleton = 0, engine_object = 0;
    };
    Entity entity[23];
    GuestVa scene_node = 0;
    // What GetPlayer and GetExtraPlayer answer: the records, or 0 where set to false.
    bool present[23];

    static uint32_t get(uint32_t field) { return load32(guest::replay::kState + field); }
    static void set(uint32_t field, uint32_t v) { store32(guest::replay::kState + field, v); }
    static void set_blend(float v) { store32(guest::replay::kState + guest::replay::kBlend, fw(v)); }

    // Frame n of the fake buffer, pose i of it.
    static GuestVa frame(uint32_t n) { return replay_test::kBuffer + n * guest::replay::kFrameBytes; }
    static GuestVa pose(uint32_t n, uint32_t i) { return frame(n) + i * guest::replay::kPoseBytes; }

    // Part j of entity e's model, read from and written to its skeleton key.
    replay_test::Part part(uint32_t e, uint32_t j) const;
    void set_part(uint32_t e, uint32_t j, const replay_test::Part& part);
    static void put_matrix(GuestVa m, const state_test::Mat4& v);
    static state_test::Mat4 matrix(GuestVa m);

    // The fakes of the frames' neighbours: the engine's orthonormaliser, node, matrix and skeleton
    // marks recorded only; GetPartMatrixPos answers the translation row of the entity's node
    // matrix as it stands at the call; the axis and angle of a matrix answered as axis_answer and
    // angle_answer; EngQuatRotate recorded with the quaternion it was given and turning it by
    // adding the angle to w (so the order of the turns shows in the result).
    void fake_frame_neighbours();
    struct Rotate {
        std::array<float, 4> q;
        std::array<float, 3> axis;
        float angle;
        uint32_t mode;
    };
    std::vector<Rotate> rotates;
    std::array<float, 3> axis_answer{0, 1, 0};
    float angle_answer = 30.0f;
    // The node matrix of each entity as it stood when its model was run.
    std::vector<state_test::Mat4> run_matrices;
};
