// Leaving the front end: the set-up choice's fallbacks, the attract match over a scripted random
// sequence, and the release order with the dirty-node walk.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effects_names.h"
#include "title/files/storage_names.h"
#include "title/match/scene_models/scene_models_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"
#include "title/sound/sound_play.h"

// Covers three jobs around the front end's end: settling the set-up choice from three settings,
// starting a demo match from random draws, and releasing what the menus held. The set-up table is
// filled so that an id reveals its index, and the random source is a queue each test scripts, so
// every expected value can be worked out by hand. The remaining callees are faked, and the tests
// read their recorded arguments and order.
GUEST_EXTERN(AllSidesObjectsRelease, 0x159AA1)
GUEST_EXTERN(SetChosenSide, 0x0EA594)
GUEST_EXTERN(SetSideTeamId, 0x0EA533)
GUEST_EXTERN(SoundBankUnload, 0x13766B)
GUEST_EXTERN(FlowRandomNext, 0x0EA9D8)
GUEST_EXTERN(SetSetupId, 0x0EA5BC)
GUEST_EXTERN(GetSetupId, 0x0EA5DA)
GUEST_EXTERN(ClearSideLists, 0x0EA0ED)
GUEST_EXTERN(SetMatchSideWord20, 0x08843A)
GUEST_EXTERN(SetFlowOptionA, 0x0E9F49)
GUEST_EXTERN(SetFlowOptionB, 0x0E9D40)
GUEST_EXTERN(SetFlowOptionC, 0x0E9D29)
GUEST_EXTERN(SetFlowOptionD, 0x0E9D57)
GUEST_EXTERN(StateBSetWord50, 0x12FC90)
GUEST_EXTERN(SetFlowWordH, 0x0EA507)
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)
GUEST_EXTERN(SetupGetHalf58, 0x154D56)

namespace {
// The table holds halfword set-up ids in rows of nine; settings a, b and c pick entry 9 * a + 3 *
// b + c, and 0xFFFF marks an entry without a set-up.
constexpr GuestVa kTable = 0x28B6B8, kChoice = 0x343850;
constexpr GuestVa kA = 0x389AFC, kB = 0x389B00, kC = 0x389B04;

class FrontEndLeave : public ScreenTest {
protected:
    CallTrace trace;
    std::deque<uint32_t> randoms;
    std::vector<std::string> prints;
    void SetUp() override {
        ScreenTest::SetUp();
        for (uint32_t i = 0; i < 9 * 8; ++i) store16(kTable + 2 * i, static_cast<uint16_t>(100 + i));
        // Draws come off the front in call order. A script must hold enough of them, as front() on
        // an empty deque is undefined; the empty check at the end of a run proves that none was
        // left over.
        trace.fake(gva::FlowRandomNext, 0, [this] {
            cpu.eax = randoms.front();
            randoms.pop_front();
        });
        trace.fake(gva::CrtPrintf, 0, [this] { prints.push_back(text_at(stack_arg32(0))); });
        // The offsets 0x410000, 600 and 700 show which lookups a printed argument went through:
        // team 50 gives 650, then text 0x410000 + 650.
        trace.fake(gva::GetTextForm0, 0, [] { cpu.eax = 0x410000 + stack_arg32(0); });
        trace.fake(gva::TeamGetField08, 0, [] { cpu.eax = 600 + stack_arg32(0); });
        trace.fake(gva::SetupGetHalf58, 0, [] { cpu.eax = 700 + stack_arg32(0); });
        trace.fake(gva::GetSetupId, 31);
        for (const GuestVa va :
             {gva::SetChosenSide, gva::SetSideTeamId, gva::SetSetupId, gva::ClearSideLists, gva::SetMatchSideWord20,
              gva::SetFlowOptionA, gva::SetFlowOptionB, gva::SetFlowOptionC, gva::SetFlowOptionD, gva::StateBSetWord50,
              gva::SetFlowWordH, gva::StopStorageManager, gva::StopAllEffects, gva::DestroyAllSceneModels,
              gva::AllSidesObjectsRelease, gva::ReleaseSlot3Model, gva::SlotObjectRelease, gva::SndInstanceRelease,
              gva::SoundBankUnload})
            trace.fake(va, 0);
    }
    static void settings(uint32_t a, uint32_t b, uint32_t c) {
        store32(kA, a);
        store32(kB, b);
        store32(kC, c);
    }
};

TEST_F(FrontEndLeave, SetupChoiceFallsBackSettingBySetting) {
    struct Case {
        uint32_t a, b, c;
        std::vector<uint32_t> missing;  // entries made -1
        uint32_t want_a, want_b, want_c;
    };
    // Settings (2, 1, 2) pick entry 18 + 3 + 2 = 23. If it is missing, c drops to 0 (entry 21),
    // then b (entry 18), then a (entry 0), and the reduced settings are stored back.
    const Case cases[] = {
        {2, 1, 2, {}, 2, 1, 2},
        {2, 1, 2, {9 * 2 + 3 + 2}, 2, 1, 0},
        {2, 1, 2, {9 * 2 + 3 + 2, 9 * 2 + 3}, 2, 0, 0},
        {2, 1, 2, {9 * 2 + 3 + 2, 9 * 2 + 3, 9 * 2}, 0, 0, 0},
        {2, 1, 2, {9 * 2 + 3 + 2, 9 * 2 + 3, 9 * 2, 0}, 0, 0, 0},  // (0, 0, 0) taken whatever it holds
    };
    for (const Case& c : cases) {
        // Refilled for each case, or the entries removed by the case before would still be
        // missing.
        for (uint32_t i = 0; i < 9 * 8; ++i) store16(kTable + 2 * i, static_cast<uint16_t>(100 + i));
        for (const uint32_t i : c.missing) store16(kTable + 2 * i, 0xFFFF);
        settings(c.a, c.b, c.c);
        call_guest_v(gva::SelectSetupForSettings, {});
        EXPECT_EQ(load32(kA), c.want_a);
        EXPECT_EQ(load32(kB), c.want_b);
        EXPECT_EQ(load32(kC), c.want_c);
        // The choice is kept as the address of the table entry, not as the id in it.
        EXPECT_EQ(load32(kChoice), kTable + 2 * (9 * c.want_a + 3 * c.want_b + c.want_c));
    }
}

TEST_F(FrontEndLeave, DemoMatchFromTheScriptedDraws) {
    // Seven words turn a draw into a table row; filled with their own index, they make row 11 % 7
    // = 4 the row itself.
    for (uint32_t r = 0; r < 7; ++r) store32(0x28B90C + 4 * r, r);
    store16(kTable + 2 * (9 * 4 + 0), 0xFFFF);  // row 4: ids 137, 138, ... minus its first
    store16(kTable + 2 * (9 * 4 + 5), 0xFFFF);
    const char* formats[9] = {"a", "b%d", "c", "d%d", "e%s", "f%s", "g%s", "h%d,%d", "i"};
    const GuestVa at[9] = {0x28B928, 0x28B94C, 0x28B968, 0x28B98C, 0x28B9A4, 0x28B9B4, 0x28B9C4, 0x28B9D4, 0x28B9F0};
    for (int k = 0; k < 9; ++k) put_text(at[k], formats[k]);
    store32(0x34AF78, 4);
    // side 1 - 7 % 2 = 0; teams 49 % 50 + 1 = 50 and 100 % 50 + 1 = 1; row 11 % 7 = 4; the third
    // of seven ids; m = 2 -> (3, 1); even -> (1, 3).
    randoms = {7, 49, 100, 11, 9, 5, 4};
    // The two team draws hit both ends of the range 1 to 50. The draws are taken in a fixed order,
    // so moving one in the code shifts every later value.
    call_guest_v(gva::SetupDemoMatch, {});
    EXPECT_EQ(trace.of(gva::SetChosenSide).at(0).arg[0], 0u);
    const auto teams = trace.of(gva::SetSideTeamId);
    EXPECT_EQ(teams.at(0).arg[0], 50u);
    EXPECT_EQ(teams.at(0).arg[1], 0u);
    EXPECT_EQ(teams.at(1).arg[0], 1u);
    EXPECT_EQ(trace.of(gva::SetSetupId).at(0).arg[0], 100u + 9 * 4 + 3);  // entries 1,2,3,4,6,7,8: 9 % 7 = 2 -> 3
    const auto words = trace.of(gva::SetMatchSideWord20);
    EXPECT_EQ(words.at(0).arg[1], 1u);
    EXPECT_EQ(words.at(1).arg[1], 3u);
    EXPECT_EQ(trace.of(gva::SetFlowOptionA).at(0).arg[0], 100u);
    EXPECT_EQ(trace.of(gva::SetFlowWordH).at(0).arg[0], 1u);
    // The counter goes from 4 to 5, and the second print below shows the raised value.
    EXPECT_EQ(load32(0x34AF78), 5u);
    EXPECT_EQ(prints.size(), 9u);
    const auto args = trace.of(gva::CrtPrintf);
    EXPECT_EQ(args.at(1).arg[1], 5u);
    EXPECT_EQ(args.at(4).arg[1], 0x410000u + 650);
    EXPECT_EQ(args.at(5).arg[1], 0x410000u + 601);
    EXPECT_EQ(args.at(6).arg[1], 0x410000u + 731);
    // The print gets the pair as (3, 1), while the sides above received it swapped as (1, 3).
    EXPECT_EQ(args.at(7).arg[1], 3u);
    EXPECT_EQ(args.at(7).arg[2], 1u);
    EXPECT_TRUE(randoms.empty());

    // A row without any set-up keeps the current one (and draws no pick).
    for (uint32_t j = 0; j < 9; ++j) store16(kTable + 2 * j, 0xFFFF);
    trace.clear();
    // Six draws instead of seven: side, two teams, row 0, m and the odd or even draw. A pick taken
    // from the empty row would use up one too many.
    randoms = {0, 0, 0, 0, 0, 1};
    call_guest_v(gva::SetupDemoMatch, {});
    EXPECT_TRUE(trace.of(gva::SetSetupId).empty());
    EXPECT_EQ(trace.of(gva::SetMatchSideWord20).at(0).arg[1], 1u);  // m 0 -> (1, 2), odd -> x first
    EXPECT_TRUE(randoms.empty());
}

TEST_F(FrontEndLeave, CloseReleasesInOrder) {
    // A dirty list of 120 nodes 16 bytes apart, each mark byte 0xAB.
    const GuestVa nodes = kScreenScratch + 0x100;
    store32(0x3F31DC, nodes + 8);
    // Links sit 8 bytes into each node and the mark byte 5 bytes before the link, at offset 3. The
    // last link leads back to the list head, which closes the ring.
    for (uint32_t n = 0; n < 120; ++n) {
        const GuestVa node = nodes + 16 * n + 8;
        store32(node, n + 1 < 120 ? node + 16 : 0x3F31DC);
        store8(node - 5, 0xAB);
    }
    // The music instance to release; the close must set it to zero, which is why the second close
    // below releases nothing.
    store32(0x34384C, 0x777);
    store32(0x34AF64, 1);
    store32(0x34B4FC, 12);
    store32(0x34B5D4, 13);
    call_guest_v(gva::CloseFrontEnd, {});
    // The whole sequence is compared, so a swapped, repeated or additional recorded call fails as
    // well.
    EXPECT_EQ(trace.order(), (std::vector<GuestVa>{gva::StopStorageManager, gva::StopAllEffects,
                                                  gva::DestroyAllSceneModels, gva::AllSidesObjectsRelease,
                                                  gva::ReleaseSlot3Model, gva::SlotObjectRelease, gva::SetChosenSide,
                                                  gva::SetSideTeamId, gva::SetSideTeamId, gva::SndInstanceRelease,
                                                  gva::SoundBankUnload}));
    // The walk handles at most 100 nodes and clears the low four bits of the mark, 0xAB to 0xA0;
    // nodes 100 to 119 keep theirs.
    for (uint32_t n = 0; n < 120; ++n) EXPECT_EQ(load8(nodes + 16 * n + 3), n < 100 ? 0xA0u : 0xABu) << n;
    // Both words of the head now point at the head itself, which is the empty list.
    EXPECT_EQ(load32(0x3F31DC), 0x3F31DCu);
    EXPECT_EQ(load32(0x3F31E0), 0x3F31DCu);
    EXPECT_EQ(load32(0x34AF64), 0u);
    EXPECT_EQ(trace.of(gva::SlotObjectRelease).at(0).arg[0], 7u);
    EXPECT_EQ(trace.of(gva::SetSideTeamId).at(1).arg[0], 13u);
    EXPECT_EQ(trace.of(gva::SndInstanceRelease).at(0).arg[0], 0x777u);
    EXPECT_EQ(load32(0x34384C), 0u);
    EXPECT_EQ(trace.of(gva::SoundBankUnload).at(0).arg[0], 280u);

    trace.clear();
    call_guest_v(gva::CloseFrontEnd, {});  // no music: no release; the empty list is left as is
    EXPECT_TRUE(trace.of(gva::SndInstanceRelease).empty());
    EXPECT_EQ(load32(0x3F31DC), 0x3F31DCu);
}
}  // namespace
