/*
 * Checks the calls that start, stop, move and flag an effect group by building records in guest
 * memory, calling the guest routine and reading the words back. A group's position comes from its
 * own first words or from a vector it follows, optionally through a matrix, and a start copies the
 * result into the current position. Stopping only marks the group, so the particles go back at the
 * next start or update. Marker values in neighbouring words show which bytes a routine leaves
 * alone.
 */
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/effects_fixture.h"

using namespace effects;
using namespace effects_test;

namespace {
constexpr GuestVa kVec = kScratch + 0x100, kMatrix = kScratch + 0x200, kOut = kScratch + 0x300;

class EffectObjectsTest : public EffectsTest {
protected:
    // Rows (0, 1, 0), (-1, 0, 0), (0, 0, 1): a quarter turn about z; then the translation row.
    static void put_matrix(const Vec3& translation, bool turn) {
        // Points are row vectors: the result is x times row 0, plus y times row 1, plus z times
        // row 2, plus the translation row. With the turn, (x, y, z) becomes (-y, x, z) before the
        // translation.
        const float rows[4][3] = {{turn ? 0.0f : 1.0f, turn ? 1.0f : 0.0f, 0},
                                  {turn ? -1.0f : 0.0f, turn ? 0.0f : 1.0f, 0},
                                  {0, 0, 1},
                                  {translation[0], translation[1], translation[2]}};
        for (uint32_t r = 0; r < 4; ++r) {
            for (uint32_t c = 0; c < 3; ++c) guest_store<float>(kMatrix + 16 * r + 4 * c, rows[r][c]);
            // The fourth word is 0 in the translation row too, so a transform that scaled the
            // translation by it would lose the translation.
            store32(kMatrix + 16 * r + 12, 0);
        }
    }
    // The length n is in bytes, not words. Comparing raw words also works for NaN, which never
    // equals itself as a float.
    static std::vector<uint32_t> words(GuestVa va, uint32_t n) {
        std::vector<uint32_t> w;
        for (uint32_t i = 0; i < n; i += 4) w.push_back(load32(va + i));
        return w;
    }
};

TEST_F(EffectObjectsTest, StartingAGroupTakesItsPositionFromItsSource) {
    // A followed vector: its x, y, z become the current position (+28 is left).
    const GuestVa g = new_group(0);
    put_vec(kVec, {1, 2, 3});
    store32(kVec + 12, 0x77);
    store32(g + kGroupPos, kVec);
    // This differs from the 0x77 behind the source vector, so copying four words instead of three
    // would show.
    store32(g + kGroupCurrent + 12, 0x55);
    store32(g + kGroupTicks, 9);
    store32(g + kGroupCursor, 4);
    call_guest_v(gva::SetEffectActive, {g, 1});
    EXPECT_EQ(load16(g + kGroupFlags), kFlagActive);
    EXPECT_EQ(get_vec(g + kGroupCurrent), (Vec3{1, 2, 3}));
    EXPECT_EQ(load32(g + kGroupCurrent + 12), 0x55u);
    EXPECT_EQ(load32(g + kGroupTicks), 0u);
    EXPECT_EQ(load32(g + kGroupCursor), 0u);
    // The result is the flag bit itself, 4 rather than 1, so callers have to test for nonzero.
    EXPECT_EQ(call_guest(gva::IsEffectActive, {g}), 4u);

    // Running: nothing changes, not even the position.
    put_vec(kVec, {7, 8, 9});
    store32(g + kGroupTicks, 5);
    // A snapshot of the whole record, so a repeated start that touches even one word is caught.
    const auto before = words(g, kGroupBytes);
    call_guest_v(gva::SetEffectActive, {g, 1});
    EXPECT_EQ(words(g, kGroupBytes), before);

    // Off keeps everything but the flag; a restart with a matrix stores the transformed point.
    call_guest_v(gva::SetEffectActive, {g, 0});
    EXPECT_EQ(call_guest(gva::IsEffectActive, {g}), 0u);
    EXPECT_EQ(load32(g + kGroupTicks), 5u);
    put_matrix({10, 20, 30}, true);
    store32(g + kGroupMatrix, kMatrix);
    call_guest_v(gva::SetEffectActive, {g, 1});
    // The source is now (7, 8, 9), which the turn and translation make (2, 27, 39).
    EXPECT_EQ(get_vec(g + kGroupCurrent), (Vec3{10 - 8, 20 + 7, 30 + 9}));
    // GetEffectWorldPos transforms the source again, GetEffectPos does not.
    call_guest_v(gva::GetEffectWorldPos, {kOut, kOut + 16, g});
    // The first output receives the untransformed source, the second the transformed point.
    EXPECT_EQ(get_vec(kOut), (Vec3{7, 8, 9}));
    EXPECT_EQ(get_vec(kOut + 16), (Vec3{2, 27, 39}));
    store32(g + kGroupMatrix, 0);
    call_guest_v(gva::GetEffectWorldPos, {kOut, kOut + 16, g});
    // Without a matrix both outputs are the same point.
    EXPECT_EQ(get_vec(kOut + 16), (Vec3{7, 8, 9}));
}

TEST_F(EffectObjectsTest, AStartAfterAStopReleasesTheParticlesFirst) {
    const GuestVa g = new_group(kFlagOwnPos);
    call_guest_v(gva::SetEffectPos, {g, fw(4), fw(5), fw(6)});
    call_guest_v(gva::SetEffectActive, {g, 1});
    take(g, 3);
    store32(g + kGroupTicks, 12);
    // Cleared so that a tick run by the restart, which would set it, can be seen at the end.
    store32(kCurrentGroup, 0);
    call_guest_v(gva::StopEffect, {g});
    // Stopping clears the active flag and sets the reset flag, which the next start acts on.
    EXPECT_EQ(load16(g + kGroupFlags), kFlagOwnPos | kFlagReset);
    EXPECT_EQ(load32(g + kGroupChildren), 3u);  // released only at the next update or start
    call_guest_v(gva::SetEffectActive, {g, 1});
    EXPECT_EQ(load32(g + kGroupFirst), 0u);
    EXPECT_EQ(load32(g + kGroupChildren), 0u);
    EXPECT_EQ(free_list().size(), kChildCount);
    EXPECT_EQ(load16(g + kGroupFlags), kFlagOwnPos | kFlagActive);
    EXPECT_EQ(load32(g + kGroupTicks), 0u);
    EXPECT_EQ(get_vec(g + kGroupCurrent), (Vec3{4, 5, 6}));
    EXPECT_EQ(load32(kCurrentGroup), 0u);  // the reset runs no tick
}

TEST_F(EffectObjectsTest, PositionsFollowVectorsOrStayOwn) {
    const GuestVa g = new_group(kFlagOwnPos | kFlagActive);
    put_vec(kVec, {1, 2, 3});
    store32(kVec + 12, 0x44);
    call_guest_v(gva::AttachEffectToVec, {g, kVec});
    EXPECT_EQ(load16(g + kGroupFlags), kFlagActive);
    EXPECT_EQ(load32(g + kGroupPos), kVec);
    // Attaching copies all 16 bytes, unlike a start, which leaves the fourth word.
    EXPECT_EQ(words(g + kGroupCurrent, 16), words(kVec, 16));
    call_guest_v(gva::GetEffectPos, {kOut, g});
    EXPECT_EQ(get_vec(kOut), (Vec3{1, 2, 3}));

    store32(g + kGroupCurrent + 12, 0x99);
    call_guest_v(gva::SetEffectPos, {g, fw(-1), fw(-2), 0x7FC00001});  // words as passed, a NaN too
    EXPECT_EQ(load16(g + kGroupFlags), kFlagActive | kFlagOwnPos);
    // The own position is kept in the first 12 bytes of the record, and setting it makes the group
    // stop following the vector.
    EXPECT_EQ(words(g, 12), (std::vector<uint32_t>{fw(-1), fw(-2), 0x7FC00001}));
    EXPECT_EQ(words(g + kGroupCurrent, 16), (std::vector<uint32_t>{fw(-1), fw(-2), 0x7FC00001, 0x99}));
    call_guest_v(gva::GetEffectPos, {kOut, g});
    EXPECT_EQ(words(kOut, 12), words(g, 12));

    call_guest_v(gva::SetEffectXY, {g, 5, 6});
    // The arguments are stored as raw words and z keeps its old value. The current position is not
    // refreshed, as the next check shows.
    EXPECT_EQ(words(g, 12), (std::vector<uint32_t>{5, 6, 0x7FC00001}));
    EXPECT_EQ(load32(g + kGroupCurrent), fw(-1));
}

TEST_F(EffectObjectsTest, TransformsTreatPositionsAsPointsAndVelocitiesAsDirections) {
    const GuestVa child = kScratch + 0x400;
    put_vec(child, {1, 0, 0});
    put_vec(child + kChildVel, {0, 2, 0});
    put_matrix({100, 200, 300}, false);  // a pure translation
    // A direction ignores the translation row, so the velocity comes out unchanged.
    call_guest_v(gva::TransformEffectDir, {kOut, child + kChildVel, kMatrix});
    EXPECT_EQ(get_vec(kOut), (Vec3{0, 2, 0}));
    put_matrix({100, 200, 300}, true);
    call_guest_v(gva::TransformEffectPos, {child, kMatrix});
    EXPECT_EQ(get_vec(child), (Vec3{100, 201, 300}));
    // One call converts both vectors in place: the velocity (0, 2, 0) is twice row 1, which is
    // (-2, 0, 0), with no translation added.
    EXPECT_EQ(get_vec(child + kChildVel), (Vec3{-2, 0, 0}));
}

TEST_F(EffectObjectsTest, FlagSettersAndTheReleaseMark) {
    const GuestVa g = new_group(kFlagActive);
    call_guest_v(gva::SetEffectFlags, {g, 0xABCD0008});
    // The flags are added to those already set, and only the low 16 bits count: 0xABCD is dropped
    // and must not spill into the type byte.
    EXPECT_EQ(load16(g + kGroupFlags), kFlagActive | 0x0008);
    EXPECT_EQ(load8(g + kGroupType), 0u);
    call_guest_v(gva::SetEffectKeep, {g});
    call_guest_v(gva::SetEffectFlag0200, {g});
    call_guest_v(gva::RequestEffectReset, {g});
    EXPECT_EQ(load16(g + kGroupFlags), kFlagActive | 0x0008 | kFlagKeep | kFlag0200 | kFlagReset);

    const GuestVa child = kScratch + 0x400;
    store8(child + kChildMark, 0x80);
    call_guest_v(gva::SetPoolObjectFlag38, {child});
    call_guest_v(0x12A5E0, {child});  // the second entry
    // Only bit 0 is added, so 0x80 becomes 0x81 and the kind byte stays 0.
    EXPECT_EQ(load8(child + kChildMark), 0x81u);
    EXPECT_EQ(load8(child + kChildKind), 0u);

    // Six words of ones leave a guard word on each side of the four that are zeroed, and both
    // entries return the address they were given.
    for (uint32_t i = 0; i < 24; i += 4) store32(kOut + i, 0xFFFFFFFF);
    EXPECT_EQ(call_guest(gva::Vec4Zero, {kOut + 4}), kOut + 4);
    EXPECT_EQ(call_guest(0x12A660, {kOut + 4}), kOut + 4);
    EXPECT_EQ(words(kOut, 24), (std::vector<uint32_t>{0xFFFFFFFF, 0, 0, 0, 0, 0xFFFFFFFF}));
}
}  // namespace
