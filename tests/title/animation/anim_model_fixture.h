#pragma once
// Fixture of the model tests: the script fixture with a set of five parts (root, left and right
// mirror partners, a part that is its own partner, one without a partner), a skeleton of eight
// nodes whose ids run backwards (node k has id 7 - k, so no part's node is the last) with
// EngSkeletonIdToIndex over them, the
// built-in rest table and its words, and a bank of animations of rotation-and-position tracks
// for the parts (each part its own motion).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/title/animation/anim_script_fixture.h"

namespace anim_test {
inline constexpr GuestVa kSkeleton = 0x00700000, kNodeInfo = 0x00701000;
inline constexpr uint32_t kNodes = 8, kKeyStride = 40, kModelParts = 5;
enum ModelPart : uint32_t { kRoot, kLeft, kRight, kSelf, kLone };
// Rest entry i of the built-in table: (i, 10 + i, -i) halved.
inline float rest_of(uint32_t i, uint32_t c) { return 0.5f * (c == 0 ? float(i) : c == 1 ? 10.0f + float(i) : -float(i)); }
// A pose: rotation x, y, z, w and position x, y, z.
using Pose = std::array<float, 7>;
}  // namespace anim_test

class AnimModelTest : public AnimScriptTest {
protected:
    void SetUp() override;
    GuestVa make_model() { return call(gva::ModelInstanceCreate, {text("model.asd"), anim_test::kSkeleton}); }
    // A bank of animations, each with a type 6 track per part listed (seed varies the motion);
    // their ids.
    std::vector<uint32_t> load_motions(const std::vector<std::pair<std::string, std::vector<uint32_t>>>& anims);
    static GuestVa part_record(GuestVa model, uint32_t i) { return load32(model + anim::kMdlParts) + anim::kPartBytes * i; }
    static GuestVa key_of_node(uint32_t node) { return anim_test::kSkeleton + anim::kSkKeys + anim_test::kKeyStride * node; }
    static GuestVa key_of(GuestVa model, uint32_t i) { return key_of_node(load32(part_record(model, i) + anim::kPrNode)); }
    // The pose at va (rotation) and va + 16 (position) of a part record, or of a skeleton key.
    static anim_test::Pose record_pose(GuestVa model, uint32_t i);
    static anim_test::Pose key_pose(GuestVa model, uint32_t i);
    // The track of the part's own motion in an animation evaluated at a time (slot -1, on a
    // scratch record with the part's rest position): the reference of the pose tests.
    anim_test::Pose motion(uint32_t anim, uint32_t part, float time, GuestVa model);
    static anim_test::Pose reflected(anim_test::Pose p) {
        p[1] = -p[1], p[2] = -p[2], p[4] = -p[4];
        return p;
    }
};
