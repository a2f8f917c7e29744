/*
 * Runs the guest routines for cursor lists and compares the memory, calls and sounds they leave
 * with expected values. The tests place lists, entry flags and state words at fixed addresses,
 * call a routine and read the words back, while fakes stand in for neighbouring routines and log
 * their arguments. One fixture records sounds; a second builds on it with a four-entry list, faked
 * entry and back routines and a helper that sends button masks. A list is a header, its entries
 * and an end record whose last word names the entry to open on, which links installing, going back
 * and confirming.
 */
#include "tests/title/screens/screen_fixture.h"
#include "title/effects/effects_names.h"
#include "title/input/input_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"

GUEST_EXTERN(GetCameraView, 0x098314)
GUEST_EXTERN(PlaySfx, 0x137A0E)

namespace {
using namespace screens;

// The lists are 0x100 bytes apart. The longest one written here has five records and an end
// record, 6 * 12 = 72 bytes, so the first cannot run into the second.
constexpr GuestVa kList = kScreenScratch, kOtherList = kScreenScratch + 0x100;
// Entry and back routines of the test's lists: free addresses of the title's code.
constexpr GuestVa kEntryRoutine = 0x0BBFE0, kBackRoutine = 0x0BBFF0;

// Records {text id, routine, argument}, then the end record {-1, 0, default entry}.
void write_list(GuestVa va, std::initializer_list<std::array<uint32_t, 3>> records, uint32_t default_entry) {
    for (const auto& r : records) {
        for (uint32_t k = 0; k < 3; ++k) store32(va + 4 * k, r[k]);
        va += 12;
    }
    store32(va, 0xFFFFFFFF);
    store32(va + 4, 0);
    // With n records this word lies at the list's start + 12 * n + 8. Tests read it there to see
    // which entry a list remembers, for instance at kList + 12 * 5 + 8 for five records.
    store32(va + 8, default_entry);
}
uint32_t flag_word(uint32_t i) { return load32(kCursorEntryFlags + 4 * i); }
// Writes only as many words as it is given; later flags keep their old values.
void set_flags(const std::vector<uint32_t>& words) {
    uint32_t i = 0;
    for (uint32_t w : words) store32(kCursorEntryFlags + 4 * i++, w);
}

// Faking PlaySfx here makes each test check its sounds twice: the sound number goes into the
// vector for the test to compare, and the other three arguments must be 1, 10 and 1 on each call.
class CursorListsTest : public ScreenTest {
protected:
    CallRecorder rec;
    std::vector<uint32_t> sounds;
    void SetUp() override {
        ScreenTest::SetUp();
        rec.fake(gva::PlaySfx, 0, [this] {
            sounds.push_back(stack_arg32(0));
            EXPECT_EQ(std::vector<uint32_t>({stack_arg32(1), stack_arg32(2), stack_arg32(3)}),
                      (std::vector<uint32_t>{1, 10, 1}));
        });
    }
};

// Installing a list copies the end record's default entry to the cursor without comparing it with
// the number of entries: a list with a header alone still opens on 2. List 0 gives cursor 0,
// although records were written at kList.
TEST_F(CursorListsTest, SetCursorListCases) {
    const struct {
        const char* name;
        std::initializer_list<std::array<uint32_t, 3>> records;
        uint32_t default_entry;
        GuestVa list;
        uint32_t cursor;
    } cases[] = {
        {"no list", {{1, 0, 0}}, 0, 0, 0},
        {"four entries opening on the fourth", {{7, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, 3, kList, 3},
        {"no entries", {{7, 0, 0}}, 2, kList, 2},
        {"a header of -1 is the end record", {}, 4, kList, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_list(kList, c.records, c.default_entry);
        // Seven words are set but six are expected to be cleared, so the seventh shows where the
        // clearing stops. The cursor starts at 9, which no case expects, so a missing store cannot
        // pass.
        set_flags({1, 1, 1, 1, 1, 1, 1});
        store32(kCursorIndex, 9);
        call_guest_v(gva::SetCursorList, {c.list});
        EXPECT_EQ(load32(kCurrentCursorList), c.list);
        EXPECT_EQ(load32(kCursorIndex), c.cursor);
        for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(flag_word(i), 0u);
        EXPECT_EQ(flag_word(6), 1u);
    }
}

TEST_F(CursorListsTest, PulseRumblesThePadOfTheLowByte) {
    rec.fake(gva::PadSetRumble);
    call_guest_v(gva::PulsePadRumble, {0x103});
    const auto r = rec.calls_of(gva::PadSetRumble);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(std::vector<uint32_t>(r[0].arg, r[0].arg + 5), (std::vector<uint32_t>{3, 0, 0x28BDA0, 7, 255}));
}

TEST_F(CursorListsTest, TheCameraViewAndConfirmListsInstallTheirLists) {
    write_list(0x28BE6C, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, 0);
    // This list starts 24 bytes, or two records, after the one above, so it overwrites that list
    // from its third record on. Both then run to the same end record with default entry 1, and the
    // order of the two writes matters.
    write_list(0x28BE84, {{5, 0, 0}, {6, 0, 0}, {7, 0, 0}}, 1);
    // The view is asked for only after the list is installed. Its answer 2 then replaces the
    // cursor that the installation took from the end record, which is 1 here.
    ScopedFake view(gva::GetCameraView, [] {
        EXPECT_EQ(load32(kCurrentCursorList), 0x28BE6Cu);
        answer_eax(2);
        ret();
    });
    call_guest_v(gva::OpenCameraViewList, {});
    EXPECT_EQ(load32(kCursorIndex), 2u);

    store32(kCurrentCursorList, kList);
    store32(0x36833C, 0);
    std::vector<uint32_t> at_install;
    {
        // Faking the installation freezes the state at that moment: the former list is already
        // saved at 0x34B230 and 0x34AE10 is 1, while 0x36833C is still 0 and becomes 1 only
        // afterwards. The fake ends with its block, so the second call below runs the real
        // SetCursorList.
        ScopedFake install(gva::SetCursorList, [&] {
            at_install = {stack_arg32(0), load32(0x34B230), load32(0x34AE10), load32(0x36833C)};
            ret();
        });
        call_guest_v(gva::OpenConfirmList, {0});
    }
    EXPECT_EQ(at_install, (std::vector<uint32_t>{0x28BE84, kList, 1, 0}));
    EXPECT_EQ(load32(0x36833C), 1u);
    call_guest_v(gva::OpenConfirmList, {0});
    EXPECT_EQ(load32(kCurrentCursorList), 0x28BE84u);
    EXPECT_EQ(load32(kCursorIndex), 1u);
}

TEST_F(CursorListsTest, NudgeMovesTheOffsetPairByTheStepPerDirection) {
    constexpr GuestVa kX = 0x34AF68, kY = 0x34AF6C;
    guest_store<double>(0x231230, 0.1);
    const float x0 = 1.0f, y0 = 2.0f;
    // Each step is taken in double and then narrowed to float. The expected values are built the
    // same way because they are compared exactly.
    const float y_up = static_cast<float>(double{y0} - 0.1), x_left = static_cast<float>(double{x0} - 0.1);
    // The first case holds both vertical directions: y goes up, is rounded to float and comes down
    // again from the rounded value, so both steps are applied in turn. Horizontal and vertical
    // moves combine, and the masks 0x0041 and 0x0082 move nothing.
    const struct {
        uint32_t mask;
        float x, y;
    } cases[] = {
        {0x1000 | 0x2000, x0, static_cast<float>(double{y_up} + 0.1)},
        {0x0400 | 0x1000, x_left, y_up},
        {0x0800, static_cast<float>(double{x0} + 0.1), y0},
        {0x0041, x0, y0},
        {0x0082, x0, y0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        guest_store<float>(kX, x0);
        guest_store<float>(kY, y0);
        call_guest_v(gva::NudgeScreenOffset, {c.mask});
        EXPECT_EQ(guest_load<float>(kX), c.x);
        EXPECT_EQ(guest_load<float>(kY), c.y);
    }
}

// One press is handled in the order 0x0400, 0x0800, confirm. A direction uses up the press even
// when the choice is already at that end, so 0x0400 | 0x0041 on choice 0 neither sounds nor
// confirms. Confirming returns 1 for choice 0 and 0 for choice 1, and either bit of 0x0041 is
// enough.
TEST_F(CursorListsTest, TwoWayChoiceCases) {
    constexpr GuestVa kChoice = 0x28B3A4, kOpen = 0x34B4B8, kSlot0 = 0x34A808;
    const struct {
        uint32_t mask, before, after;
        std::vector<uint32_t> sounds;
        uint32_t result, open;
    } cases[] = {
        {0x0400, 1, 0, {5175}, 0, 1},
        {0x0400 | 0x0800 | 0x0041, 0, 0, {}, 0, 1},
        {0x0800, 0, 1, {5245}, 0, 1},
        {0x0800 | 0x0041, 1, 1, {}, 0, 1},
        {0x0041, 0, 0, {5172}, 1, 0},
        {0x0001, 1, 1, {5172}, 0, 0},
        {0x0040, 0, 0, {5172}, 1, 0},
        {0x1000, 0, 0, {}, 0, 1},
        {0x2000, 1, 1, {}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " answer " << c.before);
        sounds.clear();
        store32(kChoice, c.before);
        store32(kOpen, 1);
        store16(kSlot0, 0);
        EXPECT_EQ(call_guest(gva::UpdateTwoWayChoice, {c.mask}), c.result);
        EXPECT_EQ(load32(kChoice), c.after);
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(load32(kOpen), c.open);
        // The slot's state becomes 2 just when the choice closes, so a result of 0 with kOpen at 0
        // can be told from a press that decided nothing.
        EXPECT_EQ(load16(kSlot0), c.open ? 0u : 2u);
    }
}

// ---- The plain cursor-list screen ---------------------------------------------------------------

class CursorListScreenTest : public CursorListsTest {
protected:
    static constexpr GuestVa kSlot4Time = 0x34A830;
    std::vector<uint32_t> entry_calls, back_calls;
    std::unique_ptr<ScopedFake> entry, back;
    // Optional step run inside the faked entry routine before it returns, for tests that need to
    // see or change state at that moment.
    std::function<void()> in_entry;

    void SetUp() override {
        CursorListsTest::SetUp();
        // Record 0 is the header and carries the back routine, so cursor value i means record i +
        // 1: cursor 3 runs the record with argument 0xE3. The end record is at kList + 60.
        write_list(kList, {{7, kBackRoutine, 0xB0}, {1, kEntryRoutine, 0xE0}, {2, kEntryRoutine, 0xE1},
                           {3, kEntryRoutine, 0xE2}, {4, kEntryRoutine, 0xE3}},
                   0);
        store32(kCurrentCursorList, kList);
        // A non-zero flag bars an entry from being chosen, so entry 2 is the one that moves must
        // pass over.
        set_flags({0, 0, 1, 0, 0, 0});
        entry = std::make_unique<ScopedFake>(kEntryRoutine, [this] {
            entry_calls.push_back(stack_arg32(0));
            if (in_entry) in_entry();
            ret();
        });
        back = std::make_unique<ScopedFake>(kBackRoutine, [this] {
            back_calls.push_back(stack_arg32(0));
            ret();
        });
        rec.fake(gva::StartScreenItemEffects);
    }
    void press(uint32_t mask, uint32_t pad = 0) { call_guest_v(gva::UpdateCursorListScreen, {mask, pad}); }
};

TEST_F(CursorListScreenTest, MovesPassOverFlaggedEntriesAndWrap) {
    // From 1 down goes to 3 and from 3 up goes to 1, both past entry 2. A move wins over confirm
    // in the same mask, down wins over up when both are held, and a move may start on the flagged
    // entry itself.
    const struct {
        uint32_t from, mask, to, sound;
    } cases[] = {
        {1, 0x2000, 3, 5176}, {3, 0x2000, 0, 5176}, {0, 0x1000, 3, 5241}, {3, 0x1000, 1, 5241},
        {0, 0x2000 | 0x41, 1, 5176}, {2, 0x3000, 3, 5176},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " mask " << c.mask);
        sounds.clear();
        store32(kCursorIndex, c.from);
        store32(kSlot4Time, 0);
        press(c.mask);
        EXPECT_EQ(load32(kCursorIndex), c.to);
        EXPECT_EQ(sounds, std::vector<uint32_t>{c.sound});
        EXPECT_EQ(load32(kSlot4Time), 0x40066666u);  // 2.1
    }
    EXPECT_TRUE(entry_calls.empty());
}

TEST_F(CursorListScreenTest, WithoutAnotherChoosableEntryTheCursorStaysSilently) {
    // In the first case the cursor stands on the only choosable entry, in the second no entry is
    // choosable. The search has to end after one round in both, with the cursor, the sound and the
    // slot time untouched.
    const struct {
        std::vector<uint32_t> flags;
        uint32_t cursor;
    } cases[] = {{{1, 1, 0, 1}, 2}, {{1, 1, 1, 1}, 1}};
    for (const auto& [flags, cursor] : cases) {
        // Only four words are written, so flags 4 and 5 stay 0 from SetUp. They lie past the last
        // entry and must not be taken for choosable ones.
        set_flags(flags);
        for (uint32_t mask : {0x2000u, 0x1000u}) {
            sounds.clear();
            store32(kCursorIndex, cursor);
            store32(kSlot4Time, 0);
            press(mask);
            EXPECT_EQ(load32(kCursorIndex), cursor);
            EXPECT_TRUE(sounds.empty());
            EXPECT_EQ(load32(kSlot4Time), 0u);
        }
    }
}

TEST_F(CursorListScreenTest, BackRemembersTheCursorAndRunsTheHeadersRoutine) {
    store32(kCursorIndex, 3);
    store16(0x34A814, 0);
    press(0x80);
    EXPECT_EQ(rec.order(), (std::vector<GuestVa>{gva::StartScreenItemEffects, gva::PlaySfx}));
    EXPECT_EQ(sounds, std::vector<uint32_t>{5178});
    EXPECT_EQ(load16(0x34A814), 2u);
    // Going back stores the cursor as the list's default entry, so installing this list again
    // would open it on entry 3.
    EXPECT_EQ(load32(kList + 12 * 5 + 8), 3u);
    EXPECT_EQ(back_calls, std::vector<uint32_t>{0xB0});

    // The one list without back.
    rec.clear();
    sounds.clear();
    back_calls.clear();
    // The list at this address ignores back even though its header has a routine: no effect, no
    // sound and no call.
    write_list(0x28BE00, {{7, kBackRoutine, 0xB0}, {1, kEntryRoutine, 0xE0}}, 0);
    store32(kCurrentCursorList, 0x28BE00);
    store32(kCursorIndex, 0);
    press(0x02);
    EXPECT_TRUE(rec.calls().empty());
    EXPECT_TRUE(back_calls.empty());
    EXPECT_EQ(load32(0x28BE00 + 12 * 2 + 8), 0u);
}

TEST_F(CursorListScreenTest, ConfirmPlacesTheCursorEffectRemembersTheEntryAndRunsItsRoutine) {
    FindScreenItemFake find;
    constexpr GuestVa kKeys = kScreenScratch + 0x1000, kEffect = kScreenScratch + 0x2000;
    // Halfword i of this table is the item key for cursor i, and the key pairs below turn keys
    // into item indexes. Cursor 3 gives key 113, hence item 16 at (324, 160); key 110 gives item
    // 13 at (300, 100), the origin that the effect position is measured from.
    for (uint32_t i = 0; i < 6; ++i) store16(0x28C050 + 2 * i, static_cast<uint16_t>(110 + i));
    write_key_table(kKeys, {{13, 110}, {14, 111}, {15, 112}, {16, 113}});
    store32(kCurrentKeyPairs, kKeys);
    test_guest_clear(kSharedItems, 28 * 20);
    for (uint32_t i = 0; i < 4; ++i) {
        ItemRec item;
        item.x = 300.0f + 8.0f * static_cast<float>(i), item.y = 100.0f + 20.0f * static_cast<float>(i);
        write_item(kSharedItems + 28 * (13 + i), item);
    }
    guest_store<float>(0x2313C4, 2.0f);
    guest_store<float>(0x232304, 1.0f);
    guest_store<float>(0x232248, 4.0f);
    guest_store<float>(0x231290, -1.0f);
    store16(0x34A822, 55);
    rec.fake(gva::IsValidEffectId, kEffect);
    rec.fake(gva::SetEffectPos);
    store16(0x34A808, 0);
    store16(0x34A820, 0);
    // The entry routine installs another list: this list keeps the entry it remembered.
    write_list(kOtherList, {{9, 0, 0}, {8, 0, 0}}, 0);
    std::vector<uint32_t> at_entry;
    // Records what is already done when the entry routine starts: the entry is remembered, the pad
    // number 2 is stored and both slot states are 2. The routine may switch lists, so anything
    // stored later through the current list would land in the other one.
    in_entry = [&] {
        at_entry = {load32(kList + 12 * 5 + 8), load32(0x34AFD8), load16(0x34A808), load16(0x34A820)};
        guest::HostRoutine rt;
        call_cdecl(rt, gva::SetCursorList, 0, {kOtherList});
    };
    store32(kCursorIndex, 3);
    press(0x40, 2);
    EXPECT_EQ(sounds, std::vector<uint32_t>{5172});
    EXPECT_EQ(entry_calls, std::vector<uint32_t>{0xE3});
    EXPECT_EQ(at_entry, (std::vector<uint32_t>{3, 2, 2, 2}));
    EXPECT_EQ(load32(kList + 12 * 5 + 8), 3u);
    EXPECT_EQ(load32(kCurrentCursorList), kOtherList);
    ASSERT_EQ(rec.calls_of(gva::IsValidEffectId).size(), 1u);
    EXPECT_EQ(rec.calls_of(gva::IsValidEffectId)[0].arg[0], 55u);
    const auto placed = rec.calls_of(gva::SetEffectPos);
    ASSERT_EQ(placed.size(), 1u);
    // (324 - 300) / 2 + 1, (160 - 100) / 4 - 1
    EXPECT_EQ(std::vector<uint32_t>(placed[0].arg, placed[0].arg + 4),
              (std::vector<uint32_t>{kEffect, f32_bits(13.0f), f32_bits(14.0f), 0}));

    // A flagged entry confirms nothing.
    rec.clear();
    sounds.clear();
    entry_calls.clear();
    // Without this the hook would install the other list again if the entry routine ran.
    in_entry = {};
    store32(kCurrentCursorList, kList);
    set_flags({0, 0, 1, 0});
    store32(kCursorIndex, 2);
    press(0x01);
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(entry_calls.empty());
    EXPECT_TRUE(rec.calls().empty());
}
}  // namespace
