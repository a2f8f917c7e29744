// Match loading and release: the debug lines, the stages' weights, ramps and shares, the team
// sound banks, the scene models, the stage timers, the release order and the dirty-node list.
#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/flow/flow_block.h"
#include "title/flow/game_flow_names.h"
#include "title/setup/official_names.h"
#include "title/screens/scene_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/text/text_names.h"
#include "title/screens/screen_effect_names.h"
#include "title/screens/screens_b_names.h"
#include "title/setup/side_names.h"
#include "title/soundcues/soundcues_names.h"

namespace {
// A load compares kLoadedOption with kOption; when they differ, the sound banks are reloaded and
// kLoadedOption takes the value of kOption. kCounter goes up by one per load and is printed in the
// first debug line.
constexpr GuestVa kLoadedOption = 0x34294C, kOption = 0x389AF0, kCounter = 0x36832C;
// The list is circular through these two words: when it is empty, both hold the address of
// kDirtyHead itself.
constexpr GuestVa kDirtyHead = 0x3F31DC, kDirtyTail = 0x3F31E0;
// Stage start formats, end formats, shares and ramps.
constexpr GuestVa kStart[7] = {0x294000, 0x294038, 0x294070, 0x2940A8, 0x2940E0, 0x294118, 0x294150};
constexpr GuestVa kEnd[7] = {0x294014, 0x29404C, 0x294084, 0x2940BC, 0x2940F4, 0x29412C, 0x294164};
// Each share has its ramp constant in the next word, so kRampK[k] is kShare[k] + 4. Stage one's
// pair lies lowest and the other six run downwards from 0x2324D8, so no single stride gives the
// address from k.
constexpr GuestVa kShare[7] = {0x2324A0, 0x2324D8, 0x2324D0, 0x2324C8, 0x2324C0, 0x2324B8, 0x2324B0};
constexpr GuestVa kRampK[7] = {0x2324A4, 0x2324DC, 0x2324D4, 0x2324CC, 0x2324C4, 0x2324BC, 0x2324B4};

// Runs the real LoadMatchResources on planted words, with the loading routines faked, and reads
// its work back from the recorded calls.
class MatchLoadingTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        // A ramp comes out as the refresh rate times the stage's ramp constant, divided by the
        // float at 0x231248. With these values stage one gets 50 * 0.5 / 4 = 6.25 and stage two 50
        // * 1.5 / 4 = 18.75.
        store32(flow_block::kRefreshRate, 50);
        storef32(0x231248, 4.0f);
        for (int k = 0; k < 7; ++k) {
            // Every stage gets its own share and ramp constant, so a mixed-up index shows. The
            // halves are exact in a float, which the equality checks need.
            storef32(kShare[k], 1000.0f * (k + 1));
            storef32(kRampK[k], 0.5f + k);
        }
        store32(kCounter, 4);
        // Equal option words are the default, so a plain load() skips the reload of all sound
        // banks.
        store32(kOption, 2);
        store32(kLoadedOption, 2);
        const GuestVa quiet[] = {gva::ReloadAllSoundBanks, gva::LoadMatchScreenGraphics, gva::SlotObjectLoad,
                                 gva::SoundBankLoad, gva::LoadSideObjects, gva::LoadMarkers, gva::LoadExtraPlayer,
                                 gva::LoadMatchModels, gva::LoadSceneGroups, gva::CreateSceneModel,
                                 gva::SetSceneModelWord24, gva::SetSceneModelVisible, gva::LoadSetupRenderModels,
                                 gva::ResetNetRipples, gva::BindAuxSurfaceToScreenTextures,
                                 gva::StartExtraModelModule, gva::SetProgressRamp, gva::SetProgressPercent,
                                 gva::TimerRelease};
        for (GuestVa va : quiet) log.fake(va);
        log.fake(gva::TimerCreate, 5);
        // The lap grows by 10 with each call, so the seven stages of one load give 10, 20, ... 70.
        // log.clear() does not reset it.
        log.fake(gva::TimerLap, [this](const CallLog::Call&) { return lap += 10; });
        log.fake(gva::GetSideTeamId, [](const CallLog::Call& c) { return 30 + c.arg[0]; });
        log.fake(gva::TeamGetField10, [this](const CallLog::Call& c) { return banks[c.arg[0]].first; });
        log.fake(gva::TeamGetField14, [this](const CallLog::Call& c) { return banks[c.arg[0]].second; });
        log.fake(gva::CrtPrintf, [this](const CallLog::Call& c) {
            prints.push_back(c);
            return 0u;
        });
        // The progress is returned as a floating-point value on the x87 stack, while the other
        // fakes answer with integers. So this one is installed by hand, and the routine it
        // replaces is kept for TearDown.
        progress = dispatch_replace(gva::GetProgressPercent, [] {
            fld(20.0);
            ret();
        });
        banks[11] = {100, 101};
        banks[12] = {200, 201};
    }
    // The replacement would outlive this fixture, and later tests would still read 20 percent.
    void TearDown() override { dispatch_replace(gva::GetProgressPercent, progress); }
    void load(uint32_t side = 1, uint32_t team = 11, uint32_t other = 12, uint32_t setup = 17) {
        call_guest_v(gva::LoadMatchResources, {side, team, other, setup});
    }
    std::vector<uint32_t> banks_loaded() const {
        std::vector<uint32_t> v;
        for (const auto& c : log.calls_of(gva::SoundBankLoad)) v.push_back(c.arg[0]);
        return v;
    }
    CallLog log;
    std::vector<CallLog::Call> prints;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> banks;
    uint32_t lap = 0;
    GuestFn progress = nullptr;
};

// Sixteen is one opening line, a start and an end line for each of seven stages, and one closing
// total. SetUp leaves the option words equal, so this also shows that stage one prints its two
// lines when it has no banks to reload.
TEST_F(MatchLoadingTest, SixteenDebugLinesInOrder) {
    load();
    ASSERT_EQ(prints.size(), 16u);
    EXPECT_EQ(prints[0].arg[0], 0x293FDCu);
    EXPECT_EQ(prints[0].arg[1], 5u);
    EXPECT_EQ(load32(kCounter), 5u);
    for (int k = 0; k < 7; ++k) {
        const auto& start = prints[1 + 2 * k];
        const auto& end = prints[2 + 2 * k];
        EXPECT_EQ(start.arg[0], kStart[k]);
        // A double passed to printf takes two 32-bit argument slots, low word first, so the two
        // are joined again before comparing.
        EXPECT_EQ(std::bit_cast<double>(uint64_t{start.arg[2]} << 32 | start.arg[1]), 20.0);
        EXPECT_EQ(end.arg[0], kEnd[k]);
        EXPECT_EQ(end.arg[1], 10u * (k + 1));
    }
    EXPECT_EQ(prints[15].arg[0], 0x294188u);
    EXPECT_EQ(prints[15].arg[1], 280u);  // 10 + 20 + ... + 70
    // Each lap must use the handle that TimerCreate gave, 5, and each of the seven stages hands
    // its timer back.
    for (const auto& c : log.calls_of(gva::TimerLap)) EXPECT_EQ(c.arg[0], 5u);
    EXPECT_EQ(log.count(gva::TimerRelease), 7u);
}

// When stage one has nothing to reload, its progress ramp is left out and the other six are scaled
// by the smaller weight. The planted shares add up to 28000, so neither weight is a sum taken from
// those words.
TEST_F(MatchLoadingTest, TheSoundOptionWordChoosesStageOneAndTheWeight) {
    const struct {
        uint32_t loaded, option;
        float weight;
        unsigned reloads, ramps;
    } cases[] = {{2, 2, 13178.0f, 0, 6}, {1, 2, 28928.0f, 1, 7}};
    for (const auto& c : cases) {
        log.clear();
        store32(kLoadedOption, c.loaded);
        load();
        EXPECT_EQ(log.count(gva::ReloadAllSoundBanks), c.reloads);
        EXPECT_EQ(load32(kLoadedOption), c.option);
        const auto ramps = log.calls_of(gva::SetProgressRamp);
        const auto ends = log.calls_of(gva::SetProgressPercent);
        ASSERT_EQ(ramps.size(), c.ramps);
        ASSERT_EQ(ends.size(), c.ramps);
        const int first = 7 - static_cast<int>(c.ramps);
        for (unsigned r = 0; r < c.ramps; ++r) {
            const int k = first + static_cast<int>(r);
            // The division is done in double and rounded to float once, since the results are
            // compared for equality. Index 1 without a reload gives 2000 / 13178, about 0.1518,
            // and so ends at about 20.1518; index 0 with a reload gives 1000 / 28928, about
            // 0.0346. The faked progress stays at 20, so the stages do not build on each other.
            const float share = float(double(1000.0f * (k + 1)) / c.weight);
            EXPECT_EQ(std::bit_cast<float>(ramps[r].arg[0]), share) << k;
            EXPECT_EQ(std::bit_cast<float>(ramps[r].arg[1]), float(50.0 * (0.5 + k) / 4.0)) << k;
            EXPECT_EQ(std::bit_cast<float>(ends[r].arg[0]), float(20.0 + double(share))) << k;
        }
    }
}

// The first team's banks load first, and a bank of the other team is skipped when the first team
// has the same one in the same field. With {100, 101} and {100, 201} only 201 is added; with equal
// pairs nothing is.
TEST_F(MatchLoadingTest, SharedTeamBanksLoadOnce) {
    load();
    EXPECT_EQ(banks_loaded(), (std::vector<uint32_t>{100, 101, 200, 201}));
    banks[12] = {100, 201};
    log.clear();
    load();
    EXPECT_EQ(banks_loaded(), (std::vector<uint32_t>{100, 101, 201}));
    banks[12] = {100, 101};
    log.clear();
    load();
    EXPECT_EQ(banks_loaded(), (std::vector<uint32_t>{100, 101}));
}

TEST_F(MatchLoadingTest, StageWorkArgumentsAndTheHiddenSceneModels) {
    load(1, 11, 12, 17);
    // Each routine takes the side, the teams and the set-up in its own order, and the distinct
    // values 1, 11, 12 and 17 make a swap visible.
    const auto sides = log.calls_of(gva::LoadSideObjects).at(0);
    EXPECT_EQ((std::vector<uint32_t>{sides.arg[0], sides.arg[1], sides.arg[2], sides.arg[3]}),
              (std::vector<uint32_t>{1, 11, 12, 1}));
    const auto extra = log.calls_of(gva::LoadExtraPlayer).at(0);
    EXPECT_EQ((std::vector<uint32_t>{extra.arg[0], extra.arg[1], extra.arg[2], extra.arg[3]}),
              (std::vector<uint32_t>{11, 12, 1, 17}));
    EXPECT_EQ(log.calls_of(gva::SlotObjectLoad).at(0).arg[2], 0x293FC8u);
    // Side 1's team is read first, then passed second.
    const auto teams = log.calls_of(gva::GetSideTeamId);
    EXPECT_EQ(teams.at(0).arg[0], 1u);
    EXPECT_EQ(teams.at(1).arg[0], 0u);
    const auto groups = log.calls_of(gva::LoadSceneGroups).at(0);
    EXPECT_EQ(groups.arg[0], 30u);
    EXPECT_EQ(groups.arg[1], 31u);
    const auto models = log.calls_of(gva::CreateSceneModel);
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].arg[0], 151u);
    EXPECT_EQ(models[0].arg[1], 3u);
    // Float arguments are recorded as raw bits. Argument 3 is an address, and the three words
    // behind it are read after the load has returned, so they must still be intact by then.
    EXPECT_EQ(models[0].arg[2], std::bit_cast<uint32_t>(0.1f));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(load32(models[0].arg[3] + 4 * c), 0u);
    EXPECT_EQ(models[1].arg[0], 152u);
    EXPECT_EQ(models[1].arg[1], 7u);
    for (const auto& w : log.calls_of(gva::SetSceneModelWord24)) EXPECT_EQ(w.arg[1], 1u);
    for (const auto& v : log.calls_of(gva::SetSceneModelVisible)) EXPECT_EQ(v.arg[1], 0u);
    EXPECT_EQ(log.count(gva::SetSceneModelVisible), 2u);
    EXPECT_EQ(log.calls_of(gva::LoadSetupRenderModels).at(0).arg[0], 17u);
    EXPECT_EQ(log.calls_of(gva::ResetNetRipples).at(0).arg[0], 1u);
    EXPECT_EQ(log.calls_of(gva::StartExtraModelModule).at(0).arg[0], 17u);
}

// This runs on the plain FlowTest because MatchLoadingTest fakes the timer routines, and here the
// real ones must meet a full pool. The load has to go on without a timer and report 0 for the
// seven stages and the total.
TEST_F(FlowTest, NoFreeTimerGivesStageTimesOfZero) {
    // The real timer pool with all ten slots taken.
    CallLog log;
    // The clock advances by 7 on each read, so a time of zero cannot come from a clock standing
    // still.
    uint32_t now = 1000;
    log.fake(gva::SysGetTickCount, [&](const CallLog::Call&) { return now += 7; });
    // A slot is 12 bytes long and counts as taken when its first word is not 0.
    for (uint32_t i = 0; i < 10; ++i) store32(0x3B80B8 + 12 * i, 1);
    std::vector<uint32_t> laps;
    log.fake(gva::CrtPrintf, [&](const CallLog::Call& c) {
        for (GuestVa end : kEnd)
            if (c.arg[0] == end) laps.push_back(c.arg[1]);
        if (c.arg[0] == 0x294188) laps.push_back(c.arg[1]);
        return 0u;
    });
    for (GuestVa va : {gva::ReloadAllSoundBanks, gva::LoadMatchScreenGraphics, gva::SlotObjectLoad, gva::SoundBankLoad,
                       gva::LoadSideObjects, gva::LoadMarkers, gva::LoadExtraPlayer, gva::LoadMatchModels,
                       gva::LoadSceneGroups, gva::CreateSceneModel, gva::SetSceneModelWord24,
                       gva::SetSceneModelVisible, gva::LoadSetupRenderModels, gva::ResetNetRipples,
                       gva::BindAuxSurfaceToScreenTextures, gva::StartExtraModelModule, gva::SetProgressRamp,
                       gva::SetProgressPercent, gva::GetSideTeamId, gva::TeamGetField10, gva::TeamGetField14,
                       gva::GetProgressPercent})
        log.fake(va);
    // GetProgressPercent answers on the x87 stack.
    ScopedFake progress(gva::GetProgressPercent, [] {
        fld(0.0);
        ret();
    });
    call_guest_v(gva::LoadMatchResources, {0, 1, 2, 3});
    EXPECT_EQ(laps, std::vector<uint32_t>(8, 0));
}

// Runs the real release routines with the calls they make faked. The dirty list is built in guest
// memory instead, because the release walks it itself.
class MatchReleaseTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        const std::pair<GuestVa, const char*> routines[] = {
            {gva::ResetScreenEffects, "ResetScreenEffects"},
            {gva::ResetTimedSlots, "ResetTimedSlots"},
            {gva::TaskKillByKey, "TaskKillByKey"},
            {gva::SoundBankUnload, "SoundBankUnload"},
            {gva::StopAllEffects, "StopAllEffects"},
            {gva::AllSidesObjectsRelease, "AllSidesObjectsRelease"},
            {gva::ReleaseMarkers, "ReleaseMarkers"},
            {gva::ReleaseExtraPlayer, "ReleaseExtraPlayer"},
            {gva::ReleaseMatchModels, "ReleaseMatchModels"},
            {gva::ReleaseSetupRenderModels, "ReleaseSetupRenderModels"},
            {gva::AuxSlotsReset, "ResetRenderSlotWords"},
            {gva::ReleaseExtraModelModule, "ReleaseExtraModelModule"},
            {gva::DestroyAllSceneModels, "DestroyAllSceneModels"},
            {gva::ReleaseSceneGroups, "ReleaseSceneGroups"},
            {gva::StopSetupEffects, "StopSetupEffects"},
            {gva::CameraReset, "CameraReset"},
            {gva::ResetCameraPathPoints, "ResetCameraPathPoints"},
            {gva::SlotObjectRelease, "SlotObjectRelease"},
            {gva::OpenScreen, "OpenScreen"},
            {gva::ReleaseSlot3Model, "ReleaseSlot3Model"},
        };
        for (const auto& [va, name] : routines) {
            names[va] = name;
            log.fake(va);
        }
        log.fake(gva::TeamGetField10, [this](const CallLog::Call& c) { return banks[c.arg[0]].first; });
        log.fake(gva::TeamGetField14, [this](const CallLog::Call& c) { return banks[c.arg[0]].second; });
        // The kill list is fourteen words, here 20, 23, ... 59, so the keys passed on show that
        // the table is read.
        for (uint32_t i = 0; i < 14; ++i) store32(0x293F90 + 4 * i, 20 + 3 * i);
        store32(kDirtyHead, kDirtyHead);
        store32(kDirtyTail, kDirtyHead);
    }
    // Turns the log into names so that the whole order can be compared at once. The task kills are
    // left out, having a test of their own, and so are routines missing from names, such as
    // TeamGetField10. Unloads carry the bank id because their order matters.
    std::vector<std::string> called() const {
        std::vector<std::string> v;
        for (const auto& c : log.calls()) {
            auto it = names.find(c.va);
            if (it == names.end() || c.va == gva::TaskKillByKey) continue;
            v.push_back(c.va == gva::SoundBankUnload ? "SoundBankUnload " + std::to_string(c.arg[0]) : it->second);
        }
        return v;
    }
    // A circular dirty list of n nodes at kScratch, 16 bytes apart, each with dirty bits 0xF.
    void build_dirty_list(uint32_t n) {
        // Links point at the link word of the next node, at node + 8, not at the node's start.
        // With n = 0 the loop does nothing and both list words end up holding the head's address,
        // which is the empty list.
        GuestVa prev_link = kDirtyHead;
        for (uint32_t i = 0; i < n; ++i) {
            const GuestVa node = kScratch + 16 * i;
            store32(node, 0xA5A5A5A5);
            // Clearing the low four bits of 0xAF gives 0xA0, so both the cleared and the kept bits
            // of this byte can be checked.
            store8(node + 3, 0xAF);
            store32(prev_link, node + 8);
            prev_link = node + 8;
        }
        store32(prev_link, kDirtyHead);
        store32(kDirtyTail, prev_link);
    }
    std::map<GuestVa, std::string> names;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> banks;
    CallLog log;
};

// Unloading reverses the load: the other team first, and within a team the second bank before the
// first. A shared bank is passed over in the other team's turn and unloaded in the chosen team's,
// so {100, 101} with {100, 201} gives 201, 101, 100.
TEST_F(MatchReleaseTest, ReleasesInOrderAndSharedBanksOnce) {
    const struct {
        std::pair<uint32_t, uint32_t> chosen, other;
        std::vector<std::string> unloads;
    } cases[] = {
        {{100, 101}, {200, 201}, {"SoundBankUnload 201", "SoundBankUnload 200", "SoundBankUnload 101", "SoundBankUnload 100"}},
        {{100, 101}, {100, 201}, {"SoundBankUnload 201", "SoundBankUnload 101", "SoundBankUnload 100"}},
        {{100, 101}, {200, 101}, {"SoundBankUnload 200", "SoundBankUnload 101", "SoundBankUnload 100"}},
        {{100, 101}, {100, 101}, {"SoundBankUnload 101", "SoundBankUnload 100"}},
    };
    for (const auto& c : cases) {
        log.clear();
        banks[11] = c.chosen;
        banks[12] = c.other;
        call_guest_v(gva::ReleaseMatchResources, {11, 12});
        std::vector<std::string> expect = {"ResetScreenEffects", "ResetTimedSlots"};
        expect.insert(expect.end(), c.unloads.begin(), c.unloads.end());
        expect.insert(expect.end(), {"StopAllEffects", "AllSidesObjectsRelease", "ReleaseMarkers",
                                     "ReleaseExtraPlayer", "ReleaseMatchModels", "ReleaseSetupRenderModels",
                                     "ResetRenderSlotWords", "ReleaseExtraModelModule", "DestroyAllSceneModels",
                                     "ReleaseSceneGroups", "StopSetupEffects", "CameraReset",
                                     "ResetCameraPathPoints", "SlotObjectRelease", "OpenScreen", "ReleaseSlot3Model"});
        EXPECT_EQ(called(), expect);
    }
    EXPECT_EQ(log.calls_of(gva::ReleaseMatchModels).at(0).arg[0], 6u);
    EXPECT_EQ(log.calls_of(gva::ReleaseSetupRenderModels).at(0).arg[0], 0x1C0u);
    EXPECT_EQ(log.calls_of(gva::SlotObjectRelease).at(0).arg[0], 9u);
    EXPECT_EQ(log.calls_of(gva::OpenScreen).at(0).arg[0], 0u);
    // The tasks are killed before the banks are read.
    EXPECT_EQ(log.order()[2], gva::TaskKillByKey);
}

TEST_F(MatchReleaseTest, KillListedTasksWalksTheTitlesFourteenKeys) {
    call_guest_v(gva::KillListedTasks, {});
    const auto kills = log.calls_of(gva::TaskKillByKey);
    ASSERT_EQ(kills.size(), 14u);
    for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(kills[i].arg[0], 20 + 3 * i);
}

// The walk stops after 100 nodes, but head and tail are reset whatever the length. With 150 nodes,
// 0 to 99 go from 0xAF to 0xA0 and 100 to 149 keep 0xAF, yet the list is empty afterwards.
TEST_F(MatchReleaseTest, TheDirtyListLosesAtMostAHundredNodesBitsAndIsEmptied) {
    for (uint32_t n : {0u, 3u, 100u, 150u}) {
        test_guest_clear(kScratch, 16 * 160);
        build_dirty_list(n);
        call_guest_v(gva::ReleaseMatchResources, {11, 12});
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t expect = i < 100 ? 0xA0 : 0xAF;
            ASSERT_EQ(load8(kScratch + 16 * i + 3), expect) << n << " " << i;
            ASSERT_EQ(load32(kScratch + 16 * i) & 0xFFFFFF, 0xA5A5A5u);  // the other bytes stay
        }
        EXPECT_EQ(load32(kDirtyHead), kDirtyHead) << n;
        EXPECT_EQ(load32(kDirtyTail), kDirtyHead) << n;
    }
    // A list ending in 0 instead of the head word stops there as well.
    build_dirty_list(2);
    // Node 1 starts at kScratch + 16 and its link is 8 further. Its own bits must still be cleared
    // before the walk meets the 0.
    store32(kScratch + 16 + 8, 0);
    call_guest_v(gva::ReleaseMatchResources, {11, 12});
    EXPECT_EQ(load8(kScratch + 16 + 3), 0xA0);
    EXPECT_EQ(load32(kDirtyHead), kDirtyHead);
}
}  // namespace
