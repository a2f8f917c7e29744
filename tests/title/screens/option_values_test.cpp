/*
 * Runs the guest routines that load, step and store the values of an option table, and the two
 * that hand match options to their setters. LoadOptionValues keeps its table's address at 0x34AFD4
 * and unpacks the table into the words at kValues; StepOptionValue changes the value at
 * kCursorIndex, and StoreOptionValues packs the values back into kFlags and the range words. The
 * tests therefore load before they step or store. Calls that leave these routines are faked and
 * recorded, so order and arguments can be compared.
 */
#include "tests/title/screens/screen_fixture.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_c_names.h"

GUEST_EXTERN(SetFlowOptionA, 0x0E9F49)
GUEST_EXTERN(SetFlowOptionB, 0x0E9D40)
GUEST_EXTERN(SetFlowOptionC, 0x0E9D29)
GUEST_EXTERN(SetMatchSideWord20, 0x08843A)
GUEST_EXTERN(StateBSetWord50, 0x12FC90)

namespace {
using namespace screens;

constexpr GuestVa kValues = 0x34AFA0, kFlags = 0x389BD4, kTable = kScreenScratch, kWords = kScreenScratch + 0x100;

// Option entries {minimum or -1, maximum or mask, stored word}, ended by an entry whose word is 0.
void write_table(GuestVa va, std::initializer_list<std::array<uint32_t, 3>> rows) {
    // A row takes twelve bytes and twelve zero bytes end the table, so an empty list still gives a
    // table that ends at once. A bit row puts 1 in its third word because a 0 there would end the
    // table early.
    for (const auto& r : rows) {
        for (uint32_t k = 0; k < 3; ++k) store32(va + 4 * k, r[k]);
        va += 12;
    }
    for (uint32_t k = 0; k < 3; ++k) store32(va + 4 * k, 0);
}
uint32_t value(uint32_t row) { return load32(kValues + 4 * row); }

class OptionValuesTest : public ScreenTest {
protected:
    CallRecorder rec;
    void SetUp() override {
        ScreenTest::SetUp();
        // Row 0 the bit 0x10, row 1 a range 2..5 stored at kWords, row 2 the bit 0x04.
        write_table(kTable, {{0xFFFFFFFF, 0x10, 1}, {2, 5, kWords}, {0xFFFFFFFF, 0x04, 1}});
        store32(kWords, 4);
        // These flags make row 0 on and row 2 off. The bit 0x01 belongs to no row, so it shows
        // whether a store keeps the bits it does not own.
        store32(kFlags, 0x10 | 0x01);
        for (GuestVa va : {gva::ScreenClearPending, gva::StartSaveSettingsDialog, gva::SetFlowOptionA, gva::SetFlowOptionB,
                           gva::SetFlowOptionC, gva::SetMatchSideWord20, gva::StateBSetWord50})
            rec.fake(va);
    }
    static void step(int32_t delta) { call_guest_v(gva::StepOptionValue, {static_cast<uint32_t>(delta)}); }
};

TEST_F(OptionValuesTest, LoadTakesBitsAsOneOrZeroAndRangesFromTheirWords) {
    store32(0x389AE0, 3);
    store32(0x389AE4, 7);
    for (GuestVa w : {0x28C164u, 0x28C168u, 0x34B4C0u}) store32(w, 0x99);
    call_guest_v(gva::LoadOptionValues, {kTable});
    EXPECT_EQ(load32(0x34AFD4), kTable);
    EXPECT_EQ(std::vector<uint32_t>({value(0), value(1), value(2)}), (std::vector<uint32_t>{1, 4, 0}));
    for (GuestVa w : {0x28C164u, 0x28C168u, 0x34B4C0u}) EXPECT_EQ(load32(w), 0x99u);

    // The match-options table fills the screen's working copies from the stored options.
    write_table(0x28C170, {{0, 9, kWords}});
    // The 3 from 0x389AE0 goes to both 0x28C164 and 0x28C168, and the 7 from 0x389AE4 to 0x34B4C0.
    // The ordinary load still runs, so value 0 becomes the 4 in kWords.
    call_guest_v(gva::LoadOptionValues, {0x28C170});
    EXPECT_EQ(std::vector<uint32_t>({load32(0x28C164), load32(0x28C168), load32(0x34B4C0)}),
              (std::vector<uint32_t>{3, 3, 7}));
    EXPECT_EQ(value(0), 4u);
}

TEST_F(OptionValuesTest, StepsKeepRangesInsideTheirLimitsAndSetBits) {
    call_guest_v(gva::LoadOptionValues, {kTable});
    // A range step that would leave the limits is dropped, not clamped: 3 + 3 = 6 is past 5, so
    // the value stays 3. A bit row ignores its old value and goes by the sign of the delta: above
    // 0 gives the mask (0x04 for +5), while 0 or below gives 0.
    const struct {
        uint32_t row, before;
        int32_t delta;
        uint32_t after;
    } cases[] = {
        {1, 5, +1, 5}, {1, 2, -1, 2}, {1, 3, +1, 4}, {1, 4, -2, 2}, {1, 3, +3, 3},
        {0, 1, +1, 0x10}, {0, 0x10, +1, 0x10}, {0, 0x10, -1, 0}, {0, 1, 0, 0}, {2, 0, +5, 0x04},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " from " << c.before << " by " << c.delta);
        store32(kCursorIndex, c.row);
        store32(kValues + 4 * c.row, c.before);
        step(c.delta);
        EXPECT_EQ(value(c.row), c.after);
    }
}

TEST_F(OptionValuesTest, StoreWritesEveryRowBackThenAsksForTheSaveDialog) {
    call_guest_v(gva::LoadOptionValues, {kTable});
    store32(kValues, 0);         // bit 0x10 off
    store32(kValues + 4, 2);     // range
    store32(kValues + 8, 0x04);  // bit 0x04 on (any non-zero value)
    call_guest_v(gva::StoreOptionValues, {});
    EXPECT_EQ(load32(kFlags), 0x04u | 0x01u);
    EXPECT_EQ(load32(kWords), 2u);
    EXPECT_EQ(rec.order(), (std::vector<GuestVa>{gva::ScreenClearPending, gva::StartSaveSettingsDialog}));

    rec.clear();
    // The load kept the table's address, so writing the end entry over row 0 makes that same table
    // empty. Nothing is written back, yet both calls are still expected.
    write_table(kTable, {});
    call_guest_v(gva::StoreOptionValues, {});
    EXPECT_EQ(load32(kFlags), 0x05u);
    EXPECT_EQ(rec.order(), (std::vector<GuestVa>{gva::ScreenClearPending, gva::StartSaveSettingsDialog}));
}

TEST_F(OptionValuesTest, TheTwoHandOversCallTheirSettersInTheirOrders) {
    store32(0x28C164, 11);
    store32(0x28C168, 12);
    store32(0x34B4C0, 13);
    store32(0x28C16C, 7);
    store32(0x389AE0, 21);
    store32(0x389AE4, 22);
    store32(kFlags, 0x22);
    // SetMatchSideWord20 is compared with two arguments and the others with one, because the words
    // after a routine's last argument are whatever lies on the stack.
    const auto calls = [this] {
        std::vector<std::vector<uint32_t>> out;
        for (const auto& c : rec.calls())
            out.push_back(c.va == gva::SetMatchSideWord20 ? std::vector<uint32_t>{c.va, c.arg[0], c.arg[1]}
                                                          : std::vector<uint32_t>{c.va, c.arg[0]});
        return out;
    };
    call_guest_v(gva::ApplyScreenMatchOptions, {});
    EXPECT_EQ(calls(), (std::vector<std::vector<uint32_t>>{{gva::SetMatchSideWord20, 0, 11},
                                                           {gva::SetMatchSideWord20, 1, 12},
                                                           {gva::SetFlowOptionA, 13},
                                                           {gva::SetFlowOptionC, 7},
                                                           {gva::StateBSetWord50, 1},
                                                           {gva::SetFlowOptionB, 1}}));
    rec.clear();
    store32(kFlags, 0x01);
    // This hand-over takes the stored options: 21 serves both sides and 22 goes to SetFlowOptionA,
    // while 11, 12 and 13 stay unused. SetFlowOptionC gets 1 although 0x28C16C still holds 7.
    call_guest_v(gva::ApplyMatchOptions, {});
    EXPECT_EQ(calls(), (std::vector<std::vector<uint32_t>>{{gva::SetFlowOptionA, 22},
                                                           {gva::SetFlowOptionB, 0},
                                                           {gva::StateBSetWord50, 0},
                                                           {gva::SetMatchSideWord20, 0, 21},
                                                           {gva::SetMatchSideWord20, 1, 21},
                                                           {gva::SetFlowOptionC, 1}}));
}
}  // namespace
