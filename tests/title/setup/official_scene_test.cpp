// The official's scene load and release: the variant the teams allow, the branches in order,
// the placeholder textures, the reference drop and the release of everything.
#include <cstdint>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/animation/anim_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/skeleton/skeleton_module.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/world/model_names.h"
#include "title/setup/official_names.h"
#include "title/setup/setup_names.h"

// Checks the loading and release of the official's scene. A load picks a variant both teams allow,
// reads its pack, builds group, model and rig, loads the items, then sets flag 32 and starts the
// task; a failure on the way ends in the release routine, with no flag and no task. The release
// walks the record, the rig and the item slots, destroys what it finds and clears the words, so it
// can run again on an empty scene. Most tests fake the engine and compare the log of calls; the
// texture test also drops references in a real dictionary.
GUEST_EXTERN(EngSkeletonDetachNodes, 0x19E488)
GUEST_EXTERN(EngNodeRemoveChild, 0x1AEF68)
GUEST_EXTERN(PackLoadInMemory, 0x0747A1)
GUEST_EXTERN(PackFindEntry, 0x074B3B)
GUEST_EXTERN(PackFree, 0x074C23)
GUEST_EXTERN(ClearGameFlags, 0x0E9F98)
GUEST_EXTERN(SetGameFlags, 0x0E9FB0)
GUEST_EXTERN(TaskCreate, 0x12BBDA)
GUEST_EXTERN(TaskKillByKey, 0x12BDA6)

namespace {
using namespace official;

// The previous callback gets a value of its own, so the tests can tell that the load restores what
// was installed before and does not just clear it.
constexpr GuestVa kPack = 0x00570000, kDict = 0x00571000, kGroup = 0x00572000, kPrevCallback = 0x00123456;

class OfficialScene : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_official_scene();
        teams = place(8);
        // Table rows are 20 bytes: the variant number at +0, the pack at +4 and the dictionary
        // entry at +8. Variant 2 is row 1, with pack 0x41 and entry 0x51.
        for (uint32_t i = 0; i < 4; ++i) store32(kSceneVariants + 20 * i, i + 1), store32(kSceneVariants + 20 * i + 4, 0x40 + i),
                                         store32(kSceneVariants + 20 * i + 8, 0x50 + i);
        // Team 1's bytes at teams, team 2's at teams + 4; other ids are invalid.
        log.fake(gva::TeamGetField2CAddress, [this](const CallLog::Call& c) {
            return c.arg[0] == 1 ? teams : c.arg[0] == 2 ? teams + 4 : 0u;
        });
        log.fake(gva::PackLoadInMemory, kPack);
        log.fake(gva::EngTextureGetReadCallback, kPrevCallback);
        log.fake(gva::EngTextureSetReadCallback);
        // Entry ids in the table start at 0x50, so a missing_entry of 0 lets each lookup succeed.
        log.fake(gva::PackFindEntry, [this](const CallLog::Call& c) { return c.arg[1] == missing_entry ? 0u : 1u; });
        log.fake(gva::SlotObjectLoad, kDict);
        log.fake(gva::FillLayerSpecs, 1);
        log.fake(gva::CountLayerSpecs, 2);
        log.fake(gva::EngGroupCreate, kGroup);
        // Read from the field on each call, so a test can make the layers fail after the fakes are
        // set.
        log.fake(gva::LoadGroupLayers, [this](const CallLog::Call&) { return layers_load; });
        log.fake(gva::EngGroupGetMember, kGroup + 120);
        for (const GuestVa va : {gva::CreateExtraPlayerModel, gva::BuildDirectionRig, gva::BindLayerMaterials,
                                 gva::ReleaseDictTextures, gva::AnimateExtraPlayer, gva::EngGroupSetEnabled,
                                 gva::EngGroupApplyFlags, gva::PackFree, gva::SetGameFlags, gva::ExtraPlayerSceneRelease,
                                 gva::EngGroupDestroy})
            log.fake(va);
        log.fake(gva::LoadShownItems, 1);
        log.fake(gva::TaskCreate, [this](const CallLog::Call& c) {
            // The first four arguments come from the log; the fifth is read from the guest stack,
            // where the return address takes the first word and argument five lies at +20.
            task_args = {c.arg[0], c.arg[1], c.arg[2], c.arg[3], load32(cpu.esp + 20)};
            return 0x999u;
        });
    }
    void team_bytes(std::vector<uint8_t> a, std::vector<uint8_t> b) {
        for (uint32_t i = 0; i < 4; ++i) store8(teams + i, a[i]), store8(teams + 4 + i, b[i]);
    }
    // Team 2 and setup id 7 are fixed; the tests vary the mode and the first team.
    uint32_t start(uint32_t mode = 1, uint32_t team_a = 1) { return call_guest(gva::LoadExtraPlayer, {team_a, 2, mode, 7}); }

    GuestVa teams = 0;
    uint32_t missing_entry = 0, layers_load = 1;
    std::vector<uint32_t> task_args;
};

TEST_F(OfficialScene, TheVariantIsTheFirstBothTeamsAllow) {
    const struct {
        std::vector<uint8_t> a, b;
        uint32_t team_a, variant;
    } cases[] = {{{1, 1, 1, 1}, {1, 1, 1, 1}, 1, 1}, {{1, 0, 0, 0}, {1, 0, 0, 0}, 1, 2}, {{0, 1, 0, 1}, {0, 1, 0, 1}, 1, 3},
                 {{0, 0, 0, 1}, {0, 0, 0, 1}, 1, 4}, {{1, 0, 0, 0}, {0, 1, 0, 0}, 1, 1}, {{0, 0xFF, 0, 0}, {0, 0x80, 0, 0}, 1, 3},
                 {{1, 0, 0, 0}, {1, 0, 0, 0}, 9, 1}};
    for (const auto& c : cases) {
        log.clear();
        team_bytes(c.a, c.b);
        start(1, c.team_a);
        ASSERT_EQ(log.count(gva::PackLoadInMemory), 1u);
        // The pack id names the variant: variant 3 loads 0x40 + 3 - 1 = 0x42.
        EXPECT_EQ(log.calls_of(gva::PackLoadInMemory)[0].arg[0], 0x40 + c.variant - 1) << c.team_a;
    }
}

TEST_F(OfficialScene, AFullLoadRunsTheBranchesInOrderAndStartsOneTask) {
    // Only byte 0 is shared, so this load uses variant 2; the entry 0x51 checked below follows
    // from that.
    team_bytes({1, 0, 0, 0}, {1, 0, 0, 0});

    EXPECT_EQ(start(), 1u);

    std::vector<GuestVa> steps;
    for (const CallLog::Call& c : log.calls())
        if (c.va != gva::TeamGetField2CAddress) steps.push_back(c.va);
    // The texture callback is in place before the dictionary is read and is put back before the
    // items load. The pack is freed after the items, and the flag is set before the task that
    // tests it is created.
    EXPECT_EQ(steps, (std::vector<GuestVa>{gva::PackLoadInMemory, gva::EngTextureGetReadCallback, gva::EngTextureSetReadCallback,
                                           gva::PackFindEntry, gva::SlotObjectLoad, gva::FillLayerSpecs, gva::CountLayerSpecs,
                                           gva::EngGroupCreate, gva::LoadGroupLayers, gva::CreateExtraPlayerModel,
                                           gva::BuildDirectionRig, gva::BindLayerMaterials, gva::ReleaseDictTextures,
                                           gva::AnimateExtraPlayer, gva::EngGroupGetMember, gva::EngGroupSetEnabled,
                                           gva::EngGroupApplyFlags, gva::EngTextureSetReadCallback, gva::LoadShownItems,
                                           gva::PackFree, gva::SetGameFlags, gva::TaskCreate}));
    const CallLog::Call create = log.calls_of(gva::EngGroupCreate)[0];
    EXPECT_EQ(create.arg[0], 1u);
    EXPECT_EQ(create.arg[1], 2u);
    EXPECT_EQ(create.arg[2], 3u);
    EXPECT_EQ(log.calls_of(gva::EngTextureSetReadCallback)[0].arg[0], gva::CreateNamedTextureCallback);
    // The second call returns the callback that was installed before the load.
    EXPECT_EQ(log.calls_of(gva::EngTextureSetReadCallback)[1].arg[0], kPrevCallback);
    EXPECT_EQ(log.calls_of(gva::SlotObjectLoad)[0].arg[0], 14u);
    EXPECT_EQ(log.calls_of(gva::PackFindEntry)[0].arg[1], 0x51u);
    EXPECT_EQ(log.calls_of(gva::LoadGroupLayers)[0].arg[2], 2u);
    EXPECT_EQ(log.calls_of(gva::BuildDirectionRig)[0].arg[1], kDirectionRig);
    EXPECT_EQ(log.calls_of(gva::BuildDirectionRig)[0].arg[3], 7u);
    EXPECT_EQ(log.calls_of(gva::AnimateExtraPlayer)[0].arg[0], kExtraPlayer);
    EXPECT_EQ(log.calls_of(gva::EngGroupSetEnabled)[0].arg[1], 1u);
    EXPECT_EQ(log.calls_of(gva::SetGameFlags)[0].arg[0], 32u);
    EXPECT_EQ(log.calls_of(gva::PackFree)[0].arg[0], kPack);
    // The group is published in its global word, which the drawing code and the task read to know
    // that the scene exists.
    EXPECT_EQ(load32(kExtraPlayerGroup), kGroup);
    // The second value, 40, is the key the release later uses to kill the task.
    EXPECT_EQ(task_args, (std::vector<uint32_t>{0x2B7498, 40, 0, 0x12E164, 0}));
    EXPECT_EQ(log.count(gva::ExtraPlayerSceneRelease), 0u);
}

TEST_F(OfficialScene, FailuresReleaseEverythingAndStartNoTask) {
    {
        SCOPED_TRACE("mode 3");
        // Mode 3 is refused before a pack is read or the callback is changed, so nothing needs
        // restoring, yet the release still runs.
        EXPECT_EQ(start(3), 0u);
        EXPECT_EQ(log.count(gva::PackLoadInMemory), 0u);
        EXPECT_EQ(log.count(gva::EngTextureSetReadCallback), 0u);
        EXPECT_EQ(log.count(gva::ExtraPlayerSceneRelease), 1u);
    }
    {
        SCOPED_TRACE("the dictionary entry missing: the items still load, then all goes");
        log.clear();
        // 0x51 is the entry of variant 2, which the team bytes below select.
        missing_entry = 0x51;
        team_bytes({1, 0, 0, 0}, {1, 0, 0, 0});
        EXPECT_EQ(start(), 0u);
        EXPECT_EQ(log.count(gva::FillLayerSpecs), 0u);
        EXPECT_EQ(log.order().back(), gva::ExtraPlayerSceneRelease);
        EXPECT_EQ(log.count(gva::LoadShownItems), 1u);
        // The pack and the texture callback are given back on this path too; otherwise later
        // texture reads would still go through the placeholder callback.
        EXPECT_EQ(log.count(gva::PackFree), 1u);
        EXPECT_EQ(log.calls_of(gva::EngTextureSetReadCallback).back().arg[0], kPrevCallback);
    }
    {
        SCOPED_TRACE("the layers fail: the group is destroyed, never stored");
        log.clear();
        missing_entry = 0;
        layers_load = 0;
        EXPECT_EQ(start(), 0u);
        // The group has not been stored yet, so the release could not find it, and the load has to
        // destroy it on the spot.
        EXPECT_EQ(log.calls_of(gva::EngGroupDestroy).at(0).arg[0], kGroup);
        EXPECT_EQ(log.count(gva::CreateExtraPlayerModel), 0u);
        EXPECT_EQ(load32(kExtraPlayerGroup), 0u);
        EXPECT_EQ(log.calls_of(gva::EngTextureSetReadCallback).back().arg[0], kPrevCallback);
    }
    EXPECT_EQ(log.count(gva::SetGameFlags), 0u);
    EXPECT_EQ(log.count(gva::TaskCreate), 0u);
}

class OfficialSceneTextures : public SetupTest {};

TEST_F(OfficialSceneTextures, PlaceholdersAreNamedAndTheDropKeepsOnlyPinnedTextures) {
    // The fake hands out a fixed texture address, so the name can be shown to go to the texture
    // that was just created.
    log.fake(gva::EngTextureCreate, 0x00575000);
    log.fake(gva::EngTextureSetName);
    const GuestVa name = text("shirt"), mask = text("mask");
    EXPECT_EQ(call_guest(gva::CreateNamedTextureCallback, {name, mask}), 0x00575000u);
    EXPECT_EQ(log.calls_of(gva::EngTextureCreate)[0].arg[0], 0u);
    EXPECT_EQ(log.calls_of(gva::EngTextureSetName)[0].arg[0], 0x00575000u);
    EXPECT_EQ(log.calls_of(gva::EngTextureSetName)[0].arg[1], name);
    // When creation fails the callback answers 0 and must not name anything; the count stays at
    // the 1 from the first call. That also shows that the mask is never used as a name.
    log.fake(gva::EngTextureCreate, 0);
    EXPECT_EQ(call_guest(gva::CreateNamedTextureCallback, {name, mask}), 0u);
    EXPECT_EQ(log.count(gva::EngTextureSetName), 1u);

    const GuestVa dict = make_dictionary({"kept", "gone", "also_gone"});
    // The high count pins this texture: the drop takes one reference, 4096 to 4095, and it stays.
    // The other two lose their last reference and leave the dictionary, so the walk has to survive
    // entries vanishing as it goes.
    store32(texture(dict, "kept") + setup_test::kTextureRefs, 4096);
    call_guest(gva::ReleaseDictTextures, {dict});
    EXPECT_NE(texture(dict, "kept"), 0u);
    EXPECT_EQ(load32(texture(dict, "kept") + setup_test::kTextureRefs), 4095u);
    EXPECT_EQ(texture(dict, "gone"), 0u);
    EXPECT_EQ(texture(dict, "also_gone"), 0u);
}

class OfficialSceneRelease : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_official_scene();
        // With each destroyer faked, plain small numbers can stand as handles, and nothing follows
        // them as pointers.
        for (const GuestVa va : {gva::ClearGameFlags, gva::EngSkeletonDetachNodes, gva::EngSkeletonDestroy,
                                 gva::ModelInstanceDestroy, gva::EngGroupDestroy, gva::EngNodeDestroy,
                                 gva::EngNodeDestroyHierarchy, gva::EngNodeRemoveChild, gva::EngModelGroupDestroy,
                                 gva::SlotObjectRelease, gva::TaskKillByKey})
            log.fake(va);
    }
};

TEST_F(OfficialSceneRelease, EverythingGoesInOrderAndASecondReleaseChangesNothing) {
    // Each handle has its own value and sits in the word where the load, the rig or the items
    // would keep it.
    store32(kExtraPlayer + 144, 0x10), store32(kExtraPlayer + 4, 0x11), store32(kExtraPlayer + 148, 0x12);
    store32(kExtraPlayerGroup, 0x13);
    store32(kDirectionRig + 32, 0x14);
    store32(kDirectionRigRoot, 0x15);
    for (uint32_t k = 0; k < 4; ++k) store32(kDirectionRig + 4 * k, 0x20 + k);
    store32(kDirectionRig + 36, 4);
    store32(kShownItemIndex, 2);
    // The item needs real memory because the release reads its node from offset 4, the 0x30 that
    // is taken from its parent.
    const GuestVa item = place(8);
    store32(item + 4, 0x30);
    store32(kShownItemSlots + 0, item), store32(kShownItemSlots + 4, 0x31);
    store32(kShownItemSlots + 12, 0x32);  // a node without its item
    store32(kSharedSkeletonTemplate, 0x40);

    call_guest_v(gva::ReleaseExtraPlayer, {});

    // The first node destroy is the rig's origin; the root then goes with its hierarchy, which is
    // why the four children get no destroy call of their own. The last two node destroys belong to
    // item slots 0 and 1, the latter without an item to destroy first.
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::ClearGameFlags, gva::EngSkeletonDetachNodes, gva::EngSkeletonDestroy,
                                                 gva::ModelInstanceDestroy, gva::EngGroupDestroy, gva::EngNodeDestroy,
                                                 gva::EngNodeDestroyHierarchy, gva::EngNodeRemoveChild,
                                                 gva::EngModelGroupDestroy, gva::EngNodeDestroy, gva::EngNodeDestroy,
                                                 gva::SlotObjectRelease, gva::SlotObjectRelease, gva::TaskKillByKey}));
    EXPECT_EQ(log.calls_of(gva::ClearGameFlags)[0].arg[0], 32u);
    EXPECT_EQ(log.calls_of(gva::EngNodeRemoveChild)[0].arg[0], 0x30u);
    // Slot 14 is the one the load filled with the dictionary.
    EXPECT_EQ(log.calls_of(gva::SlotObjectRelease)[0].arg[0], 14u);
    EXPECT_EQ(log.calls_of(gva::SlotObjectRelease)[1].arg[0], 15u);
    EXPECT_EQ(log.calls_of(gva::TaskKillByKey)[0].arg[0], 40u);
    for (const GuestVa word : {kExtraPlayer + 144, kExtraPlayer + 4, kExtraPlayer + 148, kExtraPlayerGroup, kDirectionRigRoot,
                               kShownItemIndex})
        EXPECT_EQ(load32(word), 0u) << std::hex << word;
    // The first 36 bytes of the rig are cleared: four children, four distances and the origin. The
    // count at +36 is left as it was.
    for (GuestVa a = kDirectionRig; a < kDirectionRig + 36; a += 4) EXPECT_EQ(load32(a), 0u) << std::hex << a;
    for (GuestVa a = kShownItemSlots; a < kShownItemSlots + 24; a += 4) EXPECT_EQ(load32(a), 0u) << std::hex << a;
    EXPECT_EQ(load32(kDirectionRig + 36), 4u);
    // The skeleton template is shared, so releasing the official must not touch it.
    EXPECT_EQ(load32(kSharedSkeletonTemplate), 0x40u);

    log.clear();
    call_guest_v(gva::ExtraPlayerSceneRelease, {});
    // The words are zero now, so every destroyer is skipped. Clearing the flag, releasing the two
    // slots and killing the task do not depend on those words and run again.
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::ClearGameFlags, gva::SlotObjectRelease, gva::SlotObjectRelease,
                                                 gva::TaskKillByKey}));
}
}  // namespace
