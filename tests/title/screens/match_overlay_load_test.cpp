// The in-match overlay's tables made current, its shared textures with the radar's dot quads, and
// the item indexes resolved from its key tables.
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_c_names.h"

using namespace screens;

namespace {
constexpr GuestVa kPauseKeys = 0x2883A4, kPanelKeys = 0x288DB8, kTallyKeys = 0x289230, kTally = 0x28C518;
constexpr GuestVa kPanelQuads = 0x34D5F0;

// A key table whose keys map to item index key - base, leaving out the keys in `missing`.
void put_keys(GuestVa table, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges, uint32_t base,
              std::vector<uint32_t> missing = {}) {
    GuestVa p = table;
    for (const auto& [from, to] : ranges)
        for (uint32_t key = from; key <= to; ++key) {
            bool skip = false;
            for (const uint32_t m : missing) skip |= m == key;
            if (skip) continue;
            store16(p, static_cast<uint16_t>(key - base));
            store16(p + 2, static_cast<uint16_t>(key));
            p += 4;
        }
    store16(p, 0xFFFF);
}

class OverlayLoad : public ScreenTest {
protected:
    FindScreenItemFake find;
};

TEST_F(OverlayLoad, SetMatchScreenTablesInstallsTheOverlay) {
    call_guest_v(gva::SetMatchScreenTables, {});
    EXPECT_EQ(load32(kCurrentStyles), 0x2874E0u);
    EXPECT_EQ(load32(kCurrentItems), 0x287FE0u);
    EXPECT_EQ(load32(kCurrentTextPairs), 0x2880F8u);
    EXPECT_EQ(load32(kCurrentKeyPairs), 0x2880FCu);
}

TEST_F(OverlayLoad, TheSharedTexturesAndTheRadarQuads) {
    SlotDictionaryFake slot3(3);
    put_text(0x28C710, "radar");
    put_text(0x28C71C, "dots");
    slot3.textures = {{"radar", 0x500100}, {"dots", 0x500200}};
    for (uint32_t b = 0; b < 24 * 112; b += 4) store32(kPanelQuads + b, 0x11110000 + b);
    call_guest_v(gva::BindMatchOverlayTextures, {});
    EXPECT_EQ(load32(0x34E0FC), 0x500100u);
    EXPECT_EQ(load32(0x34B514), 0x500200u);
    const float u[4] = {0, 1, 0, 1}, v[4] = {0, 0, 1, 1};
    for (uint32_t j = 0; j < 24; ++j) {
        for (uint32_t k = 0; k < 4; ++k) {
            const GuestVa vx = kPanelQuads + 112 * j + 28 * k;
            const uint32_t off = 112 * j + 28 * k;
            ASSERT_EQ(guest_load<float>(vx + kVertexU), u[k]) << j;
            ASSERT_EQ(guest_load<float>(vx + kVertexV), v[k]) << j;
            ASSERT_EQ(load32(vx + 12), 0x3B5A740Eu) << j;
            for (const uint32_t pos : {0u, 4u, 8u}) ASSERT_EQ(load32(vx + pos), 0x11110000 + off + pos) << j;
            const uint32_t colour = j == 22 ? 0xFF000000u : j == 23 ? 0xFFFFFFFFu : 0x11110000 + off + 16;
            ASSERT_EQ(load32(vx + kVertexColour), colour) << j;
        }
    }
}

TEST_F(OverlayLoad, TheItemIndexesFromTheirKeys) {
    put_keys(kPauseKeys, {{1004, 1010}}, 1000, {1007});
    put_keys(kPanelKeys, {{1000, 1027}}, 900, {1013});
    put_keys(kTallyKeys, {{500, 504}, {550, 554}, {600, 604}, {650, 654}, {700, 704}, {750, 754}, {998, 999}}, 400,
             {652});
    // Text ids and end markers around the item indexes.
    for (GuestVa p = 0x28B324; p < 0x28B390; p += 4) store16(p + 2, static_cast<uint16_t>(p & 0xFFFF));
    for (uint32_t i = 0; i < 10; ++i) store16(kTally + 8 * i + 6, static_cast<uint16_t>(0x7000 + i));
    call_guest_v(gva::BindMatchOverlayItems, {});

    const struct {
        GuestVa first;
        std::vector<uint16_t> indexes;
    } lists[] = {{0x28B324, {4, 8, 9, 10}},
                 {0x28B338, {4, 8, 9, 10}},
                 {0x28B34C, {4, 5, 6, 10}},
                 {0x28B35C, {4, 5, 6, 0xFFFF, 8, 9, 10}},
                 {0x28B37C, {598, 599}},
                 {0x28B388, {599}}};
    for (const auto& l : lists)
        for (uint32_t n = 0; n < l.indexes.size(); ++n) {
            EXPECT_EQ(load16(l.first + 4 * n), l.indexes[n]) << std::hex << l.first << " " << n;
            EXPECT_EQ(load16(l.first + 4 * n + 2), (l.first + 4 * n) & 0xFFFF);  // the text id stays
        }
    const GuestVa globals[28] = {0x34D5E8, 0x34D5E0, 0x34B4F8, 0x34E0F4, 0x34B5BC, 0x34B524, 0x34D5E4,
                                 0x34B5B8, 0x34E110, 0x34B5C8, 0x34B5D8, 0x34B4F4, 0x34B5D0, 0x34B52C,
                                 0x34B528, 0x34E0F0, 0x34B508, 0x34B5E0, 0x34B520, 0x34E0F8, 0x34E114,
                                 0x34B4E4, 0x34B4E0, 0x34B530, 0x34E104, 0x34E100, 0x34B4F0, 0x34B534};
    for (uint32_t k = 0; k < 28; ++k) EXPECT_EQ(load32(globals[k]), k == 13 ? 0xFFFFFFFFu : 100 + k) << 1000 + k;
    for (uint32_t r = 0; r < 5; ++r)
        for (uint32_t side = 0; side < 2; ++side) {
            const GuestVa e = kTally + 8 * (2 * r + side);
            const uint32_t base = side == 0 ? 500 : 550;
            EXPECT_EQ(load16(e + 0), base + r - 400);
            EXPECT_EQ(load16(e + 2), base + 100 + r == 652 ? 0xFFFFu : base + 100 + r - 400) << r << side;
            EXPECT_EQ(load16(e + 4), base + 200 + r - 400);
            EXPECT_EQ(load16(e + 6), 0x7000u + 2 * r + side);  // the state stays
        }
}
}  // namespace
