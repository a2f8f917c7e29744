#pragma once
// Fixture of the member-test, level and fade tests: the engine fixture with a current view whose
// six planes bound the box |x|, |y|, |z| <= 10 (normals outward, plane 0 the near z = -10), a
// group of three members over plain node records, and the engine's node, matrix and vector
// services faked in plain C++ (orthonormalisation by row lengths, affine inverse in double).
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/title/engine/engine_fixture.h"
#include "title/engine/upper/group/group_view_names.h"

namespace group_view_test {
inline constexpr GuestVa kView = engine_test::kScratch, kCamera = kView + 0x200,
                         kTestGroup = engine_test::kScratch + 0x1000, kMemberArray = kTestGroup + 0x100,
                         kNodes = engine_test::kScratch + 0x4000, kSet = engine_test::kScratch + 0x3000;
inline constexpr uint32_t kCount = 3;
inline constexpr GuestVa kLevelFn = 0x1C9000, kFadeFn = 0x1C9004;
// Nodes: member i at kNodes + 0x100 i, ground at +0x400, lights at +0x500 + 0x100 j.
inline constexpr GuestVa kGround = kNodes + 0x400;
inline GuestVa member(uint32_t i) { return kMemberArray + 252 * i; }
inline GuestVa member_node(uint32_t i) { return kNodes + 0x100 * i; }
inline GuestVa light_node(uint32_t j) { return kNodes + 0x500 + 0x100 * j; }
}  // namespace group_view_test

class GroupViewTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Node world matrices: rows right, up, at (scaled axes) and position.
    static void place(GuestVa node, float x, float y, float z, float scale = 1.0f);
    static void set_plane(uint32_t i, float nx, float ny, float nz, float distance);
    // The member's bounding sphere in its node's frame.
    static void sphere(uint32_t i, float x, float y, float z, float r);
    // Shadow set with the given lights at positions; the ground plane y = 0.
    static void shadow_set(std::vector<std::array<float, 3>> lights);
    static void tables(const uint32_t own[3], const uint32_t shadow[3]);

    void on(GuestVa va, std::function<void()> f) { fakes_.push_back(std::make_unique<ScopedFake>(va, std::move(f))); }

private:
    std::vector<std::unique_ptr<ScopedFake>> fakes_;
};
