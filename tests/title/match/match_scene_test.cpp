// The match scene's set-up and tear-down over recording fakes of the engine, the object slots, the
// stream loader and the task list, whose iterators reach the title's callbacks through indirect
// calls: the full load, a group already standing, no world or a bad entry, the three callbacks at
// their bounds, and the tear-down keeping the dictionary and the task while a group stands.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"
#include "title/engine/world/world_names.h"
#include "title/setup/setup_names.h"

GUEST_EXTERN(EngNodeAddChild, 0x1AEEC1)
GUEST_EXTERN(EngNodeRemoveChild, 0x1AEF68)
GUEST_EXTERN(SetupGetScaled44, 0x14FABD)

namespace {
using match_test::GuestCall;
using namespace match_test;

constexpr GuestVa kEntries = 0x264C40, kShadowNameWord = 0x264C9C;
constexpr GuestVa kBallName = kScratch + 0x4000, kDictName = kScratch + 0x4010, kTexName = kScratch + 0x4020,
                  kShadowName = kScratch + 0x4030;
constexpr GuestVa kGroup1 = kScratch + 0x4100, kGroup2 = kScratch + 0x4140, kGroupNode1 = kScratch + 0x4180,
                  kGroupNode2 = kScratch + 0x41C0;
constexpr GuestVa kModel1 = kScratch + 0x4200, kModel2 = kScratch + 0x4240, kGeom1 = kScratch + 0x4280,
                  kGeom2 = kScratch + 0x42C0, kColours = kScratch + 0x4300;
constexpr GuestVa kMatTextured = kScratch + 0x4400, kMatPlain = kScratch + 0x4410;
constexpr GuestVa kDict = 0x00510000, kSavedDict = 0x00520000, kBallTexture = 0x00530000, kOldTexture = 0x00540000;
constexpr GuestVa kNewNodes = kScratch + 0x4800;
constexpr GuestVa kShadowAlphaVa = 0x2313B0;

class MatchSceneTest : public MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        guest_store<float>(kShadowAlphaVa, 200.7f);
        store32(kGameFlagsVa, 0x10000000);
        // Entry 1's names, the shadow's name.
        store32(kEntries + 12 * 1 + 0, kBallName);
        store32(kEntries + 12 * 1 + 4, kDictName);
        store32(kEntries + 12 * 1 + 8, kTexName);
        store32(kShadowNameWord, kShadowName);
        // Each group with its own node and one model; the ball's geometry with a textured and an
        // untextured material, the shadow's with four vertex colours (and a fifth word after them).
        store32(kGroup1 + 4, kGroupNode1);
        store32(kGroup2 + 4, kGroupNode2);
        store32(kModel1 + 24, kGeom1);
        store32(kModel2 + 24, kGeom2);
        store32(kGeom1 + 8, 0x120);
        store32(kGeom2 + 8, 0x123);
        store32(kGeom2 + 0x14, 4);
        store32(kGeom2 + 0x30, kColours);
        fill_pattern(kColours, 20, 0xC0100000);
        store32(kMatTextured, kOldTexture);
        store32(kMatPlain, 0);
        models = {{kGroup1, {kModel1}}, {kGroup2, {kModel2}}};
        materials = {{kGeom1, {kMatTextured, kMatPlain}}};

        calls.fake(gva::GetTitleWorld, 0, [this](const GuestCall&) { return world; });
        calls.fake(gva::EngTexDictGetCurrent, 0, [this](const GuestCall&) { return current_dict; });
        calls.fake(gva::EngTexDictSetCurrent, 1, [this](const GuestCall& c) { return current_dict = c.word(0); });
        calls.fake(gva::SlotObjectLoad, 3, [this](const GuestCall&) { return dict_answer; });
        calls.fake(gva::SlotObjectFindChild, 2, [](const GuestCall& c) { return c.word(1) == kTexName ? kBallTexture : 0u; });
        calls.fake(gva::SlotObjectRelease, 1);
        calls.fake(gva::LoadStreamObject, 2, [this](const GuestCall& c) {
            if (c.word(1) == kBallName) return ball_loads ? kGroup1 : 0u;
            return c.word(1) == kShadowName ? kGroup2 : 0u;
        });
        calls.fake(gva::EngNodeCreate, 0, [this](const GuestCall&) { return kNewNodes + 0x100 * nodes_made++; });
        calls.fake(gva::EngNodeAddChild, 2);
        calls.fake(gva::EngNodeRemoveChild, 1);
        calls.fake(gva::EngNodeDestroy, 1, 1u);
        calls.fake(gva::EngModelGroupDestroy, 1, 1u);
        calls.fake(gva::EngModelGroupForAllModels, 3, [this](const GuestCall& c) {
            for (const GuestVa m : models[c.word(0)]) {
                guest::HostRoutine rt;
                if (call_cdecl_indirect(rt, c.word(1), 0x180BDA, {m, c.word(2)}) == 0) break;
            }
            return c.word(0);
        });
        calls.fake(gva::EngGeometryForAllMaterials, 3, [this](const GuestCall& c) {
            for (const GuestVa m : materials[c.word(0)]) {
                guest::HostRoutine rt;
                if (call_cdecl_indirect(rt, c.word(1), 0x17F1AC, {m, c.word(2)}) == 0) break;
            }
            return c.word(0);
        });
        calls.fake(gva::EngGeometryLock, 2, [](const GuestCall& c) { return c.word(0); });
        calls.fake(gva::EngGeometryUnlock, 1, [](const GuestCall& c) { return c.word(0); });
        calls.fake(gva::EngMaterialSetTexture, 2, [](const GuestCall& c) {
            store32(c.word(0), c.word(1));
            return c.word(0);
        });
        calls.fake_f(gva::SetupGetScaled44, 1, [this](const GuestCall&) { return double(shadow_s); });
        calls.fake(gva::TaskExists, 1, [this](const GuestCall&) { return task_exists; });
        calls.fake(gva::TaskCreate, 5, 0x00600000u);
        calls.fake(gva::TaskKillByKey, 1, 1u);
        calls.fake(gva::ResetMatchStateForKickOff, 0);
        calls.fake(gva::UpdateBallSceneNodes, 0);
    }

    GuestVa world = 0x00700000, current_dict = kSavedDict, dict_answer = kDict;
    bool ball_loads = true;
    uint32_t task_exists = 0, nodes_made = 0;
    float shadow_s = 0.25f;
    std::map<GuestVa, std::vector<GuestVa>> models, materials;

    static uint32_t flags() { return load32(kGameFlagsVa); }
};

// Entry 1 with every load succeeding: both groups under new nodes, the ball's texture on its
// textured material only, the shadow's colours, the dictionary put back, the ball placed and the
// nodes updated, one ball task; a second set-up with the task standing creates none.
TEST_F(MatchSceneTest, AFullLoadStandsBothGroupsAndStartsTheBallTask) {
    EXPECT_EQ(call_balanced(gva::LoadMatchModels, {1, 9}), 1u);
    EXPECT_EQ(flags(), 0x10000006u);
    EXPECT_EQ(load32(kModelGroup1Va), kGroup1);
    EXPECT_EQ(load32(kModelGroup2Va), kGroup2);
    EXPECT_EQ(load32(kBallNodeVa), kNewNodes);
    EXPECT_EQ(load32(kShadowNodeVa), kNewNodes + 0x100);
    ASSERT_EQ(calls.count(gva::EngNodeAddChild), 2u);
    EXPECT_EQ(calls.of(gva::EngNodeAddChild)[0].words, (std::vector<uint32_t>{kNewNodes, kGroupNode1}));
    const GuestCall load = calls.of(gva::SlotObjectLoad)[0];
    EXPECT_EQ(load.words, (std::vector<uint32_t>{10, 2, kDictName}));
    EXPECT_EQ(calls.of(gva::SetupGetScaled44)[0].word(0), 9u);
    // The callbacks, reached through the iterators.
    EXPECT_EQ(load32(kGeom1 + 8), 0x100u);
    EXPECT_EQ(load32(kMatTextured), kBallTexture);
    EXPECT_EQ(load32(kMatPlain), 0u);
    EXPECT_EQ(load32(kGeom2 + 8), 0x103u);
    const uint32_t colour = static_cast<uint32_t>(static_cast<int32_t>(200.7f - 200.7f * 0.75f)) << 24;
    EXPECT_EQ(words(kColours, 5), (std::vector<uint32_t>{colour, colour, colour, colour, 0xC0100010}));
    EXPECT_EQ(current_dict, kSavedDict);
    EXPECT_EQ(calls.count(gva::ResetMatchStateForKickOff), 1u);
    EXPECT_EQ(calls.count(gva::UpdateBallSceneNodes), 1u);
    ASSERT_EQ(calls.count(gva::TaskCreate), 1u);
    EXPECT_EQ(calls.of(gva::TaskCreate)[0].words, (std::vector<uint32_t>{0x264E20, 0x1F, 0, gva::RunBallTask, 0}));

    // Again with the task standing (and the flags set: both tear-downs release what stands).
    task_exists = 1;
    calls.clear();
    EXPECT_EQ(call_balanced(gva::LoadMatchModels, {1, 9}), 0u);
    EXPECT_EQ(calls.count(gva::TaskCreate), 0u);
    EXPECT_EQ(calls.count(gva::LoadStreamObject), 0u);
    EXPECT_EQ(flags(), 0x10000000u);
    EXPECT_EQ(load32(kModelGroup1Va), 0u);
    EXPECT_EQ(load32(kBallNodeVa), 0u);
}

// Flag 2 already set: group 1 is not loaded, and the tear-down of flag 2 releases the group and
// node standing (its node taken off first) and clears the flag; the shadow loads.
TEST_F(MatchSceneTest, AGroupWhoseFlagIsSetIsReleasedNotLoaded) {
    store32(kGameFlagsVa, 0x10000002);
    store32(kModelGroup1Va, kGroup1);
    store32(kBallNodeVa, 0x00580000);
    EXPECT_EQ(call_balanced(gva::LoadMatchModels, {1, 9}), 0u);
    EXPECT_EQ(calls.count(gva::LoadStreamObject), 1u);
    EXPECT_EQ(calls.of(gva::EngNodeRemoveChild)[0].word(0), kGroupNode1);
    EXPECT_EQ(calls.of(gva::EngModelGroupDestroy)[0].word(0), kGroup1);
    EXPECT_EQ(calls.of(gva::EngNodeDestroy)[0].word(0), 0x00580000u);
    EXPECT_EQ(load32(kModelGroup1Va), 0u);
    EXPECT_EQ(load32(kBallNodeVa), 0u);
    EXPECT_EQ(flags(), 0x10000004u);
    // The ball's tear-down runs before the shadow's flag is set, so it finds neither flag and
    // releases the dictionary and the task it has just started, as the title has it.
    EXPECT_EQ(calls.count(gva::SlotObjectRelease), 1u);
    EXPECT_EQ(calls.count(gva::TaskKillByKey), 1u);
}

// No title world, or entry 6: nothing loaded, both tear-downs, the dictionary and the task
// released, result 0. A ball group that does not load leaves its flag clear.
TEST_F(MatchSceneTest, NoWorldOrABadEntryLoadsNothing) {
    for (const uint32_t entry : {1u, 6u, 0u}) {
        world = entry == 1 ? 0 : 0x00700000;
        calls.clear();
        EXPECT_EQ(call_balanced(gva::LoadMatchModels, {entry, 9}), 0u) << entry;
        EXPECT_EQ(calls.count(gva::LoadStreamObject), 0u);
        EXPECT_EQ(calls.count(gva::EngTexDictGetCurrent), 0u);
        EXPECT_EQ(calls.count(gva::SlotObjectRelease), 2u);
        EXPECT_EQ(calls.count(gva::TaskKillByKey), 2u);
        EXPECT_EQ(flags(), 0x10000000u);
    }
    world = 0x00700000;
    ball_loads = false;
    calls.clear();
    EXPECT_EQ(call_balanced(gva::LoadMatchModels, {1, 9}), 0u);
    EXPECT_EQ(flags(), 0x10000004u);
    EXPECT_EQ(load32(kGeom1 + 8), 0x120u);  // no ball model was prepared
}

// The callbacks at their bounds: the ball model loses 0x20 always; a material without a texture,
// a name the dictionary lacks or a bad entry keep their texture; the shadow's t = 1 - s outside
// [0, 1] changes nothing, s = 1 gives trunc(c), s = 0 gives 0, and a geometry without bit 8
// keeps 0x20; n colours and no more, under the lock with flags 8.
TEST_F(MatchSceneTest, TheCallbacksAtTheirBounds) {
    const GuestVa data = kScratch + 0x4900;
    store32(data, 1);
    store32(kGeom1 + 8, 0x20);
    EXPECT_EQ(call_balanced(gva::PrepareBallModel, {kModel1, data}), kModel1);
    EXPECT_EQ(load32(kGeom1 + 8), 0u);

    store32(kMatTextured, kOldTexture);
    calls.clear();
    store32(data, 7);
    EXPECT_EQ(call_balanced(gva::ReplaceBallMaterialTexture, {kMatTextured, data}), kMatTextured);
    EXPECT_EQ(load32(kMatTextured), kOldTexture);
    store32(data, 1);
    store32(kEntries + 12 + 8, kScratch + 0x4990);  // a name the dictionary lacks
    call_balanced(gva::ReplaceBallMaterialTexture, {kMatTextured, data});
    EXPECT_EQ(load32(kMatTextured), kOldTexture);
    EXPECT_EQ(calls.count(gva::EngMaterialSetTexture), 0u);

    const struct {
        float s;
        bool tinted;
        uint32_t alpha;
    } rows[] = {{1.5f, false, 0}, {-0.5f, false, 0}, {1.0f, true, 200}, {0.0f, true, 0}};
    for (const auto& row : rows) {
        fill_pattern(kColours, 20, 0xC0100000);
        store32(kGeom2 + 8, 0x20);  // no vertex-colour bit: 0x20 stays
        guest_store<float>(data, row.s);
        calls.clear();
        EXPECT_EQ(call_balanced(gva::TintShadowModel, {kModel2, data}), kModel2);
        EXPECT_EQ(load32(kGeom2 + 8), 0x20u);
        if (!row.tinted) {
            EXPECT_EQ(load32(kColours), 0xC0100000u) << row.s;
            EXPECT_EQ(calls.count(gva::EngGeometryLock), 0u);
            continue;
        }
        EXPECT_EQ(words(kColours, 5), (std::vector<uint32_t>{row.alpha << 24, row.alpha << 24, row.alpha << 24,
                                                             row.alpha << 24, 0xC0100010}))
            << row.s;
        EXPECT_EQ(calls.of(gva::EngGeometryLock)[0].words, (std::vector<uint32_t>{kGeom2, 8}));
        EXPECT_EQ(calls.order().back(), gva::EngGeometryUnlock);
    }
}

// The tear-down of the ball alone keeps slot 10 and the task while the shadow stands; the
// shadow's later tear-down releases them.
TEST_F(MatchSceneTest, TheDictionaryAndTaskGoWithTheLastGroup) {
    ASSERT_EQ(call_balanced(gva::LoadMatchModels, {1, 9}), 1u);
    calls.clear();
    call_balanced(gva::ReleaseMatchModels, {2});
    EXPECT_EQ(calls.count(gva::SlotObjectRelease), 0u);
    EXPECT_EQ(calls.count(gva::TaskKillByKey), 0u);
    EXPECT_EQ(load32(kModelGroup2Va), kGroup2);
    EXPECT_EQ(flags(), 0x10000004u);
    call_balanced(gva::ReleaseMatchModels, {4});
    EXPECT_EQ(calls.of(gva::SlotObjectRelease)[0].word(0), 10u);
    EXPECT_EQ(calls.of(gva::TaskKillByKey)[0].word(0), 0x1Fu);
    EXPECT_EQ(load32(kModelGroup2Va), 0u);
    EXPECT_EQ(load32(kShadowNodeVa), 0u);
}
}  // namespace
