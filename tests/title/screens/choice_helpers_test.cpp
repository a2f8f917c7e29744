// Choice list 0's accessors, the set-up table's row steps and the created teams' attribute
// getters, over placed lists, tables and team pages.
#include <cstdint>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"

GUEST_EXTERN(GetNameText, 0x0EAB28)

namespace {
// A list entry takes four bytes, a signed id at +0 and its mark at +2, and the list's signed count
// sits at +308. The set-up table is rows of nine 16-bit ids, 18 bytes a row.
constexpr GuestVa kList = 0x34A910, kSetupTable = 0x28B6B8;

class ChoiceHelpers : public ScreenTest {
protected:
    CallTrace trace;
};

TEST_F(ChoiceHelpers, RefreshRebuildsListZeroFromProfileZeroAndAnswersItsCount) {
    trace.fake(gva::BuildChoiceList, 0, [] { store16(kList + 308, 0xFFFE); });  // the count is signed
    // The same behaviour is expected at two guest addresses, so each check runs against both.
    for (GuestVa entry : {0x0ABD40u, 0x0E0930u}) {
        trace.clear();
        // The fake stores the count while the build runs, so the answer has to be read after it;
        // 0xFFFE is -2 and comes back widened to 0xFFFFFFFE.
        EXPECT_EQ(call_guest(entry, {}), 0xFFFFFFFEu);
        ASSERT_EQ(trace.of(gva::BuildChoiceList).size(), 1u);
        const GuestCall c = trace.of(gva::BuildChoiceList)[0];
        EXPECT_EQ((std::vector<uint32_t>(c.arg, c.arg + 3)), (std::vector<uint32_t>{0x393D2C, kList, 0}));
    }
}

TEST_F(ChoiceHelpers, EntriesCarryBit0x8000WhenMarkedAtBothAddresses) {
    store16(kList + 4 * 3, 12);
    store16(kList + 4 * 3 + 2, 1);
    store16(kList + 4 * 4, 12);
    store16(kList + 4 * 4 + 2, 0);
    store16(kList + 4 * 5, 0xFFFF);  // ids are signed
    store16(kList + 4 * 5 + 2, 0);
    for (GuestVa entry : {0x0ABD8Bu, 0x0E097Bu}) {
        // Id 12 with a nonzero mark gives 12 | 0x8000 = 0x800C; entry 4 has the same id with mark
        // 0 and stays 12.
        EXPECT_EQ(call_guest(entry, {3}), 0x800Cu);
        EXPECT_EQ(call_guest(entry, {4}), 12u);
        EXPECT_EQ(call_guest(entry, {5}), 0xFFFFFFFFu);
    }
    // The fake folds its argument into the answer, so 0x50800C below shows that the name lookup
    // receives the id with bit 0x8000 still set.
    trace.fake(gva::GetNameText, 0, [] { cpu.eax = 0x500000 + stack_arg32(0); });
    for (GuestVa entry : {0x0ABDE9u, 0x0E09D9u}) EXPECT_EQ(call_guest(entry, {3}), 0x500000u + 0x800C);
}

TEST_F(ChoiceHelpers, SetupRowStepsSkipLockedRows) {
    // Row r's first entry holds set-up 100 + r; the profile lacks those of rows 5, 6 and 1.
    for (uint32_t r = 0; r < 19; ++r) store16(kSetupTable + 2 * 9 * r, static_cast<uint16_t>(100 + r));
    std::vector<uint32_t> asked;
    bool all_locked = false;
    trace.fake(gva::ProfileListALacks, 0, [&asked, &all_locked] {
        const uint32_t id = stack_arg32(0);
        asked.push_back(id);
        cpu.eax = all_locked || id == 105 || id == 106 || id == 101;
    });
    // The answer is a distance, not a row: from row 4, rows 5 and 6 are locked and row 7 is open,
    // so the step is 3.
    EXPECT_EQ(call_guest(gva::NextUnlockedSetupRow, {4}), 3u);
    EXPECT_EQ(asked, (std::vector<uint32_t>{105, 106, 107}));
    EXPECT_EQ(call_guest(gva::PrevUnlockedSetupRow, {7}), static_cast<uint32_t>(-3));
    EXPECT_EQ(call_guest(gva::PrevUnlockedSetupRow, {2}), static_cast<uint32_t>(-2));
    asked.clear();
    // At either end there is no row to try, so the step is 0 and the profile is not asked.
    EXPECT_EQ(call_guest(gva::NextUnlockedSetupRow, {18}), 0u);
    EXPECT_EQ(call_guest(gva::PrevUnlockedSetupRow, {0}), 0u);
    EXPECT_TRUE(asked.empty());
    all_locked = true;
    // With no open row in the direction of travel the step is also 0, which leaves the caller on
    // its row.
    EXPECT_EQ(call_guest(gva::NextUnlockedSetupRow, {3}), 0u);
    EXPECT_EQ(call_guest(gva::PrevUnlockedSetupRow, {9}), 0u);
}

TEST_F(ChoiceHelpers, OptionSetupIdIsTheSignedEntryOfRowColumnAndEffect) {
    store32(0x34AFA0, 2);
    store32(0x34AFA4, 1);
    store32(0x34AFA8, 2);
    // The index is 9 * row + 3 * column + effect, here 18 + 3 + 2 = 23, so the id lies 46 bytes
    // into the table.
    store16(kSetupTable + 2 * (9 * 2 + 3 * 1 + 2), 0xFFFF);
    EXPECT_EQ(call_guest(gva::GetOptionSetupId, {}), 0xFFFFFFFFu);
    store16(kSetupTable + 2 * (9 * 2 + 3 * 1 + 2), 31);
    EXPECT_EQ(call_guest(gva::GetOptionSetupId, {}), 31u);
}

TEST_F(ChoiceHelpers, AttributeGettersReadTheirTeamsWords) {
    // Attribute numbers do not follow the offsets: attribute 2 is at 72 and attribute 3 at 64.
    const struct {
        GuestVa team, edited;
        uint32_t offset;
    } cases[] = {{gva::GetTeamAttribute0, gva::GetEditedTeamAttribute0, 48},
                 {gva::GetTeamAttribute1, gva::GetEditedTeamAttribute1, 56},
                 {gva::GetTeamAttribute2, gva::GetEditedTeamAttribute2, 72},
                 {gva::GetTeamAttribute3, gva::GetEditedTeamAttribute3, 64},
                 {gva::GetTeamAttribute4, gva::GetEditedTeamAttribute4, 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        // The first argument steps by 7104 bytes, which is twelve records of 592, and the second
        // by one record. The bases 0x1000 and 0x2000 tell the stored team's word from the edited
        // team's.
        store32(0x3438F0 + 7104 * 2 + 592 * 5 + c.offset, 0x1000 + c.offset);
        store32(0x34AFE0 + c.offset, 0x2000 + c.offset);
        EXPECT_EQ(call_guest(c.team, {2, 5}), 0x1000u + c.offset);
        EXPECT_EQ(call_guest(c.edited, {}), 0x2000u + c.offset);
    }
}
}  // namespace
