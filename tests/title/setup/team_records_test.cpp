// The team records: id ranges, the field, stat and member accessors, list membership, the member
// key look-up, the stat factors and the copy into a side's team slot.
#include <bit>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/setup/setup_names.h"

// Checks the routines that read the title's table of 52-byte team records, and the one that copies
// a team into slot 64 or 65. Ids 1 to 65 are valid, and the fixture fills every record with words
// built from its id, so a wrong record, member or offset shows up as a wrong number. A second
// fixture adds the float constants that the stat factors read from guest memory. The copy tests
// take addresses and byte snapshots before the call, since what must stay unchanged matters there
// as much as what is copied.
GUEST_EXTERN(SetTextAllLanguages, 0x0F0CCC)

namespace {
using namespace setup;

// Both sides of each boundary: 50 and 51, 63 and 64, 65 and 66, and 0 and 1.
const uint32_t kIds[] = {0, 1, 50, 51, 63, 64, 65, 66};
bool valid(uint32_t id) { return id >= 1 && id <= 65; }

class TeamRecords : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        // Records 0 and 66 lie outside the table: filled too, so a read of them would show.
        for (uint32_t id = 0; id <= 66; ++id) write_team(id);
    }
};

TEST_F(TeamRecords, IdRanges) {
    // The last three ranges join up to make the first. Id 63, for example, answers 1, 0, 1, 0 down
    // the table.
    const struct {
        GuestVa routine;
        int32_t lo, hi;
    } ranges[] = {{gva::IsValidTeamId, 1, 65}, {gva::IsTeamIdUpTo50, 1, 50}, {gva::IsTeamIdBlockB, 51, 63},
                  {gva::IsSideTeamSlotId, 64, 65}};
    // Negative ids reach the routine as words with the top bit set and must be refused by every
    // range.
    for (const auto& r : ranges)
        for (const int32_t id : {-1, 0, 1, 50, 51, 63, 64, 65, 66, INT32_MIN})
            EXPECT_EQ(call_guest(r.routine, {static_cast<uint32_t>(id)}), id >= r.lo && id <= r.hi ? 1u : 0u)
                << std::hex << r.routine << std::dec << " " << id;
}

TEST_F(TeamRecords, FieldAndStatAccessorsReadTheRecordOrAnswerTheirDefault) {
    // The last column is the answer for an invalid id: 0 except for the words at +0x10 and +0x14,
    // which answer 0xFFFFFFFF.
    const struct {
        GuestVa routine;
        uint32_t offset, bad;
    } fields[] = {{gva::TeamGetField00, 0x00, 0}, {gva::TeamGetField04, 0x04, 0}, {gva::TeamGetField08, 0x08, 0},
                  {gva::TeamGetField0C, 0x0C, 0}, {gva::TeamGetField20, 0x20, 0}, {gva::TeamGetField1C, 0x1C, 0},
                  {gva::TeamGetField10, 0x10, 0xFFFFFFFF}, {gva::TeamGetField14, 0x14, 0xFFFFFFFF},
                  {gva::TeamGetField28, 0x28, 0}};
    const GuestVa stats[] = {gva::TeamGetStat0, gva::TeamGetStat1, gva::TeamGetStat2, gva::TeamGetStat3,
                             gva::TeamGetStat4};
    for (const uint32_t id : kIds) {
        SCOPED_TRACE(id);
        for (const auto& f : fields)
            EXPECT_EQ(call_guest(f.routine, {id}), valid(id) ? load32(0x2F9A64 + 52 * id + f.offset) : f.bad)
                << std::hex << f.offset;
        // Answers the address of the word at +0x2C and not its content: 0x2F9A64 + 0x2C = 0x2F9A90
        // for the table's base.
        EXPECT_EQ(call_guest(gva::TeamGetField2CAddress, {id}), valid(id) ? 0x2F9A90 + 52 * id : 0u);
        // The fixture gives team id the stats 10 * id + n, so stat 3 of team 50 is 503.
        for (uint32_t n = 0; n < 5; ++n) EXPECT_EQ(call_guest(stats[n], {id}), valid(id) ? 10 * id + n : 0u) << n;
    }
    EXPECT_EQ(call_guest(gva::TeamGetField2CAddress, {65}), 0x2F9A90u + 52 * 65);
}

TEST_F(TeamRecords, MemberAccessorsReadEntryKOfZeroToSeventeen) {
    // Bytes above 0x7F show that each comes back in the low 8 bits, zero-extended.
    for (uint32_t k = 0; k < 18; ++k) store8(load32(team_at(65) + kTeamMembers) + 24 * k + 15, 0x80 | k);
    const struct {
        GuestVa routine;
        uint32_t byte;
    } bytes[] = {{gva::TeamMemberGetByte13, 13}, {gva::TeamMemberGetByte15, 15}, {gva::TeamMemberGetByte16, 16},
                 {gva::TeamGetMemberByte14, 14}};
    for (const uint32_t id : kIds) {
        // Entries 0 and 17 are the ends of the 18 members; -1 and 18 lie just outside.
        for (const int32_t k : {-1, 0, 17, 18}) {
            SCOPED_TRACE(testing::Message() << id << " " << k);
            const bool ok = valid(id) && k >= 0 && k <= 17;
            // Worked out for refused ids and entries as well, where k = -1 wraps round as
            // unsigned. The result is used, and read through, only when ok holds.
            const GuestVa entry = load32(team_at(id) + kTeamMembers) + 24 * static_cast<uint32_t>(k);
            const uint32_t kk = static_cast<uint32_t>(k);
            EXPECT_EQ(call_guest(gva::TeamGetMember, {id, kk}), ok ? entry : 0u);
            EXPECT_EQ(call_guest(gva::TeamMemberGetText17, {id, kk}), ok ? entry + 17 : 0u);
            for (const auto& b : bytes) EXPECT_EQ(call_guest(b.routine, {id, kk}), ok ? load8(entry + b.byte) : 0u) << b.byte;
        }
    }
    // 0x80 | 17 = 0x91. A sign-extended byte would come back as 0xFFFFFF91.
    EXPECT_EQ(call_guest(gva::TeamMemberGetByte15, {65, 17}), 0x91u);
}

TEST_F(TeamRecords, ListContainsWalksTheListToItsZero) {
    // The 0 ends the list, so the 12 behind it must not be found.
    set_team_list(5, {7, 9, 0, 12});
    set_team_list(64, {3});
    // When the second id is a slot, the look-up searches for the team the slot was filled from;
    // the first id is never replaced in this way.
    store32(team_at(64) + kTeamSource, 9);  // slot 64 holds team 9
    store32(team_at(65) + kTeamSource, 12);
    store32(team_at(6) + kTeamList, 0);
    const struct {
        int32_t a, b;
        uint32_t in;
    } cases[] = {
        {5, 7, 1}, {5, 9, 1}, {5, 8, 0}, {5, 12, 0},  // 12 lies past the end
        {5, 64, 1},                                  // the source team 9, not 64
        {5, 65, 0},                                  // 12 again
        {64, 3, 1}, {64, 9, 0},                      // a is slot 64's own list, not team 9's
        {6, 7, 0},                                   // no list
        {5, 0, 0}, {5, 66, 0}, {0, 7, 0}, {66, 7, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call_guest(gva::TeamListContains, {static_cast<uint32_t>(c.a), static_cast<uint32_t>(c.b)}), c.in)
            << c.a << " " << c.b;
    // A slot whose source is not a valid team contains nowhere.
    store32(team_at(64) + kTeamSource, 0);
    // The list now holds 64 itself, so an answer of 0 shows that a slot's own id is not compared
    // with the entries.
    set_team_list(5, {7, 64});
    EXPECT_EQ(call_guest(gva::TeamListContains, {5, 64}), 0u);
}

TEST_F(TeamRecords, MemberLookup14MapsByte14ThroughTheKeyTable) {
    const GuestVa keys = 0x2F26B0;
    // Entries are 8 bytes, the key in the first byte and the answer in the word at +4. The table
    // ends after 29 entries; the thirtieth is filled so that a search running too far would find
    // it.
    for (uint32_t i = 0; i < 30; ++i) {
        store32(keys + 8 * i, 0xABCDEF00 | 0x01);  // key 0x01, the bytes after it not part of the key
        store32(keys + 8 * i + 4, 1000 + i);
    }
    // Member k's byte +14 is k << 4 | 14.
    store8(keys + 8 * 4, 0x2E);
    // Only the low byte of the word changes, leaving the filler above it, so a comparison of the
    // whole word would miss. Entries 4 and 9 share key 0x2E to show that the first match wins.
    store8(keys + 8 * 9, 0x2E);
    store8(keys + 8 * 28, 0x3E);
    store8(keys + 8 * 29, 0x4E);  // past the table
    EXPECT_EQ(call_guest(gva::TeamMemberLookup14, {3, 2}), 1004u);  // the first of the two
    EXPECT_EQ(call_guest(gva::TeamMemberLookup14, {3, 3}), 1028u);  // the last entry
    // Member 4's key 0x4E stands only in the thirtieth entry. The next call finds no key 0x5E at
    // all, and the last two pass a member and a team out of range.
    EXPECT_EQ(call_guest(gva::TeamMemberLookup14, {3, 4}), 0u);
    EXPECT_EQ(call_guest(gva::TeamMemberLookup14, {3, 5}), 0u);
    EXPECT_EQ(call_guest(gva::TeamMemberLookup14, {3, 18}), 0u);
    EXPECT_EQ(call_guest(gva::TeamMemberLookup14, {66, 2}), 0u);
}

// The stat factors over the title's divisor, threshold and scale multiplier.
class TeamStatFactors : public TeamRecords {
protected:
    void SetUp() override {
        TeamRecords::SetUp();
        // Divisor, threshold and multiplier, in that order. With these a stat of 50 gives exactly
        // 0.5, a value a float holds without rounding, so the equal case can be tested.
        storef32(0x23122C, 100.0f);
        storef32(0x23120C, 0.5f);
        storef32(0x231228, 3.0f);
    }
    // base + f x scale as the routine works it out: f and the scale kept as floats, the sum
    // in the precision the control word selects, stored as a float.
    static float expected(int32_t value, float base, float scale, bool single) {
        const float f = static_cast<float>(static_cast<double>(value) / 100.0);
        // NaN has to be excluded separately, since !(f > 0.5f) is also true for it and the scale
        // would be multiplied.
        if (!(f > 0.5f) && !std::isnan(f)) scale = static_cast<float>(static_cast<double>(scale) * 3.0);
        // In single precision the product is rounded to a float before the base is added. In
        // double precision only the final sum is rounded, so the last bit of the two results can
        // differ.
        if (single) {
            const float product = f * scale;
            return product + base;
        }
        return static_cast<float>(static_cast<double>(f) * scale + base);
    }
};

TEST_F(TeamStatFactors, ScaleMultipliedAtOrBelowTheThreshold) {
    const GuestVa factors[] = {gva::TeamStatFactor0, gva::TeamStatFactor1, gva::TeamStatFactor2};
    const float base = 0.05f, scale = 0.005f;
    for (const uint16_t control : {kPcDouble, kPcSingle}) {
        // 49, 50 and 51 surround the threshold. -20 counts as below it, and 333 shows that f may
        // exceed 1 without being clamped.
        for (const int32_t value : {49, 50, 51, 7, -20, 333}) {
            for (uint32_t n = 0; n < 3; ++n) {
                SCOPED_TRACE(testing::Message() << control << " " << value << " " << n);
                // Factors 0, 1 and 2 read the value block at +4, +12 and +20. The checks further
                // down write +20 directly for factor 2.
                store32(load32(team_at(12) + kTeamValues) + 4 + 8 * n, static_cast<uint32_t>(value));
                cpu.x87_control = control;
                const double got = call_guest_f(factors[n], {12, std::bit_cast<uint32_t>(base), std::bit_cast<uint32_t>(scale)});
                // Compared exactly and not with a tolerance, as a difference of one rounding step
                // is what tells the two precisions apart.
                EXPECT_EQ(got, static_cast<double>(expected(value, base, scale, control == kPcSingle)));
            }
        }
    }
    // At 50 (f = 0.5) the scale is tripled, at 51 it is not.
    store32(load32(team_at(12) + kTeamValues) + 20, 50);
    // 1 + 0.5 * (2 * 3) = 4; with 51 below, 1 + 0.51 * 2 = 2.02.
    EXPECT_FLOAT_EQ(call_guest_f(gva::TeamStatFactor2, {12, std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(2.0f)}),
                    1.0f + 0.5f * 6.0f);
    store32(load32(team_at(12) + kTeamValues) + 20, 51);
    EXPECT_FLOAT_EQ(call_guest_f(gva::TeamStatFactor2, {12, std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(2.0f)}),
                    1.0f + 0.51f * 2.0f);
}

TEST_F(TeamStatFactors, BadIdsAnswerOneAndUnorderedComparesLeaveTheScale) {
    // The answer is a neutral 1.0 and not the base of 0.05 that was passed.
    for (const uint32_t id : {0u, 66u})
        EXPECT_EQ(call_guest_f(gva::TeamStatFactor2, {id, std::bit_cast<uint32_t>(0.05f), std::bit_cast<uint32_t>(0.005f)}), 1.0);
    // The value block holds integers, so f is NaN only through the title's constants: a NaN
    // threshold compares unordered and the scale stays.
    storef32(0x23120C, std::numeric_limits<float>::quiet_NaN());
    // A value of 10 gives f = 0.1, well below the usual threshold. Multiplying the scale would
    // give 1.6; the unordered compare leaves it alone and gives 1.2.
    store32(load32(team_at(12) + kTeamValues) + 20, 10);
    EXPECT_FLOAT_EQ(call_guest_f(gva::TeamStatFactor2, {12, std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(2.0f)}),
                    1.0f + 0.1f * 2.0f);
    // The unit factors answer 1.0 for a valid team and for invalid ids alike.
    for (const GuestVa unit : {gva::TeamUnitFactorA, gva::TeamUnitFactorB})
        for (const uint32_t id : {0u, 5u, 66u}) EXPECT_EQ(call_guest_f(unit, {id}), 1.0);
}

// A copy of the title data the copy may touch, to compare before and after.
std::vector<uint8_t> snapshot(GuestVa from, uint32_t bytes) {
    std::vector<uint8_t> out(bytes);
    for (uint32_t i = 0; i < bytes; ++i) out[i] = load8(from + i);
    return out;
}

TEST_F(TeamRecords, CopyRefusesAllButTheSideSlotsAndValidSources) {
    log.fake(gva::SetTextAllLanguages);
    // 67 entries take in the ones for ids 0 and 66, so a write through a refused id would show
    // too.
    const auto records = snapshot(kTeamRecords, 52 * 67), visuals = snapshot(kTeamVisuals, 16 * 67);
    const auto area = snapshot(setup_test::kRecords, 0x10000);
    const GuestVa source = place(64);
    // The first three and the last name a target that is not a slot; {64, 0} and {65, 66} have a
    // good target but an invalid source.
    for (const auto& [dst, src] : {std::pair<uint32_t, uint32_t>{5, 7}, {63, 7}, {66, 7}, {64, 0}, {65, 66}, {0, 7}})
        EXPECT_EQ(call_guest(gva::TeamCopyRecord, {dst, src, source, source, source, 0}), 0u) << dst << " " << src;
    EXPECT_EQ(snapshot(kTeamRecords, 52 * 67), records);
    EXPECT_EQ(snapshot(kTeamVisuals, 16 * 67), visuals);
    EXPECT_EQ(snapshot(setup_test::kRecords, 0x10000), area);
    EXPECT_EQ(log.count(gva::SetTextAllLanguages), 0u);
}

TEST_F(TeamRecords, CopyIntoSlot64KeepsTheSlotsOwnWordsAndArrays) {
    log.fake(gva::SetTextAllLanguages);
    set_team_list(7, {3, 4});
    // The caller's arrays have the sizes the copy reads: ten words of values and 18 members of 24
    // bytes. They come from the arguments and not from team 7.
    const GuestVa name = text("COPIED"), values = place(40), members = place(24 * 18);
    for (uint32_t i = 0; i < 10; ++i) store32(values + 4 * i, 0x5000 + i);
    for (uint32_t i = 0; i < 24 * 18; ++i) store8(members + i, static_cast<uint8_t>(0xA0 + i));
    const GuestVa team = team_at(64), src = team_at(7), visual = visual_at(64);
    // Taken before the call, because the slot must keep its own arrays and receive the contents in
    // them. Taking over the source's pointers would make later writes to the slot change team 7.
    const GuestVa own_values = load32(team + kTeamValues), own_members = load32(team + kTeamMembers);
    const GuestVa own_descriptors = load32(visual + kVisualMembers), src_descriptors = load32(visual_at(7) + kVisualMembers);
    const auto slot65 = snapshot(team_at(65), 52);

    EXPECT_EQ(call_guest(gva::TeamCopyRecord, {64, 7, name, values, members, 0}), 1u);
    EXPECT_EQ(load32(team + 0x00), 7u);
    // Apart from the two array pointers, a kept word still has the fixture's pattern of id and
    // offset: +0x08 of slot 64 is 0x4008.
    for (const uint32_t kept : {0x04u, 0x08u, 0x0Cu, 0x1Cu, 0x20u, 0x28u, 0x30u})
        EXPECT_EQ(load32(team + kept), kept == 0x0C ? own_values : kept == 0x28 ? own_members : 64u << 8 | kept)
            << std::hex << kept;
    for (const uint32_t copied : {0x10u, 0x14u, 0x18u, 0x24u, 0x2Cu})
        EXPECT_EQ(load32(team + copied), load32(src + copied)) << std::hex << copied;
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(load32(own_values + 4 * i), 0x5000 + i);
    for (uint32_t i = 0; i < 24 * 18; ++i) ASSERT_EQ(load8(own_members + i), static_cast<uint8_t>(0xA0 + i)) << i;
    // The visual entry: +0x4 and +0x8 from team 7, +0x0 and the descriptor array the slot's own.
    EXPECT_EQ(load32(visual + 0x0), 64u << 8 | 0x0);
    EXPECT_EQ(load32(visual + 0x4), 7u << 8 | 0x4);
    EXPECT_EQ(load32(visual + 0x8), 7u << 8 | 0x8);
    EXPECT_EQ(load32(visual + 0xC), own_descriptors);
    // 18 descriptors of six words each. With an order argument of 0 they are copied straight
    // across, entry i to entry i.
    for (uint32_t i = 0; i < 18 * 6; ++i) ASSERT_EQ(load32(own_descriptors + 4 * i), load32(src_descriptors + 4 * i)) << i;
    EXPECT_EQ(snapshot(team_at(65), 52), slot65);

    const std::vector<CallLog::Call> texts = log.calls_of(gva::SetTextAllLanguages);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].arg[0], name);
    // Slot 64's name is set as text 683 and slot 65's as 684, once for each copy.
    EXPECT_EQ(texts[0].arg[1], 683u);
}

TEST_F(TeamRecords, CopyIntoSlot65TakesTheDescriptorsInTheOrderGiven) {
    log.fake(gva::SetTextAllLanguages);
    const GuestVa order = place(4 * 18), name = text("SIDE 1");
    // A reversed order, so that entry 0 of the slot must come from the source's descriptor 17.
    for (uint32_t i = 0; i < 18; ++i) store32(order + 4 * i, 17 - i);
    EXPECT_EQ(call_guest(gva::TeamCopyRecord, {65, 30, name, place(40), place(24 * 18), order}), 1u);
    const GuestVa own = load32(visual_at(65) + kVisualMembers);
    // A descriptor word holds team, member and word index: for i = 0 and w = 2 it is 30 << 16 | 17
    // << 8 | 2 = 0x1E1102.
    for (uint32_t i = 0; i < 18; ++i)
        for (uint32_t w = 0; w < 6; ++w) EXPECT_EQ(load32(own + 24 * i + 4 * w), 30u << 16 | (17 - i) << 8 | w) << i;
    EXPECT_EQ(load32(team_at(65)), 30u);
    const std::vector<CallLog::Call> texts = log.calls_of(gva::SetTextAllLanguages);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].arg[0], name);
    EXPECT_EQ(texts[0].arg[1], 684u);
}
}  // namespace
