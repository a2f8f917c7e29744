// The team-selection panels: the group rows with the lit group and its pulse, the group and
// team names with the chosen team ids, and the value bars.
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_names.h"
#include "title/screens/save_profile.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"

GUEST_EXTERN(DrawText, 0x0E36BE)

namespace {
using namespace screens;

// A side's record is three 32-bit words, so side 1's starts 12 bytes after side 0's. The group
// table's entries also take 12 bytes each.
constexpr GuestVa kItems = 0x27DFC8, kGroupTable = 0x28BC98, kSide0 = 0x34386C, kSide1 = 0x343878;
constexpr GuestVa kTeamWord0 = 0x34B4FC, kTeamWord1 = 0x34B5D4, kPadOfSide0 = 0x34AFD0, kPadOfSide1 = 0x34B238;
constexpr GuestVa kKeys = kScreenScratch, kStyles = kScreenScratch + 0x1000, kLists = kScreenScratch + 0x2000;

// Items: side 0's group i at index i (key 100 + i), side 1's at 8 + i (key 200 + i), then the
// name items 1001..1004 and the bar segments 1005, 1006 at 16..21. Item n has style n + 1 and
// stands at (10 n, 1000 + n).
constexpr uint32_t side0_group_item(uint32_t i) { return i; }
constexpr uint32_t side1_group_item(uint32_t i) { return 8 + i; }
// Holds for keys 1001 to 1006 only: 1001 gives item 16 and 1006 gives item 21. A smaller key would
// wrap round as an unsigned number.
constexpr uint32_t keyed_item(uint32_t key) { return 16 + (key - 1001); }
GuestVa item(uint32_t n) { return kItems + kItemBytes * n; }
float item_x(uint32_t n) { return 10.0f * static_cast<float>(n); }
float item_y(uint32_t n) { return 1000.0f + static_cast<float>(n); }

// The words are the group, the index of the team within that group (not a team id), and the row
// the side stands on.
void set_record(GuestVa r, uint32_t group, uint32_t team, uint32_t row) {
    store32(r, group);
    store32(r + 4, team);
    store32(r + 8, row);
}
void set_sides(std::array<int16_t, 4> sides) {
    // Each pad's side is a 16-bit word, 904 bytes apart. Negative values mean the pad plays on
    // neither side; the cast keeps their bits, so -1 is stored as 0xFFFF.
    for (uint32_t pad = 0; pad < 4; ++pad) store16(0x342D9C + 904 * pad, static_cast<uint16_t>(sides[pad]));
}
// Profile k's created-team slot i.
GuestVa created_team(uint32_t k, uint32_t i) { return profile::profile(k) + profile::kSlots + profile::kSlotBytes * i; }

// Builds a complete small screen in guest memory and fakes the drawing calls, so a test only sets
// the side records and the pads, calls draw() and reads the recorded arguments.
class TeamPanelsTest : public ScreenTest {
protected:
    CallTrace trace;
    FindScreenItemFake finder;
    // The faked clock reads this at the time of the call, so a test can change it between draws.
    uint32_t tick = 0;
    // Runs inside each DrawScreenQuadColoured call.
    std::function<void()> on_coloured;
    void SetUp() override {
        ScreenTest::SetUp();
        std::vector<std::pair<uint16_t, uint16_t>> keys;
        for (uint16_t n = 0; n < 22; ++n) {
            // Three runs of keys: n = 3 gives 103, n = 13 gives 205 and n = 16 gives 1001.
            const uint16_t key = n < 8 ? 100 + n : n < 16 ? 200 + (n - 8) : 1001 + (n - 16);
            keys.emplace_back(n, key);
            // The first field starts non-zero, so an unlit row that reads 0 after a draw was
            // cleared by the draw and not merely left alone.
            write_item(item(n), {0xFF, static_cast<int32_t>(n + 1), item_x(n), item_y(n)});
        }
        // Index 0xFFFF closes the pair table, which is how a search for an absent key comes to an
        // end.
        keys.emplace_back(0xFFFF, 0);
        GuestVa pair = kKeys;
        for (const auto& [index, key] : keys) {
            store16(pair, index);
            store16(pair + 2, key);
            pair += 4;
        }
        store32(kCurrentKeyPairs, kKeys);
        store32(kCurrentStyles, kStyles);
        // Group i: name text 300 + i, its items' keys, a list of ids 10 i + 1, 10 i + 2, 10 i + 3
        // (group 4's third id -2).
        for (uint32_t i = 0; i < 8; ++i) {
            // In an entry the name text is at +0, side 1's key at +2, side 0's key at +4 and the
            // list pointer at +8. Side 1's key comes first. Group 3 gets text 303, keys 203 and
            // 103, and the ids 31, 32, 33.
            const GuestVa e = kGroupTable + 12 * i, list = kLists + 0x10 * i;
            store16(e, static_cast<uint16_t>(300 + i));
            store16(e + 2, static_cast<uint16_t>(200 + i));
            store16(e + 4, static_cast<uint16_t>(100 + i));
            store32(e + 8, list);
            for (uint32_t j = 0; j < 3; ++j) store16(list + 2 * j, static_cast<uint16_t>(10 * i + j + 1));
        }
        // Group 4's list starts at 0x40 and its third id is 4 bytes in, so this replaces 43 with
        // -2 as a 16-bit value.
        store16(kLists + 0x40 + 4, 0xFFFE);
        trace.fake(gva::ReadTickCount, 0, [this] { cpu.eax = tick; });
        // The returned text id carries the team that was asked about: team 32 gives 5032, so a
        // drawn name shows which team it belongs to.
        trace.fake(gva::TeamGetField08, 0, [] { cpu.eax = 5000 + stack_arg32(0); });
        trace.fake(gva::DrawScreenQuadColoured, 0, [this] {
            if (on_coloured) on_coloured();
        });
        for (GuestVa va : {gva::DrawTextById, gva::DrawText, gva::TeamCopyRecord,
                           gva::ApplySideTeamTextures})
            trace.fake(va);
        set_sides({0, 1, -1, -2});
        // Both sides start on row 1, the team row, where the lit group does not pulse. A test of
        // the pulse has to set the row to 0 itself.
        set_record(kSide0, 0, 0, 1);
        set_record(kSide1, 0, 0, 1);
    }
    void draw() {
        trace.clear();
        call_guest_v(gva::DrawTeamSelection, {});
    }
    // The alpha each side's lit group was drawn with.
    std::array<uint32_t, 2> alphas() const {
        const auto draws = trace.of(gva::DrawScreenQuadColoured);
        EXPECT_EQ(draws.size(), 2u);
        // EXPECT_EQ lets the function go on after a failure, so this return keeps the indexing
        // below within the recorded draws.
        if (draws.size() != 2) return {};
        // The draws come in walk order, not by side. Entry 0 is side 0's only while side 0's group
        // is not above side 1's, as with the groups 2 and 6 of the pulse test.
        return {draws[0].arg[5], draws[1].arg[5]};
    }
    static std::vector<uint32_t> text_at(uint32_t n, uint32_t text, uint32_t colour) {
        return {f32_bits(item_x(n)), f32_bits(item_y(n)), text, colour, 1};
    }
    static std::vector<uint32_t> args(const GuestCall& c, unsigned n) { return {c.arg, c.arg + n}; }
    // Floats reach the guest routines as raw 32-bit stack words, so expected coordinates are
    // compared bit for bit.
    static uint32_t f32_bits(float f) { return std::bit_cast<uint32_t>(f); }
};

TEST_F(TeamPanelsTest, EachSideLightsItsChosenGroupAsItWalksTheRows) {
    set_record(kSide0, 3, 0, 1);
    set_record(kSide1, 5, 0, 1);
    std::vector<unsigned> lookups_before_draw;
    on_coloured = [&] {
        // Runs while the draw call is in progress, so it proves that the item's flag is already
        // set when the item is drawn, which a check after the walk could not show.
        EXPECT_EQ(load32(stack_arg32(0)), kShown);
        lookups_before_draw.push_back(finder.calls());
    };
    draw();
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(load32(item(side0_group_item(i))), i == 3 ? kShown : 0u) << i;
        EXPECT_EQ(load32(item(side1_group_item(i))), i == 5 ? kShown : 0u) << i;
    }
    const auto draws = trace.of(gva::DrawScreenQuadColoured);
    ASSERT_EQ(draws.size(), 2u);
    // Item 3 has style 4 and a style takes 44 bytes, hence the second argument. The last four are
    // the colour and the alpha, full here because the side is on its team row.
    EXPECT_EQ(args(draws[0], 6), (std::vector<uint32_t>{item(3), kStyles + 44 * 4, 255, 255, 255, 255}));
    EXPECT_EQ(args(draws[1], 6), (std::vector<uint32_t>{item(13), kStyles + 44 * 14, 255, 255, 255, 255}));
    // Side 0's group 3 is drawn right after its own lookup (the seventh), side 1's group 5 after
    // the twelfth: within the walk, not after it.
    EXPECT_EQ(lookups_before_draw, (std::vector<unsigned>{7, 12}));
    // With neither side on its group row no pulse is worked out, so the clock is not read.
    EXPECT_TRUE(trace.of(gva::ReadTickCount).empty());
}

// The expected alphas fit 64 + |510 - v| / 2, capped at 255, where v is the tick modulo 1024 and
// side 1 adds 510 to the tick first. At tick 200 side 0 gets 64 + 155 = 219; side 1 has v = 710
// and gets 64 + 100 = 164. At tick 0xFFFFFFFF side 1's sum wraps to 509, which gives 64.
TEST_F(TeamPanelsTest, TheLitGroupPulsesWhileItsSideChoosesItsGroup) {
    // Both -1 and -2 count as not playing. In one_pad only pad 1 has a side, and then side 0's row
    // word is a position over both sides' rows: 0 is side 0's group row and 2 is side 1's.
    const std::array<int16_t, 4> two_pads = {0, 1, -1, -2}, one_pad = {-1, 0, -2, -2};
    const struct {
        const char* name;
        uint32_t tick, row0, row1;
        std::array<int16_t, 4> pads;
        std::array<uint32_t, 2> alpha;
    } cases[] = {
        {"t = 0: side 0 at the top, side 1 half a period on", 0, 0, 0, two_pads, {255, 64}},
        {"t = 510: side 0 at the bottom", 510, 0, 0, two_pads, {64, 255}},
        {"t = 1024: side 0 at the top again", 1024, 0, 0, two_pads, {255, 64}},
        {"t = 200 on the way down", 200, 0, 0, two_pads, {219, 164}},
        {"the tick and side 1's sum wrap", 0xFFFFFFFF, 0, 0, two_pads, {255, 64}},
        {"side 0 on its team row", 200, 1, 0, two_pads, {255, 164}},
        {"side 1 on its team row", 200, 0, 1, two_pads, {219, 255}},
        {"two pads: side 0's state 2 is its own", 200, 2, 1, two_pads, {255, 255}},
        {"one pad on side 1's group row", 200, 2, 0, one_pad, {255, 164}},
        {"one pad: side 1's own state does not count", 200, 0, 0, one_pad, {219, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tick = c.tick;
        set_sides(c.pads);
        set_record(kSide0, 2, 0, c.row0);
        set_record(kSide1, 6, 0, c.row1);
        draw();
        EXPECT_EQ(alphas(), c.alpha);
    }
}

TEST_F(TeamPanelsTest, StandardGroupsGiveTheListsTeamAndItsNameText) {
    set_record(kSide0, 3, 1, 1);
    set_record(kSide1, 4, 2, 1);
    draw();
    EXPECT_EQ(load32(kTeamWord0), 32u);
    // The list holds 16-bit ids and the team word has 32 bits, so a negative id must keep its sign
    // when widened.
    EXPECT_EQ(load32(kTeamWord1), 0xFFFFFFFEu);  // the list's -2, sign-extended
    const auto names = trace.of(gva::DrawTextById);
    ASSERT_EQ(names.size(), 4u);
    // Both group names are drawn before either team name, in colour 8; the team names use colour
    // 0.
    EXPECT_EQ(args(names[0], 5), text_at(keyed_item(1001), 303, 8));
    EXPECT_EQ(args(names[1], 5), text_at(keyed_item(1002), 304, 8));
    EXPECT_EQ(args(names[2], 5), text_at(keyed_item(1003), 5000 + 32, 0));
    EXPECT_EQ(args(names[3], 5), text_at(keyed_item(1004), 5000 - 2, 0));
    EXPECT_TRUE(trace.of(gva::TeamCopyRecord).empty());
    EXPECT_TRUE(trace.of(gva::DrawText).empty());
    // The textures are applied once for both sides, after the team words and the names are done.
    EXPECT_EQ(trace.order().back(), gva::ApplySideTeamTextures);
    EXPECT_EQ(trace.of(gva::ApplySideTeamTextures).size(), 1u);
}

TEST_F(TeamPanelsTest, TheCustomGroupBuildsTheCreatedTeamWithOrWithoutAStoredOne) {
    // Side 0's pad 2 has no created team stored (its slot 3 still holds a base team word), side
    // 1's pad 1 has one: its slot 1 is named.
    store32(kPadOfSide0, 2);
    store32(kPadOfSide1, 1);
    // The first byte of slot 0 decides whether a profile counts as having created teams, even
    // though the chosen slots here are 3 and 1.
    store8(created_team(2, 0), 0);
    store32(created_team(2, 3) + 84, 17);
    store8(created_team(1, 0), 'A');
    store32(created_team(1, 1) + 84, 23);
    set_record(kSide0, 7, 3, 1);
    set_record(kSide1, 7, 1, 1);
    draw();
    // The custom group takes no id from a list: side 0's team is 64 and side 1's is 65.
    EXPECT_EQ(load32(kTeamWord0), 64u);
    EXPECT_EQ(load32(kTeamWord1), 65u);
    const auto by_id = trace.of(gva::DrawTextById);
    ASSERT_EQ(by_id.size(), 3u);
    EXPECT_EQ(args(by_id[0], 5), text_at(keyed_item(1001), 307, 8));
    EXPECT_EQ(args(by_id[1], 5), text_at(keyed_item(1002), 307, 8));
    // Without a created team the name falls back to text 56. Side 1's name is drawn from the start
    // of its slot through DrawText.
    EXPECT_EQ(args(by_id[2], 5), text_at(keyed_item(1003), 56, 0));
    const auto named = trace.of(gva::DrawText);
    ASSERT_EQ(named.size(), 1u);
    const GuestVa c1 = created_team(1, 1);
    EXPECT_EQ(args(named[0], 5), (std::vector<uint32_t>{f32_bits(item_x(keyed_item(1004))),
                                                        f32_bits(item_y(keyed_item(1004))), c1, 0, 1}));
    const auto copies = trace.of(gva::TeamCopyRecord);
    ASSERT_EQ(copies.size(), 2u);
    const GuestVa c0 = created_team(2, 3);
    // The record is built even for the side with nothing stored. The second argument is the base
    // team word found at +84 of the chosen slot.
    EXPECT_EQ(args(copies[0], 6), (std::vector<uint32_t>{64, 17, c0, c0 + 44, c0 + 88, c0 + 520}));
    EXPECT_EQ(args(copies[1], 6), (std::vector<uint32_t>{65, 23, c1, c1 + 44, c1 + 88, c1 + 520}));
    EXPECT_TRUE(trace.of(gva::TeamGetField08).empty());
    EXPECT_EQ(trace.order().back(), gva::ApplySideTeamTextures);
}

// ---- The value bars -----------------------------------------------------------------------------

TEST_F(TeamPanelsTest, StatBarsTakeTheFiveValuesInTheirOrderAsTenths) {
    store32(kTeamWord0, 7);
    store32(kTeamWord1, 9);
    // Values by team and getter 0..4.
    const std::map<uint32_t, std::array<int32_t, 5>> values = {{7, {94, 95, -16, 4, 100}}, {9, {-5, 5, 15, 14, 0}}};
    const GuestVa getters[5] = {gva::TeamGetStat0, gva::TeamGetStat1, gva::TeamGetStat2, gva::TeamGetStat3,
                                gva::TeamGetStat4};
    std::vector<uint32_t> asked;
    for (uint32_t g = 0; g < 5; ++g)
        trace.fake(getters[g], 0, [&, g] {
            asked.push_back(g);
            cpu.eax = static_cast<uint32_t>(values.at(stack_arg32(0))[g]);
        });
    trace.fake(gva::DrawStatBar);
    call_guest_v(gva::DrawTeamStatBars, {});
    // Getter 3 is asked before getter 2, so the third bar shows the fourth getter's value.
    EXPECT_EQ(asked, (std::vector<uint32_t>{0, 1, 3, 2, 4, 0, 1, 3, 2, 4}));
    const auto bars = trace.of(gva::DrawStatBar);
    ASSERT_EQ(bars.size(), 10u);
    // Side 0: 94, 95, 4, -16, 100; side 1: -5, 5, 14, 15, 0.
    const int32_t counts[10] = {9, 10, 0, -1, 10, 0, 1, 1, 2, 0};
    for (uint32_t b = 0; b < 10; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(args(bars[b], 5), (std::vector<uint32_t>{b / 5, 0, f32_bits(0.0f), f32_bits(18.5f * (b % 5)),
                                                           static_cast<uint32_t>(counts[b])}));
    }
}

// Segments are 22 apart. The frame sets the direction: leftwards in side 0's, rightwards in side
// 1's. A non-zero mode picks the other side's frame and shifts the start by the distance between
// the two segment items, so side 0 at (3, 4) starts at (3 + 10, 4 + 1) = (13, 5).
TEST_F(TeamPanelsTest, AStatBarStepsOutwardsOrInTheOtherSidesFrame) {
    struct Quad {
        GuestVa item, styles;
        float dx, dy;
        uint32_t z, w;
        bool operator==(const Quad&) const = default;
    };
    std::vector<Quad> quads;
    trace.fake(gva::DrawScreenQuadAt, 0, [&] {
        quads.push_back({stack_arg32(0), stack_arg32(1), f32_from_bits(stack_arg32(2)),
                         f32_from_bits(stack_arg32(3)), stack_arg32(4), stack_arg32(5)});
    });
    // Segment 1005 at (200, 1020), 1006 at (210, 1021).
    const GuestVa seg0 = item(keyed_item(1005)), seg1 = item(keyed_item(1006));
    const struct {
        const char* name;
        uint32_t side, mode;
        float x, y;
        int32_t count;
        std::vector<Quad> drawn;
    } cases[] = {
        {"side 0 leftwards", 0, 0, 1.0f, 18.5f, 3,
         {{seg0, 0x27CE10, 1, 18.5f, 0, 0}, {seg0, 0x27CE10, -21, 18.5f, 0, 0}, {seg0, 0x27CE10, -43, 18.5f, 0, 0}}},
        {"side 1 rightwards", 1, 0, 1.0f, 2.0f, 2, {{seg1, 0x27CE10, 1, 2, 0, 0}, {seg1, 0x27CE10, 23, 2, 0, 0}}},
        {"side 0 in side 1's frame", 0, 1, 3.0f, 4.0f, 2,
         {{seg0, 0x27CE10, 13, 5, 0, 0}, {seg0, 0x27CE10, 35, 5, 0, 0}}},
        {"side 1 in side 0's frame", 1, 5, 3.0f, 4.0f, 2,
         {{seg1, 0x27CE10, -7, 3, 0, 0}, {seg1, 0x27CE10, -29, 3, 0, 0}}},
        {"no segments", 0, 0, 1.0f, 2.0f, 0, {}},
        {"a negative count draws nothing", 1, 1, 1.0f, 2.0f, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quads.clear();
        call_guest_v(gva::DrawStatBar,
                     {c.side, c.mode, f32_bits(c.x), f32_bits(c.y), static_cast<uint32_t>(c.count)});
        EXPECT_EQ(quads, c.drawn);
    }
}
}  // namespace
