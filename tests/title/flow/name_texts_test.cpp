/*
 * Checks how a packed name id leads to a name text, a member, a slot or a choice word, and how a
 * setup id leads to a venue text. The fixture fills the text table with values that encode their
 * own position and points three stores at fixed addresses, so each expected answer can be worked
 * out by hand. TeamGetMember is faked and logged, which shows whether an id took a store or fell
 * through to the team table. The last test runs two small helpers at each of their entry
 * addresses.
 */
#include <cstdint>

#include "tests/title/flow/flow_fixture.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_names.h"

// Further entry addresses that must answer just as GetNameIdSlot does.
GUEST_EXTERN(GetNameIdSlotEntry2, 0x0F7C57)
GUEST_EXTERN(GetNameIdSlotEntry3, 0x0F8CBC)

namespace {
constexpr GuestVa kTextTable = 0x2AC888, kLanguage = 0x389AD8;
constexpr GuestVa kB1 = 0x00500000, kB2 = 0x00510000, kTournament = 0x00520000;
constexpr GuestVa kProfiles = 0x39216C;

// The id sits above bit 8, the language in bits 4 to 7 and the form in the low bits: id 624,
// language 2, form 0 gives 0x01027020.
uint32_t text_slot(uint32_t id, uint32_t language, uint32_t form) { return 0x01000000 | id << 8 | language << 4 | form; }

class NameTextsTest : public FlowTest {
protected:
    CallLog log;

    void SetUp() override {
        FlowTest::SetUp();
        // Each id owns ten words, two forms for each of five languages, so language 2 with form 0
        // is word 4.
        for (uint32_t id = 0; id <= 690; ++id)
            for (uint32_t k = 0; k < 10; ++k) store32(kTextTable + 4 * (id * 10 + k), text_slot(id, k / 2, k % 2));
        store32(kLanguage, 2);
        store32(0x271F0C, kB1);
        store32(0x292664, kB2);
        store32(0x2FBCE4, kTournament);
        log.fake(gva::IsVideoNtsc, 1);
        log.fake(gva::TeamGetMember, [](const CallLog::Call& c) { return 0x7000000 + 0x100 * c.arg[0] + c.arg[1]; });
    }
};

// The selector bits are tested 0x1000, 0x2000, 0x4000, 0x8000; the first one set decides.
TEST_F(NameTextsTest, NameAndMembersComeFromTheFirstSelectedStore) {
    struct Case {
        uint32_t name_id;
        GuestVa name, member0;
    };
    // Profile ids take the slot from bits 16 to 19 and the entry from the low bits minus 4: slot 1
    // with 7 is 42180 + 592 x 3. The tournament store uses only the slot, at 668 bytes each. In
    // every store the members start 88 bytes after the name.
    const Case cases[] = {
        {0x1000 | 0x8000 | 0x20004, kB1 + 3696, kB1 + 3784},
        {0x2000 | 0x4000, kB2 + 17384, kB2 + 17472},
        {0x4000 | 0x8000 | (2 << 16) | 4, kTournament + 668 * 2 + 76, kTournament + 668 * 2 + 164},
        {0x8000 | (2 << 16) | 4, kProfiles + 84360, kProfiles + 84360 + 88},
        {0x8000 | (1 << 16) | 7, kProfiles + 42180 + 592 * 3, kProfiles + 42180 + 592 * 3 + 88},
        {0x0FFF0000 | 0x8000 | 5, kProfiles + 42180 * 15 + 592, kProfiles + 42180 * 15 + 592 + 88},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call_guest(gva::GetNameText, {c.name_id}), c.name) << std::hex << c.name_id;
        EXPECT_EQ(call_guest(gva::GetNameIdMember, {c.name_id, 0}), c.member0) << std::hex << c.name_id;
        EXPECT_EQ(call_guest(gva::GetNameIdMember, {c.name_id, 17}), c.member0 + 24 * 17) << std::hex << c.name_id;
    }
    EXPECT_EQ(log.count(gva::TeamGetMember), 0u);
    // The tournament word is read anew on every call.
    store32(0x2FBCE4, kTournament + 0x2000);
    EXPECT_EQ(call_guest(gva::GetNameText, {0x4000}), kTournament + 0x2000 + 76);
}

TEST_F(NameTextsTest, PlainTeamIdsUseTheTeamTable) {
    // A plain team's text id is the team id plus 619: 5 gives 624 and 65 gives 684.
    EXPECT_EQ(call_guest(gva::GetNameText, {5}), text_slot(624, 2, 0));
    EXPECT_EQ(call_guest(gva::GetNameText, {65}), text_slot(684, 2, 0));
    EXPECT_EQ(call_guest(gva::GetNameIdMember, {12, 3}), 0x7000000u + 0x100 * 12 + 3);
    ASSERT_EQ(log.count(gva::TeamGetMember), 1u);
}

TEST_F(NameTextsTest, SlotIsBits16To19AtEveryEntry) {
    for (GuestVa entry : {gva::GetNameIdSlot, gva::GetNameIdSlotEntry2, gva::GetNameIdSlotEntry3}) {
        EXPECT_EQ(call_guest(entry, {0xFFFAFFFF}), 10u);
        EXPECT_EQ(call_guest(entry, {0x000A0000}), 10u);
        EXPECT_EQ(call_guest(entry, {0x12345678}), 4u);
        EXPECT_EQ(call_guest(entry, {0x0000FFFF}), 0u);
    }
}

TEST_F(NameTextsTest, SetupIdNamesTheFirstVenueGroupHoldingIt) {
    // The 171 codes form 19 groups of nine, so the group is the index divided by 9: 20 is in group
    // 2, 50 in 5 and 170 in 18.
    for (uint32_t i = 0; i < 171; ++i) store16(0x28B6B8 + 2 * i, 0xFFFF);
    for (uint32_t g = 0; g < 19; ++g) store16(0x28B67C + 2 * g, 500 + g);
    store16(0x28B6B8 + 2 * 20, 77);   // group 2
    store16(0x28B6B8 + 2 * 50, 77);   // group 5
    store16(0x28B6B8 + 2 * 170, 88);  // the last entry, group 18
    store16(0x28B6B8 + 2 * 9, 0xFFFE);  // -2 in group 1
    EXPECT_EQ(call_guest(gva::LookupTextByCode, {77}), text_slot(502, 2, 0));
    EXPECT_EQ(call_guest(gva::LookupTextByCode, {0xABCD0000 | 77}), text_slot(502, 2, 0));  // low 16 bits
    EXPECT_EQ(call_guest(gva::LookupTextByCode, {88}), text_slot(518, 2, 0));
    EXPECT_EQ(call_guest(gva::LookupTextByCode, {static_cast<uint32_t>(-2)}), text_slot(501, 2, 0));
    // A code in no group answers a fixed address, not null.
    EXPECT_EQ(call_guest(gva::LookupTextByCode, {99}), 0x2945E8u);
}

TEST_F(NameTextsTest, ChoiceWordIsReadFromTheSlotsChoiceList) {
    // Slot 3 selects the record of 316 bytes; the entry number 5 in the id plays no part.
    store32(0x34A910 + 316 * 3 + 312, 0xC0FFEE);
    EXPECT_EQ(call_guest(gva::GetNameIdChoiceWord, {0x8000 | (3 << 16) | 5}), 0xC0FFEEu);
}

TEST_F(NameTextsTest, SharedHelpersAnswerAtEveryEntry) {
    // These answer the low 15 bits minus 4, signed: 9 gives 5 and 2 gives -2.
    for (GuestVa entry : {0x0AC01Cu, 0x0E19CEu, 0x0EAB18u, 0x0F7C65u, 0x0F8CCAu, 0x15BD9Eu}) {
        EXPECT_EQ(call_guest(entry, {0x28009}), 5u);
        EXPECT_EQ(call_guest(entry, {0x8002}), static_cast<uint32_t>(-2));
    }
    // These swap the two words their arguments point to.
    for (GuestVa entry : {0x0AC32Bu, 0x0E14E5u, 0x15C15Fu, 0x15C53Bu, 0x16E740u}) {
        store32(kScratch, 1);
        store32(kScratch + 4, 2);
        call_guest(entry, {kScratch, kScratch + 4});
        EXPECT_EQ(load32(kScratch), 2u);
        EXPECT_EQ(load32(kScratch + 4), 1u);
    }
}
}  // namespace
