#include <cstdint>
#include <utility>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/effect_draw_fixture.h"

using namespace effects;
using namespace effects_test;
using namespace draw_test;

namespace {
using Calls = std::vector<StateCall>;

const Calls kSaves = {{false, 1, 101},  {false, 20, 120}, {false, 2, 102},  {false, 12, 112}, {false, 10, 110},
                      {false, 11, 111}, {false, 6, 106},  {false, 8, 108},  {false, 9, 109}};
const Calls kSets = {{true, 2, 3}, {true, 20, 1}, {true, 12, 1}, {true, 6, 1}, {true, 9, 2}};
const Calls kRestores = {{true, 1, 101},  {true, 20, 120}, {true, 2, 102}, {true, 12, 112}, {true, 10, 110},
                         {true, 11, 111}, {true, 6, 106},  {true, 8, 108}, {true, 9, 109}};

Calls joined(std::initializer_list<Calls> parts) {
    Calls out;
    for (const Calls& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

using effects_test::kScratch;

class EffectPassTest : public EffectDrawTest {};

TEST_F(EffectPassTest, BeginSavesAndSetsTheStatesAndCachesTheView) {
    guest_store<float>(kView + 112, 0.5f);
    guest_store<float>(kView + 116, 2.0f);
    call_guest_v(gva::BeginEffectDraw, {});
    EXPECT_EQ(states, joined({kSaves, kSets}));
    EXPECT_EQ(load32(kDrawView), kView);
    EXPECT_EQ(load32(kDrawViewMatrix), kView + 32);
    EXPECT_EQ(load32(kDrawSurface), kSurface);
    EXPECT_EQ(f(kDrawFrameWidth), 640.0f);
    EXPECT_EQ(f(kDrawFrameHeight), 448.0f);
    EXPECT_EQ(f(kDrawWorldWidthFactor), 0.5f * 640 * 0.5f);
    EXPECT_EQ(f(kDrawWorldHeightFactor), 0.5f * 448 * 2.0f);
    EXPECT_EQ(f(kDrawScreenWidthFactor), static_cast<float>(double(0.03f) * 640 * 0.5));
    EXPECT_EQ(f(kDrawScreenHeightFactor), static_cast<float>(double(0.04f) * 448 * 2.0));
    EXPECT_EQ(load32(kDrawTextureCache), 0u);
    EXPECT_EQ(load8(kDrawBlendCache), 255u);
    const std::pair<uint32_t, GuestVa> slots[] = {{1, kDrawSaved1},   {20, kDrawSaved20}, {2, kDrawSaved2},
                                                  {12, kDrawSaved12}, {10, kDrawSaved10}, {11, kDrawSaved11},
                                                  {6, kDrawSaved6},   {8, kDrawSaved8},   {9, kDrawSaved9}};
    for (const auto& [state, slot] : slots) EXPECT_EQ(load32(slot), 100 + state) << state;

    states.clear();
    call_guest_v(gva::EndEffectDraw, {});
    EXPECT_EQ(states, kRestores);
    EXPECT_EQ(load32(0x1FE528), 0x481u);  // bit 0x400 added, the others kept
}

TEST_F(EffectPassTest, EmptyListsDrawNothing) {
    call_guest_v(gva::DrawEffectList0, {});
    call_guest_v(gva::DrawEffectList1, {});
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(load32(0x1FE528), 0x81u);
    call_guest_v(gva::DrawAllEffectLists, {});
    EXPECT_EQ(states, joined({kSaves, kSets, kRestores}));
    EXPECT_TRUE(draws.empty());
}

// Three groups of one texture surface: the first sets it, the second finds it cached and makes
// the cache forget it, so the third sets it again. A group without a texture leaves both.
TEST_F(EffectPassTest, TheTextureCacheSkipsOneRepeat) {
    const GuestVa tex = effects_test::kScratch + 0x800;
    store32(tex, 0x5500);  // its surface
    for (int i = 0; i < 3; ++i) add_particle(draw_group(kQuads, 0, 1, tex), {0, 0, 50});
    add_particle(draw_group(kQuads, 0, 1, 0), {0, 0, 50});
    begin_quietly();
    std::vector<GuestVa> groups;
    for (GuestVa g = load32(kList1); g != 0; g = load32(g + kGroupNext)) groups.push_back(g);
    ASSERT_EQ(groups.size(), 4u);
    std::vector<uint32_t> texture_sets, caches;
    for (GuestVa g : groups) {
        const size_t before = states.size();
        call_guest_v(gva::DrawEffectGroup, {g});
        unsigned sets = 0;
        for (size_t i = before; i < states.size(); ++i) sets += states[i].set && states[i].state == 1;
        texture_sets.push_back(sets);
        caches.push_back(load32(kDrawTextureCache));
    }
    // The untextured group went to the end of list 1 (its texture 0 is new there).
    EXPECT_EQ(load32(groups[3] + kGroupTexture), 0u);
    EXPECT_EQ(texture_sets, (std::vector<uint32_t>{1, 0, 1, 0}));
    EXPECT_EQ(caches, (std::vector<uint32_t>{0x5500, 0xFFFFFFFF, 0x5500, 0x5500}));
}

TEST_F(EffectPassTest, TheBlendIsSetOnChange) {
    add_particle(draw_group(kQuads, 0, 2, 0x10), {0, 0, 50});
    add_particle(draw_group(kQuads, 0, 2, 0x20), {0, 0, 50});
    add_particle(draw_group(kQuads, 0, 4, 0x30), {0, 0, 50});
    call_guest_v(gva::DrawEffectList1, {});
    // The calls between the pass's own (its saves and sets before, its restores after), less the
    // textures'.
    ASSERT_GE(states.size(), kSaves.size() + kSets.size() + kRestores.size());
    Calls blend;
    for (size_t i = kSaves.size() + kSets.size(); i < states.size() - kRestores.size(); ++i)
        if (states[i].state != 1) blend.push_back(states[i]);
    EXPECT_EQ(blend, (Calls{{true, 10, 0x102}, {true, 11, 0x202}, {true, 8, 1},  // the first group
                            {true, 10, 0x104}, {true, 11, 0x204}, {true, 8, 0}}));  // the third
    EXPECT_EQ(draws.size(), 3u);
}

// The family of a draw kind: 0 to 3 through the image's table (here 0 lines, 1 points, 2 and 3
// quads), anything above 3 quads; each its buffer, builder, primitive type and vertex count.
TEST_F(EffectPassTest, TheDrawKindChoosesTheFamily) {
    struct Case {
        uint32_t kind, flags, type, vertices;
    } cases[] = {{0, 0, 1, 2}, {1, 0, 6, 1}, {2, 0, 3, 6}, {7, 0, 3, 6}, {0xFFFFFFFF, 0, 3, 6},
                 {1, kFlagScreen, 6, 1}, {7, kFlagScreen, 3, 6}};
    for (const Case& c : cases) {
        draws.clear();
        const GuestVa g = draw_group(c.kind, c.flags);
        add_particle(g, c.flags ? Vec3{0.5f, 0.5f, 0} : Vec3{0, 0, 50});
        begin_quietly();
        call_guest_v(gva::DrawEffectGroup, {g});
        ASSERT_EQ(draws.size(), 1u) << c.kind;
        EXPECT_EQ(draws[0].type, c.type) << c.kind;
        EXPECT_EQ(draws[0].vertices.size(), c.vertices) << c.kind;
        EXPECT_TRUE(heap->live.empty()) << c.kind;
    }
}

TEST_F(EffectPassTest, GroupsThatDrawNothing) {
    // No particle: nothing is touched.
    const GuestVa empty = draw_group(kQuads, 0, 3, 0x40);
    begin_quietly();
    call_guest_v(gva::DrawEffectGroup, {empty});
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(heap->calls.empty());
    // Every particle left out: the states are set, the buffer freed, no draw.
    const GuestVa behind = draw_group(kPoints, 0, 3, 0);
    add_particle(behind, {0, 0, 5});
    call_guest_v(gva::DrawEffectGroup, {behind});
    EXPECT_FALSE(states.empty());
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(heap->calls.size(), 2u);
    EXPECT_TRUE(heap->live.empty());
    // A refused buffer skips the group.
    heap->refuse = true;
    add_particle(behind, {0, 0, 50});
    call_guest_v(gva::DrawEffectGroup, {behind});
    EXPECT_TRUE(draws.empty());
}

TEST_F(EffectPassTest, WorkBuffersHoldARunOfSlotsAParticle) {
    const GuestVa g = draw_group(kQuads);
    for (float i : {1.0f, 2.0f, 3.0f}) add_particle(g, {i, 10 * i, 100 * i});
    const GuestVa buffer = call_guest(gva::FillEffectPositions, {g, 6});
    ASSERT_NE(buffer, 0u);
    EXPECT_EQ(heap->live.at(buffer), 504u);
    EXPECT_EQ(heap->calls[0].arg[0], 0u);
    EXPECT_EQ(heap->calls[0].arg[2], 4u);
    EXPECT_EQ(get_vec(buffer + 0), (Vec3{3, 30, 300}));  // the chain's order: the newest first
    EXPECT_EQ(get_vec(buffer + 168), (Vec3{2, 20, 200}));
    EXPECT_EQ(get_vec(buffer + 336), (Vec3{1, 10, 100}));
    EXPECT_EQ(load32(buffer + 12), 0xCDCDCDCDu);  // the rest is left as allocated
    // A group whose chain is empty gives the block back.
    const GuestVa h = draw_group(kQuads);
    store32(h + kGroupChildren, 2);
    EXPECT_EQ(call_guest(gva::FillEffectPositions, {h, 1}), 0u);
    EXPECT_EQ(heap->live.size(), 1u);
}

// Each coordinate wrapped into [centre - h, centre + h) by whole widths 2h.
TEST_F(EffectPassTest, PointsWrapIntoTheBox) {
    struct Case {
        float point, expected;
    } cases[] = {{25, 5}, {-10, -10}, {10, -10}, {0, 0}, {-31, 9}};
    for (uint32_t c = 0; c < 12; c += 4) {
        for (const Case& k : cases) {
            put_vec(kScratch, {7, 7, 7});
            guest_store<float>(kScratch + c, k.point);
            put_vec(kScratch + 16, {0, 0, 0});
            call_guest_v(gva::WrapPointInBox, {kScratch + 32, kScratch, kScratch + 16, fw(10)});
            EXPECT_EQ(f(kScratch + 32 + c), k.expected) << c << " " << k.point;
        }
    }
    // Off a centre of 100: 25 -> 105.
    put_vec(kScratch, {25, 25, 25});
    put_vec(kScratch + 16, {100, 0, -100});
    put_vec(kScratch + 32, {1, 1, 1});
    call_guest_v(gva::WrapPointInBoxXZ, {kScratch + 32, kScratch, kScratch + 16, fw(10)});
    EXPECT_EQ(get_vec(kScratch + 32), (Vec3{105, 1, -95}));
}

// Type-6 groups: the box centred group +0 ahead of the camera, half-size group +4; the particles
// keep their wrapped positions, so a second pass with the camera where it was changes nothing.
TEST_F(EffectPassTest, WrappedGroupsFollowTheCamera) {
    for (bool flat : {false, true}) {
        store32(kList1, 0);
        const GuestVa g = draw_group(kPoints, flat ? kFlagWrapXZ : 0);
        store8(g + kGroupType, kTypeWrapped);
        guest_store<float>(g + 0, 50);  // the centre at (25, 0, 50): 50 down +z from the camera at (25, 0, 0)
        guest_store<float>(g + 4, 10);
        guest_store<float>(kFrame + kFramePos, 25);
        const GuestVa c = add_particle(g, {17, 25, 38});
        const GuestVa buffer = call_guest(gva::FillWrappedEffectPositions, {g, 1});
        ASSERT_NE(buffer, 0u);
        EXPECT_EQ(heap->live.at(buffer), 28u);
        const Vec3 wrapped{17, flat ? 25.0f : 5.0f, 58};
        EXPECT_EQ(get_vec(c), wrapped) << flat;
        EXPECT_EQ(get_vec(buffer), wrapped) << flat;
        call_guest(gva::FillWrappedEffectPositions, {g, 1});
        EXPECT_EQ(get_vec(c), wrapped) << flat;
        // Through the pass, the wrapped group is drawn from its wrapped positions.
        draws.clear();
        call_guest_v(gva::DrawEffectList1, {});
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(get_vec(c), wrapped);
    }
}
}  // namespace
