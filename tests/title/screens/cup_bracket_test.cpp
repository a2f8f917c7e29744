// Screen 30, the cup's chart: the layout built once from placed templates, the set-up's round
// and page, the buttons, the page buttons and the marker, the rest's rounding and the glide, over
// fakes of the cup's queries and of the item lookups.
#include <cstdint>
#include <map>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/screens/cup_bracket.h"
#include "title/screens/cup_screens.h"
#include "title/screens/dialog_box.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"

// Drives the cup chart's set-up, button, pad and frame routines one at a time and checks the guest
// words and calls they leave behind. Set-up builds the cells and picks round and page, buttons
// change the round or open a match, the pad routine turns pages, and the frame routine glides the
// scroll offset and acts on the chooser's answer. They share the page, the scroll offset and the
// scroll rest, which is the distance still to glide; page turns wait until it is small. Most tests
// therefore write these words directly instead of running set-up first.
GUEST_EXTERN(GetChoiceCount, 0x15B9A0)
GUEST_EXTERN(CountPendingUserMatches, 0x15CBE7)
GUEST_EXTERN(FindPendingUserMatch, 0x15CCCB)
GUEST_EXTERN(SetupMatchSides, 0x0EB82C)
GUEST_EXTERN(PlaySfx, 0x137A0E)

using namespace screens;
using namespace screens::bracket;

namespace {
constexpr GuestVa kRecord = kScreenScratch + 0x8000, kItemsVa = kScreenScratch;
// The bit pattern of 170.0f, compared as a raw argument word.
constexpr uint32_t kWidth = 0x432A0000;

class CupBracket : public ScreenTest {
protected:
    CallTrace trace;
    std::map<uint32_t, GuestVa> items;  // key -> item
    uint32_t pending = 1, nth = 3;       // CountPendingUserMatches, FindPendingUserMatch

    void SetUp() override {
        ScreenTest::SetUp();
        // The 2048 bytes are the 512 words that the layout test compares later. Starting from zero
        // lets it recognise a cell that was not placed.
        test_guest_clear(cell(0, 0, 0), 2048);
        // A zero here makes the next set-up build the layout, whatever an earlier test left.
        store32(kLayoutBuilt, 0);
        // The record is reached through a pointer word, so the tests can keep it in scratch
        // memory.
        store32(cup::kRecordWord, kRecord);
        test_guest_clear(kRecord, 4096);
        store32(kRecord + cup::kTeamCount, 16);
        fake_screen_items(trace, items);
        trace.fake(gva::CountPendingUserMatches, 0, [this] { cpu.eax = pending; });
        // Choices below the pending count give consecutive matches from nth, and others give -1.
        // With pending 3 and nth 3, choice 2 is match 5.
        trace.fake(gva::FindPendingUserMatch, 0, [this] { cpu.eax = stack_arg32(0) < pending ? nth + stack_arg32(0) : 0xFFFFFFFF; });
        for (const GuestVa va : {gva::SetScreenItemShown, gva::SetScreenItemRangeFlags, gva::CopyScreenItemPosition,
                                 gva::GetChoiceCount, gva::SetupMatchSides, gva::PlaySfx, gva::RequestScreen,
                                 gva::ClearAndRequestScreen, gva::OpenScreenDialogById})
            trace.fake(va, 0);
        // Templates: line l, column c, slot s at (100c + 10s + l, 20l + s); backgrounds at (1, 2)
        // and (3, 4); group anchors at y 0, 100, 250, 450.
        uint32_t n = 0;
        // Items are packed one after another in scratch memory and registered under their key for
        // the faked lookup.
        const auto add = [&](uint32_t key, float x, float y) {
            const GuestVa va = kItemsVa + kItemBytes * n++;
            write_item(va, {kShown, 0, x, y});
            items[key] = va;
        };
        for (uint32_t l = 0; l < 4; ++l)
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t s = 0; s < 3; ++s) add(0xA000 + 0x100 * l + 0x10 * c + s, 100.0f * c + 10 * s + l, 20.0f * l + s);
        add(0xB000, 1, 2);
        add(0xB001, 3, 4);
        // The uneven gaps of 100, 150 and 200 would expose a layout that repeats one fixed group
        // height. The anchors' x of 7 must not show up in the cells.
        const float anchors[4] = {0, 100, 250, 450};
        for (uint32_t g = 0; g < 4; ++g) add(0xB01 + 0x10 * g, 7, anchors[g]);
        add(kThumb, 0, 0);
    }
    // Stores the round of match m in the record, where set-up looks it up for the next due match.
    static void match_round(uint32_t m, uint32_t round) {
        store32(kRecord + cup::kMatches + cup::kMatchBytes * m + cup::kMatchRound, round);
    }
    std::map<uint32_t, uint32_t> shown() const {
        std::map<uint32_t, uint32_t> out;
        // The last call for an item wins, so this is the state the screen is left in; tests that
        // care about the number of calls count the trace instead.
        for (const GuestCall& c : trace.of(gva::SetScreenItemShown)) out[c.arg[0]] = c.arg[1];
        return out;
    }
    size_t sounds(uint32_t id) const {
        size_t n = 0;
        for (const GuestCall& c : trace.of(gva::PlaySfx)) n += c.arg[0] == id;
        return n;
    }
};

TEST_F(CupBracket, LayoutBuiltOnceFromTheTemplates) {
    // The built cells are checked against the templates: 16 rows in four groups of four lines,
    // each group moved down by its anchor's y.
    call_guest(gva::CupBracketSetup, {});
    EXPECT_EQ(load32(kLayoutBuilt), 1u);
    const GuestCall flags = trace.of(gva::SetScreenItemRangeFlags).at(0);
    EXPECT_EQ(flags.arg[0], 0xB00u);
    EXPECT_EQ(flags.arg[1], 0xBFFu);
    EXPECT_EQ(flags.arg[2], 4u);
    const float offsets[4] = {0, 100, 250, 450};
    uint32_t numbers[2] = {0, 0};
    for (uint32_t r = 0; r < 16; ++r) {
        const uint32_t g = r / 4, l = r % 4;
        for (uint32_t c = 0; c < 2; ++c) {
            // The background changes every two rows, that is with each match. Row 6 is in group 1
            // and its pair is odd, so its background lies at (3, 4 + 100).
            const bool odd = (r / 2) % 2 != 0;
            EXPECT_EQ(guest_load<float>(cell(r, c, 3)), odd ? 3.0f : 1.0f) << r;
            EXPECT_EQ(guest_load<float>(cell(r, c, 3) + 4), (odd ? 4.0f : 2.0f) + offsets[g]) << r;
            for (uint32_t s = 0; s < 3; ++s) {
                // Column 1 holds half as many lines, two to a group. The other two are flagged
                // blank and keep the zero x from SetUp, though their background cell is still
                // placed.
                if (c == 1 && l >= 2) {
                    EXPECT_EQ(load32(cell(r, c, s) + kCellBlank), 1u);
                    EXPECT_EQ(load32(cell(r, c, s)), 0u);  // nothing placed
                    continue;
                }
                EXPECT_EQ(guest_load<float>(cell(r, c, s)), 100.0f * c + 10 * s + l);
                EXPECT_EQ(guest_load<float>(cell(r, c, s) + 4), 20.0f * l + s + offsets[g]) << r << c << s;
                EXPECT_EQ(load32(cell(r, c, s) + kCellBlank), 0u);
            }
            if (!(c == 1 && l >= 2)) {
                // Lines are numbered separately in each column and blanks take no number: row 4 of
                // column 1 is number 2, after rows 0 and 1.
                EXPECT_EQ(load32(cell(r, c, 0) + kCellNumber), numbers[c]++) << r << " " << c;
            }
        }
    }
    EXPECT_EQ(numbers[0], 16u);
    EXPECT_EQ(numbers[1], 8u);

    // A second set-up keeps the cells, whatever the templates say now.
    std::vector<uint32_t> before(512);
    for (uint32_t w = 0; w < 512; ++w) before[w] = load32(cell(0, 0, 0) + 4 * w);
    // Moving a template would shift the cells if the layout were built again, so unchanged words
    // show that the build was skipped.
    guest_store<float>(items[0xA000] + kItemY, 999.0f);
    trace.clear();
    call_guest(gva::CupBracketSetup, {});
    for (uint32_t w = 0; w < 512; ++w) ASSERT_EQ(load32(cell(0, 0, 0) + 4 * w), before[w]) << w;
    // The item flags belong to the build and are not set a second time.
    EXPECT_TRUE(trace.of(gva::SetScreenItemRangeFlags).empty());
}

TEST_F(CupBracket, SetupShowsTheRoundOfTheNextDueMatch) {
    struct Case {
        uint32_t teams;
        int32_t due_round;  // -1: no due match
        uint32_t first_match, first_round, round, pages;
    };
    // The round shown is the due match's, held between the cup's first round and 2, or 2 when
    // nothing is due. Eight teams start at round 1, so a due round of 0 becomes 1. Pages halve
    // with each round: 4, 2, 1.
    const Case cases[] = {
        {16, 1, 0, 0, 1, 2}, {16, 0, 0, 0, 0, 4}, {16, -1, 0, 0, 2, 1}, {16, 3, 0, 0, 2, 1},
        {8, 0, 8, 1, 1, 2},  {4, 1, 12, 2, 2, 1}, {6, 1, 77, 1, 1, 2},  // another count keeps both words
    };
    for (const Case& c : cases) {
        trace.clear();
        store32(kRecord + cup::kTeamCount, c.teams);
        // These two values differ from what 16, 8 or 4 teams produce, so the six-team case can
        // show that both words are left alone.
        store32(kFirstMatch, 77);
        store32(kFirstRound, 1);
        // With no due match the FindPendingUserMatch fake answers -1 for choice 0.
        pending = c.due_round >= 0 ? 1 : 0;
        match_round(nth, static_cast<uint32_t>(c.due_round));
        // The scroll words start out dirty so that the zeros checked below must come from set-up.
        store32(kPage, 3);
        store32(kScrollOffset, 40);
        guest_store<float>(kScrollRest, 9.0f);
        store32(0x36D2B0, 5);
        call_guest(gva::CupBracketSetup, {});
        EXPECT_EQ(load32(kFirstMatch), c.first_match) << c.teams;
        EXPECT_EQ(load32(kFirstRound), c.first_round);
        EXPECT_EQ(load32(kRound), c.round) << c.teams << " " << c.due_round;
        EXPECT_EQ(load32(kPageCount), c.pages);
        EXPECT_EQ(load32(kPage), 0u);
        EXPECT_EQ(load32(kScrollOffset), 0u);
        // Read as an integer, so the rest must be positive zero, bit for bit.
        EXPECT_EQ(load32(kScrollRest), 0u);
        EXPECT_EQ(load32(0x36D2B0), 0u);
        const auto counts = trace.of(gva::GetChoiceCount);
        ASSERT_EQ(counts.size(), 4u);
        for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(counts[k].arg[0], k);
        EXPECT_EQ(load32(kCurrentItems), 0x27B620u);
        EXPECT_EQ(load32(kCurrentKeyPairs), 0x27C008u);
        const auto s = shown();
        EXPECT_EQ(s.at(kMarkerRest), 1u);
        EXPECT_EQ(s.at(kMarkerBack), 0u);
        EXPECT_EQ(s.at(kMarkerForward), 0u);
        EXPECT_EQ(s.at(kThumb), 1u);
    }
    // The trace is cleared for each case, so these are the copies of the last one.
    const auto copies = trace.of(gva::CopyScreenItemPosition);
    EXPECT_EQ(copies.at(0).arg[0], kMarkerBack);
    EXPECT_EQ(copies.at(1).arg[0], kMarkerForward);
    EXPECT_EQ(copies.at(1).arg[1], kMarkerRest);
}

TEST_F(CupBracket, RoundButtons) {
    struct Case {
        uint32_t first, round, code, want;
        std::vector<uint32_t> selects;
    };
    // Code 0x400 steps a round back and 0x800 a round forward, stopping at the cup's first round
    // and at round 2. With both bits the back step comes first: 1 to 0 to 1. An empty list marks a
    // code that selects nothing.
    const Case cases[] = {
        {1, 1, 0x400, 1, {1}},           // the first round reselected
        {0, 2, 0x800, 2, {2}},           // the last round reselected
        {0, 1, 0x400 | 0x800, 1, {0, 1}},  // both steps in order
        {0, 0, 0x800, 1, {1}},
        {0, 1, 0x1000, 1, {}},
    };
    for (const Case& c : cases) {
        trace.clear();
        store32(kFirstRound, c.first);
        store32(kRound, c.round);
        store32(kPage, 1);
        store32(kScrollOffset, 24);
        call_guest(gva::CupBracketButton, {c.code, 0});
        EXPECT_EQ(load32(kRound), c.want);
        EXPECT_TRUE(trace.of(gva::PlaySfx).empty());
        // Selecting a round returns the chart to its top page even when the round stays the same,
        // as in the first two cases.
        if (!c.selects.empty()) {
            EXPECT_EQ(load32(kPage), 0u);
            EXPECT_EQ(load32(kScrollOffset), 0u);
        }
    }
}

TEST_F(CupBracket, BackAndAccept) {
    store32(kCursorIndex, 0);
    call_guest(gva::CupBracketButton, {0x80, 0});
    EXPECT_EQ(sounds(5178), 1u);
    EXPECT_EQ(load16(item_effect_state(1)), 2u);
    EXPECT_EQ(trace.of(gva::RequestScreen).at(0).arg[0], 28u);
    // The cursor started at 0, so leaving the screen also moves it to 2.
    EXPECT_EQ(load32(kCursorIndex), 2u);

    // Two due matches: the chooser with the count asked again.
    trace.clear();
    pending = 2;
    // Either bit of 0x41 accepts; the calls below use 0x01 and 0x40 alone.
    call_guest(gva::CupBracketButton, {0x41, 0});
    EXPECT_EQ(sounds(5180), 1u);
    EXPECT_EQ(trace.of(gva::CountPendingUserMatches).size(), 2u);
    const GuestCall chooser = trace.of(gva::OpenScreenDialogById).at(0);
    const uint32_t want[8] = {410, 413, 0, 4, 2, 0, 12, kWidth};
    for (unsigned n = 0; n < 8; ++n) EXPECT_EQ(chooser.arg[n], want[n]) << n;
    EXPECT_EQ(load16(item_effect_state(0)), 2u);
    EXPECT_TRUE(trace.of(gva::SetupMatchSides).empty());

    // One: it is set up and the side selection opened.
    trace.clear();
    pending = 1;
    // Cleared after the chooser's accept set it to 2, so the check below can show that the direct
    // start leaves it untouched.
    store16(item_effect_state(0), 0);
    call_guest(gva::CupBracketButton, {0x01, 0});
    // Choice 0 gives match nth, which is stored in the record as the match to play.
    EXPECT_EQ(load32(kRecord + cup::kMatchToPlay), nth);
    EXPECT_EQ(trace.of(gva::SetupMatchSides).at(0).arg[0], 2u);
    EXPECT_EQ(trace.of(gva::SetupMatchSides).at(0).arg[1], 0u);
    EXPECT_EQ(trace.of(gva::ClearAndRequestScreen).at(0).arg[0], 31u);
    EXPECT_EQ(load16(item_effect_state(0)), 0u);

    // None (mend): only the sound.
    trace.clear();
    pending = 0;
    store32(kRecord + cup::kMatchToPlay, 5);
    call_guest(gva::CupBracketButton, {0x40, 0});
    EXPECT_EQ(sounds(5180), 1u);
    // The earlier value must survive: storing the query's -1 would leave the record with no valid
    // match.
    EXPECT_EQ(load32(kRecord + cup::kMatchToPlay), 5u);
    EXPECT_TRUE(trace.of(gva::SetupMatchSides).empty());
    EXPECT_TRUE(trace.of(gva::ClearAndRequestScreen).empty());
}

TEST_F(CupBracket, PageButtonsWhileTheChartRests) {
    // Rows 0, 4, 8, 12 at y 0, -100, -200, -300: a page's rest is 100 x page - offset.
    for (uint32_t p = 0; p < 4; ++p) guest_store<float>(cell(4 * p, 0, 0) + kCellY, -100.0f * p);
    // The rest is divided and then multiplied by this constant; 1.0 leaves the distances as they
    // are.
    guest_store<float>(0x231AD0, 1.0f);
    struct Case {
        uint32_t pages, page, held;
        float rest;
        uint32_t want;
        bool sound, markers;
    };
    // A page turns only while the rest lies strictly between -4 and 4, so 3.9 passes and 4.0 does
    // not. Back wins when both directions are held. At the first or last page the markers still
    // change, but without a sound, and with a single page nothing happens.
    const Case cases[] = {
        {4, 1, 0x2000, 0, 2, true, true},     {4, 1, 0x1000 | 0x2000, 0, 0, true, true},
        {4, 3, 0x2000, 3.9f, 3, false, true}, {4, 0, 0x1000, -3.9f, 0, false, true},
        {4, 1, 0x2000, 4.0f, 1, false, false}, {4, 1, 0x1000, -4.5f, 1, false, false},
        {1, 0, 0x2000, 0, 0, false, false},   {1, 2, 0x1000, 0, 0, false, false},
        {4, 1, 0x2000 | 0x800, 0, 1, false, false},  // a round button held wins
    };
    for (const Case& c : cases) {
        trace.clear();
        store32(kPageCount, c.pages);
        store32(kPage, c.page);
        store32(kScrollOffset, 0);
        guest_store<float>(kScrollRest, c.rest);
        call_guest(gva::CupBracketPadState, {c.held, 0, 0});
        EXPECT_EQ(load32(kPage), c.want) << c.pages << " " << c.page << " " << c.held;
        EXPECT_EQ(sounds(5175), c.sound ? 1u : 0u);
        // Back, forward and rest are set together, which makes three calls or none.
        EXPECT_EQ(trace.of(gva::SetScreenItemShown).size(), c.markers ? 3u : 0u);
        if (c.markers) {
            const bool back = c.held & 0x1000;
            EXPECT_EQ(shown().at(kMarkerBack), back ? 1u : 0u);
            EXPECT_EQ(shown().at(kMarkerForward), back ? 0u : 1u);
            EXPECT_EQ(shown().at(kMarkerRest), 0u);
            // The rest is worked out again for the page now chosen, even if it did not change:
            // page 3 replaces 3.9 with 300.
            EXPECT_EQ(guest_load<float>(kScrollRest), 100.0f * c.want);
        }
    }
}

// The marker rests again only for the last button's pad, no repeat pending, nothing held and
// the chart at rest.
TEST_F(CupBracket, MarkerReturnsToRest) {
    struct Case {
        uint32_t last_pad, repeat, held;
        float rest;
        bool resets;
    };
    // The first case meets all the conditions, with a rest of 3.5 inside the limits; each of the
    // others breaks exactly one, and -4.0 is already outside.
    const Case cases[] = {{2, 0xFFFFFFFF, 0, 3.5f, true}, {1, 0xFFFFFFFF, 0, 0, false}, {2, 0, 0, 0, false},
                          {2, 0xFFFFFFFF, 0, -4.0f, false}, {2, 0xFFFFFFFF, 0x10, 0, false}};
    for (const Case& c : cases) {
        trace.clear();
        store32(dialog::kLastButtonPad, c.last_pad);
        // The repeat words are one per pad and four bytes each, so offset 8 is pad 2, the pad
        // passed in the call below. A value of -1 means no repeat is pending.
        store32(dialog::kKeyRepeat + 8, c.repeat);
        guest_store<float>(kScrollRest, c.rest);
        call_guest(gva::CupBracketPadState, {c.held, 0, 2});
        EXPECT_EQ(trace.of(gva::SetScreenItemShown).size(), c.resets ? 3u : 0u) << c.last_pad << " " << c.rest;
        if (c.resets) {
            EXPECT_EQ(shown().at(kMarkerRest), 1u);
        }
    }
}

// Both steps of the rest are taken: under single precision 1000.14288 / 3 * 3 is 1000.14282.
TEST_F(CupBracket, RestIsDividedAndMultipliedBack) {
    const float y0 = 1000.14288f;
    guest_store<float>(cell(0, 0, 0) + kCellY, y0);
    guest_store<float>(cell(4, 0, 0) + kCellY, 0.0f);
    guest_store<float>(0x231AD0, 3.0f);
    store32(kPage, 1);
    store32(kScrollOffset, 0);
    for (const uint16_t pc : {kScreenPcSingle, kScreenPcDouble}) {
        // The result depends on the x87 precision control, so the same distance is worked out
        // under both settings.
        cpu.x87_control = pc;
        call_guest_v(gva::UpdateBracketScrollRest, {});
        // The volatile floats force a rounding to single after each step and keep the compiler
        // from cancelling the division against the multiplication.
        volatile float q = y0 / 3.0f;
        volatile float single = q * 3.0f;
        const float want = pc == kScreenPcSingle ? single : static_cast<float>(static_cast<double>(y0) / 3.0 * 3.0);
        EXPECT_EQ(guest_load<float>(kScrollRest), want) << pc;
    }
    // The loop ended on double precision, where the rest must differ from the single result; this
    // proves that the two settings can be told apart.
    EXPECT_NE(guest_load<float>(kScrollRest), 1000.14282f);
    cpu.x87_control = kScreenPcSingle;
    call_guest_v(gva::UpdateBracketScrollRest, {});
    EXPECT_EQ(guest_load<float>(kScrollRest), 1000.14282f);

    // The offset counts against the distance.
    cpu.x87_control = kScreenPcDouble;
    guest_store<float>(0x231AD0, 1.0f);
    guest_store<float>(cell(0, 0, 0) + kCellY, 50.0f);
    // The offset is signed: 50 - 0 - (-8) gives 58, while an unsigned reading would give a huge
    // distance.
    store32(kScrollOffset, 0xFFFFFFF8);  // -8
    call_guest_v(gva::UpdateBracketScrollRest, {});
    EXPECT_EQ(guest_load<float>(kScrollRest), 58.0f);
}

// The glide: 8 a frame towards the new page until the rest lies between the thresholds; then,
// with a box open, the marker rests. The chooser's answer starts the chosen match.
TEST_F(CupBracket, FrameGlidesAndAnswersTheChooser) {
    guest_store<float>(0x231AD0, 1.0f);
    // The two limits of the glide: a rest above the first moves the offset up by 8, one below the
    // second moves it down by 8.
    guest_store<float>(0x231280, 4.0f);
    guest_store<float>(0x232540, -4.0f);
    guest_store<float>(cell(0, 0, 0) + kCellY, 0.0f);
    guest_store<float>(cell(4, 0, 0) + kCellY, -20.0f);
    store32(kPage, 1);
    store32(kScrollOffset, 0);
    std::vector<uint32_t> offsets;
    for (int f = 0; f < 5; ++f) {
        call_guest(gva::CupBracketFrame, {});
        offsets.push_back(load32(kScrollOffset));
    }
    EXPECT_EQ(offsets, (std::vector<uint32_t>{8, 16, 16, 16, 16}));  // rests 20, 12, then 4: not above 4
    // No box is open yet, so reaching the end of the glide does not touch the marker.
    EXPECT_TRUE(trace.of(gva::SetScreenItemShown).empty());
    // Page 0 starts at row 0 itself, so the rest is 0 - 0 - 16, and the offset goes from 16 down
    // to 8.
    store32(kPage, 0);  // back: rest -16
    call_guest(gva::CupBracketFrame, {});
    EXPECT_EQ(load32(kScrollOffset), 8u);

    // With page 0 and offset 0 the rest is zero, which leaves the open box as the reason for the
    // marker's change.
    store32(kScrollOffset, 0);
    store32(dialog::kState, 2);
    call_guest(gva::CupBracketFrame, {});
    EXPECT_EQ(shown().at(kMarkerRest), 1u);

    trace.clear();
    // Three pending matches make choice 2 valid for the fake query below.
    pending = 3;
    // State 4 ends the box without a match being set up, yet the state still returns to 0.
    store32(dialog::kState, 4);
    call_guest(gva::CupBracketFrame, {});
    EXPECT_EQ(load32(dialog::kState), 0u);
    EXPECT_TRUE(trace.of(gva::SetupMatchSides).empty());

    store32(dialog::kState, 3);
    store32(dialog::kValue0, 2);
    call_guest(gva::CupBracketFrame, {});
    EXPECT_EQ(load32(dialog::kState), 0u);
    // The trace was not cleared after the state 4 frame, so finding choice 2 first also shows that
    // the earlier frame asked for no match.
    EXPECT_EQ(trace.of(gva::FindPendingUserMatch).at(0).arg[0], 2u);
    EXPECT_EQ(load32(kRecord + cup::kMatchToPlay), nth + 2);
    // The chooser's answer leads to the same screen as accepting a single due match directly.
    EXPECT_EQ(trace.of(gva::ClearAndRequestScreen).at(0).arg[0], 31u);
}
}  // namespace
