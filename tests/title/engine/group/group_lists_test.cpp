#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/title/engine/group/group_fixture.h"

using namespace engine_test;
using namespace group_test;
using namespace eng_group;

GUEST_EXTERN(EngSkeletonGetMatrices, 0x19E5B3)
GUEST_EXTERN(EngSkeletonIdToIndex, 0x19FE51)
GUEST_EXTERN(EngGeometryForAllMaterials, 0x17F1AC)
GUEST_EXTERN(EngTexDictFindTexture, 0x1A67CB)

namespace {
constexpr GuestVa kSkeletonExtOffset = 0x3F2FB0;
constexpr uint32_t kExt = 0xA0;  // the node's skeleton extension: +0 the skeleton id word
constexpr GuestVa kModels = kScratch + 0x1000, kSkeletons = kScratch + 0x3000;

struct Pair {
    uint32_t value;
    GuestVa member;
    bool operator==(const Pair&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Pair& p) { return os << std::hex << "{" << p.value << "," << p.member << "}"; }

// A group of four members, eight model sets and two slots per member, driven through the real
// member operations; skeletons, skins and material walks are faked over plain records.
class GroupListsTest : public GroupTest {
protected:
    void SetUp() override {
        GroupTest::SetUp();
        store32(kSkeletonExtOffset, kExt);
        fake_skeletons();
        on(gva::EngSkeletonGetMatrices, [] { answer(load32(cpu.esp + 4) + 0x1000); });
        on(gva::EngSkeletonIdToIndex, [this] {
            auto it = bone_index.find(load32(cpu.esp + 8));
            answer(it == bone_index.end() ? 0xFFFFFFFF : it->second);
        });
        on(gva::EngGeometryGetSkin, [] { answer(load32(cpu.esp + 4) + 0x10); });
        on(gva::EngGeometryForAllMaterials, [this] {
            guest::HostRoutine rt;
            const GuestVa geometry = load32(cpu.esp + 4), cb = load32(cpu.esp + 8), data = load32(cpu.esp + 12);
            for (GuestVa material : materials_of[geometry]) call_cdecl_indirect(rt, cb, 0, {material, data});
            answer(geometry);
        });
        on(gva::EngTexDictFindTexture, [this] {
            EXPECT_EQ(load32(cpu.esp + 4), kDict);
            answer(namesake[load32(cpu.esp + 8) - 16]);
        });
        g = create(4, 8, 2);
        events().clear();
    }


    // Model set `s` of `kind` with a slot-0 model (geometry at model + 0x40, node at + 0x80
    // carrying skeleton id `bone_id`).
    GuestVa fill_set(uint32_t s, uint32_t kind, uint32_t bone_id = 0, uint32_t slot = 0) {
        const GuestVa model = kModels + 0x100 * (8 * s + slot);
        store32(model + kModelGeometry, model + 0x40);
        store32(model + kModelNode, model + 0x80);
        store32(model + 0x80 + kExt, bone_id);
        store32(model_set(g, s) + 4 * slot, model);
        store32(model_set(g, s) + kSetKind, kind);
        return model;
    }
    // Member i with a node whose skeleton is kSkeletons + 0x100 i, its palette word set, its slots
    // assigned and the member enabled.
    GuestVa enable(uint32_t i, std::initializer_list<uint32_t> sets) {
        const GuestVa m = member(g, i), node = kScratch + 0x8000 + 0x100 * i;
        store32(m + kMemberNode, node);
        skeletons[node] = kSkeletons + 0x100 * i;
        store32(m + kBones + kBoneAligned, 0xB000 + i);
        uint32_t slot = 0;
        for (uint32_t s : sets) call_guest(gva::EngGroupMemberAssignSet, {m, slot++, s});
        EXPECT_EQ(call_guest(gva::EngGroupSetEnabled, {m, 1}), m);
        return m;
    }
    uint32_t build(uint32_t bits, uint32_t bits2) { return call_guest(gva::EngGroupBuildDerived, {g, bits, bits2}); }

    // The pairs of entry e of a kind list (entries at `entries_word`).
    std::vector<Pair> pairs(uint32_t entries_word, uint32_t e) {
        const GuestVa entry = load32(g + entries_word) + 16 * e;
        std::vector<Pair> out;
        for (uint32_t i = 0; i < load32(entry + 4); ++i)
            out.push_back({load32(load32(entry + 12) + 8 * i), load32(load32(entry + 12) + 8 * i + 4)});
        return out;
    }
    uint32_t capacity(uint32_t entries_word, uint32_t e) { return load32(load32(g + entries_word) + 16 * e); }
    GuestVa entry_set(uint32_t entries_word, uint32_t e) { return load32(load32(g + entries_word) + 16 * e + 8); }

    static constexpr GuestVa kDict = 0x9000;
    GuestVa g = 0;
    std::map<uint32_t, uint32_t> bone_index;
    std::map<GuestVa, std::vector<GuestVa>> materials_of;
    std::map<GuestVa, GuestVa> namesake;  // material texture -> the dictionary's texture
};

TEST_F(GroupListsTest, KindWithoutEnabledMembersIsEmptyAndCurrent) {
    fill_set(2, 1, 0x10);
    call_guest(gva::EngGroupMemberAssignSet, {member(g, 0), 0, 2});  // assigned, never enabled
    EXPECT_EQ(build(0x3, 0), g);
    for (uint32_t off : {kKind1Count, kKind1Entries, kKind2Count, kKind2Entries}) EXPECT_EQ(load32(g + off), 0u) << off;
    EXPECT_EQ(load32(g + kKind1Current), 1u);
    EXPECT_EQ(load32(g + kKind2Current), 1u);
    EXPECT_TRUE(allocations().size() == 1) << "only the group";
}

TEST_F(GroupListsTest, Kind2EntryPairsMembersWithTheirPalettes) {
    fill_set(1, 2);  // kind 2, no enabled user: provides nothing but its skin
    fill_set(3, 2);
    const GuestVa m0 = enable(0, {3}), m1 = enable(1, {0xFFFFFFFF, 3});
    EXPECT_EQ(build(0x2, 0), g);
    EXPECT_EQ(load32(g + kKind2Count), 1u);
    EXPECT_EQ(entry_set(kKind2Entries, 0), model_set(g, 3));
    EXPECT_EQ(capacity(kKind2Entries, 0), 2u);
    EXPECT_EQ(pairs(kKind2Entries, 0), (std::vector<Pair>{{0xB000, m0}, {0xB001, m1}}));
    // The bind data comes from the first kind-2 set with a slot-0 model, enabled or not.
    EXPECT_EQ(load32(g + kBindData), load32(load32(model_set(g, 1)) + kModelGeometry) + 0x10);
    EXPECT_EQ(load32(g + kKind2Current), 1u);
    EXPECT_EQ(allocations(), (std::vector<uint32_t>{120 + 8 * 40 + 4 * 252 + 4 * 2 * 4, 4 * 8, 16 + 2 * 8}));
    EXPECT_EQ(live_blocks(), 2u) << "the index array is freed";
}

TEST_F(GroupListsTest, Kind1PairsPointAtBoneMatrices) {
    bone_index = {{0x21, 5}, {0x22, 0}};
    fill_set(0, 2);
    fill_set(2, 1, 0x21);
    fill_set(4, 1, 0x22);
    fill_set(5, 1, 0x99);  // a bone the skeletons lack
    const GuestVa m0 = enable(0, {2, 0});   // set 0 is kind 2: nothing for this list
    const GuestVa m1 = enable(1, {4, 2});
    const GuestVa m3 = enable(3, {5, 4});
    EXPECT_EQ(build(0x1, 0), g);
    ASSERT_EQ(load32(g + kKind1Count), 3u);
    const GuestVa mat0 = kSkeletons + 0x1000, mat1 = kSkeletons + 0x100 + 0x1000, mat3 = kSkeletons + 0x300 + 0x1000;
    EXPECT_EQ(entry_set(kKind1Entries, 0), model_set(g, 2));
    EXPECT_EQ(pairs(kKind1Entries, 0), (std::vector<Pair>{{mat0 + 64 * 5, m0}, {mat1 + 64 * 5, m1}}));
    EXPECT_EQ(entry_set(kKind1Entries, 1), model_set(g, 4));
    EXPECT_EQ(pairs(kKind1Entries, 1), (std::vector<Pair>{{mat1, m1}, {mat3, m3}}));
    // The absent bone is skipped: the entry stays below its capacity.
    EXPECT_EQ(entry_set(kKind1Entries, 2), model_set(g, 5));
    EXPECT_EQ(capacity(kKind1Entries, 2), 1u);
    EXPECT_TRUE(pairs(kKind1Entries, 2).empty());
    // The pairs follow the entries in one block, each entry reserving its capacity.
    const GuestVa block = load32(g + kKind1Entries);
    EXPECT_EQ(load32(block + 12), block + 48);
    EXPECT_EQ(load32(block + 16 + 12), block + 48 + 16);
    EXPECT_EQ(load32(block + 32 + 12), block + 48 + 32);
    EXPECT_EQ(load32(g + kKind2Current), 0u) << "only the selected list";
}

TEST_F(GroupListsTest, AllCurrentOnlyWithTheBindings) {
    fill_set(0, 1, 0x21);
    enable(0, {0});
    EXPECT_EQ(build(255, 0), g);
    EXPECT_EQ(load32(g + kKind1Current) & load32(g + kKind2Current) & load32(g + kStage4Current), 1u);
    EXPECT_EQ(load32(g + kAllCurrent), 0u);
    EXPECT_EQ(build(0, 0x10), g);
    EXPECT_EQ(load32(g + kAllCurrent), 1u);
    // A change marks its kind stale; the rebuild only redoes that piece.
    call_guest(gva::EngGroupSetEnabled, {member(g, 0), 0});
    EXPECT_EQ(load32(g + kAllCurrent), 0u);
    EXPECT_EQ(load32(g + kKind1Current), 0u);
    const size_t before = allocations().size();
    EXPECT_EQ(build(255, 0x10), g);
    EXPECT_EQ(allocations().size(), before) << "kind 1 now has no pairs; nothing else was stale";
    EXPECT_EQ(load32(g + kAllCurrent), 1u);
}

TEST_F(GroupListsTest, ReleaseTwiceIsHarmless) {
    fill_set(0, 1, 0x21);
    fill_set(1, 2);
    enable(0, {0, 1});
    store32(g + kDictionary, kDict);
    materials_of[load32(load32(model_set(g, 1)) + kModelGeometry)] = {kScratch + 0x600};
    store32(kScratch + 0x600, 0x6000);
    namesake[0x6000] = 0x7000;
    EXPECT_EQ(build(255, 255), g);
    EXPECT_EQ(live_blocks(), 4u);
    EXPECT_EQ(call_guest(gva::EngGroupReleaseDerived, {g, 255, 255}), g);
    EXPECT_EQ(call_guest(gva::EngGroupReleaseDerived, {g, 255, 255}), g);
    EXPECT_EQ(live_blocks(), 1u);
    for (uint32_t off : {kAllCurrent, kKind1Current, kKind1Count, kKind1Entries, kKind2Current, kKind2Count,
                         kKind2Entries, kBindData, kStage4Current, kBindingsCurrent, kBindings, kBindingCount})
        EXPECT_EQ(load32(g + off), 0u) << off;
    EXPECT_EQ(call_guest(gva::EngGroupReleaseDerived, {g, 0, 0}), 0u) << "nothing selected";
}

TEST_F(GroupListsTest, AllocationFailureLeavesThatPieceStale) {
    fill_set(0, 1, 0x21);
    fill_set(1, 2);
    bone_index = {{0x21, 1}};
    enable(0, {0, 1});
    // The kind-1 build asks for its index array, then its block; kind 2 follows with its own.
    for (unsigned nth : {1u, 2u}) {
        SCOPED_TRACE(nth);
        call_guest(gva::EngGroupReleaseDerived, {g, 255, 255});
        const uint32_t live = live_blocks();
        fail_allocation(nth);
        EXPECT_EQ(build(255, 0x10), 0u);
        EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
        EXPECT_EQ(load32(g + kKind1Current), 0u);
        EXPECT_EQ(load32(g + kKind1Count), 0u);
        EXPECT_EQ(load32(g + kKind1Entries), 0u);
        EXPECT_EQ(load32(g + kKind2Current), 1u);
        EXPECT_EQ(load32(g + kKind2Count), 1u);
        EXPECT_EQ(load32(g + kStage4Current), 1u);
        EXPECT_EQ(load32(g + kBindingsCurrent), 1u);
        EXPECT_EQ(load32(g + kAllCurrent), 0u);
        EXPECT_EQ(live_blocks(), live + 1) << "only the kind-2 block is kept";
    }
}

TEST_F(GroupListsTest, BindingsListNamesakesOfLevelSlotMaterials) {
    // Materials: A (texture with a namesake) used by two geometries, B (no texture), C (texture
    // without a namesake), D (namesake, but only in slot 5 and 6 models).
    const GuestVa a = kScratch + 0x600, b = kScratch + 0x610, c = kScratch + 0x620, d = kScratch + 0x630;
    store32(a, 0x6000);
    store32(b, 0);
    store32(c, 0x6100);
    store32(d, 0x6200);
    namesake = {{0x6000, 0x7000}, {0x6200, 0x7200}};
    const GuestVa m0 = fill_set(0, 2, 0, 0), m1 = fill_set(3, 1, 0, 4), m5 = fill_set(3, 1, 0, 5),
                  m6 = fill_set(6, 2, 0, 6);
    materials_of[m0 + 0x40] = {a, b};
    materials_of[m1 + 0x40] = {c, a};
    materials_of[m5 + 0x40] = {d};
    materials_of[m6 + 0x40] = {d};

    // No dictionary: current and empty.
    EXPECT_EQ(build(0, 0x10), g);
    EXPECT_EQ(load32(g + kBindingsCurrent), 1u);
    EXPECT_EQ(load32(g + kBindingCount), 0u);
    EXPECT_EQ(live_blocks(), 1u);

    store32(g + kDictionary, kDict);
    call_guest(gva::EngGroupReleaseDerived, {g, 0, 0x10});
    EXPECT_EQ(build(0, 0x10), g);
    ASSERT_EQ(load32(g + kBindingCount), 2u);
    const GuestVa records = load32(g + kBindings);
    EXPECT_EQ(allocations().back(), 24u);
    for (uint32_t r = 0; r < 2; ++r) {
        EXPECT_EQ(load32(records + 12 * r), a);
        EXPECT_EQ(load32(records + 12 * r + 4), 0x7000u);
        EXPECT_EQ(load32(records + 12 * r + 8), 0x6000u);
    }

    // No namesake at all: nothing allocated, current.
    namesake.clear();
    call_guest(gva::EngGroupReleaseDerived, {g, 0, 0x10});
    const size_t asked = allocations().size();
    EXPECT_EQ(build(0, 0x10), g);
    EXPECT_EQ(allocations().size(), asked);
    EXPECT_EQ(load32(g + kBindingsCurrent), 1u);
    EXPECT_EQ(load32(g + kBindings), 0u);

    // Out of memory: stale and empty.
    namesake = {{0x6000, 0x7000}};
    call_guest(gva::EngGroupReleaseDerived, {g, 0, 0x10});
    fail_allocation(1);
    EXPECT_EQ(build(0, 0x10), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
    EXPECT_EQ(load32(g + kBindingsCurrent), 0u);
    EXPECT_EQ(load32(g + kBindingCount), 0u);
    EXPECT_EQ(live_blocks(), 1u);
}

}  // namespace
