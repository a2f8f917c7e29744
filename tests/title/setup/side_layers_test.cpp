// The sides' records and their members' layer parts: the team scene entry, owners and sharing of
// the three layers, the table look-ups and the parts of the user-made teams.
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/setup/setup_names.h"
#include "title/setup/side_names.h"

namespace {
using namespace side;

// Fills the layer parts of a side's members from hand-built tables and checks who owns each key,
// what the records then hold and which inputs fail. A fill takes the keys of the requested variant
// from a member's part entry, or through its look record for layer 2. The first member with a key
// becomes its owner and gets the table entries, while later members with that key store only the
// owner's index. Tests start from fresh(), mark members pending, write their part entries and then
// call a fill; members not marked are passed over.
class SideLayers : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_sides();
        log.fake(gva::IsValidSideMember, [](const CallLog::Call& c) { return c.arg[0] < kMembers ? 1u : 0u; });
        rec = side_at(0);
        fresh();
    }
    // Cleared records and tables, then: every key 1..13 has its layer-0 entries 1..5 (mode filter 0,
    // key k's entry n at 5 (key - 1) + n - 1) and layer-1 entries 1..4 (at 4 (key - 1) + n - 1);
    // look id i has key 20 + i; the part entries are 0.
    void fresh() {
        clear_sides();
        // A new block each time, so a scene that points to the previous one must be given the new
        // address after fresh().
        parts = place(kPartBytes * kMembers);
        for (uint32_t key = 1; key <= 13; ++key) {
            // Key 3's entry 2, for example, is at index 5 * 2 + 1 = 11. The thirteen keys take
            // indexes 0 to 64 here and 0 to 51 in the layer-1 table, and both tables go on beyond
            // that.
            for (uint32_t k = 1; k <= 5; ++k) layer0_entry(5 * (key - 1) + (k - 1), key, k, 0);
            for (uint32_t k = 1; k <= 4; ++k) layer1_entry(4 * (key - 1) + (k - 1), key, k);
        }
        // Look ids are one more than the member index, as part() writes them, so member 0 has
        // layer-2 key 21. The keys all differ, so no member shares layer 2 unless a test changes
        // one.
        for (uint32_t id = 1; id <= kMembers; ++id) look(id, 20 + id);
    }
    static GuestVa layer0_at(uint32_t n) { return kLayer0Table + kLayer0Bytes * n; }
    static GuestVa layer1_at(uint32_t n) { return kLayer1Table + kLayer1Bytes * n; }
    static void layer0_entry(uint32_t n, uint32_t key, uint32_t number, uint32_t mode) {
        store32(layer0_at(n) + 0, key), store32(layer0_at(n) + 4, number), store32(layer0_at(n) + 8, mode);
    }
    static void layer1_entry(uint32_t n, uint32_t key, uint32_t number) {
        store32(layer1_at(n) + 0, key), store32(layer1_at(n) + 4, number);
    }
    // Look record `id` with this layer-2 key, its texture names D (words +24, +28) 0xD0 + id and
    // 0xD1 + id.
    GuestVa look(uint32_t id, uint32_t key) {
        // The table holds pointers, so a second call for an id replaces the record for the members
        // that use it.
        const GuestVa r = place(32);
        store32(r + kLookKey, key);
        store32(r + kLookNameD, 0xD000 + id);
        store32(r + kLookNameD10, 0xD100 + id);
        store32(kLooks + 4 * id, r);
        return r;
    }
    // Member k's part entry: both variants' keys of layers 0 and 1, style and look ids k + 1.
    void part(uint32_t k, uint32_t key0, uint32_t key1) {
        // Style and look ids count from 1 because 0 names no record. Both variants get the same
        // keys; a test that needs them to differ overwrites the B words afterwards.
        const GuestVa p = parts + kPartBytes * k;
        store32(p + kPartKey0A, key0), store32(p + kPartKey0B, key0), store32(p + kPartStyle, k + 1);
        store32(p + kPartKey1A, key1), store32(p + kPartKey1B, key1), store32(p + kPartLook, k + 1);
    }
    void pending(uint32_t k) { store32(member_at(rec, k) + kPending, 1); }
    uint32_t fill(GuestVa routine, uint32_t variant = 1, uint32_t mode = 1) {
        // Mode 1 finds the entries built by fresh(), since their filter is 0.
        return call_guest(routine, {rec, parts, variant, mode});
    }
    // A member that shares has 0 as its key and the owner's index in the second number; an owner
    // keeps the key itself.
    std::pair<uint32_t, uint32_t> key_owner(uint32_t k, uint32_t key, uint32_t owner) const {
        return {load32(member_at(rec, k) + key), load32(member_at(rec, k) + owner)};
    }

    GuestVa parts = 0, rec = 0;
};

TEST_F(SideLayers, TheSceneEntryOfATeamAndTheMemberEntriesOfASide) {
    EXPECT_EQ(call_guest(gva::GetTeamSceneEntry, {1}), 0x2F0ED0u);
    // Ids run from 1 to 65 with entries 16 bytes apart. Id 0 would fall on the base address itself
    // and is refused like 66.
    EXPECT_EQ(call_guest(gva::GetTeamSceneEntry, {65}), 0x2F0EC0u + 16 * 65);
    EXPECT_EQ(call_guest(gva::GetTeamSceneEntry, {0}), 0u);
    EXPECT_EQ(call_guest(gva::GetTeamSceneEntry, {66}), 0u);
    // A side takes 2072 bytes: 52 before the members and then 18 of 112 bytes each, 2068 in all,
    // which leaves 4 before the next side.
    EXPECT_EQ(member_at(side_at(1), 17), 0x3B6AA0u + 2072 + 52 + 112 * 17);
}

// The owner assignment, the same in the three layers but for layer 2's first member; a key of 0
// owns nothing and names owner 0 after the first member processed.
TEST_F(SideLayers, TheFirstMemberOfEachKeyOwnsItAndTheOthersShare) {
    struct Case {
        const char* what;
        GuestVa routine;
        uint32_t key, owner, first;        // the layer's fields and the first pending member
        std::vector<uint32_t> keys;        // from member `first` on
        std::vector<std::pair<uint32_t, uint32_t>> expected;  // (K, O) from member `first` on
    };
    // In the first case members 0, 2, 7 and 10 are the first with keys 3, 5, 7 and 1 and own them,
    // so member 6 with key 5 stores (0, 2). In the layer-2 case member 2 owns key 27 but stores
    // owner 0, while member 4, which shares that key, stores the true index 2.
    const Case cases[] = {
        {"layer 0 keys 3 3 5 3 0", gva::FillMemberLayer0, kKey0, kOwner0, 0,
         {3, 3, 5, 3, 0, 0, 5, 7, 7, 3, 1},
         {{3, 0}, {0, 0}, {5, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 2}, {7, 7}, {0, 7}, {0, 0}, {1, 10}}},
        {"layer 1, a first key of 0 owns itself", gva::FillMemberLayer1, kKey1, kOwner1, 2, {0, 0, 4, 4},
         {{0, 2}, {0, 0}, {4, 4}, {0, 4}}},
        {"layer 0, a first key of 0 owns itself", gva::FillMemberLayer0, kKey0, kOwner0, 3, {0, 2, 0},
         {{0, 3}, {2, 4}, {0, 0}}},
        {"layer 2, the first member owns with owner 0", gva::FillMemberLayer2, kKey2, kOwner2, 2, {27, 28, 27},
         {{27, 0}, {28, 3}, {0, 2}}},
    };
    for (const Case& c : cases) {
        fresh();
        for (uint32_t i = 0; i < c.keys.size(); ++i) {
            const uint32_t k = c.first + i;
            pending(k);
            part(k, c.keys[i], c.keys[i]);
            // Layer 2 reads its key from the look record and not from the part entry, so the key
            // is put there as well.
            look(k + 1, c.keys[i]);
        }
        EXPECT_EQ(fill(c.routine), 1u) << c.what;
        for (uint32_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(key_owner(c.first + i, c.key, c.owner), c.expected[i]) << c.what << ", member " << c.first + i;
    }
}

TEST_F(SideLayers, AKeyOfADoneMemberIsSharedOnlyWhenTheDoneMemberComesFirst) {
    // Member 0 is done and owns key 6; member 5 is done and owns key 9.
    store32(member_at(rec, 0) + kDone, 1), store32(member_at(rec, 0) + kKey0, 6);
    store32(member_at(rec, 5) + kDone, 1), store32(member_at(rec, 5) + kKey0, 9);
    for (const uint32_t k : {1u, 2u, 3u}) pending(k);
    part(1, 6, 1), part(2, 9, 1), part(3, 6, 1);
    EXPECT_EQ(fill(gva::FillMemberLayer0), 1u);
    // The owner here is the done member 0. Member 5 holds key 9 but comes after member 2, and only
    // earlier members are searched, so member 2 becomes an owner itself.
    EXPECT_EQ(key_owner(1, kKey0, kOwner0), std::make_pair(0u, 0u));
    EXPECT_EQ(key_owner(2, kKey0, kOwner0), std::make_pair(9u, 2u));
    EXPECT_EQ(key_owner(3, kKey0, kOwner0), std::make_pair(0u, 0u));
    // Member 2's own key 9 and nothing of layers 1 and 2 (left 0) count.
    EXPECT_EQ(call_guest(gva::CountPendingLayerOwners, {rec}), 1u);

    // A done member holding key 0 makes a first member of key 0 take owner 0, not its own index.
    for (const bool done_zero : {false, true}) {
        fresh();
        store32(member_at(rec, 1) + kDone, done_zero ? 1 : 0);
        // Neither expected result is 2, which shows that the owner is not copied from the done
        // member's own owner word.
        store32(member_at(rec, 1) + kOwner0, 2);
        pending(3);
        part(3, 0, 1);
        EXPECT_EQ(fill(gva::FillMemberLayer0), 1u);
        EXPECT_EQ(key_owner(3, kKey0, kOwner0), std::make_pair(0u, done_zero ? 0u : 3u)) << done_zero;
    }
}

TEST_F(SideLayers, CompletionsTakeTheVariantsEntriesStyleNamesAndTheLooksNameD) {
    const GuestVa style1 = kStyles + kStyleBytes * 1;
    // Each word holds 0x5000 plus its own offset, so a name field tells which word it was taken
    // from: 0x5008 came from +8.
    for (uint32_t w = 1; w < 9; ++w) store32(style1 + 4 * w, 0x5000 + 4 * w);
    pending(0), pending(10);
    part(0, 2, 3);
    part(10, 2, 3);
    // The variants differ: keys 4 (layer 0) and 5 (layer 1) for variant 0.
    store32(parts + kPartKey0B, 4), store32(parts + kPartKey1B, 5);
    store32(parts + kPartStyle, 1);

    const GuestVa scene = place(16);
    store32(scene + kSceneParts, parts);
    EXPECT_EQ(call_guest(gva::FillMemberLayers, {rec, scene, 0, 1}), 1u);
    const GuestVa m0 = member_at(rec, 0), m10 = member_at(rec, 10);
    EXPECT_EQ(load32(m0 + kKey0), 4u);
    EXPECT_EQ(load32(m0 + kKey1), 5u);
    // By the placing in fresh(), key 4 starts at 5 * 3 = 15 in the layer-0 table and key 5 at 4 *
    // 4 = 16 in the layer-1 table.
    for (uint32_t k = 1; k <= 5; ++k) EXPECT_EQ(load32(m0 + kEntries0 + 4 * (k - 1)), layer0_at(5 * 3 + k - 1)) << k;
    for (uint32_t k = 1; k <= 4; ++k) EXPECT_EQ(load32(m0 + kEntries1 + 4 * (k - 1)), layer1_at(4 * 4 + k - 1)) << k;
    EXPECT_EQ(load32(m0 + kStyle), style1);
    // Names A and B have one word for each variant: variant 0 takes +8 and +24, variant 1 takes +4
    // and +20.
    EXPECT_EQ(load32(m0 + kNameA), 0x5008u);
    EXPECT_EQ(load32(m0 + kNameB), 0x5018u);
    EXPECT_EQ(load32(m0 + kNameC), 0x501Cu);
    // The set is chosen by the look's layer-2 key, 20 + 1 for look id 1, and not by the look id.
    EXPECT_EQ(load32(m0 + kNameSet), kNameSets + kNameSetBytes * 21);
    EXPECT_EQ(load32(m0 + kLook), load32(kLooks + 4));
    EXPECT_EQ(load32(m0 + kNameD), 0xD001u);
    // Member 10 has look id 11 and takes the second of the record's two name words, 0xD100 + 11 =
    // 0xD10B, where member 0 took the first.
    EXPECT_EQ(load32(m10 + kNameD), 0xD10Bu);

    // Variant 1: the first of each pair.
    EXPECT_EQ(call_guest(gva::FillMemberLayers, {rec, scene, 1, 1}), 1u);
    // The members are still pending after the first fill, so a second one with the other variant
    // overwrites their keys and names.
    EXPECT_EQ(load32(m0 + kKey0), 2u);
    EXPECT_EQ(load32(m0 + kKey1), 3u);
    EXPECT_EQ(load32(m0 + kNameA), 0x5004u);
    EXPECT_EQ(load32(m0 + kNameB), 0x5014u);
}

TEST_F(SideLayers, AMissingEntryOrStyleFailsTheFillButEveryLayerRunsAndTheFoundEntriesStay) {
    const GuestVa scene = place(16);
    struct Case {
        const char* what;
        void (*spoil)(GuestVa parts);
    };
    // A number of 9 hides an entry, since owners ask for 1 to 5 in layer 0 and 1 to 4 in layer 1.
    // Key 2 starts at 5 in the first table and key 3 at 8 in the second. Style 127 is one past the
    // last valid id.
    const Case cases[] = {
        {"layer-0 entry 3 of key 2", [](GuestVa) { store32(layer0_at(5 + 2) + 4, 9); }},
        {"layer-1 entry 4 of key 3", [](GuestVa) { store32(layer1_at(8 + 3) + 4, 9); }},
        {"member 1's style 127", [](GuestVa p) { store32(p + kPartBytes + kPartStyle, 127); }},
    };
    for (const Case& c : cases) {
        fresh();
        pending(0), pending(1);
        part(0, 2, 3), part(1, 4, 3);
        store32(scene + kSceneParts, parts);
        c.spoil(parts);
        EXPECT_EQ(call_guest(gva::FillMemberLayers, {rec, scene, 1, 1}), 0u) << c.what;
        EXPECT_EQ(load32(member_at(rec, 0) + kEntries0), layer0_at(5)) << c.what;
        EXPECT_EQ(load32(member_at(rec, 1) + kEntries1 + 12), 0u) << c.what;  // member 1 shares key 3
        // Shows that layer 2 ran after the failure: member 1's look id 2 gives key 22.
        EXPECT_EQ(load32(member_at(rec, 1) + kNameSet), kNameSets + kNameSetBytes * 22) << c.what;
    }
    // Read after the loop, so this sees what the last case left. The case with style 127 therefore
    // has to stay last.
    EXPECT_EQ(load32(member_at(rec, 1) + kStyle), 0u);
    EXPECT_EQ(load32(member_at(rec, 1) + kNameA), 0u);
}

TEST_F(SideLayers, AMemberWithoutLookRecordGetsNoLayerTwoPart) {
    pending(0), pending(1);
    part(0, 1, 1), part(1, 1, 1);
    // One past the last look id, so there is no record to take a key from. Member 1 gets zeros and
    // the fill still answers 1, unlike with a style out of range.
    store32(parts + kPartBytes + kPartLook, 1238);
    // A non-zero start shows that the name is cleared and not merely left alone.
    store32(member_at(rec, 1) + kNameD, 0x77);
    EXPECT_EQ(fill(gva::FillMemberLayer2), 1u);
    const GuestVa m1 = member_at(rec, 1);
    EXPECT_EQ(key_owner(1, kKey2, kOwner2), std::make_pair(0u, 0u));
    EXPECT_EQ(load32(m1 + kNameSet), 0u);
    EXPECT_EQ(load32(m1 + kLook), 0u);
    EXPECT_EQ(load32(m1 + kNameD), 0u);
}

TEST_F(SideLayers, FindersTakeTheFirstMatchAndTheGettersTheirRanges) {
    clear_sides();
    layer0_entry(0, 7, 2, 3);   // mode 3 only
    layer0_entry(1, 2, 7, 0);   // key and number the other way round
    layer0_entry(2, 7, 2, 0);
    layer0_entry(3, 7, 2, 0);
    layer0_entry(84, 8, 1, 0);  // the last entry
    // Entry 0 serves only mode 3. A request for mode 1 passes it over and takes entry 2, whose
    // filter of 0 accepts it, ahead of the equal entry 3.
    EXPECT_EQ(call_guest(gva::FindSideLayer0Entry, {7, 2, 3}), layer0_at(0));
    EXPECT_EQ(call_guest(gva::FindSideLayer0Entry, {7, 2, 1}), layer0_at(2));
    EXPECT_EQ(call_guest(gva::FindSideLayer0Entry, {8, 1, 1}), layer0_at(84));
    // The cleared entries hold zeros and would match this request by value, so it has to be
    // refused outright.
    EXPECT_EQ(call_guest(gva::FindSideLayer0Entry, {0, 0, 0}), 0u);
    EXPECT_EQ(call_guest(gva::FindSideLayer0Entry, {9, 1, 1}), 0u);
    layer1_entry(0, 2, 7);
    layer1_entry(1, 7, 2);
    layer1_entry(2, 7, 2);
    layer1_entry(52, 8, 1);
    EXPECT_EQ(call_guest(gva::FindSideLayer1Entry, {7, 2}), layer1_at(1));
    EXPECT_EQ(call_guest(gva::FindSideLayer1Entry, {8, 1}), layer1_at(52));
    EXPECT_EQ(call_guest(gva::FindSideLayer1Entry, {0, 0}), 0u);

    store32(kLooks + 4 * 1237, 0x1234);
    struct Range {
        GuestVa routine;
        uint32_t id, expected;
    };
    // Valid ids are 1 to 126 for styles, 1 to 166 for name sets and 1 to 1237 for looks; ids with
    // the top bit set are refused too. Styles and name sets answer an address inside their table,
    // while looks answer the pointer stored there, so 0x1234 comes back as it was written.
    const Range ranges[] = {
        {gva::GetMemberStyleRecord, 0, 0},       {gva::GetMemberStyleRecord, 1, kStyles + 36},
        {gva::GetMemberStyleRecord, 126, kStyles + 36 * 126}, {gva::GetMemberStyleRecord, 127, 0},
        {gva::GetMemberStyleRecord, 0xFFFFFFFF, 0}, {gva::GetLayer2NameSet, 1, kNameSets + 16},
        {gva::GetLayer2NameSet, 166, kNameSets + 16 * 166}, {gva::GetLayer2NameSet, 167, 0},
        {gva::GetLayer2NameSet, 0, 0},           {gva::GetMemberLookRecord, 1237, 0x1234},
        {gva::GetMemberLookRecord, 1238, 0},     {gva::GetMemberLookRecord, 0, 0},
        {gva::GetMemberLookRecord, 0x80000000, 0},
    };
    for (const Range& r : ranges) EXPECT_EQ(call_guest(r.routine, {r.id}), r.expected) << r.routine << " " << r.id;
}

TEST_F(SideLayers, OwnersAreCountedOverThePendingMembersAndTheIndexesReset) {
    pending(0), pending(1), pending(2);
    store32(member_at(rec, 1) + kDone, 1);
    for (const uint32_t k : {0u, 1u, 2u, 3u})
        for (const uint32_t key : {kKey0, kKey1, kKey2}) store32(member_at(rec, k) + key, 5);
    store32(member_at(rec, 2) + kKey1, 0);
    // Member 0 gives three and member 2 two, as its layer-1 key is 0; the done member 1 and member
    // 3, which is not pending, give none. Members 0 and 2 hold the same key and both count, so the
    // count goes by non-zero keys and not by distinct ones.
    EXPECT_EQ(call_guest(gva::CountPendingLayerOwners, {rec}), 5u);

    call_guest(gva::ResetMemberLayerIndexes, {rec});
    for (uint32_t k = 0; k < kMembers; ++k)
        for (const uint32_t w : {kLayer0, kLayer1, kLayer2}) EXPECT_EQ(load32(member_at(rec, k) + w), 0xFFFFFFFFu) << k;
}

TEST_F(SideLayers, CustomPartsAreStoredForTheUserTeamsValueByValue) {
    const GuestVa entry64 = 0x2F0EC0 + 16 * 64, entry65 = 0x2F0EC0 + 16 * 65;
    const GuestVa parts64 = place(kPartBytes * kMembers), parts65 = place(kPartBytes * kMembers);
    // The routine takes only a team number and finds the block to write through that team's scene
    // entry.
    store32(entry64 + kSceneParts, parts64);
    store32(entry65 + kSceneParts, parts65);
    const auto words = [](GuestVa p) {
        std::vector<uint32_t> w;
        for (uint32_t i = 0; i < 6; ++i) w.push_back(load32(p + 4 * i));
        return w;
    };
    struct Case {
        uint32_t team, member, a, b, c, d, e, f, result;
        std::vector<uint32_t> stored;  // the member's six words afterwards (they start at 0xEE)
    };
    const uint32_t x = 0xEE;
    // Each value is checked by itself: in the third row 0, 14, 127 and 1238 are out of range and
    // leave 0xEE, while the two 2s are stored, and the result is 0 because something was refused.
    // A wrong team or member stores nothing even though its values are all in range.
    const Case cases[] = {
        {64, 0, 1, 13, 126, 1, 13, 1237, 1, {1, 13, 126, 1, 13, 1237}},
        {65, 17, 13, 1, 1, 13, 1, 1, 1, {13, 1, 1, 13, 1, 1}},
        {64, 3, 0, 14, 127, 2, 2, 1238, 0, {x, x, x, 2, 2, x}},
        {65, 3, 2, 2, 2, 0xFFFFFFFF, 2, 0, 0, {2, 2, 2, x, 2, x}},
        {63, 3, 1, 1, 1, 1, 1, 1, 0, {x, x, x, x, x, x}},
        {64, 18, 1, 1, 1, 1, 1, 1, 0, {x, x, x, x, x, x}},
    };
    for (const Case& c : cases) {
        const GuestVa base = c.team == 65 ? parts65 : parts64;
        // Member 18 has no part entry, since its place would be the end of the block, so member
        // 3's words are watched instead. For team 63, team 64's block is watched.
        const GuestVa p = base + kPartBytes * (c.member < kMembers ? c.member : 3);
        for (uint32_t i = 0; i < 6; ++i) store32(p + 4 * i, x);
        EXPECT_EQ(call_guest(gva::SetCustomMemberParts, {c.team, c.member, c.a, c.b, c.c, c.d, c.e, c.f}), c.result)
            << c.team << "/" << c.member;
        EXPECT_EQ(words(p), c.stored) << c.team << "/" << c.member;
    }
}
}  // namespace
