/*
 * Checks the text one side's statistics column draws, and the panel that holds both columns, with
 * the getters and draw routines replaced by fakes. The getter fakes return numbers built from
 * counter and side, and the three text-draw fakes append to one shared list, so order, place,
 * text, colour and alignment are compared together. column() empties that list before it draws,
 * and values() relies on this because it cuts the list at fixed positions. The panel test fakes
 * the column routine as well and looks at the caption, the screen pointers and the order of calls.
 */
#include <array>

#include "tests/title/screens/screen_fixture.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/text/text_font.h"

GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(DrawTextById, 0x0F09D9)
GUEST_EXTERN(GetFlowSideCount1, 0x0EA7BC)
GUEST_EXTERN(GetFlowSideCount2, 0x0EA7F9)
GUEST_EXTERN(GetFlowSideCount3, 0x0EA836)
GUEST_EXTERN(GetFlowSideCount4, 0x0EA873)
GUEST_EXTERN(GetFlowSideCount5, 0x0EA8B0)
GUEST_EXTERN(GetFlowSideCount6, 0x0EA8ED)
GUEST_EXTERN(GetFlowSideCount7, 0x0EA92A)
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetSideScore, 0x0EA6FB)
GUEST_EXTERN(GetSideTeamId, 0x0EA565)
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(IsPlayer, 0x0DC99A)
GUEST_EXTERN(TeamGetField08, 0x15ABFC)
GUEST_EXTERN(TeamGetMember, 0x15B239)
GUEST_EXTERN(TeamMemberGetByte15, 0x15B2C0)

namespace {
using namespace screens;

// The 22 player records of 800 bytes take 17600 bytes (0x44C0), so they end below the texts at
// 0x8000.
constexpr GuestVa kPlayers = kScreenScratch, kTexts = kScreenScratch + 0x8000;
GuestVa player(uint32_t i) { return kPlayers + 800 * i; }

struct Line {
    float x, y;
    std::string text;
    uint32_t colour, align;
    bool operator==(const Line&) const = default;
};

// Flow counter n of side s is 10 x n + s; the score 40 + s; the statistics counter 3 is 70 + s;
// every value format is "%d", the split string "-"; players 0..21 with side i / 11 and counter
// 99 (out of the race) unless a test sets it.
class StatsPanelTest : public ScreenTest {
protected:
    CallTrace trace;
    std::vector<Line> lines;
    void SetUp() override {
        ScreenTest::SetUp();
        const GuestVa counters[] = {gva::GetFlowSideCount1, gva::GetFlowSideCount2, gva::GetFlowSideCount3,
                                    gva::GetFlowSideCount4, gva::GetFlowSideCount5, gva::GetFlowSideCount6,
                                    gva::GetFlowSideCount7};
        // n is captured by value because the fake runs long after the loop has ended; counter 5 of
        // side 1 answers 51.
        for (uint32_t n = 0; n < 7; ++n)
            trace.fake(counters[n], 0, [n] { cpu.eax = 10 * (n + 1) + stack_arg32(0); });
        trace.fake(gva::GetSideScore, 0, [] { cpu.eax = 40 + stack_arg32(0); });
        trace.fake(gva::GetSideTeamId, 0, [] { cpu.eax = 30 + stack_arg32(0); });
        trace.fake(gva::TeamGetField08, 0, [] { cpu.eax = 900 + stack_arg32(0); });
        trace.fake(gva::GetPlayer, 0, [] { cpu.eax = player(stack_arg32(0)); });
        trace.fake(gva::IsPlayer, 1);
        trace.fake(gva::TeamMemberGetByte15, 1);
        // Member k gets its own 32-byte cell, so several names can stand at once; 22 cells end at
        // 0x2C0, below the one buffer at 0x1000 that GetText overwrites on each call.
        trace.fake(gva::TeamGetMember, 0, [] {
            put_text(kTexts + 32 * stack_arg32(1), "M" + std::to_string(stack_arg32(1)));
            cpu.eax = kTexts + 32 * stack_arg32(1);
        });
        trace.fake(gva::GetText, 0, [] {
            put_text(kTexts + 0x1000, "T" + std::to_string(stack_arg32(0)));
            cpu.eax = kTexts + 0x1000;
        });
        trace.fake(gva::DrawText, 0, [this] {
            lines.push_back({f32_from_bits(stack_arg32(0)), f32_from_bits(stack_arg32(1)), text_at(stack_arg32(2)),
                             stack_arg32(3), stack_arg32(4)});
        });
        trace.fake(gva::DrawTextById, 0, [this] {
            lines.push_back({f32_from_bits(stack_arg32(0)), f32_from_bits(stack_arg32(1)),
                             "#" + std::to_string(stack_arg32(2)), stack_arg32(3), stack_arg32(4)});
        });
        // Argument 4 is left out here: this routine takes its alignment as argument 5, where the
        // two fakes above read it from argument 4.
        trace.fake(gva::DrawTextScaled, 0, [this] {
            lines.push_back({f32_from_bits(stack_arg32(0)), f32_from_bits(stack_arg32(1)), text_at(stack_arg32(2)),
                             stack_arg32(3), stack_arg32(5)});
        });
        trace.fake(gva::DrawScreenSprites);
        for (const GuestVa va : {0x28C5A0u, 0x28C5A8u, 0x28C5ACu, 0x28C5B0u, 0x28C5B4u, 0x28C5B8u, 0x28C5C0u, 0x28C5C4u,
                                 0x28C5C8u, 0x28C5CCu})
            put_text(va, "%d");
        put_text(0x28C5BC, "-");
        guest_store<float>(0x2311D8, 0.0f);
        guest_store<float>(0x23122C, 100.0f);
        guest_store<float>(0x2313EC, 30.0f);
        // The two sides' words lie 20 bytes apart, as do the possession words 0x3B7ADC and
        // 0x3B7AF0 that the first test sets.
        store32(0x3B7AE0, 70);
        store32(0x3B7AE0 + 20, 71);
        for (uint32_t i = 0; i < 22; ++i) {
            store32(player(i), i);
            store32(player(i) + 688, i / 11);
            store32(player(i) + 600, 99);
        }
    }
    void column(uint32_t side) {
        lines.clear();
        trace.clear();
        call_guest_v(gva::DrawSideStatsColumn, {side});
    }
    // The value lines of a column (past the heading and the labels).
    std::vector<Line> values(uint32_t side) const {
        // Side 0 draws its heading and the ten row labels first, 1 + 10 = 11 lines, while side 1
        // draws just its heading. The list must come from a column() call for the same side.
        return std::vector<Line>(lines.begin() + (side == 0 ? 11 : 1), lines.end());
    }
};

TEST_F(StatsPanelTest, TheColumnsRows) {
    // Side 1 has 2 of the 3 frames, 66.67 percent, and 67 is expected, so cutting off the fraction
    // of its share would fail here.
    store32(0x3B7ADC, 1);   // possession frames: 1 of 3 -> 33 and 67
    store32(0x3B7AF0, 2);
    store32(player(4) + 600, 5);
    store32(player(15) + 600, 0);
    column(0);
    std::vector<Line> expected{{135, 105, "#930", 0, 1}};
    const uint32_t labels[] = {603, 591, 611, 605, 612, 147, 613, 148, 614, 615};
    const float ys[] = {126, 147, 168, 189, 210, 231, 252, 273, 294, 315};
    for (uint32_t r = 0; r < 10; ++r) expected.push_back({320, ys[r], "#" + std::to_string(labels[r]), 0, 1});
    EXPECT_EQ(std::vector<Line>(lines.begin(), lines.begin() + 11), expected);
    // The row at 231 is the one row with three lines: the split string in the middle of the column
    // and a number 30 to its right and 30 to its left, each with its own colour and alignment.
    EXPECT_EQ(values(0), (std::vector<Line>{{138, 126, "33", 0, 1}, {138, 147, "40", 0, 1}, {138, 168, "50", 0, 1},
                                            {138, 189, "70", 0, 1}, {138, 210, "10", 0, 1}, {138, 231, "-", 0, 1},
                                            {168, 231, "70", 2, 0}, {108, 231, "60", 5, 2}, {138, 252, "20", 0, 1},
                                            {138, 273, "30", 0, 1}, {138, 294, "40", 0, 1}, {138, 315, "M4", 0, 1}}));
    column(1);
    EXPECT_EQ(lines.front(), (Line{500, 105, "#931", 0, 1}));
    // Player 15 leads side 1 with a counter of 0, and its name is asked for as member 15 - 11 = 4,
    // hence M4 again.
    EXPECT_EQ(values(1), (std::vector<Line>{{505, 126, "67", 0, 1}, {505, 147, "41", 0, 1}, {505, 168, "51", 0, 1},
                                            {505, 189, "71", 0, 1}, {505, 210, "11", 0, 1}, {505, 231, "-", 0, 1},
                                            {535, 231, "71", 2, 0}, {475, 231, "61", 5, 2}, {505, 252, "21", 0, 1},
                                            {505, 273, "31", 0, 1}, {505, 294, "41", 0, 1}, {505, 315, "M4", 0, 1}}));
    // No possession counted yet: 0 for both.
    store32(0x3B7ADC, 0);
    // With both words 0 the total is 0, so the share must not be found by dividing by it.
    store32(0x3B7AF0, 0);
    for (const uint32_t side : {0u, 1u}) {
        column(side);
        EXPECT_EQ(values(side)[0].text, "0");
    }
}

TEST_F(StatsPanelTest, TheLeadingPlayer) {
    const struct {
        const char* name;
        std::vector<std::pair<uint32_t, int32_t>> counters;  // player, +600
        std::string shown;
    } cases[] = {
        {"the highest counter", {{2, 3}, {7, 9}, {8, 9}}, "M7"},
        {"all at 0: the first player", {{0, 0}, {1, 0}, {2, 0}}, "M0"},
        {"above 20 never wins", {{3, 21}, {5, 20}}, "M5"},
        {"none in 0..20", {}, ""},
        {"another side's player is not counted", {{12, 20}, {6, 1}}, "M6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counters set by the case before would still stand in guest memory, so the whole field
        // goes back to 99 first.
        for (uint32_t i = 0; i < 22; ++i) store32(player(i) + 600, 99);
        for (const auto& [p, k] : c.counters) store32(player(p) + 600, static_cast<uint32_t>(k));
        column(0);
        const Line last = lines.back();
        // Without a leader the name line is left out, and the last line drawn is then the value of
        // the row at 294.
        if (c.shown.empty()) {
            EXPECT_NE(last.y, 315.0f);
        } else {
            EXPECT_EQ(last, (Line{138, 315, c.shown, 0, 1}));
        }
    }
    // A name that may not be shown: text 463.
    trace.fake(gva::TeamMemberGetByte15, 0);
    // The last case left player 6 at 1, so a counter of 4 makes player 2 the leader of side 0.
    store32(player(2) + 600, 4);
    column(0);
    EXPECT_EQ(lines.back().text, "T463");
}

TEST_F(StatsPanelTest, ThePanelsCaptionAndSprites) {
    FindScreenItemFake find;
    write_key_table(0x28A594, {{0, 1010}, {1, 99}});
    ItemRec at;
    at.x = 12.0f;
    at.y = 34.0f;
    write_item(0x289330, at);
    put_text(0x28C5D0, "[%s] a caption longer than sixty-four characters is cut at its bound here");
    // A trace of its own keeps the column calls out of trace.order(), which is searched below for
    // the sprites as the last call.
    CallTrace columns;
    columns.fake(gva::DrawSideStatsColumn);
    for (const uint32_t shown : {1u, 0u}) {
        SCOPED_TRACE(shown);
        store32(0x34B5DC, shown);
        // 0xF0 is neither 1 nor 0, so the check after the call proves that the item's word was
        // written in both passes.
        store32(0x289330 + 28, 0xF0);
        lines.clear();
        trace.clear();
        columns.clear();
        call_guest_v(gva::DrawMatchStatsPanel, {});
        if (shown) {
            ASSERT_EQ(lines.size(), 1u);
            // The cut leaves 63 characters, which with the closing zero fill 64 bytes.
            EXPECT_EQ(lines[0].text, std::string("[T15] a caption longer than sixty-four characters is cut at its"));
            EXPECT_EQ(lines[0].text.size(), 63u);
            EXPECT_EQ(std::vector<float>({lines[0].x, lines[0].y}), (std::vector<float>{12.0f, 34.0f}));
            EXPECT_EQ(lines[0].align, 0u);
        } else {
            EXPECT_TRUE(lines.empty());
        }
        EXPECT_EQ(load32(0x289330 + 28), shown);
        EXPECT_EQ(std::vector<uint32_t>({load32(kCurrentStyles), load32(kCurrentItems), load32(kCurrentTextPairs),
                                         load32(kCurrentKeyPairs)}),
                  (std::vector<uint32_t>{0x2874E0, 0x289330, 0x28A590, 0x28A594}));
        const auto order = trace.order();
        EXPECT_EQ(order.back(), gva::DrawScreenSprites);
        std::vector<uint32_t> sides;
        for (const GuestCall& c : columns.calls()) sides.push_back(c.arg[0]);
        // Both columns are drawn, side 0 first, even in the pass where the caption is hidden.
        EXPECT_EQ(sides, (std::vector<uint32_t>{0, 1}));
    }
}
}  // namespace
