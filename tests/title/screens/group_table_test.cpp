// The group table screen of competition mode 1 over a placed tournament record: rows in position
// order, the group's letter, the steps and back, and the rows of a group without a position.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/screens/mode_one_list_fixture.h"
#include "title/flow/match_setup_names.h"

namespace {
constexpr GuestVa kGroup = 0x36D230;

class GroupTable : public ModeOneListTest {
protected:
    void SetUp() override {
        ModeOneListTest::SetUp();
        trace.fake(gva::GetText, 0, [] {
            put_text(0x5F0000, "Group %c");
            cpu.eax = 0x5F0000;
        });
        trace.fake(gva::GetNameText, 0, [] {
            const uint32_t id = stack_arg32(0);
            put_text(0x5F1000, id == 99 ? std::string(100, 'n') : "TEAM" + std::to_string(id));
            cpu.eax = 0x5F1000;
        });
        put_text(0x2B3EB0, "%d.");
        for (uint32_t f = 0; f < 4; ++f) put_text(0x2B3EB4 + 4 * f, "%d");
        place_items(4, 6);
    }
    // Group g's entry e: team id, position, four figures.
    static void put_entry(uint32_t g, uint32_t e, uint32_t team, uint32_t position, uint32_t figure) {
        const GuestVa va = entry(4 * g + e);
        store32(va, team);
        store32(va + 28, position);
        for (uint32_t f = 0; f < 4; ++f) store32(va + 4 + 4 * f, figure + f);
    }
};

TEST_F(GroupTable, RowsInPositionOrder) {
    const uint32_t positions[4] = {2, 0, 3, 1};
    for (uint32_t e = 0; e < 4; ++e) put_entry(5, e, 40 + e, positions[e], 10 * e);
    store32(kGroup, 5);
    call_guest_v(gva::GroupTableDraw, {});
    EXPECT_EQ(drawn[16], "Group F");
    const std::vector<uint32_t> by_position = {1, 3, 0, 2};  // the entry at each position
    for (uint32_t p = 0; p < 4; ++p) {
        const uint32_t e = by_position[p];
        EXPECT_EQ(drawn[0xA00 + 16 * p], std::to_string(p + 1) + ".");
        EXPECT_EQ(drawn[0xA01 + 16 * p], "TEAM" + std::to_string(40 + e));
        EXPECT_EQ(drawn[0xA05 + 16 * p], std::to_string(10 * e + 3));
    }
    EXPECT_EQ(trace.of(gva::DrawScreenTitle).at(0).arg[0], 533u);
    // No entry at position 3 (two hold 2): that row's columns stay empty; a long name is cut.
    store32(kRecord + 3916 + 1584 * 5 + 396 * 2 + 28, 2);
    store32(kRecord + 3916 + 1584 * 5, 99);
    drawn.clear();
    call_guest_v(gva::GroupTableDraw, {});
    for (uint32_t c = 0; c < 6; ++c) EXPECT_EQ(drawn[0xA00 + 16 * 3 + c], "") << c;
    EXPECT_EQ(drawn[0xA01 + 16 * 2], std::string(63, 'n'));
}

TEST_F(GroupTable, SetupStepsAndBack) {
    EXPECT_EQ(call_guest(gva::GroupTableSetup, {}), 1u);
    EXPECT_EQ(load32(screens::kCurrentItems), 0x2831B0u);
    EXPECT_EQ(load32(kGroup), 0u);
    EXPECT_EQ(load32(0x36D234), 8u);
    EXPECT_EQ(trace.of(gva::PrepareEntryRecord0).size(), 1u);
    call_guest(gva::GroupTableButton, {0x400, 0});
    EXPECT_EQ(load32(kGroup), 7u);
    call_guest(gva::GroupTableButton, {0x800, 0});
    EXPECT_EQ(load32(kGroup), 0u);
    store32(kCursor, 5);
    call_guest(gva::GroupTableButton, {0x80, 0});
    EXPECT_EQ(trace.of(gva::RequestScreen).at(0).arg[0], 23u);
    EXPECT_EQ(load32(kCursor), 2u);
}
}  // namespace
