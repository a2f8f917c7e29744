// The in-match overlay's tables made current, its shared textures with the radar's dot quads, and
// the item indexes resolved from its key tables.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/screens/screen_quads.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_c_names.h"
#include "title/setup/setup_names.h"

// Checks what loading the in-match overlay leaves behind in guest memory. OverlayLoad calls the
// table setter, the texture binder and the item binder one at a time on key tables and quads
// written by the tests. OverlayLoadAll runs the whole LoadMatchScreenGraphics over faked engine,
// slot, team and pack calls, following an emblem from side to team, to pack entry, to slot 8 and
// on into the overlay's dictionary. Those fakes share the textures map, the current dictionary and
// slot8_loaded, so a lookup answers differently before and after a load. A bit in the word at
// 0x34B50C keeps a later load from binding again, so it must be clear before a load whose binds
// are checked.
GUEST_EXTERN(GetSideTeamId, 0x0EA565)
GUEST_EXTERN(PackOpenSlot, 0x073F00)
GUEST_EXTERN(PackLoadEntry, 0x074201)
GUEST_EXTERN(PackCloseSlot, 0x07468A)

using namespace screens;

namespace {
constexpr GuestVa kPauseKeys = 0x2883A4, kPanelKeys = 0x288DB8, kTallyKeys = 0x289230, kTally = 0x28C518;
constexpr GuestVa kPanelQuads = 0x34D5F0;

// A key table whose keys map to item index key - base, leaving out the keys in `missing`.
void put_keys(GuestVa table, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges, uint32_t base,
              std::vector<uint32_t> missing = {}) {
    // Entries are packed four bytes apart, item index first and key second. A skipped key takes no
    // room: keys 1004 to 1010 with base 1000 and without 1007 give (4, 1004), (5, 1005), (6,
    // 1006), (8, 1008) and so on.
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
    // The end marker fills just the index halfword after the last entry; the key halfword beside
    // it keeps whatever memory held.
    store16(p, 0xFFFF);
}

class OverlayLoad : public ScreenTest {
protected:
    FindScreenItemFake find;
};

TEST_F(OverlayLoad, SetMatchScreenTablesInstallsTheOverlay) {
    call_guest_v(gva::SetMatchScreenTables, {});
    // The four words hold the addresses of the tables, so the test needs no table contents.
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
    // Every word of the 24 quads (four vertices of 28 bytes each) gets a value made from its own
    // offset, so a word that is changed, or copied from elsewhere, shows up below.
    for (uint32_t b = 0; b < 24 * 112; b += 4) store32(kPanelQuads + b, 0x11110000 + b);
    call_guest_v(gva::BindMatchOverlayTextures, {});
    EXPECT_EQ(load32(0x34E0FC), 0x500100u);
    EXPECT_EQ(load32(0x34B514), 0x500200u);
    // Corner k has u = k mod 2 and v = k / 2, so the two rows of the quad run left to right, with
    // v = 0 first.
    const float u[4] = {0, 1, 0, 1}, v[4] = {0, 0, 1, 1};
    for (uint32_t j = 0; j < 24; ++j) {
        for (uint32_t k = 0; k < 4; ++k) {
            const GuestVa vx = kPanelQuads + 112 * j + 28 * k;
            const uint32_t off = 112 * j + 28 * k;
            ASSERT_EQ(guest_load<float>(vx + kVertexU), u[k]) << j;
            ASSERT_EQ(guest_load<float>(vx + kVertexV), v[k]) << j;
            ASSERT_EQ(load32(vx + 12), 0x3B5A740Eu) << j;
            // The three position words must keep their pattern: for quad 1, vertex 2, off is 112 +
            // 56 = 168 and the word at +4 is still 0x11110000 + 172.
            for (const uint32_t pos : {0u, 4u, 8u}) ASSERT_EQ(load32(vx + pos), 0x11110000 + off + pos) << j;
            // The binder colours just the last two quads; quads 0 to 21 keep the pattern of the
            // word at +16.
            const uint32_t colour = j == 22 ? 0xFF000000u : j == 23 ? 0xFFFFFFFFu : 0x11110000 + off + 16;
            ASSERT_EQ(load32(vx + kVertexColour), colour) << j;
        }
    }
}

TEST_F(OverlayLoad, TheItemIndexesFromTheirKeys) {
    // Keys 1004 to 1010 also stand in the panel table, where the base is 900. Key 1004 gives 4
    // here and 104 there, so a lookup in the wrong table yields a wrong index.
    put_keys(kPauseKeys, {{1004, 1010}}, 1000, {1007});
    put_keys(kPanelKeys, {{1000, 1027}}, 900, {1013});
    // Each range of five serves one column for one side: 500 and 550 start the halfword at +0, 600
    // and 650 the one at +2, 700 and 750 the one at +4. Keys 998 and 999 give 598 and 599 for the
    // two short lists.
    put_keys(kTallyKeys, {{500, 504}, {550, 554}, {600, 604}, {650, 654}, {700, 704}, {750, 754}, {998, 999}}, 400,
             {652});
    // Text ids and end markers around the item indexes.
    for (GuestVa p = 0x28B324; p < 0x28B390; p += 4) store16(p + 2, static_cast<uint16_t>(p & 0xFFFF));
    // The state halfword of each tally entry gets a value of its own, so the check at the end can
    // tell that binding leaves it alone.
    for (uint32_t i = 0; i < 10; ++i) store16(kTally + 8 * i + 6, static_cast<uint16_t>(0x7000 + i));
    call_guest_v(gva::BindMatchOverlayItems, {});

    // Each list is a run of four-byte entries whose first halfword receives the index. The 0xFFFF
    // in the fourth list is key 1007, left out of the pause table, and the entries after it are
    // still filled.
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
    // Ordered by key: globals[k] receives the index found for panel key 1000 + k. The addresses
    // are not in ascending order, so the order of this list matters.
    const GuestVa globals[28] = {0x34D5E8, 0x34D5E0, 0x34B4F8, 0x34E0F4, 0x34B5BC, 0x34B524, 0x34D5E4,
                                 0x34B5B8, 0x34E110, 0x34B5C8, 0x34B5D8, 0x34B4F4, 0x34B5D0, 0x34B52C,
                                 0x34B528, 0x34E0F0, 0x34B508, 0x34B5E0, 0x34B520, 0x34E0F8, 0x34E114,
                                 0x34B4E4, 0x34B4E0, 0x34B530, 0x34E104, 0x34E100, 0x34B4F0, 0x34B534};
    // Key 1013 was left out, and in these 32-bit globals a failed lookup reads as a full -1, not
    // as 0xFFFF. Addition binds tighter than the shift, so a failure message prints the key.
    for (uint32_t k = 0; k < 28; ++k) EXPECT_EQ(load32(globals[k]), k == 13 ? 0xFFFFFFFFu : 100 + k) << 1000 + k;
    for (uint32_t r = 0; r < 5; ++r)
        for (uint32_t side = 0; side < 2; ++side) {
            // Entries alternate between the sides: attempt r of a side is entry 2r + side.
            const GuestVa e = kTally + 8 * (2 * r + side);
            const uint32_t base = side == 0 ? 500 : 550;
            EXPECT_EQ(load16(e + 0), base + r - 400);
            // The left-out key 652 is side 1, attempt 2 (550 + 100 + 2), so entry 5 has 0xFFFF at
            // +2 while its other two indexes are found.
            EXPECT_EQ(load16(e + 2), base + 100 + r == 652 ? 0xFFFFu : base + 100 + r - 400) << r << side;
            EXPECT_EQ(load16(e + 4), base + 200 + r - 400);
            EXPECT_EQ(load16(e + 6), 0x7000u + 2 * r + side);  // the state stays
        }
}
}  // namespace

// ---- The whole load ----

namespace {
// The dictionary, pack and data addresses serve as distinct non-zero handles, which the fakes
// return and the tests compare.
constexpr GuestVa kLayout = 0x28C270, kDict3 = 0x00460000, kDict8 = 0x00460100, kPack = 0x00460200,
                  kEmblemData = 0x00460300, kTeamNames = 0x00460400, kTextures = 0x00470000;

class OverlayLoadAll : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Ten 48-byte records are cleared and eight written, so two zeroed records follow the last
        // name.
        test_guest_clear(kLayout, 48 * 10);
        const char* names[8] = {"score", "clock", "", "", "bar", "dot", "arrow", "ball"};
        // Records 2 and 3 start as "placeholder" because the load writes the emblem names over
        // them. The x of 10 * j gives each record a rectangle of its own.
        for (uint32_t j = 0; j < 8; ++j) write_layout(kLayout + 48 * j, names[j][0] ? names[j] : "placeholder", 10.0f * j, 5, 8, 4);
        // The format turns the team name "lions" into "lions_logo"; "anon" takes the name's place
        // when the team has no name string.
        put_text(0x28C708, "%s_logo");
        put_text(0x34E130, "anon");
        put_text(0x28C6DC, "overlay.txd");
        put_text(0x28C6F4, "teams.pak");
        put_text(0x28C710, "radar");
        put_text(0x28C71C, "dots");
        put_text(kTeamNames, "lions");
        put_text(kTeamNames + 0x40, std::string(40, 'z'));
        store32(0x2874E0, 0);  // no styles
        store32(0x34E0FC, 0);
        store32(0x34B50C, 0);
        for (uint32_t q = 0; q < 64; ++q) store32(quad(q) + kQuadShown, 1);
        // Slot 3's textures and slot 8's (the emblems) by name.
        for (const char* n : {"score", "clock", "bar", "dot", "arrow", "ball", "radar", "dots"}) texture(3, n);
        texture(8, "lions_logo");
        texture(8, "anon_logo");
        trace.fake(gva::EngGetNearScreenZ, 0, [] { fld(0.5); });
        // Slot 8 answers only between its load and its release, so an emblem looked up at the
        // wrong moment is not found.
        trace.fake(gva::SlotObjectFindChild, 0, [this] {
            if (stack_arg32(0) == 8 && !slot8_loaded) return;
            const auto it = textures.find({stack_arg32(0), text_at(stack_arg32(1))});
            cpu.eax = it == textures.end() ? 0 : it->second;
        });
        trace.fake(gva::SlotObjectLoad, 0, [this] {
            if (stack_arg32(0) == 3) cpu.eax = dict3;
            if (stack_arg32(0) == 8) {
                // The third argument points at two words, the data address and its size. Both are
                // recorded here, at the time of the call.
                blocks.push_back({load32(stack_arg32(2)), load32(stack_arg32(2) + 4)});
                slot8_loaded = true;
                cpu.eax = kDict8;
            }
        });
        trace.fake(gva::SlotObjectRelease, 0, [this] { slot8_loaded = slot8_loaded && stack_arg32(0) != 8; });
        trace.fake(gva::EngTexDictSetCurrent, 0, [this] { current = stack_arg32(0); });
        trace.fake(gva::EngTexDictGetCurrent, 0, [this] { cpu.eax = current; });
        // Any dictionary other than kDict8 is searched as slot 3, a zero one included.
        trace.fake(gva::EngTexDictFindTexture, 0, [this] {
            if (stack_arg32(0) == kDict8 && !slot8_loaded) return;
            const auto it = textures.find({stack_arg32(0) == kDict8 ? 8u : 3u, text_at(stack_arg32(1))});
            cpu.eax = it == textures.end() ? 0 : it->second;
        });
        trace.fake(gva::EngTexDictRemoveTexture);
        trace.fake(gva::EngTexDictAddTexture);
        // Sides 0 and 1 play teams 70 and 71. The field getters add their own offset to the team
        // number, so a stored value tells which team and which getter it came from.
        trace.fake(gva::GetSideTeamId, 0, [] { cpu.eax = 70 + stack_arg32(0); });
        trace.fake(gva::TeamGetField00, 0, [] { cpu.eax = 1000 + stack_arg32(0); });
        trace.fake(gva::TeamGetField04, 0, [this] { cpu.eax = stack_arg32(0) == 70 ? kTeamNames : side1_name; });
        trace.fake(gva::TeamGetField1C, 0, [] { cpu.eax = 0x500 + stack_arg32(0); });
        trace.fake(gva::PackOpenSlot, kPack);
        trace.fake(gva::PackLoadEntry, 0, [this] {
            // The entry number is 0x500 + team, as TeamGetField1C gave it, so subtracting 0x500
            // recovers the team.
            const uint32_t team = stack_arg32(1) - 0x500;
            if (team == missing_team) return;
            store32(stack_arg32(2), 0x1230 + team);
            cpu.eax = kEmblemData + team;
        });
        trace.fake(gva::PackCloseSlot);
    }
    GuestVa texture(uint32_t slot, const std::string& name) {
        // The address comes from the number of textures so far, 0x100 bytes apart. Registering the
        // same slot and name twice would not grow the map, and the next texture would then share
        // an address.
        const GuestVa t = kTextures + 0x100 * static_cast<uint32_t>(textures.size());
        // The word at +80 is the reference count, starting at one.
        store32(t + 80, 1);
        textures[{slot, name}] = t;
        return t;
    }
    GuestVa tex(uint32_t slot, const std::string& name) { return textures.at({slot, name}); }
    void load() {
        trace.clear();
        blocks.clear();
        call_guest_v(gva::LoadMatchScreenGraphics, {});
    }
    CallTrace trace;
    FindScreenItemFake find;
    std::map<std::pair<uint32_t, std::string>, GuestVa> textures;
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    GuestVa current = 0, dict3 = kDict3, side1_name = 0;
    // Zero matches neither team 70 nor 71, so by default no emblem is missing.
    uint32_t missing_team = 0;
    bool slot8_loaded = false;
};

TEST_F(OverlayLoadAll, EverythingPresent) {
    // Non-zero values first, so that the zeros below must come from the load.
    store32(0x34B518, 9);
    store32(0x34B51C, 9);
    store32(0x34B4EC, 9);
    load();
    EXPECT_EQ(load32(0x34B518), 0u);
    EXPECT_EQ(load32(0x34B51C), 0u);
    EXPECT_EQ(load32(0x34B4EC), 0u);
    EXPECT_EQ(load32(kQuadLayoutTable), kLayout);
    EXPECT_EQ(load32(0x34B4FC), 1070u);
    EXPECT_EQ(load32(0x34B5D4), 1071u);
    EXPECT_EQ(text_at(kLayout + 96), "lions_logo");
    EXPECT_EQ(text_at(kLayout + 144), "anon_logo");  // a team without a name string
    const char* in_quad[8] = {"score", "clock", "lions_logo", "anon_logo", "bar", "dot", "arrow", "ball"};
    for (uint32_t j = 0; j < 8; ++j)
        EXPECT_EQ(load32(quad(j) + kQuadTexture), tex(j == 2 || j == 3 ? 8 : 3, in_quad[j])) << j;
    EXPECT_EQ(blocks, (std::vector<std::pair<uint32_t, uint32_t>>{{kEmblemData + 70, 0x1230 + 70},
                                                                   {kEmblemData + 71, 0x1230 + 71}}));
    // Each emblem's texture moved into the overlay's dictionary with one more reference.
    const auto added = trace.of(gva::EngTexDictAddTexture);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].arg[0], kDict3);
    EXPECT_EQ(added[0].arg[1], tex(8, "lions_logo"));
    EXPECT_EQ(trace.of(gva::EngTexDictRemoveTexture)[1].arg[0], tex(8, "anon_logo"));
    EXPECT_EQ(load32(tex(8, "lions_logo") + 80), 2u);
    // Slot 8 is released once per emblem, since both emblems pass through it in turn.
    EXPECT_EQ(trace.of(gva::SlotObjectRelease).size(), 2u);
    EXPECT_EQ(trace.of(gva::SlotObjectRelease)[0].arg[0], 8u);
    EXPECT_EQ(current, kDict3);
    EXPECT_EQ(trace.of(gva::PackCloseSlot)[0].arg[0], kPack);
    EXPECT_EQ(load32(0x34E0FC), tex(3, "radar"));  // the shared textures bound
    EXPECT_EQ(load32(0x34B50C) & 2, 2u);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(load32(quad_vertex(quad(0), k) + kVertexColour), 0x80FFFFFFu);
    // The quads that start hidden are 4 to 7; the others keep the 1 written in SetUp.
    for (uint32_t q = 0; q < 10; ++q) EXPECT_EQ(load32(quad(q) + kQuadShown), q >= 4 && q <= 7 ? 0u : 1u) << q;
    // The load ends with other text pairs than the 0x2880F8 that SetMatchScreenTables installs.
    EXPECT_EQ(load32(kCurrentTextPairs), 0x28C49Cu);
}

TEST_F(OverlayLoadAll, AMissingEmblemKeepsTheLaterQuadsInPlace) {
    missing_team = 70;
    load();
    // Quads are filled by layout record, not by textures found: the gap stays at quad 2 and
    // nothing after it moves up.
    EXPECT_EQ(load32(quad(2) + kQuadTexture), 0u);
    EXPECT_EQ(load32(quad(3) + kQuadTexture), tex(8, "anon_logo"));
    EXPECT_EQ(load32(quad(4) + kQuadTexture), tex(3, "bar"));
    EXPECT_EQ(load32(quad(7) + kQuadTexture), tex(3, "ball"));
    EXPECT_EQ(blocks.size(), 1u);
}

TEST_F(OverlayLoadAll, ALongTeamNameStaysInItsField) {
    side1_name = kTeamNames + 0x40;
    load();
    // "%s_logo" with 40 letters makes 45 characters; the 32-byte name field keeps 31 and the
    // terminator.
    EXPECT_EQ(text_at(kLayout + 144), std::string(31, 'z'));
    EXPECT_EQ(guest_load<float>(kLayout + 144 + 32), 30.0f);  // the rectangle after the name
    EXPECT_EQ(load32(quad(3) + kQuadTexture), 0u);  // a cut name is not found
    EXPECT_EQ(load32(quad(4) + kQuadTexture), tex(3, "bar"));
}

TEST_F(OverlayLoadAll, ASecondLoadKeepsTheBindsAndWithoutTheDictionaryNothingIsFound) {
    load();
    // Marks on one bound texture and on the index for panel key 1000 show whether a second load
    // binds again.
    store32(0x34E0FC, 0x4321);
    store32(0x34D5E8, 0x5555);
    load();
    EXPECT_EQ(load32(0x34E0FC), 0x4321u);
    EXPECT_EQ(load32(0x34D5E8), 0x5555u);
    // The emblems, unlike the binds, are loaded afresh each time.
    EXPECT_EQ(load32(quad(2) + kQuadTexture), tex(8, "lions_logo"));
    dict3 = 0;
    store32(0x34B50C, 0);
    // The lookup fake ignores dict3 and searches by slot and name, so the names are taken out of
    // the map to make slot 3 empty.
    for (const auto& key : std::vector<std::pair<uint32_t, std::string>>(
             {{3, "score"}, {3, "clock"}, {3, "bar"}, {3, "dot"}, {3, "arrow"}, {3, "ball"}}))
        textures.erase(key);
    load();
    EXPECT_EQ(load32(quad(0) + kQuadTexture), 0u);
    // Without the overlay's dictionary there is nowhere to move an emblem, and slot 8 is not
    // loaded at all.
    EXPECT_TRUE(blocks.empty());
    EXPECT_TRUE(trace.of(gva::EngTexDictAddTexture).empty());
    // The flag is set even when the dictionary failed to load.
    EXPECT_EQ(load32(0x34B50C) & 2, 2u);
}
}  // namespace
