// The statistics panel: its caption and frame, and each side's column of rows, as traces of the
// text drawers over placed counters, player records, team members and the title's formats.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"

// Runs the guest routines DrawMatchStatsPanel and DrawSideStatsColumn over made-up counters,
// players and teams, and checks the texts they draw. MatchPanels fakes the lookups and turns each
// call of a text drawer into a Drawn entry; StatsPanel adds the panel's items, keys and possession
// counters. Each faked value carries its source in its digits, so a wrong routine, side or format
// shows up in the drawn text. Tests change guest memory first, run a column or the panel, then
// pick entries by drawer and y.
GUEST_EXTERN(GetSideTeamId, 0x0EA565)
GUEST_EXTERN(GetSideScore, 0x0EA6FB)
GUEST_EXTERN(GetFlowSideCount1, 0x0EA7BC)
GUEST_EXTERN(GetFlowSideCount2, 0x0EA7F9)
GUEST_EXTERN(GetFlowSideCount3, 0x0EA836)
GUEST_EXTERN(GetFlowSideCount4, 0x0EA873)
GUEST_EXTERN(GetFlowSideCount5, 0x0EA8B0)
GUEST_EXTERN(GetFlowSideCount6, 0x0EA8ED)
GUEST_EXTERN(GetFlowSideCount7, 0x0EA92A)
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(DrawTextById, 0x0F09D9)
GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(IsPlayer, 0x0DC99A)

using namespace screens;

namespace {
constexpr GuestVa kPlayers = 0x34E350, kTexts = 0x600000, kMembers = 0x620000;
constexpr GuestVa player_at(uint32_t i) { return kPlayers + 800 * i; }
constexpr GuestVa text_of(uint32_t id) { return kTexts + 0x10 * id; }
// A member record takes 24 bytes and a team's 18 take 432, well inside the 0x400 between teams.
// The longest name, such as "N30.17", ends before byte 15, which holds the name-shown flag.
constexpr GuestVa member_at(uint32_t team, uint32_t k) { return kMembers + 0x400 * team + 24 * k; }
// Team ids by side.
constexpr uint32_t team_of(uint32_t side) { return 30 + side; }

// A text drawn through DrawText, DrawTextScaled or DrawTextById (then its id as the text).
struct Drawn {
    // Keeping the drawer's address makes two equal texts differ when they went through different
    // routines.
    GuestVa va;
    float x, y;
    std::string text;
    uint32_t colour;
    float scale;
    uint32_t alignment;
    // Floats are compared exactly, so expected positions must be the very values the routine
    // computes.
    bool operator==(const Drawn&) const = default;
};
// GoogleTest finds this by argument-dependent lookup and uses it when a comparison of drawn texts
// fails.
void PrintTo(const Drawn& d, std::ostream* os) {
    *os << std::hex << d.va << std::dec << " (" << d.x << ", " << d.y << ") \"" << d.text << "\" colour " << d.colour
        << " scale " << d.scale << " alignment " << d.alignment;
}
Drawn plain(float x, float y, const std::string& text, uint32_t colour, uint32_t alignment) {
    return {gva::DrawText, x, y, text, colour, 1.0f, alignment};
}
Drawn by_id(float x, float y, uint32_t id, uint32_t colour) {
    return {gva::DrawTextById, x, y, std::to_string(id), colour, 1.0f, 1};
}

// k counts from 1 to 7; any other value would index outside the array.
GuestVa counter_routine(uint32_t k) {
    const GuestVa r[] = {gva::GetFlowSideCount1, gva::GetFlowSideCount2, gva::GetFlowSideCount3, gva::GetFlowSideCount4,
                         gva::GetFlowSideCount5, gva::GetFlowSideCount6, gva::GetFlowSideCount7};
    return r[k - 1];
}

// The players 0..21 (own index i, side i / 11, counter 0) and two teams' members (name
// "N<team>.<k>", name shown); every neighbour faked and each text drawn recorded.
class MatchPanels : public ScreenTest {
protected:
    CallTrace trace;
    FindScreenItemFake find;
    std::vector<Drawn> drawn;
    // Copied during the sprite call, so the test sees what was installed at that moment and not
    // what is left after the panel returns.
    std::vector<GuestVa> installed_at_sprites;  // the four set pointers when the sprites are drawn

    void SetUp() override {
        ScreenTest::SetUp();
        trace.fake(gva::DrawScreenSprites, 0, [this] {
            installed_at_sprites = {load32(kCurrentStyles), load32(kCurrentItems), load32(kCurrentTextPairs),
                                    load32(kCurrentKeyPairs)};
        });
        trace.fake(gva::GetSideTeamId, 0, [] { cpu.eax = team_of(stack_arg32(0)); });
        // The flow's counters by counter and side: 10 x counter + side; the score 5 + side.
        for (uint32_t k = 1; k <= 7; ++k) trace.fake(counter_routine(k), 0, [k] { cpu.eax = 10 * k + stack_arg32(0); });
        trace.fake(gva::GetSideScore, 0, [] { cpu.eax = 5 + stack_arg32(0); });
        // Indices from 22 up give a null player, so a search that runs past both sides gets no
        // record.
        trace.fake(gva::GetPlayer, 0, [] { cpu.eax = stack_arg32(0) < 22 ? player_at(stack_arg32(0)) : 0; });
        // Accepts just the exact start of one of the 22 records; an address inside a record is
        // refused.
        trace.fake(gva::IsPlayer, 0, [] {
            const GuestVa p = stack_arg32(0);
            cpu.eax = p >= kPlayers && p < player_at(22) && (p - kPlayers) % 800 == 0;
        });
        // The second argument is added as a byte offset, so anything but 0 would show as a text
        // with its first letters cut off.
        trace.fake(gva::GetText, 0, [] { cpu.eax = text_of(stack_arg32(0)) + stack_arg32(1); });
        trace.fake(gva::TeamGetMember, 0, [] { cpu.eax = member_at(stack_arg32(0), stack_arg32(1)); });
        trace.fake(gva::TeamMemberGetByte15, 0, [] { cpu.eax = load8(member_at(stack_arg32(0), stack_arg32(1)) + 15); });
        // Team 30 gives 730 and team 31 gives 731, the ids expected for the two column headings.
        trace.fake(gva::TeamGetField08, 0, [] { cpu.eax = 700 + stack_arg32(0); });
        // The drawers share x, y, text and colour as arguments 0 to 3. Argument 4 is the alignment
        // here and in DrawTextById, but the scale in DrawTextScaled, which has its alignment at 5.
        trace.fake(gva::DrawText, 0, [this] { record(gva::DrawText, text_at(stack_arg32(2)), 1.0f, stack_arg32(4)); });
        trace.fake(gva::DrawTextScaled, 0, [this] {
            record(gva::DrawTextScaled, text_at(stack_arg32(2)), f32_from_bits(stack_arg32(4)), stack_arg32(5));
        });
        trace.fake(gva::DrawTextById, 0,
                   [this] { record(gva::DrawTextById, std::to_string(stack_arg32(2)), 1.0f, stack_arg32(4)); });

        // Players 0 to 10 get side 0 and 11 to 21 side 1. Equal counters of 0 mean that each
        // side's first player leads until a test changes one.
        for (uint32_t i = 0; i < 22; ++i) {
            store32(player_at(i), i);
            store32(player_at(i) + 688, i / 11);
            store32(player_at(i) + 600, 0);
        }
        for (uint32_t side = 0; side < 2; ++side)
            for (uint32_t k = 0; k < 18; ++k) {
                const GuestVa m = member_at(team_of(side), k);
                put_text(m, "N" + std::to_string(team_of(side)) + "." + std::to_string(k));
                store8(m + 15, 1);
            }
        for (uint32_t id : {15u, 463u}) put_text(text_of(id), "T" + std::to_string(id));
        // The statistics rows' formats lie 4 bytes apart, so the fixture's are a letter and %d.
        const std::pair<GuestVa, const char*> formats[] = {
            {0x28C5A0, "P%d"}, {0x28C5A8, "S%d"}, {0x28C5AC, "e%d"}, {0x28C5B0, "r%d"},
            {0x28C5B4, "a%d"}, {0x28C5B8, "g%d"}, {0x28C5BC, "-"},   {0x28C5C0, "f%d"},
            {0x28C5C4, "b%d"}, {0x28C5C8, "c%d"}, {0x28C5CC, "d%d"}, {0x28C5D0, "[%s]"}};
        // Three characters and the closing zero fill the 4 bytes exactly; a longer text would run
        // into the next format. The last one, "[%s]", has nothing from this table behind it.
        for (const auto& [va, text] : formats) put_text(va, text);
    }
    // Reads x, y and colour from the guest stack of the call in progress, so it may be used only
    // from inside a drawer's fake.
    void record(GuestVa va, std::string text, float scale, uint32_t alignment) {
        drawn.push_back({va, f32_from_bits(stack_arg32(0)), f32_from_bits(stack_arg32(1)), std::move(text),
                         stack_arg32(3), scale, alignment});
    }
    // Dropping earlier records first lets a test call several columns in a row and look at each
    // one alone.
    void run(GuestVa routine, std::initializer_list<uint32_t> args = {}) {
        drawn.clear();
        trace.clear();
        installed_at_sprites.clear();
        call_guest_v(routine, args);
    }
};

// ---- The statistics panel ------------------------------------------------------------------------

constexpr GuestVa kPanelItems = 0x289330, kPanelKeys = 0x28A594;
// The two sides' counters lie 20 bytes apart, and the word right after each one feeds the row at y
// 189.
constexpr GuestVa kPossession0 = 0x3B7ADC, kPossession1 = 0x3B7AF0;
constexpr float kGap = kShadowDivisorIdValue;  // the fixture's float at the split row's gap

class StatsPanel : public MatchPanels {
protected:
    void SetUp() override {
        MatchPanels::SetUp();
        guest_store<float>(0x23122C, 100.0f);  // the percentage factor
        store32(kPossession0, 1);
        store32(kPossession1, 2);
        for (uint32_t side = 0; side < 2; ++side) store32(0x3B7AE0 + 20 * side, 77 + side);
        // Keys 99 and 1010 name items 3 and 5.
        write_key_table(kPanelKeys, {{3, 99}, {5, 1010}});
        // 0x0101 is neither of the values 1 and 0 that the panel is expected to leave, so either
        // result proves that the word was written.
        write_item(kPanelItems + 28 * 3, {0x0101, 0, 0, 0});
        // The caption must come out at this item's position, 60 and 70.
        write_item(kPanelItems + 28 * 5, {kShown, 0, 60.0f, 70.0f});
    }
    void column(uint32_t side) { run(gva::DrawSideStatsColumn, {side}); }
    // The texts a column drew at a row's y through DrawText.
    std::vector<Drawn> row(float y) const {
        std::vector<Drawn> out;
        for (const Drawn& d : drawn)
            if (d.va == gva::DrawText && d.y == y) out.push_back(d);
        return out;
    }
    // With any count but one it returns a note such as "(3 texts)", so the comparison fails with a
    // readable reason and r[0] is not touched on an empty row.
    std::string value(float y) const {
        const auto r = row(y);
        return r.size() == 1 ? r[0].text : "(" + std::to_string(r.size()) + " texts)";
    }
};

// The columns are faked, which leaves just the panel's own drawing in the record. A nonzero word
// at 0x34B5DC gives a caption and 1 in item 3; zero gives no caption and 0.
TEST_F(StatsPanel, CaptionBeforeTheSpritesAndItem99FollowsIt) {
    trace.fake(gva::DrawSideStatsColumn);
    store32(0x34B5DC, 1);
    call_guest_v(gva::DrawMatchStatsPanel, {});
    EXPECT_EQ(drawn, (std::vector<Drawn>{{gva::DrawTextScaled, 60, 70, "[T15]", 0, 1.0f, 0}}));
    const auto order = trace.order();
    // If the caption were not drawn, find would return the end and its distance could not be the
    // smaller one, so this check also covers absence.
    EXPECT_LT(std::find(order.begin(), order.end(), gva::DrawTextScaled) - order.begin(),
              std::find(order.begin(), order.end(), gva::DrawScreenSprites) - order.begin());
    EXPECT_EQ(load32(kPanelItems + 28 * 3), 1u);
    EXPECT_EQ(installed_at_sprites, (std::vector<GuestVa>{0x2874E0, 0x289330, 0x28A590, 0x28A594}));
    const auto columns = trace.of(gva::DrawSideStatsColumn);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].arg[0], 0u);
    EXPECT_EQ(columns[1].arg[0], 1u);

    drawn.clear();
    store32(0x34B5DC, 0);
    // The first call left 1 here, so the starting value is put back before the second.
    write_item(kPanelItems + 28 * 3, {0x0101, 0, 0, 0});
    call_guest_v(gva::DrawMatchStatsPanel, {});
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(load32(kPanelItems + 28 * 3), 0u);
}

// The result is "[" and 62 letters, 63 characters that fill 64 bytes with the closing zero. The
// cut also loses the closing bracket.
TEST_F(StatsPanel, ALongCaptionIsCutToItsBuffer) {
    trace.fake(gva::DrawSideStatsColumn);
    store32(0x34B5DC, 1);
    put_text(text_of(15), std::string(200, 'x'));
    call_guest_v(gva::DrawMatchStatsPanel, {});  // the frame and its return are intact
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, "[" + std::string(62, 'x'));
}

TEST_F(StatsPanel, HeadingsAndLabelsBySide) {
    const auto texts_by_id = [this] {
        std::vector<Drawn> out;
        for (const Drawn& d : drawn)
            if (d.va == gva::DrawTextById) out.push_back(d);
        return out;
    };
    // The ten labels run down the middle at x 320, from y 126 to 315 in steps of 21. Column 0
    // draws them for both sides, so column 1 must add its heading and nothing else.
    const uint32_t labels[] = {603, 591, 611, 605, 612, 147, 613, 148, 614, 615};
    column(0);
    std::vector<Drawn> expected{by_id(135, 105, 730, 0)};
    for (uint32_t r = 0; r < 10; ++r) expected.push_back(by_id(320, 126.0f + 21.0f * r, labels[r], 0));
    EXPECT_EQ(texts_by_id(), expected);

    column(1);
    EXPECT_EQ(texts_by_id(), (std::vector<Drawn>{by_id(500, 105, 731, 0)}));
}

TEST_F(StatsPanel, RowsOfBothColumns) {
    for (uint32_t side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        column(side);
        const float x = side == 0 ? 138.0f : 505.0f;
        const std::string s = std::to_string(side);
        // The letter names the format and the digits the source: "e51" is counter 5 of side 1,
        // from 10 x 5 + 1. With 1 and 2 possession frames the shares are 33 and 67, and with all
        // player counters at 0 the last row shows member 0.
        const std::pair<float, std::string> rows[] = {
            {126, side == 0 ? "P33" : "P67"}, {147, "S" + std::to_string(5 + side)}, {168, "e5" + s},
            {189, "r" + std::to_string(77 + side)}, {210, "a1" + s}, {252, "b2" + s}, {273, "c3" + s},
            {294, "d4" + s}, {315, "N" + std::to_string(team_of(side)) + ".0"}};
        for (const auto& [y, text] : rows) {
            SCOPED_TRACE(y);
            EXPECT_EQ(row(y), (std::vector<Drawn>{plain(x, y, text, 0, 1)}));
        }
        // This row is split in three: a dash at the column's x, counter 7 one gap to the right
        // with alignment 0, and counter 6 one gap to the left with alignment 2.
        EXPECT_EQ(row(231), (std::vector<Drawn>{plain(x, 231, "-", 0, 1), plain(x + kGap, 231, "g7" + s, 2, 0),
                                                plain(x - kGap, 231, "f6" + s, 5, 2)}));
    }
}

// Side 0's share is cut to a whole number and side 1 gets 100 minus it: 2 of 3 frames give 66 and
// 34, not 67 and 33. The factor of 50 proves this, since equal frames then give 25 and 75. With no
// frames at all both sides show 0.
TEST_F(StatsPanel, PossessionSharesAddUpToOneHundred) {
    const struct {
        uint32_t frames0, frames1;
        float factor;
        std::string side0, side1;
    } cases[] = {{1, 2, 100, "P33", "P67"}, {2, 1, 100, "P66", "P34"}, {0, 0, 100, "P0", "P0"},
                 {5, 0, 100, "P100", "P0"}, {1, 1, 50, "P25", "P75"}, {0, 4, 100, "P0", "P100"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames0) + "/" + std::to_string(c.frames1));
        store32(kPossession0, c.frames0);
        store32(kPossession1, c.frames1);
        guest_store<float>(0x23122C, c.factor);
        column(0);
        EXPECT_EQ(value(126), c.side0);
        column(1);
        EXPECT_EQ(value(126), c.side1);
    }
}

// The shown member is the player's own index mod 11, so player 20 becomes member 9. Counters
// outside 0 to 20 are passed over, which covers both 21 and -1, and a side with no counter in that
// range draws no text at y 315.
TEST_F(StatsPanel, LeadingPlayerIsTheFirstWithTheHighestCounterUpTo20) {
    const struct {
        const char* name;
        uint32_t side;
        std::vector<std::pair<uint32_t, int32_t>> counters;  // player, +600 counter
        std::string shown;                                   // empty: nothing drawn
    } cases[] = {
        {"a tie goes to the lower index", 0, {{7, 5}, {3, 5}, {2, 4}}, "N30.3"},
        {"all at 0: the side's first player", 1, {}, "N31.0"},
        {"a counter above 20 never wins", 0, {{4, 21}, {6, 1}}, "N30.6"},
        {"20 is the top counter searched", 1, {{20, 20}, {12, 19}}, "N31.9"},
        {"the other side's players do not count", 0, {{12, 9}, {1, 2}}, "N30.1"},
        {"member is the own index mod 11", 1, {{14, 3}}, "N31.3"},
        {"no counter in 0..20", 0, {{0, 21}, {1, -1}, {2, 21}, {3, 21}, {4, 21}, {5, 21}, {6, 21}, {7, 21}, {8, 21},
                                    {9, 21}, {10, 100}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counters from the case before would still be in the records, so all 22 go back to 0
        // first.
        for (uint32_t i = 0; i < 22; ++i) store32(player_at(i) + 600, 0);
        for (const auto& [p, k] : c.counters) store32(player_at(p) + 600, static_cast<uint32_t>(k));
        column(c.side);
        if (c.shown.empty())
            EXPECT_TRUE(row(315).empty());
        else
            EXPECT_EQ(value(315), c.shown);
    }
}

// Player 4 leads with 8, but his flag byte is 0, so text 463 takes the place of the name. The
// empty trace shows that the member record is not even asked for in that case.
TEST_F(StatsPanel, LeadingPlayerWhoseNameIsNotShownGetsText463) {
    store32(player_at(4) + 600, 8);
    store8(member_at(team_of(0), 4) + 15, 0);
    column(0);
    EXPECT_EQ(value(315), "T463");
    EXPECT_TRUE(trace.of(gva::TeamGetMember).empty());
}
}  // namespace
