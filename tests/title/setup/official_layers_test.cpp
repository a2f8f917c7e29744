// The official's scene: the variant look-up, the range tests and the layer descriptions a part list
// fills from the two layer tables.
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/setup/official_names.h"

// The side set-up's own copy of the 1..4 range test.
GUEST_EXTERN(SideIsInRange1To4, 0x155529)

namespace {
using namespace official;

class OfficialLayers : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_official_scene();
    }
    // Layer-0 table entry n: (k, key, mode filter, name, kind, layer entry index).
    static void layer0(uint32_t n, uint32_t k, uint32_t key, uint32_t filter) {
        const GuestVa e = kLayer0Table + kLayer0Bytes * n;
        for (const auto& [off, v] : {std::pair{0u, k}, {4u, key}, {8u, filter}, {12u, 0xA000 + n}, {16u, 7u}, {20u, n}})
            store32(e + off, v);
    }
    // Layer-1 table entry n: (k, key, name, kind, layer entry index).
    static void layer1(uint32_t n, uint32_t k, uint32_t key) {
        const GuestVa e = kLayer1Table + kLayer1Bytes * n;
        for (const auto& [off, v] : {std::pair{0u, k}, {4u, key}, {8u, 0xB000 + n}, {12u, 7u}, {16u, n}}) store32(e + off, v);
    }
    // A variant entry whose part set points at a list of entry 0 with these keys; layer 2's four
    // names are 0xC0..0xC3, texture names A and B 0xAA and 0xBB.
    GuestVa variant(uint32_t key0, uint32_t key1, uint32_t key2) {
        const GuestVa names = place(16), list = place(24), part_set = place(4), entry = place(20);
        for (uint32_t j = 0; j < 4; ++j) store32(names + 4 * j, 0xC0 + j);
        for (const auto& [off, v] : {std::pair{0u, key0}, {4u, 0xAAu}, {8u, 0xBBu}, {12u, key1}, {16u, key2}, {20u, names}})
            store32(list + off, v);
        store32(part_set, list);
        store32(entry + kVariantPartSet, part_set);
        return entry;
    }
    // The three descriptions lie back to back, from description 1 to the end of description 0.
    static void fill_descriptions(uint32_t word) {
        for (GuestVa a = kLayerDesc1; a < kLayerDesc0 + 44; a += 4) store32(a, word);
    }
    static bool descriptions_hold(uint32_t word) {
        for (GuestVa a = kLayerDesc1; a < kLayerDesc0 + 44; a += 4)
            if (load32(a) != word) return false;
        return true;
    }
    static GuestVa l0(uint32_t n) { return kLayer0Table + kLayer0Bytes * n; }
    static GuestVa l1(uint32_t n) { return kLayer1Table + kLayer1Bytes * n; }
};

TEST_F(OfficialLayers, FindSceneVariantAnswersTheFirstEntryOfAnIdAndZeroForNone) {
    const uint32_t ids[4] = {3, 2, 2, 4};
    for (uint32_t i = 0; i < 4; ++i) store32(kSceneVariants + kVariantBytes * i, ids[i]);
    EXPECT_EQ(call_guest(gva::FindSceneVariant, {2}), kSceneVariants + 20);
    EXPECT_EQ(call_guest(gva::FindSceneVariant, {3}), kSceneVariants);
    EXPECT_EQ(call_guest(gva::FindSceneVariant, {4}), kSceneVariants + 60);
    EXPECT_EQ(call_guest(gva::FindSceneVariant, {1}), 0u);
    EXPECT_EQ(call_guest(gva::FindSceneVariant, {0}), 0u);
}

TEST_F(OfficialLayers, RangeTestsCompareSignedAtBothEntries) {
    const struct {
        int32_t x;
        uint32_t to4, to2;
    } cases[] = {{-1, 0, 0}, {0, 0, 0}, {1, 1, 1}, {2, 1, 1}, {3, 1, 0}, {4, 1, 0}, {5, 0, 0}, {INT32_MIN, 0, 0}};
    for (const auto& c : cases) {
        const uint32_t x = static_cast<uint32_t>(c.x);
        EXPECT_EQ(call_guest(gva::IsInRange1To4, {x}), c.to4) << c.x;
        EXPECT_EQ(call_guest(gva::SideIsInRange1To4, {x}), c.to4) << c.x;
        EXPECT_EQ(call_guest(gva::IsInRange1To2, {x}), c.to2) << c.x;
    }
}

TEST_F(OfficialLayers, AVariantWithoutPartSetOrListAnswersZeroAndLeavesTheDescriptions) {
    fill_descriptions(0x5A5A5A5A);
    const GuestVa no_set = place(20);
    EXPECT_EQ(call_guest(gva::FillLayerSpecs, {no_set, 1}), 0u);
    const GuestVa no_list = place(20), empty_set = place(4);
    store32(no_list + kVariantPartSet, empty_set);
    EXPECT_EQ(call_guest(gva::FillLayerSpecs, {no_list, 1}), 0u);
    EXPECT_TRUE(descriptions_hold(0x5A5A5A5A));
}

TEST_F(OfficialLayers, AllThreeLayersFilledFromTheTablesInTheirFieldOrder) {
    // K0 = 0x50 has entries for k = 1, 2 and 5 (k 3 only under another key, k 4 only with the key
    // and the entry number swapped); K1 = 0x60 for k = 1 and 4.
    layer0(0, 1, 0x50, 0);
    layer0(1, 3, 0x51, 0);
    layer0(2, 2, 0x50, 0);
    layer0(3, 0x50, 4, 0);
    layer0(6, 5, 0x50, 0);
    layer1(0, 4, 0x60);
    layer1(8, 1, 0x60);
    layer1(3, 0x60, 2);
    fill_descriptions(0x5A5A5A5A);

    EXPECT_EQ(call_guest(gva::FillLayerSpecs, {variant(0x50, 0x60, 0x70), 1}), 1u);

    const std::vector<uint32_t> desc0 = {0x50, 0, l0(0), l0(2), 0, 0, l0(6), 0xAA, 0xBB, 0x5A5A5A5A, 0x5A5A5A5A};
    for (uint32_t i = 0; i < desc0.size(); ++i) EXPECT_EQ(load32(kLayerDesc0 + 4 * i), desc0[i]) << "desc 0 word " << i;
    const std::vector<uint32_t> desc1 = {0x60, 0, l1(8), 0, 0, l1(0), 0xAA, 0xBB, 0x5A5A5A5A, 0x5A5A5A5A};
    for (uint32_t i = 0; i < desc1.size(); ++i) EXPECT_EQ(load32(kLayerDesc1 + 4 * i), desc1[i]) << "desc 1 word " << i;
    const std::vector<uint32_t> desc2 = {0x70, 0, 0xC0, 0xC1, 0xC2, 0xC3, 0x5A5A5A5A, 0x5A5A5A5A, 0x5A5A5A5A};
    for (uint32_t i = 0; i < desc2.size(); ++i) EXPECT_EQ(load32(kLayerDesc2 + 4 * i), desc2[i]) << "desc 2 word " << i;
    EXPECT_EQ(call_guest(gva::CountLayerSpecs, {}), 3u);
}

TEST_F(OfficialLayers, AbsentLayersKeepTheirEntriesAndLayerTwoCopiesItsNamesAnyway) {
    layer0(0, 1, 0x50, 0);
    fill_descriptions(0x5A5A5A5A);

    EXPECT_EQ(call_guest(gva::FillLayerSpecs, {variant(0x50, 0, 0), 1}), 1u);

    EXPECT_EQ(call_guest(gva::CountLayerSpecs, {}), 1u);
    EXPECT_EQ(load32(kLayerDesc0 + kDescEntries), l0(0));
    EXPECT_EQ(load32(kLayerDesc1 + kDescKey), 0u);
    EXPECT_EQ(load32(kLayerDesc1 + kDescShared), 0u);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(load32(kLayerDesc1 + kDescEntries + 4 * k), 0x5A5A5A5Au) << k;
    EXPECT_EQ(load32(kLayerDesc1 + 24), 0xAAu);
    EXPECT_EQ(load32(kLayerDesc2 + kDescKey), 0u);
    for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(load32(kLayerDesc2 + kDescEntries + 4 * j), 0xC0 + j) << j;

    // With layer 0 absent too its entries stay; no description present counts 0.
    fill_descriptions(0x5A5A5A5A);
    call_guest(gva::FillLayerSpecs, {variant(0, 0, 0), 1});
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(load32(kLayerDesc0 + kDescEntries + 4 * k), 0x5A5A5A5Au) << k;
    EXPECT_EQ(call_guest(gva::CountLayerSpecs, {}), 0u);
}

TEST_F(OfficialLayers, LayerZeroEntriesFollowTheirModeFilterAndTheLowerIndexWins) {
    layer0(1, 1, 0x50, 2);  // mode 2 only
    layer0(2, 2, 0x50, 0);  // any mode
    layer0(4, 2, 0x50, 0);  // a later copy of (key, 2)
    layer0(5, 1, 0x50, 0);  // (key, 1) for any mode, after the filtered one
    EXPECT_EQ(call_guest(gva::FindLayer0Entry, {0x50, 1, 1}), l0(5));
    EXPECT_EQ(call_guest(gva::FindLayer0Entry, {0x50, 1, 2}), l0(1));
    EXPECT_EQ(call_guest(gva::FindLayer0Entry, {0x50, 2, 1}), l0(2));
    EXPECT_EQ(call_guest(gva::FindLayer0Entry, {0x50, 2, 2}), l0(2));
    EXPECT_EQ(call_guest(gva::FindLayer0Entry, {0x50, 3, 1}), 0u);
    // Key 0 finds nothing even where a table entry is all zero.
    EXPECT_EQ(call_guest(gva::FindLayer0Entry, {0, 0, 0}), 0u);

    layer1(2, 3, 0x60);
    layer1(6, 3, 0x60);
    EXPECT_EQ(call_guest(gva::FindLayer1Entry, {0x60, 3}), l1(2));
    EXPECT_EQ(call_guest(gva::FindLayer1Entry, {0x60, 1}), 0u);
    EXPECT_EQ(call_guest(gva::FindLayer1Entry, {0, 0}), 0u);
}

TEST_F(OfficialLayers, LayerZeroIsFilledForTheSceneMode) {
    layer0(0, 1, 0x50, 2);
    layer0(3, 1, 0x50, 1);
    call_guest(gva::FillLayerSpecs, {variant(0x50, 0, 0), 1});
    EXPECT_EQ(load32(kLayerDesc0 + kDescEntries), l0(3));
    call_guest(gva::FillLayerSpecs, {variant(0x50, 0, 0), 2});
    EXPECT_EQ(load32(kLayerDesc0 + kDescEntries), l0(0));
}
}  // namespace
