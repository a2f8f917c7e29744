// The cup chart's drawing over a few placed cells: the texts of a line by column, row and band,
// the markers of every non-blank line, the round titles, the scroll thumb and the chooser's two
// lines, over fakes of the cup's queries that answer from the match number.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/screens/cup_bracket.h"
#include "title/screens/dialog_box.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/text/text_font.h"

// Runs the chart's draw routine over cells placed in guest memory and compares the calls it makes
// with expected lists. The fixture first writes the constants, format strings and scroll state the
// routine reads, then puts fakes that log their arguments in place of the text, sprite, lookup and
// query routines. The fake labels and names carry the match and side, so "N8.1" among the drawn
// texts tells which match and side were asked for. A test sets its cells or state words, makes the
// call, then reads the drawn texts, the trace or the thumb item; repeated calls clear the trace in
// between.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(MatchIndexOf, 0x15BB4D)
GUEST_EXTERN(GetMatchScore, 0x15C672)
GUEST_EXTERN(GetSideUserName, 0x15C6BF)
GUEST_EXTERN(CopyMatchTeamName, 0x15C76B)
GUEST_EXTERN(CopySideATeamName, 0x15C55D)
GUEST_EXTERN(CopySideBTeamName, 0x15C5B3)
GUEST_EXTERN(IsPendingUserMatch, 0x15CDB3)
GUEST_EXTERN(FindPendingUserMatch, 0x15CCCB)

using namespace screens;
using namespace screens::bracket;

namespace {
constexpr GuestVa kTexts = kScreenScratch + 0x2000, kThumbItem = kScreenScratch + 0x100;
constexpr GuestVa kTitleItems = kScreenScratch + 0x200;
// The fixture's offsets: A (0x2311C8) 1.0 and B (0x2311DC) 2.0.
constexpr float kA = kC2, kB = kBlinkK;

struct Drawn {
    float x, y;
    std::string text;
    uint32_t colour;
};

class CupBracketDraw : public ScreenTest {
protected:
    CallTrace trace;
    std::vector<Drawn> drawn;
    std::map<uint32_t, uint32_t> scores;  // (match << 1 | side) -> goals, -1 when absent
    uint32_t dialog_open = 0;
    std::vector<std::string> dialog_lines;  // as they stood during the calls

    void SetUp() override {
        ScreenTest::SetUp();
        guest_store<float>(0x232508, 0.0f);
        guest_store<float>(0x2320EC, 480.0f);
        guest_store<float>(0x2B3F20, 50.0f);
        guest_store<float>(0x2B3F24, 250.0f);
        put_text(0x2B3F28, "#%d");
        put_text(0x2B3F2C, "%d");
        put_text(0x2B3F30, "%s %d");
        put_text(0x2B3F38, "%s %s %s %s");
        put_text(kTexts, "Match");
        // Marks every line blank through its goals cell, so a test draws just the lines it places
        // with line().
        for (uint32_t r = 0; r < 16; ++r)
            for (uint32_t c = 0; c < 2; ++c) store32(cell(r, c, kGoals) + kCellBlank, 1);
        // Round 1 makes column 0 start at match 8 and column 1, one round on, at match 12, as the
        // MatchIndexOf fake counts them.
        store32(kRound, 1);
        store32(kFirstMatch, 8);
        store32(kPageCount, 1);
        store32(kScrollOffset, 16);
        // The y of 5 is a height no check expects, so the thumb test can tell that the routine
        // wrote it.
        write_item(kThumbItem, {kShown, 0, 5, 5});

        trace.fake(gva::DrawTextScaled, 0, [this] {
            // The text is copied during the call, since the buffer behind the pointer may be
            // reused for the next one.
            drawn.push_back({f32_from_bits(stack_arg32(0)), f32_from_bits(stack_arg32(1)), text_at(stack_arg32(2)),
                             stack_arg32(3)});
            // This is the bit pattern of 1.0f; the argument is compared as a raw word.
            EXPECT_EQ(stack_arg32(4), 0x3F800000u);
            EXPECT_EQ(stack_arg32(5), 1u);
        });
        trace.fake(gva::MatchIndexOf, 0, [] {
            // The first match of rounds 0 to 3 when 16 teams play 8, 4, 2 and 1 matches: round 2,
            // index 0 is match 12. The mask keeps the lookup inside the table.
            const uint32_t base[4] = {0, 8, 12, 14};
            cpu.eax = stack_arg32(1) + base[stack_arg32(0) & 3];
        });
        trace.fake(gva::GetMatchScore, 0, [this] {
            const auto it = scores.find(stack_arg32(0) << 1 | stack_arg32(1));
            // A score missing from the map answers -1, and a line with that answer is expected to
            // draw no goals.
            cpu.eax = it == scores.end() ? 0xFFFFFFFF : it->second;
        });
        trace.fake(gva::GetSideUserName, 0, [] {
            // Each match and side has its own 32 bytes, so both names of a match stay readable at
            // once, as the chooser's second line needs.
            const GuestVa t = kTexts + 0x100 + 0x20 * (2 * stack_arg32(0) + stack_arg32(1));
            put_text(t, "L" + std::to_string(stack_arg32(0)) + "." + std::to_string(stack_arg32(1)));
            cpu.eax = t;
        });
        trace.fake(gva::CopyMatchTeamName, 0, [] {
            put_text(stack_arg32(2), "N" + std::to_string(stack_arg32(0)) + "." + std::to_string(stack_arg32(1)));
            cpu.eax = stack_arg32(2);
        });
        trace.fake(gva::CopySideATeamName, 0, [] { put_text(stack_arg32(1), "A"); cpu.eax = stack_arg32(1); });
        trace.fake(gva::CopySideBTeamName, 0, [] { put_text(stack_arg32(1), "B"); cpu.eax = stack_arg32(1); });
        // Match 12 alone is pending, which lets the marker checks tell a shown marker from a
        // hidden one.
        trace.fake(gva::IsPendingUserMatch, 0, [] { cpu.eax = stack_arg32(0) == 12 ? 1 : 0; });
        trace.fake(gva::FindPendingUserMatch, 0, [] { cpu.eax = 8 + stack_arg32(0); });
        trace.fake(gva::GetText, kTexts);
        trace.fake(gva::GetScreenItem, 0, [] {
            const uint32_t key = stack_arg32(0);
            // The titles get an address worked out from their key. The tests compare only that
            // address, so nothing is written there.
            cpu.eax = key == kThumb ? kThumbItem : key == kLeftTitle || key == kRightTitle ? kTitleItems + 28 * key : 0;
        });
        // Zero by default, which keeps the chooser out of the tests that do not set dialog_open.
        trace.fake(gva::RunScreenFrame, 0, [this] { cpu.eax = dialog_open; });
        // Both lines go into one list, so comparing it checks their order as well.
        for (const GuestVa va : {gva::DrawDialogRow0Text, gva::DrawDialogNoteText})
            trace.fake(va, 0, [this] { dialog_lines.push_back(text_at(stack_arg32(0))); });
        for (const GuestVa va : {gva::DrawScreenSprites, gva::DrawScreenTexts, gva::DrawProfileCaption,
                                 gva::DrawScreenItemText, gva::DrawScreenTitle, gva::SetScreenItemShown})
            trace.fake(va, 0);
    }
    // A team line with its four cells: goals at (x0, y0), label and name 10 and 20 lower, the row
    // background at (x0 + 30, y0 - 10).
    static void line(uint32_t r, uint32_t c, uint32_t n, float x0, float y0) {
        const float xs[4] = {x0, x0 + 10, x0 + 20, x0 + 30}, ys[4] = {y0, y0 + 10, y0 + 20, y0 - 10};
        for (uint32_t s = 0; s < 4; ++s) {
            guest_store<float>(cell(r, c, s) + kCellX, xs[s]);
            guest_store<float>(cell(r, c, s) + kCellY, ys[s]);
        }
        // The goals cell's flag stands for the whole line; left at 1, none of the four cells would
        // be drawn.
        store32(cell(r, c, kGoals) + kCellBlank, 0);
        store32(cell(r, c, kGoals) + kCellNumber, n);
    }
    std::map<uint32_t, uint32_t> markers() const {
        std::map<uint32_t, uint32_t> out;
        // A later call for the same item replaces the earlier one, so the map holds the final
        // state. The range drops calls for items that are not line markers.
        for (const GuestCall& c : trace.of(gva::SetScreenItemShown))
            if (c.arg[0] >= 0xB0A && c.arg[0] <= 0xB3F) out[c.arg[0]] = c.arg[1];
        return out;
    }
};

TEST_F(CupBracketDraw, TeamLinesByColumnRowAndBand) {
    scores[8 << 1 | 1] = 3;
    line(1, 0, 1, 10, 100);   // odd row of column 0: match 8 (the cup's first), side 1
    line(0, 1, 0, 300, 200);  // column 1: match 12, side 0, not played
    line(2, 0, 2, 10, 600);   // below the band: match 9, nothing drawn
    line(5, 0, 3, 10, 1000);  // match 9 again, its number's y at the band's top: not drawn
    // Must follow line(), which set this y to 990. With the scroll offset of 16 and B added it
    // comes to exactly 0, the band's top, and that edge counts as outside.
    guest_store<float>(cell(5, 0, kBackground) + kCellY, -16.0f - kB);
    line(6, 0, 4, 10, 300);  // an even row of column 0: match 10 without a number
    call_guest(gva::CupBracketDraw, {});

    EXPECT_EQ(load32(kOffsetX), 0u);
    // The scroll offset set in SetUp arrives here and is the 16 in each expected y below.
    EXPECT_EQ(load32(kOffsetY), 16u);
    EXPECT_EQ(trace.calls().at(0).va, gva::DrawScreenSprites);
    // In drawing order: row by row, column 0 before column 1, and within a line the number, goals,
    // label and name. Row 1's label cell at y 110 comes out at 110 + 16 - 1 = 125.
    const std::vector<Drawn> want = {
        {310, 226 - kA, "L12.0", 1},  // row 0, column 1: no number, no goals unplayed
        {320, 236 - kA, "N12.0", 0},
        {40 + kB, 90 + 16 + kB, "#1", 0},  // row 1: the match number
        {10 + kA, 116 + kB, "3", 1},       // the goals' shadow, then the figure
        {10, 116 + kA, "3", 0},
        {20, 126 - kA, "L8.1", 1},
        {30, 136 - kA, "N8.1", 0},
        {20, 326 - kA, "L10.0", 1},
        {30, 336 - kA, "N10.0", 0},
    };
    size_t k = 0;
    for (const Drawn& d : drawn) {
        if (d.text.rfind("L9", 0) == 0 || d.text.rfind("N9", 0) == 0) ADD_FAILURE() << "drawn outside the band";
        // Ends the test before want[k] could be read past its end when more texts are drawn than
        // expected.
        ASSERT_LT(k, want.size());
        EXPECT_EQ(d.x, want[k].x) << k;
        EXPECT_EQ(d.y, want[k].y) << k;
        EXPECT_EQ(d.text, want[k].text) << k;
        EXPECT_EQ(d.colour, want[k].colour) << k;
        ++k;
    }
    EXPECT_EQ(k, want.size());
    for (const Drawn& d : drawn) EXPECT_NE(d.text, "#2") << "the number at the band's edge";

    // Every non-blank line's marker, inside the band or not; the blank lines' never.
    const auto m = markers();
    EXPECT_EQ(m.size(), 5u);
    EXPECT_EQ(m.count(0xB1C), 1u);
    EXPECT_EQ(m.at(0xB0B), 0u);
    // Row 0 of column 1 is match 12, the pending one, so its marker is shown.
    EXPECT_EQ(m.at(0xB0E), 1u);
    EXPECT_EQ(m.at(0xB0C), 0u);
    EXPECT_EQ(m.at(0xB1B), 0u);  // group 1, line 1
    for (uint32_t g = 0; g < 4; ++g) {
        EXPECT_EQ(m.count(0xB10 + 0x10 * g), 0u);
        EXPECT_EQ(m.count(0xB11 + 0x10 * g), 0u);
    }
    EXPECT_EQ(trace.of(gva::DrawScreenTitle).at(0).arg[0], 410u);
    const GuestCall caption = trace.of(gva::DrawProfileCaption).at(0);
    EXPECT_EQ(caption.arg[0], 0xBF800000u);
    EXPECT_EQ(caption.arg[1], 0xBF800000u);
}

TEST_F(CupBracketDraw, RoundTitles) {
    for (uint32_t round = 0; round < 4; ++round) {
        trace.clear();
        store32(kRound, round);
        call_guest(gva::CupBracketDraw, {});
        const auto titles = trace.of(gva::DrawScreenItemText);
        // Round 3 has no following round to put beside it, and neither title is drawn.
        if (round == 3) {
            EXPECT_TRUE(titles.empty());
            continue;
        }
        ASSERT_EQ(titles.size(), 2u);
        EXPECT_EQ(titles[0].arg[0], kTitleItems + 28 * kLeftTitle);
        // The right title of one round is the left title of the next: round 0 gives 379 and 380,
        // round 1 gives 380 and 381.
        EXPECT_EQ(titles[0].arg[1], 379 + round);
        EXPECT_EQ(titles[1].arg[0], kTitleItems + 28 * kRightTitle);
        EXPECT_EQ(titles[1].arg[1], 380 + round);
    }
}

TEST_F(CupBracketDraw, ScrollThumb) {
    // With one page the thumb is put at the track's start, 50, and hidden.
    call_guest(gva::CupBracketDraw, {});
    EXPECT_EQ(guest_load<float>(kThumbItem + kItemY), 50.0f);
    EXPECT_EQ(trace.of(gva::SetScreenItemShown).back().arg[0], kThumb);
    EXPECT_EQ(trace.of(gva::SetScreenItemShown).back().arg[1], 0u);

    // Two groups: rows 0 and 4 at 0 and -101, so the span less A is 100 and offset 16 puts the
    // thumb at 50 + 16 x 200 / 100.
    trace.clear();
    store32(kPageCount, 2);
    // These cells are still marked blank, so the span depends on their y alone. The 200 in the sum
    // is the track from 50 to 250 that SetUp stores.
    guest_store<float>(cell(0, 0, kGoals) + kCellY, 0.0f);
    guest_store<float>(cell(4, 0, kGoals) + kCellY, -101.0f);
    call_guest(gva::CupBracketDraw, {});
    EXPECT_EQ(guest_load<float>(kThumbItem + kItemY), 82.0f);
    EXPECT_EQ(trace.of(gva::SetScreenItemShown).back().arg[1], 1u);
}

TEST_F(CupBracketDraw, ChooserShowsTheChosenMatch) {
    dialog_open = 1;
    // Choice 1 is the second pending match: the fake turns it into match 9, and the first line
    // counts from one, hence "Match 2".
    store32(dialog::kValue0, 1);
    call_guest(gva::CupBracketDraw, {});
    EXPECT_EQ(trace.of(gva::FindPendingUserMatch).at(0).arg[0], 1u);
    std::vector<GuestVa> order;
    for (const GuestCall& c : trace.calls())
        if (c.va == gva::CopySideATeamName || c.va == gva::CopySideBTeamName || c.va == gva::GetSideUserName)
            order.push_back(c.va);
    EXPECT_EQ(order, (std::vector<GuestVa>{gva::CopySideATeamName, gva::CopySideBTeamName, gva::GetSideUserName,
                                           gva::GetSideUserName}));
    // Side 1's user name is fetched before side 0's, although it is printed after it.
    EXPECT_EQ(trace.of(gva::GetSideUserName).at(0).arg[1], 1u);
    const GuestCall row0 = trace.of(gva::DrawDialogRow0Text).at(0);
    EXPECT_EQ(dialog_lines, (std::vector<std::string>{"Match 2", "L9.0 A L9.1 B"}));
    EXPECT_EQ(row0.arg[1], 0u);
    EXPECT_EQ(trace.of(gva::GetText).at(0).arg[0], 396u);
    const GuestCall note = trace.of(gva::DrawDialogNoteText).at(0);
    EXPECT_EQ(note.arg[1], 7u);
    EXPECT_EQ(trace.calls().back().va, gva::DrawScreenTitle);
}
}  // namespace
