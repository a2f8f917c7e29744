// The fixture screens of competition mode 1 over a placed tournament record and the title's three
// jump tables: row counts and titles of the twelve stages, a group's matches found by their group
// word with their markers, the fixed knockout records, rows past the count, a group with fewer
// matches than asked, the set-up, steps and back.
#include <cstdint>
#include <map>
#include <string>

#include "tests/title/screens/mode_one_list_fixture.h"
#include "title/flow/match_setup_names.h"

namespace {
// Runs two fixture screens, one listing a stage's matches and one a team's, over match records and
// jump tables written straight into guest memory. The faked text, date, name and venue routines
// return strings that spell out the id, match or slot asked for, so a drawn text tells which
// record was found. The draws take no arguments: a test first stores the stage or slot word and,
// for a stage, its row count. The set-up and button tests check that the chosen word and its count
// change together.
constexpr GuestVa kStage = 0x36D250, kStageMatches = 0x36D254, kSlot = 0x36D24C, kTeamMatches = 0x36D240;

// Words of a match record used here: +0 the number, +12 and +16 the teams of sides A and B, +20
// the group, +32 the winning team or -999.
class FixtureLists : public ModeOneListTest {
protected:
    void SetUp() override {
        ModeOneListTest::SetUp();
        // The four cases of each table serve the knockout stages 8 to 11; stages such as 0, 7 and
        // 12 get the group answer instead.
        const GuestVa count_cases[4] = {0x0F9C19, 0x0F9C25, 0x0F9C31, 0x0F9C3D};
        const GuestVa title_cases[4] = {0x0F9EA6, 0x0F9EC4, 0x0F9EE2, 0x0F9F00};
        const GuestVa row_cases[4] = {0x0F9F94, 0x0F9FA2, 0x0F9FAD, 0x0F9FB8};
        for (uint32_t i = 0; i < 4; ++i) {
            store32(0x0F9C57 + 4 * i, count_cases[i]);
            store32(0x0F9F45 + 4 * i, title_cases[i]);
            store32(0x0FA210 + 4 * i, row_cases[i]);
        }
        // Text 395 is the group title's pattern, which takes a letter; any other id comes back as
        // T and its number, so T380 proves that text 380 was asked for.
        trace.fake(gva::GetText, 0, [] {
            const uint32_t id = stack_arg32(0);
            put_text(0x5F0000, id == 395 ? "Group %c" : "T" + std::to_string(id));
            cpu.eax = 0x5F0000;
        });
        // Makes a fake that writes the tag and match index into the caller's buffer, its second
        // argument. The tag is captured by value because the fake runs after this call has
        // returned.
        const auto side = [](const char* tag) {
            return [tag] { put_text(stack_arg32(1), tag + std::to_string(stack_arg32(0))); };
        };
        trace.fake(gva::FormatFixtureDate, 0, side("D"));
        trace.fake(gva::FormatFixtureHomeName, 0, side("A"));
        trace.fake(gva::FormatFixtureAwayName, 0, side("B"));
        trace.fake(gva::GetFixtureVenueText, 0, [] {
            put_text(0x5F2000, "V" + std::to_string(stack_arg32(0)));
            cpu.eax = 0x5F2000;
        });
        trace.fake(gva::DrawScreenItemText);
        trace.fake(gva::GetGroupSlotEntry, 0, [] { cpu.eax = entry(stack_arg32(0)); });
        trace.fake(gva::CopyGroupSlotNameB, 0, [] { put_text(stack_arg32(1), "S" + std::to_string(stack_arg32(0))); });
        // Reads the teams from the placed record, so storing a team at +12 or +16 is enough for
        // the count and the row search to find it.
        trace.fake(gva::FixtureHasTeam, 0, [] {
            const GuestVa f = match(stack_arg32(0));
            cpu.eax = load32(f + 12) == stack_arg32(1) || load32(f + 16) == stack_arg32(1) ? 1 : 0;
        });
        // The first four patterns belong to the stage rows, the last four to the team rows. They
        // differ, so record 3 reads "104" and "A3-B3" in one list, "#104" and "A3 v B3" in the
        // other.
        put_text(0x2B3EC4, "%d");
        put_text(0x2B3EC8, "%s");
        put_text(0x2B3ECC, "%s-%s");
        put_text(0x2B3ED4, "@%s");
        put_text(0x2B3ED8, "#%d");
        put_text(0x2B3EDC, "%s");
        put_text(0x2B3EE0, "%s v %s");
        put_text(0x2B3EE8, "%s");
        place_items(8, 4);
        items[17] = kItemsAt + 0x1000;
        for (uint32_t j = 0; j < 65; ++j) {
            store32(match(j), j + 100);  // the match number, shown plus one
            store32(match(j) + 20, 99);  // no group of the tests unless placed
        }
    }
    // Records begin 16 bytes in and take 60 bytes each, so match 2 lies at kRecord + 136.
    static GuestVa match(uint32_t j) { return kRecord + 16 + 60 * j; }
    // Each marker key's last shown state.
    std::map<uint32_t, uint32_t> markers() {
        std::map<uint32_t, uint32_t> m;
        // Marker keys are 0xE00 + 16 * row, plus 1 for side B, so 0xE11 is side B of row 1. A
        // later call overwrites an earlier one; a key never set stays absent, and at() then
        // throws.
        for (const auto& c : trace.of(gva::SetScreenItemShown))
            if (c.arg[0] >= 0xE00) m[c.arg[0]] = c.arg[1];
        return m;
    }
};

// Stage 12 is one past the last stage and still gets the group answer: six rows and the letter A +
// 12 = M.
TEST_F(FixtureLists, StageRowCountsAndTitles) {
    const struct {
        uint32_t stage, rows;
        const char* title;
    } cases[] = {{0, 6, "Group A"}, {7, 6, "Group H"}, {8, 8, "T379"},  {9, 4, "T380"},
                 {10, 2, "T381"},   {11, 1, "T382"},  {12, 6, "Group M"}};
    for (const auto& c : cases) {
        call_guest_v(gva::SetStageMatchCount, {c.stage});
        EXPECT_EQ(load32(kStageMatches), c.rows) << c.stage;
        call_guest_v(gva::FormatStageTitle, {c.stage, 0x5E0000});
        EXPECT_EQ(text_at(0x5E0000), c.title) << c.stage;
    }
}

TEST_F(FixtureLists, GroupRowsFoundByGroupWordWithTheirMarkers) {
    // The records lie apart, so a row is found only by counting those whose group word is 3: row 2
    // is record 20.
    const uint32_t records[6] = {5, 9, 20, 30, 40, 47};
    for (uint32_t j : records) {
        store32(match(j) + 20, 3);
        store32(match(j) + 12, 500 + j);
        store32(match(j) + 16, 600 + j);
    }
    store32(match(9) + 32, static_cast<uint32_t>(-999));
    store32(match(20) + 32, 620);  // side B's team
    store32(match(30) + 32, 530);  // side A's team
    store32(match(40) + 32, 777);  // neither side
    store32(kStage, 3);
    store32(kStageMatches, 6);
    call_guest_v(gva::StageFixturesDraw, {});
    EXPECT_EQ(drawn[16], "Group D");
    EXPECT_EQ(trace.of(gva::DrawScreenItemText).at(0).arg[1], 374u);
    for (uint32_t m = 0; m < 6; ++m) {
        const uint32_t j = records[m];
        EXPECT_EQ(drawn[0xA00 + 16 * m], std::to_string(j + 101));
        EXPECT_EQ(drawn[0xA01 + 16 * m], "D" + std::to_string(j));
        EXPECT_EQ(drawn[0xA02 + 16 * m], "A" + std::to_string(j) + "-B" + std::to_string(j));
        EXPECT_EQ(drawn[0xA03 + 16 * m], "@V" + std::to_string(j));
    }
    auto shown = markers();
    // Row 1 holds -999 and shows both markers, row 2 only side B, row 3 only side A, and row 4
    // neither, as 777 is in neither team word. Rows 6 and 7 are past the count, yet their markers
    // must be hidden explicitly.
    const uint32_t side_a[8] = {0, 1, 0, 1, 0, 0, 0, 0}, side_b[8] = {0, 1, 1, 0, 0, 0, 0, 0};
    for (uint32_t m = 0; m < 8; ++m) {
        EXPECT_EQ(shown.at(0xE00 + 16 * m), side_a[m]) << m;
        EXPECT_EQ(shown.at(0xE01 + 16 * m), side_b[m]) << m;
    }
    EXPECT_EQ(drawn.count(0xA00 + 16 * 6), 0u);
    EXPECT_EQ(trace.of(gva::DrawScreenTitle).at(0).arg[0], 535u);
}

TEST_F(FixtureLists, KnockoutRowsAreFixedRecords) {
    store32(kStage, 9);
    store32(kStageMatches, 4);
    call_guest_v(gva::StageFixturesDraw, {});
    EXPECT_EQ(drawn[16], "T380");
    EXPECT_EQ(trace.of(gva::DrawScreenItemText).at(0).arg[1], 375u);
    // Stage 9 starts at record 56 whatever the group words hold, so its row 3 is record 59.
    for (uint32_t m = 0; m < 4; ++m) EXPECT_EQ(drawn[0xA01 + 16 * m], "D" + std::to_string(56 + m));
    EXPECT_EQ(drawn.count(0xA00 + 16 * 4), 0u);
}

TEST_F(FixtureLists, GroupWithFewerMatchesHidesTheRowAfterTheLastRecord) {
    // Group 2's one match sits in the last record: row 0 is found at the very end, and the search
    // for row 1 runs out of records.
    store32(match(64) + 20, 2);
    call_guest_v(gva::FormatStageMatchRow, {2, 0, 0x5E0000, 0x5E0100, 0x5E0200, 0x5E0300});
    EXPECT_EQ(text_at(0x5E0100), "D64");
    // Drops the first row's calls, so the checks below see the second call alone.
    trace.clear();
    call_guest_v(gva::FormatStageMatchRow, {2, 1, 0x5E0000, 0x5E0100, 0x5E0200, 0x5E0300});
    EXPECT_TRUE(trace.of(gva::FormatFixtureDate).empty());
    EXPECT_EQ(text_at(0x5E0000), "165");  // left as the first row wrote it
    const auto shown = markers();
    EXPECT_EQ(shown.at(0xE10), 0u);
    EXPECT_EQ(shown.at(0xE11), 0u);
}

TEST_F(FixtureLists, StageSetupStepsAndBack) {
    EXPECT_EQ(call_guest(gva::StageFixturesSetup, {}), 1u);
    EXPECT_EQ(load32(screens::kCurrentItems), 0x283F48u);
    EXPECT_EQ(load32(kStage), 0u);
    EXPECT_EQ(load32(0x36D22C), 12u);
    EXPECT_EQ(load32(kStageMatches), 6u);
    EXPECT_EQ(trace.of(gva::ResetGroupTableArrows).size(), 1u);
    // 0x400 steps back and wraps from 0 to 12 - 1 = 11; 0x800 steps forward from 11 to 0. The row
    // count must follow each step.
    call_guest(gva::StageFixturesButton, {0x400, 0});
    EXPECT_EQ(load32(kStage), 11u);
    EXPECT_EQ(load32(kStageMatches), 1u);
    call_guest(gva::StageFixturesButton, {0x800, 0});
    EXPECT_EQ(load32(kStage), 0u);
    EXPECT_EQ(load32(kStageMatches), 6u);
    call_guest(gva::StageFixturesButton, {0x80, 0});
    EXPECT_EQ(trace.of(gva::RequestScreen).at(0).arg[0], 24u);
    EXPECT_EQ(load32(kCursor), 1u);
}

TEST_F(FixtureLists, TeamRowsAreItsMatchesInRecordOrder) {
    store32(entry(13), 777);
    store32(match(3) + 12, 777);
    store32(match(17) + 16, 777);
    store32(match(17) + 12, 12);
    store32(match(17) + 32, 777);  // won by side B, the team
    store32(match(50) + 12, 777);
    // One off from 777, so this record must stay out of the count.
    store32(match(64) + 16, 778);
    call_guest_v(gva::CountTeamMatches, {13});
    EXPECT_EQ(load32(kTeamMatches), 3u);
    store32(kSlot, 13);
    call_guest_v(gva::TeamFixturesDraw, {});
    EXPECT_EQ(drawn[16], "S13");
    // Slots go four to a group: 13 / 4 = 3, hence D.
    EXPECT_EQ(drawn[17], "Group D");
    const uint32_t records[3] = {3, 17, 50};
    for (uint32_t m = 0; m < 3; ++m) {
        EXPECT_EQ(drawn[0xA00 + 16 * m], "#" + std::to_string(records[m] + 101));
        EXPECT_EQ(drawn[0xA02 + 16 * m], "A" + std::to_string(records[m]) + " v B" + std::to_string(records[m]));
    }
    EXPECT_EQ(drawn.count(0xA00 + 16 * 3), 0u);
    const auto shown = markers();
    EXPECT_EQ(shown.at(0xE10), 0u);
    EXPECT_EQ(shown.at(0xE11), 1u);
    for (uint32_t m = 3; m < 8; ++m) EXPECT_EQ(shown.at(0xE00 + 16 * m) + shown.at(0xE01 + 16 * m), 0u) << m;
    EXPECT_EQ(trace.of(gva::DrawScreenTitle).at(0).arg[0], 528u);
}

TEST_F(FixtureLists, TeamInNoMatchShowsNoRow) {
    store32(entry(2), 5);
    call_guest_v(gva::CountTeamMatches, {2});
    EXPECT_EQ(load32(kTeamMatches), 0u);
    // Asked for a row anyway, the search ends after the last record and hides the row's markers.
    call_guest_v(gva::FormatTeamMatchRow, {2, 0, 0x5E0000, 0x5E0100, 0x5E0200, 0x5E0300});
    EXPECT_TRUE(trace.of(gva::FormatFixtureDate).empty());
    const auto shown = markers();
    EXPECT_EQ(shown.at(0xE00), 0u);
    EXPECT_EQ(shown.at(0xE01), 0u);
}

TEST_F(FixtureLists, TeamSetupStepsAndBack) {
    // Slot 0's team is in no record and slot 31's is in record 7, so the counts 0 and 1 show that
    // the step back wrapped and counted again.
    store32(entry(0), 1);
    store32(entry(31), 31);
    store32(match(7) + 16, 31);
    EXPECT_EQ(call_guest(gva::TeamFixturesSetup, {}), 1u);
    EXPECT_EQ(load32(kSlot), 0u);
    EXPECT_EQ(load32(0x36D238), 32u);
    EXPECT_EQ(load32(kTeamMatches), 0u);
    call_guest(gva::TeamFixturesButton, {0x400, 0});
    EXPECT_EQ(load32(kSlot), 31u);
    EXPECT_EQ(load32(kTeamMatches), 1u);
    call_guest(gva::TeamFixturesButton, {0x80, 0});
    EXPECT_EQ(trace.of(gva::RequestScreen).at(0).arg[0], 24u);
    EXPECT_EQ(load32(kCursor), 2u);
}
}  // namespace
