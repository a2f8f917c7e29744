// Screen 31, the side selection: the sides the mode allows, the pads' icons by their side words
// through the placed table, left and right within the rules, accept only with enough pads on the
// sides, back by mode, and the frame's device bookkeeping until the sides are accepted.
#include <cstdint>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/input/input_names.h"
#include "title/screens/cup_screens.h"
#include "title/screens/dialog_box.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_d_names.h"

GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(SideListAddr, 0x0EA0DD)
GUEST_EXTERN(PlaySfx, 0x137A0E)

using namespace screens;

namespace {
// The first two differ in width: the lock is read and written as a byte, the others as 32-bit
// words.
constexpr GuestVa kLocked = 0x36E544, kNeeded = 0x36D2B4, kLeftAllowed = 0x36D264, kRightAllowed = 0x36D2AC;
// Two words follow kSidePads, the pad for side 0 and then the one for side 1, with kCpu standing
// where no pad plays. kSideTable holds four code addresses indexed by side word plus 2, so -2
// picks entry 0 and 1 picks entry 3.
constexpr GuestVa kSidePads = 0x368460, kSideTable = 0x0FDA5B;
// The lists live in scratch memory, which the faked SideListAddr hands out at 44 bytes a side, so
// the tests can read back what the accept step stores there.
constexpr GuestVa kSideLists = kScreenScratch + 0x100;
constexpr uint32_t kCpu = 0xFFFFFFFF;
// Pad records are 904 bytes apart, and the side is a signed 16-bit word with its copy 2 bytes
// after it. The values used here are 0 and 1 for the two sides, -1 for the middle, -2 for a pad
// without a device and -99 for one that takes no part.
GuestVa side_word(uint32_t pad) { return 0x342D9C + 904 * pad; }
int16_t side(uint32_t pad) { return static_cast<int16_t>(load16(side_word(pad))); }
int16_t copy(uint32_t pad) { return static_cast<int16_t>(load16(side_word(pad) + 2)); }

class SideSelect : public ScreenTest {
protected:
    CallTrace trace;
    // Device types returned by the faked PadGetType, one per pad. Type 0 makes the frame drop the
    // pad to -2, while 9 and 10 lead to different icons when drawing.
    uint32_t types[4] = {9, 9, 9, 9};
    void SetUp() override {
        ScreenTest::SetUp();
        trace.fake(gva::PadGetType, 0, [this] { cpu.eax = types[stack_arg32(0) & 3]; });
        trace.fake(gva::SideListAddr, 0, [] { cpu.eax = kSideLists + 44 * stack_arg32(0); });
        // The two results must match the items written at the end of SetUp: id 0x556 resolves to
        // item 2 at (11, 12), any other id to item 5 at (21, 22). The team name positions are
        // checked against these.
        trace.fake(gva::FindScreenItem, 0, [] { cpu.eax = stack_arg32(0) == 0x556 ? 2 : 5; });
        for (const GuestVa va : {gva::SetScreenItemShown, gva::DrawText, gva::DrawScreenSprites, gva::DrawScreenItem,
                                 gva::DrawScreenItemColoured, gva::DrawScreenTexts, gva::DrawScreenTitle,
                                 gva::PlaySfx, gva::ClearAndRequestScreen})
            trace.fake(va, 0);
        // The entries are addresses inside SideSelectDraw, 8 bytes apart from +0x40, and the
        // drawing is told which branch to take by them. Writing them here lets a test reorder the
        // branches.
        for (uint32_t s = 0; s < 4; ++s) store32(kSideTable + 4 * s, gva::SideSelectDraw + 0x40 + 8 * s);
        write_item(0x27E830 + 28 * 2, {kShown, 0, 11, 12});
        write_item(0x27E830 + 28 * 5, {kShown, 0, 21, 22});
    }
    // Fills the copies with 0x7777, a value no side takes, so a test can tell a copy that was
    // written from one left alone.
    static void sides(std::initializer_list<int16_t> s) {
        uint32_t i = 0;
        for (const int16_t v : s) {
            store16(side_word(i), static_cast<uint16_t>(v));
            store16(side_word(i) + 2, 0x7777);
            ++i;
        }
    }
    static void rules(uint32_t needed, uint32_t left, uint32_t right) {
        store32(kNeeded, needed);
        store32(kLeftAllowed, left);
        store32(kRightAllowed, right);
    }
    // Merges plain and coloured item draws into one list of item ids in call order, so the tests
    // check the order across both functions.
    std::vector<uint32_t> drawn() const {
        std::vector<uint32_t> out;
        for (const GuestCall& c : trace.calls())
            if (c.va == gva::DrawScreenItem || c.va == gva::DrawScreenItemColoured) out.push_back(c.arg[0]);
        return out;
    }
};

TEST_F(SideSelect, SetupAllowsTheSidesByMode) {
    struct Case {
        uint32_t mode, pad0, pad1;
        uint32_t needed, left, right;
    };
    // In modes 1 and 2 the pad's own place decides: a pad in the first word allows left only, one
    // in the second allows right only, and two pads need two on the sides with both directions
    // open. Mode 3 allows right although its pad is in the first word.
    const Case cases[] = {
        {1, 0, kCpu, 1, 1, 0},    {1, kCpu, 2, 1, 0, 1},    {2, 1, kCpu, 1, 1, 0},  {2, kCpu, 3, 1, 0, 1},
        {2, 0, 1, 2, 1, 1},       {3, 0, kCpu, 1, 0, 1},    {4, 0, 1, 7, 7, 7},     // unchanged
    };
    for (const Case& c : cases) {
        store32(kCompetitionMode, c.mode);
        store32(kSidePads, c.pad0);
        store32(kSidePads + 4, c.pad1);
        // Seven is never a valid result, so mode 4 keeping 7, 7, 7 shows that setup leaves the
        // rules alone there. The lock is cleared in that mode as well.
        rules(7, 7, 7);
        store8(kLocked, 1);
        EXPECT_EQ(call_guest(gva::SideSelectSetup, {}), 1u);
        EXPECT_EQ(load32(kNeeded), c.needed) << c.mode << " " << c.pad0;
        EXPECT_EQ(load32(kLeftAllowed), c.left) << c.mode << " " << c.pad0;
        EXPECT_EQ(load32(kRightAllowed), c.right) << c.mode << " " << c.pad0;
        EXPECT_EQ(load8(kLocked), 0u);
    }
    EXPECT_EQ(load16(item_effect_id(2)), 98u);
    EXPECT_EQ(load16(item_effect_id(3)), 102u);
    EXPECT_EQ(load16(item_effect_state(3)), 2u);
    EXPECT_EQ(load32(kCurrentItems), 0x27E830u);
    EXPECT_EQ(load32(kCurrentStyles), 0x27CE10u);
}

TEST_F(SideSelect, DrawsEachPadBySide) {
    store32(kCompetitionMode, 1);
    store32(kSidePads, 1);
    store32(kSidePads + 4, kCpu);
    // The hide list begins with two ids read from memory rather than fixed ones. Planting 0x4444
    // and 0x4445 makes them recognisable at its head.
    store16(0x28B5F8, 0x4444);
    store16(0x28B60C, 0x4445);
    sides({-2, -1, 0, 1});
    types[2] = 10;  // the other icon set
    EXPECT_EQ(call_guest(gva::SideSelectDraw, {}), 1u);
    // The hide list in its order, after the badges.
    std::vector<uint32_t> hidden;
    // The badge calls share the function with the hide list, so they are split off by id: mode 1
    // shows them with 1, while the rest must be hidden with 0.
    for (const GuestCall& c : trace.of(gva::SetScreenItemShown)) {
        if (c.arg[0] == 0x555 || c.arg[0] == 0x556) {
            EXPECT_EQ(c.arg[1], 1u);
            continue;
        }
        EXPECT_EQ(c.arg[1], 0u);
        hidden.push_back(c.arg[0]);
    }
    std::vector<uint32_t> want = {0x4444, 0x4445, 0x2000, 0x2010, 0x2020, 0x2030};
    for (uint32_t k = 0; k < 5; ++k) want.push_back(0x2500 + k);
    for (uint32_t i = 0; i < 4; ++i)
        for (const uint32_t base : {0x1000u, 0x1020u, 0x1500u}) want.push_back(base + i);
    for (uint32_t k = 0; k < 4; ++k) want.push_back(0x3000 + 0x10 * k);
    for (uint32_t k = 0; k < 5; ++k) want.push_back(0x3500 + k);
    EXPECT_EQ(hidden, want);
    // Pad 0 at -2 gives 0x1000 and 0x1500, pad 1 in the middle 0x1001. Pad 2 on side 0 has type 10
    // and so gets 0x2030 and 0x2020 with its label 0x2500 + 2. Pad 3 on side 1 gets 0x3010, 0x3000
    // and 0x3503, and the computer follows on the same side as a fifth player with 0x3504.
    EXPECT_EQ(drawn(), (std::vector<uint32_t>{0x1000, 0x1500, 0x1001, 0x2030, 0x2020, 0x2502, 0x3010, 0x3000, 0x3503,
                                              0x3010, 0x3000, 0x3504}));
    const GuestCall grey = trace.of(gva::DrawScreenItemColoured).at(0);
    for (unsigned n = 1; n <= 4; ++n) EXPECT_EQ(grey.arg[n], 0x43000000u);
    EXPECT_TRUE(trace.of(gva::DrawText).empty());
    EXPECT_EQ(trace.of(gva::DrawScreenTitle).at(0).arg[0], 42u);

    // Mode 2: the badges hidden and the team names drawn at their places; the computer on
    // side 0. The table decides: sides -1 and 0 swapped.
    trace.clear();
    store32(kCompetitionMode, 2);
    store32(kSidePads, kCpu);
    store32(kSidePads + 4, 0);
    // Entry 1 serves side word -1 and entry 2 serves 0. After the swap a pad in the middle must be
    // drawn as if on side 0, which fails if the code picks its branch without reading the table.
    store32(kSideTable + 4, gva::SideSelectDraw + 0x50);
    store32(kSideTable + 8, gva::SideSelectDraw + 0x48);
    sides({-1, -99, -1, -1});
    types[2] = 9;
    call_guest(gva::SideSelectDraw, {});
    EXPECT_EQ(trace.of(gva::SetScreenItemShown).at(0).arg[1], 0u);
    EXPECT_EQ(trace.of(gva::SetScreenItemShown).at(1).arg[1], 0u);
    const auto names = trace.of(gva::DrawText);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].argf(0), 11.0f);
    EXPECT_EQ(names[0].argf(1), 12.0f);
    EXPECT_EQ(names[0].arg[2], 0x3683D0u);
    EXPECT_EQ(names[1].argf(0), 21.0f);
    EXPECT_EQ(names[1].arg[2], 0x368410u);
    EXPECT_EQ(names[1].arg[3], 0u);
    EXPECT_EQ(names[1].arg[4], 1u);
    // Pads 0, 2 and 3 stand at -1 and come out with side 0's icons and labels 0x2500, 0x2502 and
    // 0x2503. Pad 1 at -99 draws nothing, and the computer on side 0 adds 0x2504.
    EXPECT_EQ(drawn(), (std::vector<uint32_t>{0x2010, 0x2000, 0x2500, 0x2010, 0x2000, 0x2502, 0x2010, 0x2000, 0x2503,
                                              0x2010, 0x2000, 0x2504}));
}

TEST_F(SideSelect, LeftAndRightWithinTheRules) {
    struct Case {
        std::initializer_list<int16_t> start;
        uint32_t needed, left, right, pad, code;
        int16_t want;
    };
    // A move from the middle needs its direction allowed and the target side free. With one pad
    // needed, a pad on either side also blocks the other side: with pad 1 on side 1, pad 0's left
    // is refused when needed is 1 and accepted when it is 2. A pad at -2 does not move even with
    // both directions pressed.
    const Case cases[] = {
        {{-1, -1, -1, -1}, 1, 1, 1, 0, 0x400, 0},
        {{-1, 1, -1, -1}, 1, 1, 1, 0, 0x400, -1},   // one needed: side 0 waits while side 1 is taken
        {{-1, 1, -1, -1}, 2, 1, 1, 0, 0x400, 0},
        {{0, -1, -1, -1}, 2, 1, 1, 1, 0x400, -1},   // side 0 taken
        {{-1, -1, -1, -1}, 1, 0, 1, 0, 0x400, -1},  // not allowed
        {{1, -1, -1, -1}, 1, 1, 1, 0, 0x400, -1},   // back to the middle
        {{0, -1, -1, -1}, 1, 1, 1, 0, 0x400, 0},
        {{-1, -1, -1, -1}, 1, 1, 1, 2, 0x800, 1},
        {{0, -1, -1, -1}, 1, 1, 1, 1, 0x800, -1},   // one needed: side 0 holds the one
        {{0, -1, -1, -1}, 2, 1, 1, 1, 0x800, 1},
        {{-1, 1, -1, -1}, 2, 1, 1, 0, 0x800, -1},
        {{-1, -1, -1, -1}, 1, 1, 0, 0, 0x800, -1},
        {{0, -1, -1, -1}, 1, 1, 1, 0, 0x800, -1},
        {{1, -1, -1, -1}, 1, 1, 1, 0, 0x800, 1},
        {{-2, -1, -1, -1}, 1, 1, 1, 0, 0x800 | 0x400, -2},
    };
    for (const Case& c : cases) {
        sides(c.start);
        rules(c.needed, c.left, c.right);
        trace.clear();
        EXPECT_EQ(call_guest(gva::SideSelectButton, {c.code, c.pad}), 1u);
        EXPECT_EQ(side(c.pad), c.want) << c.pad << " " << c.code << " " << c.needed;
        // The copy started at 0x7777, so this also shows that it is written when the move is
        // refused and the side stays the same.
        EXPECT_EQ(copy(c.pad), c.want);
        EXPECT_TRUE(trace.of(gva::PlaySfx).empty());
    }
    // Other codes touch nothing.
    sides({-1, -1, -1, -1});
    call_guest(gva::SideSelectButton, {0x1000, 0});
    EXPECT_EQ(copy(0), 0x7777);
}

TEST_F(SideSelect, AcceptWithEnoughPadsOnTheSides) {
    struct Case {
        std::initializer_list<int16_t> start;
        uint32_t needed, last;
        bool starts;
    };
    // Two conditions must hold: the pressing pad is on a side, and the number of pads on the sides
    // equals the needed count exactly. Three pads on the sides with two needed are refused just as
    // one is.
    const Case cases[] = {
        {{-1, 1, -2, -1}, 1, 1, true},  {{-1, 1, -1, -1}, 1, 0, false},  // the pressing pad stands in the middle
        {{0, -1, -1, -1}, 2, 0, false}, {{0, 1, -1, -1}, 2, 1, true},    {{0, 1, 1, -1}, 2, 1, false},  // three on
    };
    for (const Case& c : cases) {
        sides(c.start);
        rules(c.needed, 1, 1);
        store32(dialog::kLastButtonPad, c.last);
        store8(kLocked, 0);
        // A marker that a refused accept must leave in place.
        store32(kSidePads, 9);
        trace.clear();
        EXPECT_EQ(call_guest(gva::SideSelectButton, {0x01, c.last}), 1u);
        EXPECT_EQ(load8(kLocked), c.starts ? 1u : 0u);
        EXPECT_EQ(trace.of(gva::ClearAndRequestScreen).size(), c.starts ? 1u : 0u);
        if (!c.starts) {
            EXPECT_TRUE(trace.calls().empty());
            EXPECT_EQ(load32(kSidePads), 9u);
        }
    }
    // The started match: pads off the sides take no part, copies follow, the sides' pads noted.
    sides({-1, 1, -2, 0});
    rules(2, 1, 1);
    store32(dialog::kLastButtonPad, 3);
    trace.clear();
    call_guest(gva::SideSelectButton, {0x40, 3});
    const int16_t want[4] = {-99, 1, -99, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(side(i), want[i]);
        EXPECT_EQ(copy(i), want[i]);
    }
    EXPECT_EQ(load32(kSidePads), 3u);
    EXPECT_EQ(load32(kSidePads + 4), 1u);
    EXPECT_EQ(load32(kSideLists), 3u);
    EXPECT_EQ(load32(kSideLists + 44), 1u);
    EXPECT_EQ(trace.of(gva::PlaySfx).at(0).arg[0], 5180u);
    EXPECT_EQ(load16(item_effect_state(0)), 2u);
    EXPECT_EQ(trace.of(gva::ClearAndRequestScreen).at(0).arg[0], 1u);
}

TEST_F(SideSelect, BackByMode) {
    // Screen 0 stands for no request: mode 0 still plays the sound, sets the effect and moves the
    // cursor to 2, but asks for no screen.
    for (const auto& [mode, screen] : {std::pair{1u, 21u}, std::pair{2u, 30u}, std::pair{3u, 34u}, std::pair{0u, 0u}}) {
        trace.clear();
        store32(kCompetitionMode, mode);
        store32(kCursorIndex, 0);
        call_guest(gva::SideSelectButton, {0x80, 0});
        EXPECT_EQ(trace.of(gva::PlaySfx).at(0).arg[0], 5178u);
        EXPECT_EQ(load16(item_effect_state(1)), 2u);
        EXPECT_EQ(load32(kCursorIndex), 2u);
        const auto requests = trace.of(gva::ClearAndRequestScreen);
        ASSERT_EQ(requests.size(), screen != 0 ? 1u : 0u);
        if (screen != 0) {
            EXPECT_EQ(requests[0].arg[0], screen);
        }
    }
}

TEST_F(SideSelect, FrameFollowsTheDevicesUntilLocked) {
    // One pad per transition: pad 0 loses its device and goes from side 0 to -2, pads 1 and 2 have
    // devices and return from -2 and -99 to the middle, and pad 3 keeps the side it chose.
    sides({0, -2, -99, 1});
    types[0] = 0;
    types[3] = 9;
    store8(kLocked, 0);
    EXPECT_EQ(call_guest(gva::SideSelectFrame, {}), 1u);
    EXPECT_EQ(side(0), -2);
    EXPECT_EQ(side(1), -1);
    EXPECT_EQ(side(2), -1);
    EXPECT_EQ(side(3), 1);
    sides({0, -2, -99, 1});
    store8(kLocked, 1);
    call_guest(gva::SideSelectFrame, {});
    EXPECT_EQ(side(0), 0);
    EXPECT_EQ(side(2), -99);
    // The trace is not cleared between the two frames, so four calls in total means the locked
    // frame never asked for a device type. Without the lock, the -99 set at accept would turn back
    // into -1.
    EXPECT_TRUE(trace.of(gva::PadGetType).size() == 4u);
}
}  // namespace
