// The squad statistics screen of competition mode 1 over a placed tournament record: the anchor
// pair and the page words of the set-up, the member rows of a plain and of a created team with
// their bounds, the drawing of column 0 above its item, and the scroll, step and back buttons.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/screens/mode_one_list_fixture.h"
#include "title/flow/match_setup_names.h"
#include "title/setup/setup_names.h"
#include "title/text/text_font.h"

namespace {
constexpr GuestVa kSlot = 0x36D224, kFirstRow = 0x36D228, kRowCount = 0x36D248;
constexpr GuestVa kAnchor = 0x2B3E7C;

class SquadStats : public ModeOneListTest {
protected:
    std::vector<std::string> column0;
    void SetUp() override {
        ModeOneListTest::SetUp();
        trace.fake(gva::CopyGroupSlotName, 0, [] { put_text(stack_arg32(1), "SQUAD" + std::to_string(stack_arg32(0))); });
        trace.fake(gva::GetText, 0, [] {
            put_text(0x5F0000, "n/a");
            cpu.eax = 0x5F0000;
        });
        // Member k of a plain team: number 10 + k; odd members are named, member 9 at length.
        trace.fake(gva::TeamMemberGetByte13, 0, [] { cpu.eax = 10 + stack_arg32(1); });
        trace.fake(gva::TeamMemberGetByte15, 0, [] { cpu.eax = stack_arg32(1) & 1; });
        trace.fake(gva::GetNameIdMember, 0, [] {
            const uint32_t k = stack_arg32(1);
            cpu.eax = 0x5F1000 + 0x40 * k;
            put_text(cpu.eax, k == 9 ? std::string(30, 'm') : "NAME" + std::to_string(k));
        });
        trace.fake(gva::DrawTextScaled, 0, [this] { column0.push_back(text_at(stack_arg32(2))); });
        put_text(0x2B3E94, "%d %s");
        put_text(0x2B3E90, "%s");
        put_text(0x2B3E88, "%dS%s");  // the real formats are shorter than their 4-byte slots
        put_text(0x2B3E84, "S%s");
        for (uint32_t f = 0; f < 5; ++f) put_text(0x2B3E9C + 4 * f, "%d");
        storef32(textfont::kFontSize, 20.0f);
        place_items(10, 6);
        for (uint32_t i = 0; i < 10; ++i)
            for (uint32_t c = 0; c < 6; ++c) {
                storef32(items[0xA00 + 16 * i + c] + 8, 100.0f + c);
                storef32(items[0xA00 + 16 * i + c] + 12, 50.25f + 30.0f * i);
            }
    }
    static void figures(uint32_t slot, uint32_t k, uint32_t first) {
        for (uint32_t f = 0; f < 5; ++f) store32(entry(slot) + 36 + 20 * k + 4 * f, first + f);
    }
};

TEST_F(SquadStats, SetupGivesTheAnchorOnceAndTenRows) {
    storef32(kAnchor, -1.0f);
    store32(kSlot, 7);
    EXPECT_EQ(call_guest(gva::SquadStatsSetup, {}), 1u);
    EXPECT_EQ(loadf32(kAnchor), 151.0f);
    EXPECT_EQ(loadf32(kAnchor + 4), 324.0f);
    EXPECT_EQ(load32(screens::kCurrentItems), 0x281870u);
    EXPECT_EQ(load32(kSlot), 0u);
    EXPECT_EQ(load32(kFirstRow), 0u);
    EXPECT_EQ(load32(kRowCount), 10u);
    EXPECT_EQ(load32(0x36D220), 32u);
    EXPECT_EQ(trace.of(gva::PrepareEntryRecord0).size(), 1u);
    // A pair already placed stays.
    storef32(kAnchor, 5.0f);
    storef32(kAnchor + 4, 6.0f);
    call_guest(gva::SquadStatsSetup, {});
    EXPECT_EQ(loadf32(kAnchor), 5.0f);
    EXPECT_EQ(loadf32(kAnchor + 4), 6.0f);
}

TEST_F(SquadStats, DrawsPlainTeamRowsWithTheirBounds) {
    store32(kSlot, 13);
    store32(entry(13), 44);
    for (uint32_t k = 0; k < 10; ++k) figures(13, k, 100 * k);
    figures(13, 2, 123456789);  // eight digits and one more: cut at seven
    store32(kFirstRow, 0);
    store32(kRowCount, 10);
    items.erase(0xA03 + 16 * 4);  // a missing item skips only its column
    items.erase(0xA00 + 16 * 6);
    call_guest_v(gva::SquadStatsDraw, {});
    EXPECT_EQ(drawn[16], "SQUAD13");
    const std::vector<std::string> expected = {"10 n/a", "NAME1", "12 n/a", "NAME3", "14 n/a",
                                               "NAME5", "NAME7", "18 n/a", std::string(15, 'm')};
    EXPECT_EQ(column0, expected);  // row 6 has no column-0 item
    const auto draws = trace.of(gva::DrawTextScaled);
    ASSERT_EQ(draws.size(), 9u);
    EXPECT_EQ(draws[1].argf(0), 100.0f);
    EXPECT_EQ(draws[1].argf(1), 60.25f);  // the item's y one text line up
    EXPECT_EQ(draws[1].arg[3], 0u);
    EXPECT_EQ(draws[1].argf(4), 1.0f);
    EXPECT_EQ(draws[1].arg[5], 1u);
    EXPECT_EQ(drawn[0xA01 + 16 * 3], "300");
    EXPECT_EQ(drawn[0xA05 + 16 * 3], "304");
    EXPECT_EQ(drawn[0xA01 + 16 * 2], "1234567");
    EXPECT_EQ(drawn.count(0xA03 + 16 * 4), 0u);
    EXPECT_EQ(drawn[0xA04 + 16 * 4], "403");
    EXPECT_EQ(trace.of(gva::DrawScreenTitle).at(0).arg[0], 522u);
    for (const auto& call : trace.of(gva::GetNameIdMember)) EXPECT_EQ(call.arg[0], 44u);
}

TEST_F(SquadStats, CreatedTeamReadsItsStoredMembers) {
    // Profile 2, stored team slot 2 (low byte 6).
    store32(entry(5), 0x8000 | (2 << 16) | 6);
    const GuestVa members = 0x39216C + 42180 * 2 + 592 * 2 + 88;
    test_guest_clear(members, 24 * 10);
    store8(members + 13, 7);  // member 0 shown by number
    put_text(members + 24, "STORED");
    store8(members + 24 + 15, 1);
    put_text(members + 48, std::string(20, 's'));
    store8(members + 48 + 15, 1);
    const GuestVa buffers = 0x5E0000;
    for (uint32_t k = 0; k < 3; ++k) {
        test_guest_clear(buffers, 0x100);
        call_guest_v(gva::FormatSquadStatsRow,
                     {5, k, buffers, buffers + 0x20, buffers + 0x28, buffers + 0x30, buffers + 0x38, buffers + 0x40});
        const std::string want[3] = {"7Sn/a", "SSTORED", "S" + std::string(14, 's')};
        EXPECT_EQ(text_at(buffers), want[k]) << k;
        EXPECT_EQ(load8(buffers + 16), 0u) << k;  // nothing past the column's 16 bytes
    }
    EXPECT_TRUE(trace.of(gva::TeamMemberGetByte15).empty());
    EXPECT_TRUE(trace.of(gva::GetNameIdMember).empty());
}

TEST_F(SquadStats, ButtonsScrollStepAndGoBack) {
    call_guest(gva::SquadStatsSetup, {});
    // Ten rows: a vertical button keeps the first row and plays nothing.
    EXPECT_EQ(call_guest(gva::SquadStatsButton, {0x2000, 0}), 1u);
    EXPECT_EQ(load32(kFirstRow), 0u);
    EXPECT_TRUE(trace.of(gva::PlaySfx).empty());
    // A longer page scrolls within its bounds, with a sound only when the row moves.
    store32(kRowCount, 12);
    const struct {
        uint32_t code, first;
        bool sound;
    } steps[] = {{0x1000, 0, false}, {0x2000, 1, true}, {0x2000, 2, true}, {0x2000, 2, false}, {0x1000, 1, true}};
    for (const auto& s : steps) {
        const size_t sounds = trace.of(gva::PlaySfx).size();
        call_guest(gva::SquadStatsButton, {s.code, 0});
        EXPECT_EQ(load32(kFirstRow), s.first) << std::hex << s.code;
        EXPECT_EQ(trace.of(gva::PlaySfx).size(), sounds + (s.sound ? 1 : 0)) << s.first;
    }
    EXPECT_EQ(trace.of(gva::PlaySfx).back().arg[0], 5175u);
    // Left from slot 0 shows slot 31 and puts the page back at its start.
    call_guest(gva::SquadStatsButton, {0x400, 0});
    EXPECT_EQ(load32(kSlot), 31u);
    EXPECT_EQ(load32(kFirstRow), 0u);
    EXPECT_EQ(load32(kRowCount), 10u);
    store32(kCursor, 5);
    call_guest(gva::SquadStatsButton, {0x80, 0});
    EXPECT_EQ(trace.of(gva::RequestScreen).at(0).arg[0], 23u);
    EXPECT_EQ(load32(kCursor), 2u);
}
}  // namespace
