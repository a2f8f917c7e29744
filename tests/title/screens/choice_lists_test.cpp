// The pads' team choice lists: what a list holds for a profile area and its unlocks, and which
// pads' lists the team-selection set-up builds, from which areas, with the single-profile flag.
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/files/storage_names.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"

namespace {
constexpr GuestVa kLists = 0x34A910, kArea = 0x393D2C;
constexpr GuestVa kSideWord = 0x342D9C, kProfileWord = 0x342A18;
constexpr GuestVa kFlagDone = 0x343868, kSingleProfile = 0x34AEE4, kClearedWithFlag = 0x34A908;

using Entry = std::pair<int, int>;  // {id, mark}

class ChoiceLists : public ScreenTest {
protected:
    CallTrace trace;

    std::vector<Entry> entries(GuestVa list) const {
        std::vector<Entry> out;
        for (int i = 0; i < load_s16(list + 308); ++i) out.push_back({load_s16(list + 4 * i), load_s16(list + 4 * i + 2)});
        return out;
    }
};

TEST_F(ChoiceLists, BuildPutsCreatedTeamsThenUnlockedExtrasThenTheStandardTeams) {
    struct Case {
        GuestVa area;
        uint32_t filled;
        std::set<uint32_t> extras;  // the extra teams profile k holds
    };
    const Case cases[] = {
        {kArea, 3, {55, 60}},
        {kArea, 0, {51}},
        {0, 5, {63}},                                                         // no area, no created teams
        {kArea, 12, {51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63}},  // 75 entries
    };
    for (const Case& c : cases) {
        trace.clear();
        trace.fake(gva::CountFilledEntries12, 0, [&c] { cpu.eax = c.filled; });
        trace.fake(gva::ProfileListLacks, 0, [&c] {
            const uint32_t id = stack_arg32(0);
            cpu.eax = id > 50 && !c.extras.count(id);
        });
        const GuestVa list = kLists + 316 * 2;
        store32(list + 312, 0xDEAD);
        call_guest(gva::BuildChoiceList, {c.area, list, 3});

        std::vector<Entry> want;
        if (c.area != 0)
            for (int i = 0; i < static_cast<int>(c.filled); ++i) want.push_back({i + 4, 1});
        for (uint32_t id : c.extras) want.push_back({static_cast<int>(id), 0});
        for (int id = 1; id <= 50; ++id) want.push_back({id, 0});
        EXPECT_EQ(entries(list), want) << c.area << " " << c.filled;
        EXPECT_EQ(load32(list + 312), c.area);
        EXPECT_EQ(trace.of(gva::CountFilledEntries12).size(), c.area != 0 ? 1u : 0u);
        if (c.area != 0) {
            EXPECT_EQ(trace.of(gva::CountFilledEntries12)[0].arg[0], c.area);
        }
        const auto asked = trace.of(gva::ProfileListLacks);
        ASSERT_EQ(asked.size(), 63u) << "every extra and standard team is asked of the profile";
        EXPECT_EQ(asked[0].arg[0], 51u);
        EXPECT_EQ(asked[13].arg[0], 1u);
        for (const GuestCall& a : asked) EXPECT_EQ(a.arg[1], 3u);
    }
    EXPECT_EQ(load_s16(kLists + 316 * 2 + 308), 75);
}

TEST_F(ChoiceLists, PrepareBuildsTheLastPadOfEachSideAndWorksOutTheFlagOnce) {
    struct Case {
        int side[4];
        int profile[4];  // 6 = loaded
        std::vector<std::vector<uint32_t>> builds;  // {area, list, side}
        uint32_t flag;
    };
    const GuestVa slot_area = 0x342A24;
    const Case cases[] = {
        // Both sides with profiles: each its slot copy; the flag stays clear.
        {{-1, 0, 1, -1}, {0, 6, 6, 0}, {{slot_area + 904, kLists + 316, 0}, {slot_area + 1808, kLists + 632, 1}}, 0},
        // No profiles: side 0 takes save profile 0's area, side 1 none.
        {{1, -1, -1, 0}, {0, 0, 0, 0}, {{kArea, kLists + 948, 0}, {0, kLists, 1}}, 1},
        // One profile is enough.
        {{0, 1, -1, -1}, {0, 6, 0, 0}, {{kArea, kLists, 0}, {slot_area + 904, kLists + 316, 1}}, 0},
        // Two pads on side 0, none on side 1: only pad 2's list, and the flag set.
        {{0, -1, 0, 7}, {6, 0, 6, 0}, {{slot_area + 1808, kLists + 632, 0}}, 1},
    };
    for (const Case& c : cases) {
        trace.clear();
        trace.fake(gva::BuildChoiceList, 0, [] {});
        for (uint32_t pad = 0; pad < 4; ++pad) {
            store16(kSideWord + 904 * pad, static_cast<uint16_t>(c.side[pad]));
            store16(kProfileWord + 904 * pad, static_cast<uint16_t>(c.profile[pad]));
        }
        store32(kFlagDone, 0);
        store32(kSingleProfile, 7);
        store32(kClearedWithFlag, 7);
        call_guest(gva::PrepareTeamChoiceLists, {});
        std::vector<std::vector<uint32_t>> built;
        for (const GuestCall& b : trace.of(gva::BuildChoiceList)) built.push_back({b.arg[0], b.arg[1], b.arg[2]});
        EXPECT_EQ(built, c.builds) << c.side[0] << c.side[1] << c.side[2] << c.side[3];
        EXPECT_EQ(load32(kSingleProfile), c.flag);
        EXPECT_EQ(load32(kClearedWithFlag), 0u);
        EXPECT_EQ(load32(kFlagDone), 1u);

        // Later calls until the main menu's set-up leave the flag as it is.
        store32(kSingleProfile, 9);
        store32(kClearedWithFlag, 9);
        call_guest(gva::PrepareTeamChoiceLists, {});
        EXPECT_EQ(load32(kSingleProfile), 9u);
        EXPECT_EQ(load32(kClearedWithFlag), 9u);
        EXPECT_EQ(trace.of(gva::BuildChoiceList).size(), 2 * c.builds.size()) << "the lists are built every call";
    }
}
}  // namespace
