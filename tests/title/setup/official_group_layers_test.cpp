// The official's group layers: the descriptions' models read from the pack into the group's layer
// records, the carriers destroyed, and the shared skeleton template copied once.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/skeleton/skeleton_module.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/world/model_names.h"
#include "title/setup/official_names.h"

// Drives the guest's layer loader with a faked pack, faked carriers and a small node tree, and
// checks what gets installed in the group's model store. For each description with a key, the
// loader goes through its names; each name leads to a pack entry, the entry to a carrier, and the
// carrier's first model to an install. The carrier is destroyed afterwards whether or not the
// install worked. The first skeleton met is copied into one shared template that later models
// reuse. The maps in the fixture steer the fakes, so a test fills them before it calls the loader.
GUEST_EXTERN(EngObjectGetSkeleton, 0x19E615)
GUEST_EXTERN(LoadStreamObject, 0x16145D)
GUEST_EXTERN(PackFindEntry, 0x074B3B)

namespace {
using namespace official;

constexpr GuestVa kPack = 0x00570000, kGroup = 0x00571000;

// Connects the fakes through guest memory: the pack look-up writes the entry's name into the
// descriptor, and the stream load reads it back to choose the carrier. The for-all fakes run the
// guest's own callback on each listed item and stop at the first 0, a rule the skeleton search
// depends on.
class OfficialGroupLayers : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_official_scene();
        log.fake(gva::EngGroupGetPart96, [this](const CallLog::Call& c) { return has_store ? c.arg[0] + 96 : 0u; });
        // A pack entry is found unless its name is missing; its descriptor names the entry.
        log.fake(gva::PackFindEntry, [this](const CallLog::Call& c) {
            if (missing.count(c.arg[1]) != 0) return 0u;
            // The first descriptor word is the only link between the look-up and the stream load
            // that follows.
            store32(c.arg[2], c.arg[1]);
            store32(c.arg[2] + 4, 64);
            return 1u;
        });
        log.fake(gva::LoadStreamObject, [this](const CallLog::Call& c) {
            const auto it = carriers.find(load32(c.arg[1]));
            // A name that is found but has no carrier stands for an entry that cannot be read.
            return it == carriers.end() ? 0u : it->second;
        });
        log.fake(gva::EngModelGroupForAllModels, [this](const CallLog::Call& c) {
            guest::HostRoutine rt;
            for (const GuestVa m : models[c.arg[0]])
                if (call_cdecl_indirect(rt, c.arg[1], 0, {m, c.arg[2]}) == 0) break;
            return c.arg[0];
        });
        log.fake(gva::EngGroupBuildModel, [this](const CallLog::Call& c) {
            // The fifth argument is taken from the stack: at entry esp points at the return
            // address and the arguments start at esp + 4, so the fifth lies at 4 + 4 * 4 = 20.
            installs.push_back({c.arg[0], c.arg[1], c.arg[2], c.arg[3], load32(cpu.esp + 20)});
            return refuse_install ? 0u : c.arg[0];
        });
        log.fake(gva::EngModelGroupDestroy, 1);
        log.fake(gva::EngObjectGetSkeleton, [](const CallLog::Call& c) { return load32(c.arg[0] + kNodeSkeleton); });
        log.fake(gva::EngNodeForAllChildren, [this](const CallLog::Call& c) {
            guest::HostRoutine rt;
            for (const GuestVa child : children[c.arg[0]])
                if (call_cdecl_indirect(rt, c.arg[1], 0, {child, c.arg[2]}) == 0) break;
            return c.arg[0];
        });
        log.fake(gva::EngSkeletonCreateCopy, [this](const CallLog::Call&) { return place(16); });
    }

    // The node model: its skeleton word.
    static constexpr uint32_t kNodeSkeleton = 0;
    GuestVa node(GuestVa skeleton = 0) {
        const GuestVa n = place(8);
        store32(n + kNodeSkeleton, skeleton);
        return n;
    }
    GuestVa skeleton() {
        const GuestVa s = place(16);
        // The first word is a marker; the template test expects it again as the second argument of
        // the copy call.
        store32(s, 0x1234);
        return s;
    }
    // A carrier for the pack entry `name`: a model group whose node (+4) is `root` and whose
    // models are `count` fresh blocks.
    GuestVa carrier(uint32_t name, GuestVa root, unsigned count = 1) {
        const GuestVa g = place(8);
        store32(g + 4, root);
        // With a count of 0 no list is made here, and the for-all fake then finds an empty one and
        // calls nothing.
        for (unsigned i = 0; i < count; ++i) models[g].push_back(place(4));
        carriers[name] = g;
        return g;
    }
    // A carrier with a skeleton of its own for each of these names.
    void carriers_for(const std::vector<uint32_t>& names) {
        for (const uint32_t n : names) carrier(n, node(skeleton()));
    }
    // Table entries for a layer-0 key with k = 1..count (names 0x100 + k, kinds 10 + k,
    // entry indexes k - 1), and the description filled as the fill would.
    void desc0_entries(unsigned count) {
        // A key other than 0 makes the description count as present; with 0 the loader passes over
        // it and gives it no layer index.
        store32(kLayerDesc0 + kDescKey, 0x50);
        for (uint32_t k = 1; k <= count; ++k) {
            const GuestVa e = kLayer0Table + kLayer0Bytes * (k - 1);
            // For k = 2 this writes 2, 0x50, name 0x102 at +12, kind 12 at +16 and entry index 1
            // at +20. The key has to match the description's.
            store32(e + 0, k), store32(e + 4, 0x50), store32(e + 12, 0x100 + k), store32(e + 16, 10 + k), store32(e + 20, k - 1);
            store32(kLayerDesc0 + kDescEntries + 4 * (k - 1), e);
        }
    }
    void desc1_entries() {
        store32(kLayerDesc1 + kDescKey, 0x60);
        for (uint32_t k = 1; k <= 4; ++k) {
            const GuestVa e = kLayer1Table + kLayer1Bytes * (k - 1);
            // Here the name is at +8, so name, kind and index each sit four bytes lower than in a
            // layer-0 entry.
            store32(e + 0, k), store32(e + 4, 0x60), store32(e + 8, 0x200 + k), store32(e + 12, 20 + k), store32(e + 16, k - 1);
            store32(kLayerDesc1 + kDescEntries + 4 * (k - 1), e);
        }
    }
    void desc2_names() {
        store32(kLayerDesc2 + kDescKey, 0x70);
        // This description holds the names themselves and not addresses of table entries, so no
        // kind comes with them; the installs show kind 2 for all four.
        for (uint32_t j = 0; j < 4; ++j) store32(kLayerDesc2 + kDescEntries + 4 * j, 0x300 + j);
    }
    uint32_t load_layers() { return call_guest(gva::LoadGroupLayers, {kPack, kGroup, 0, 1}); }
    // The last three arguments are kind 4, entry index 2 and layer 1, and come back in that order
    // in the recorded install.
    uint32_t load_model(uint32_t name) { return call_guest(gva::LoadLayerModel, {kPack, kGroup + 96, name, 4, 2, 1}); }

    // The arguments of one install in call order, so that a whole call can be compared at once.
    struct Install {
        uint32_t store, model, kind, index, layer;
        bool operator==(const Install&) const = default;
    };
    bool has_store = true, refuse_install = false;
    std::set<uint32_t> missing;
    std::map<uint32_t, GuestVa> carriers;
    std::map<GuestVa, std::vector<GuestVa>> models, children;
    std::vector<Install> installs;
};

// Description 1 has no key, so description 2 takes layer 1 and not 2, and the marker 0x77 in
// description 1 survives. Installs number 5 + 4 = 9.
TEST_F(OfficialGroupLayers, PresentDescriptionsGetLayerIndexesInOrderAndEveryEntryIsInstalled) {
    desc0_entries(5);
    desc2_names();
    store32(kLayerDesc1 + 32, 0x77);
    carriers_for({0x101, 0x102, 0x103, 0x104, 0x105, 0x300, 0x301, 0x302, 0x303});

    EXPECT_EQ(load_layers(), 1u);

    EXPECT_EQ(load32(kLayerDesc0 + 36), 0u);
    EXPECT_EQ(load32(kLayerDesc1 + 32), 0x77u);
    EXPECT_EQ(load32(kLayerDesc2 + 28), 1u);
    ASSERT_EQ(installs.size(), 9u);
    const GuestVa store = kGroup + 96;
    for (uint32_t k = 1; k <= 5; ++k)
        EXPECT_EQ(installs[k - 1], (Install{store, models[carriers[0x100 + k]][0], 10 + k, k - 1, 0})) << k;
    for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(installs[5 + j], (Install{store, models[carriers[0x300 + j]][0], 2, j, 1})) << j;
    EXPECT_EQ(log.count(gva::EngModelGroupDestroy), 9u);
    // Every carrier has its own skeleton, yet only the first is copied.
    EXPECT_EQ(log.count(gva::EngSkeletonCreateCopy), 1u);
}

TEST_F(OfficialGroupLayers, AllThreeDescriptionsTakeLayersZeroToTwo) {
    desc0_entries(5);
    desc1_entries();
    desc2_names();
    carriers_for({0x101, 0x102, 0x103, 0x104, 0x105, 0x201, 0x202, 0x203, 0x204, 0x300, 0x301, 0x302, 0x303});
    EXPECT_EQ(load_layers(), 1u);
    EXPECT_EQ(load32(kLayerDesc0 + 36), 0u);
    EXPECT_EQ(load32(kLayerDesc1 + 32), 1u);
    EXPECT_EQ(load32(kLayerDesc2 + 28), 2u);
    ASSERT_EQ(installs.size(), 13u);
    // Install 5 is the first after the five of layer 0: name 0x201 with kind 21 and entry index 0.
    EXPECT_EQ(installs[5], (Install{kGroup + 96, models[carriers[0x201]][0], 21, 0, 1}));
}

// The fifth entry word of description 0 is left unset. Its layer index is written before its
// models are read, so it is 0 even though the load fails, while the later descriptions keep their
// markers. The four models already installed stay; nothing is rolled back.
TEST_F(OfficialGroupLayers, AMissingEntryFailsAfterTheModelsBeforeItAndSkipsTheLaterDescriptions) {
    desc0_entries(4);  // no entry for k = 5
    desc1_entries();
    desc2_names();
    for (const GuestVa desc : {kLayerDesc1 + 32, kLayerDesc2 + 28}) store32(desc, 0x77);
    carriers_for({0x101, 0x102, 0x103, 0x104, 0x201, 0x300});

    EXPECT_EQ(load_layers(), 0u);

    EXPECT_EQ(installs.size(), 4u);
    EXPECT_EQ(load32(kLayerDesc0 + 36), 0u);
    EXPECT_EQ(load32(kLayerDesc1 + 32), 0x77u);
    EXPECT_EQ(load32(kLayerDesc2 + 28), 0x77u);

    // A layer-2 name of 0 fails the same way.
    installs.clear();
    // With the first two keys at 0, description 2 becomes layer 0. Its name 0x300 is installed,
    // then the second name, now 0, ends the load.
    store32(kLayerDesc0 + kDescKey, 0);
    store32(kLayerDesc1 + kDescKey, 0);
    store32(kLayerDesc2 + kDescEntries + 4, 0);
    EXPECT_EQ(load_layers(), 0u);
    EXPECT_EQ(installs.size(), 1u);
    EXPECT_EQ(load32(kLayerDesc2 + 28), 0u);
}

TEST_F(OfficialGroupLayers, AGroupWithoutItsModelStoreLoadsNothingAndAnswersOne) {
    has_store = false;
    desc0_entries(5);
    // The answer is 1 although nothing was read, so a 1 does not prove that models were installed.
    EXPECT_EQ(load_layers(), 1u);
    EXPECT_EQ(log.count(gva::PackFindEntry), 0u);
    EXPECT_EQ(load32(kLayerDesc0 + 36), 0u);
}

TEST_F(OfficialGroupLayers, TheCarrierIsDestroyedOnEveryPathAndOnlyItsFirstModelInstalled) {
    const GuestVa s = skeleton();
    const GuestVa with_models = carrier(0x10, node(s), 3);
    const GuestVa empty = carrier(0x11, node(s), 0);
    missing.insert(0x12);

    EXPECT_EQ(load_model(0x10), 1u);
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(installs[0], (Install{kGroup + 96, models[with_models][0], 4, 2, 1}));
    EXPECT_EQ(log.calls_of(gva::LoadStreamObject)[0].arg[0], 3u);

    EXPECT_EQ(load_model(0x11), 0u);  // no model
    // Now the carrier and its model are good and only the install fails; the carrier must still be
    // destroyed.
    refuse_install = true;
    EXPECT_EQ(load_model(0x10), 0u);  // the install refused
    const std::vector<CallLog::Call> destroys = log.calls_of(gva::EngModelGroupDestroy);
    ASSERT_EQ(destroys.size(), 3u);
    EXPECT_EQ(destroys[0].arg[0], with_models);
    EXPECT_EQ(destroys[1].arg[0], empty);
    EXPECT_EQ(destroys[2].arg[0], with_models);

    // A missing entry, an unreadable one and a name of 0 read no carrier.
    EXPECT_EQ(load_model(0x12), 0u);
    EXPECT_EQ(load_model(0x13), 0u);
    EXPECT_EQ(load_model(0), 0u);
    EXPECT_EQ(log.count(gva::EngModelGroupDestroy), 3u);
    // The look-ups were for 0x10, 0x11, 0x10 again, 0x12 and 0x13; the name 0 is turned away
    // before the pack is asked.
    EXPECT_EQ(log.count(gva::PackFindEntry), 5u);
}

// The order matters: the bare carrier 0x12 fails while there is no template, 0x10 creates it, and
// then 0x11 with a skeleton of its own and the same 0x12 both succeed without another copy.
TEST_F(OfficialGroupLayers, TheTemplateIsCopiedOnceAndAnExistingOneReused) {
    const GuestVa s = skeleton();
    carrier(0x10, node(s));
    carrier(0x11, node(skeleton()));
    carrier(0x12, node());  // no skeleton anywhere

    EXPECT_EQ(load_model(0x12), 0u);  // no template yet
    EXPECT_EQ(load32(kSharedSkeletonTemplate), 0u);
    EXPECT_EQ(load_model(0x10), 1u);
    const std::vector<CallLog::Call> copies = log.calls_of(gva::EngSkeletonCreateCopy);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].arg[0], s);
    EXPECT_EQ(copies[0].arg[1], 0x1234u);
    EXPECT_EQ(copies[0].arg[2], 36u);
    const GuestVa made = load32(kSharedSkeletonTemplate);
    EXPECT_NE(made, 0u);
    EXPECT_EQ(load_model(0x11), 1u);
    EXPECT_EQ(load_model(0x12), 1u);  // a template exists: a model without skeleton succeeds
    EXPECT_EQ(log.count(gva::EngSkeletonCreateCopy), 1u);
    EXPECT_EQ(load32(kSharedSkeletonTemplate), made);
}

// The root and "a" carry no skeleton, so the search goes down to the grandchild. It never turns to
// "b", which has one but is the second child.
TEST_F(OfficialGroupLayers, TheSkeletonSearchFollowsFirstChildrenOnly) {
    const GuestVa s = skeleton();
    // root -> (a -> (grandchild with skeleton), b with skeleton)
    const GuestVa root = node(), a = node(), b = node(s), grandchild = node(s);
    children[root] = {a, b};
    children[a] = {grandchild};
    const GuestVa g = carrier(0x10, root);
    EXPECT_EQ(call_guest(gva::FindSkeletonNode, {g}), grandchild);

    // With the first child's chain bare, the second child's skeleton is not found.
    children[a] = {};
    // An answer of 0 here means the search does not go back up to try "b" once the chain through
    // "a" has ended.
    EXPECT_EQ(call_guest(gva::FindSkeletonNode, {g}), 0u);
    // The node itself first; a carrier or node of 0 finds none.
    store32(root + kNodeSkeleton, s);
    EXPECT_EQ(call_guest(gva::FindSkeletonNode, {g}), root);
    EXPECT_EQ(call_guest(gva::FindSkeletonNode, {0}), 0u);
    store32(g + 4, 0);
    EXPECT_EQ(call_guest(gva::FindSkeletonNode, {g}), 0u);
    // The callback answers 0 even for a node that has a skeleton. That ends the for-all loop after
    // one child, which is why second children are never visited.
    EXPECT_EQ(call_guest(gva::FindSkeletonNodeCallback, {b, 0}), 0u);
}
}  // namespace
