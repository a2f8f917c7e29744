// The game flow's start-up: FlowStartup's order and its failure, the controller's task, the
// audio task, and the logo task under the scheduler with the launch query, the five-second
// start screen, the movies and the sound preload's progress value.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/core/title_hooks.h"
#include "tests/support/switches.h"
#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_task_fixture.h"
#include "title/common/common_names.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/flow/flow_block.h"
#include "title/flow/game_flow_names.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_d_names.h"
#include "title/soundcues/soundcues_names.h"
#include "title/text/text_names.h"
#include "title/screens/screens_b_names.h"

namespace {
using Names = std::vector<std::string>;
// Takes the left list by value and appends to that copy, so shared constants such as kInit can
// stand on either side of a chain without being changed.
Names operator+(Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Names the logged calls; routines listed in shown_arg get that argument appended.
struct Namer {
    std::map<GuestVa, std::string> names;
    std::map<GuestVa, int> shown_arg;
    // Calls with no entry in names are dropped, so a test can log a routine without having to list
    // it in its expected sequence. The shown argument is printed in decimal: TaskCreate with key
    // 90 becomes "TaskCreate 90".
    Names operator()(const CallLog& log) const {
        Names v;
        for (const auto& c : log.calls()) {
            auto it = names.find(c.va);
            if (it == names.end()) continue;
            auto a = shown_arg.find(c.va);
            v.push_back(a == shown_arg.end() ? it->second : it->second + " " + std::to_string(c.arg[a->second]));
        }
        return v;
    }
};

// Works on the plain FlowTest with TaskCreate faked, so no task body runs here; the tests see only
// which calls start-up makes, in what order and with what arguments.
class FlowStartupTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        // The strings are the labels compared in the expected lists, and they need not match the
        // routine's name: StartReadErrorWatch is logged as StartStorageMonitorTask.
        const std::pair<GuestVa, const char*> routines[] = {
            {gva::ReadTickCount, "ReadTickCount"},       {gva::SetGameState, "SetGameState"},
            {gva::SetRandomSeed, "SetRandomSeed"},       {gva::FlowRandomReseed, "FlowRandomReseed"},
            {gva::StartClockTimer, "StartClockTimer"},   {gva::CreateMatchSides, "CreateMatchSides"},
            {gva::SetSideDirections, "SetSideDirections"}, {gva::SetMatchSideWord20, "SetMatchSideWord20"},
            {gva::SetSideFormation, "SetSideFormation"}, {gva::ResetSideEntries, "ResetSideEntries"},
            {gva::ObjectSetupReady, "ObjectSetupReady"}, {gva::ReturnOne, "ReturnOne"},
            {gva::InitCameraRecords, "InitCameraRecords"}, {gva::CameraSetup, "CameraSetup"},
            {gva::TaskCreate, "TaskCreate"},             {gva::StartReadErrorWatch, "StartStorageMonitorTask"},
        };
        for (const auto& [va, name] : routines) {
            namer.names[va] = name;
            log.fake(va, [this](const CallLog::Call& c) { return answer(c); });
        }
        namer.shown_arg[gva::TaskCreate] = 1;
        namer.shown_arg[gva::SetGameState] = 0;
    }
    // Answers are worked out at call time, so a test can change refused_key after SetUp. The tick
    // value is distinctive so that it can be recognised later as the random seed. A created task
    // answers 0x500000 plus its key, 0x50005A for key 90, and a refused one answers 0.
    uint32_t answer(const CallLog::Call& c) {
        if (c.va == gva::ReadTickCount) return 0x12345678;
        if (c.va == gva::ReturnOne) return 1;
        if (c.va == gva::TaskCreate) return refused_key == static_cast<int32_t>(c.arg[1]) ? 0 : 0x500000 + c.arg[1];
        return 0;
    }
    // No task here is created with key -1, so by default nothing is refused.
    int32_t refused_key = -1;
    CallLog log;
    Namer namer;
};

// The calls made before the first task is created. The two per-side setters appear twice because
// they run once for each side; both start-up tests expect this same prefix, whether or not the
// tasks can be created.
const Names kPrepare = {"ReadTickCount",      "SetGameState 2",     "SetRandomSeed",   "FlowRandomReseed",
                        "StartClockTimer",    "CreateMatchSides",   "SetSideDirections", "SetMatchSideWord20",
                        "SetMatchSideWord20", "SetSideFormation",   "SetSideFormation",  "ResetSideEntries",
                        "ObjectSetupReady",   "ReturnOne",          "InitCameraRecords", "CameraSetup"};

TEST_F(FlowStartupTest, PreparesTheFlowAndStartsTheAudioAndLogoTasks) {
    EXPECT_EQ(call_guest(gva::InitGameFlow, {}), 1u);
    Names expect = kPrepare;
    // The audio task comes before the logo task, and the monitor starts only after both exist; the
    // next test relies on this order when it refuses one of them.
    expect.insert(expect.end(), {"TaskCreate 90", "TaskCreate 6", "StartStorageMonitorTask"});
    EXPECT_EQ(namer(log), expect);
    // The seed must be the very value ReadTickCount answered, which ties the two calls together
    // and not just their order.
    EXPECT_EQ(log.calls_of(gva::SetRandomSeed)[0].arg[0], 0x12345678u);
    const auto sides = log.calls_of(gva::SetMatchSideWord20);
    EXPECT_EQ(sides[0].arg[0], 0u);
    EXPECT_EQ(sides[0].arg[1], 2u);
    EXPECT_EQ(sides[1].arg[0], 1u);
    EXPECT_EQ(sides[1].arg[1], 2u);
    const auto tasks = log.calls_of(gva::TaskCreate);
    // (label, key, flags, body); the parameter is 0.
    EXPECT_EQ(tasks[0].arg[1], 90u);
    EXPECT_EQ(tasks[0].arg[2], 1u);
    EXPECT_EQ(tasks[0].arg[3], gva::AudioUpdateTask);
    EXPECT_EQ(tasks[1].arg[0], 0x293F50u);
    EXPECT_EQ(tasks[1].arg[1], 6u);
    EXPECT_EQ(tasks[1].arg[2], 0u);
    EXPECT_EQ(tasks[1].arg[3], gva::LogoIntroTask);
}

TEST_F(FlowStartupTest, NoAudioTaskMeansNoLogoTaskNoMonitorAndZero) {
    refused_key = 90;
    EXPECT_EQ(call_guest(gva::InitGameFlow, {}), 0u);
    Names expect = kPrepare;
    expect.push_back("TaskCreate 90");
    EXPECT_EQ(namer(log), expect);

    // Second case: the audio task is created but the logo task is refused. The log is emptied
    // first so that the zero count for the monitor belongs to this call alone.
    log.clear();
    refused_key = 6;
    EXPECT_EQ(call_guest(gva::InitGameFlow, {}), 0u);
    EXPECT_EQ(log.count(gva::StartReadErrorWatch), 0u);
}

TEST_F(FlowStartupTest, TheControllerRunsAsTaskEight) {
    EXPECT_EQ(call_guest(gva::StartFlowTask, {}), 1u);
    // at(0) throws when no task was created, so the test fails there instead of reading past an
    // empty list.
    const auto task = log.calls_of(gva::TaskCreate).at(0);
    EXPECT_EQ(task.arg[0], 0x294234u);
    EXPECT_EQ(task.arg[1], 8u);
    EXPECT_EQ(task.arg[2], 0u);
    EXPECT_EQ(task.arg[3], gva::RunGameState);
    // With key 8 refused the routine has to pass the failure on as 0, not return a fixed 1.
    refused_key = 8;
    EXPECT_EQ(call_guest(gva::StartFlowTask, {}), 0u);
}

// Runs the real LogoIntroTask on a task fiber while the routines it calls are faked. Time moves
// only when run steps the tick count or the faked animation set-up adds init_ms, so the waits can
// be checked to the millisecond.
class LogoTaskTest : public FlowTaskTest {
protected:
    void SetUp() override {
        FlowTaskTest::SetUp();
        store32(flow_block::kRefreshRate, 60);
        // Inputs of the progress ramp checked below: 1000 is divided by 25877 for the share, and 2
        // and 4 scale the refresh rate, so a rate of 60 gives 60 * 2 / 4 = 30.
        storef32(0x2324A0, 1000.0f);
        storef32(0x2324A4, 2.0f);
        storef32(0x231248, 4.0f);
        const std::pair<GuestVa, const char*> routines[] = {
            {gva::InitText, "InitText"},
            {gva::LoadStartScreens, "LoadStartScreens"},
            {gva::OpenScreen, "OpenScreen"},
            {gva::InitMatchAnimations, "InitMatchAnimations"},
            {gva::LoadEffectTable, "LoadEffectTable"},
            {gva::ResetScreenQuads, "ResetScreenQuads"},
            {gva::InitSaveProfiles, "InitSaveProfiles"},
            {gva::StorageSpaceScreen, "StartupStorageCheck"},
            {gva::TimerCreate, "TimerCreate"},
            {gva::CrtPrintf, "printf"},
            {gva::SetProgressRamp, "SetProgressRamp"},
            {gva::PreloadSoundBanks, "PlayEachSoundId"},
            {gva::SetProgressPercent, "SetProgressPercent"},
            {gva::TimerLap, "TimerLap"},
            {gva::TimerRelease, "TimerRelease"},
        };
        // Read during SetUp, so a derived fixture has to set real_movies before that, as
        // SkipLogosTest does in its constructor. Setting it in a test body would be too late.
        if (!real_movies) {
            namer.names[gva::PlayMovie] = "PlayMovie";
            log.fake(gva::PlayMovie);
        }
        for (const auto& [va, name] : routines) {
            namer.names[va] = name;
            log.fake(va, [this](const CallLog::Call& c) {
                // Initialisation can be made to take time inside a single frame, and the moment of
                // the storage check is noted so that tests can measure how long the start screen
                // stayed. The timer handle 3 is expected again in the lap and release calls.
                if (c.va == gva::InitMatchAnimations) now += init_ms;
                if (c.va == gva::StorageSpaceScreen) storage_check_at = now;
                if (c.va == gva::TimerCreate) return 3u;
                return 0u;
            });
        }
        namer.shown_arg[gva::PlayMovie] = 0;
        namer.shown_arg[gva::OpenScreen] = 0;
        // The launch type goes back through the pointer in the first argument and the status is
        // the return value, so a test can combine a failed query with any type.
        log.fake(gva::SysLaunchQuery, [this](const CallLog::Call& c) {
            store32(c.arg[0], launch_type);
            return launch_status;
        }, 8);
        // The percentage is returned on the x87 stack, so this fake pushes it with fld instead of
        // answering through the call log. For that reason the call does not show up in the
        // expected sequences.
        progress.emplace(gva::GetProgressPercent, [] {
            fld(12.5);
            ret();
        });
    }
    // Runs the logo task to its end, one frame per tick step; the frames it took.
    int run(uint32_t step_ms) {
        // The task is only created here; its body first runs in the first frame, which still sees
        // the starting tick because now moves after each frame. The limit of 100 frames keeps a
        // task that never ends from hanging the test.
        task_call(gva::TaskCreate, {0x293F50, 6, 0, gva::LogoIntroTask, 0});
        int n = 0;
        while (!keys().empty() && n < 100) {
            frame();
            now += step_ms;
            ++n;
        }
        return n;
    }
    uint32_t launch_status = 0, launch_type = 0, init_ms = 0;
    uint32_t storage_check_at = 0;
    bool real_movies = false;
    std::optional<ScopedFake> progress;
    Namer namer;
};

// The closing part of both sequences. Its "OpenScreen 1" is a call of its own, so the quick
// sequence opens screen 1 twice: once before initialisation and once here.
const Names kPreload = {"OpenScreen 1", "TimerCreate", "printf", "SetProgressRamp", "PlayEachSoundId",
                        "SetProgressPercent", "TimerLap", "TimerRelease"};
const Names kInit = {"InitMatchAnimations", "LoadEffectTable", "ResetScreenQuads", "InitSaveProfiles"};

TEST_F(LogoTaskTest, TheLaunchQueryChoosesTheQuickOrTheFullSequence) {
    // Quick needs both a status of 0 and a type of 0. The 0x490 row has type 0 but a failed query,
    // which shows that the type is ignored unless the query succeeded.
    const struct {
        uint32_t status, type;
        bool quick;
    } cases[] = {{0, 0, true}, {0, 2, false}, {0x490, 0, false}, {5, 5, false}};
    for (const auto& c : cases) {
        log.clear();
        launch_status = c.status;
        launch_type = c.type;
        // Fills 12 bytes more than the 628-byte block, so that clearing too much shows as a lost
        // 0xCC at offset 628.
        for (uint32_t i = 0; i < 640; ++i) store8(0x368338 + i, 0xCC);
        run(2000);
        Names expect = {"InitText"};
        if (!c.quick) expect = expect + Names{"PlayMovie 0", "PlayMovie 1"};
        expect = expect + Names{"LoadStartScreens", c.quick ? "OpenScreen 1" : "OpenScreen 2"} + kInit;
        if (!c.quick) expect = expect + Names{"StartupStorageCheck", "PlayMovie 2"};
        EXPECT_EQ(namer(log), expect + kPreload) << c.status << " " << c.type;
        EXPECT_EQ(load32(0x36830C), c.quick ? 1u : 0u);
        // The 628-byte match set-up block is cleared in both cases, and nothing past it.
        for (uint32_t i = 0; i < 628; ++i) ASSERT_EQ(load8(0x368338 + i), 0u) << i;
        EXPECT_EQ(load8(0x368338 + 628), 0xCCu);
    }
    // The log is emptied at the start of each case, so these are the three movies of the last one,
    // a full sequence.
    const auto movies = log.calls_of(gva::PlayMovie);
    ASSERT_EQ(movies.size(), 3u);
    const uint32_t args[3][3] = {{0, 0, 1}, {1, 0, 1}, {2, 1, 1}};
    for (int m = 0; m < 3; ++m)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(movies[m].arg[k], args[m][k]);
}

TEST_F(LogoTaskTest, TheStartScreenStaysMoreThanFiveSecondsAcrossATickWrap) {
    launch_type = 1;
    // The steps test the limit from different sides: three of 1667 make 5001, just enough; ten of
    // 500 make exactly 5000, which is not enough, so an eleventh is needed; two of 5001 are spent
    // before the first test and give 10002.
    for (uint32_t step : {1667u, 500u, 5001u}) {
        now = 0xFFFFF000u;  // the mark is taken here, the counter wraps during the wait
        // A check that never runs fails the test too: 0 - 0xFFFFF000 is 4096 in unsigned
        // arithmetic, below the 5000 required.
        storage_check_at = 0;
        log.clear();
        run(step);
        const uint32_t waited = storage_check_at - 0xFFFFF000u;
        EXPECT_GT(waited, 5000u) << step;
        // The first test comes two frames after the mark (the wait after the mark, then the
        // loop's own wait); after that, the first frame past five seconds ends it.
        EXPECT_LE(waited, std::max(5000u + step, 2 * step)) << step;
    }
    // A slow initialisation uses up the minimum: the check follows the loop's first wait.
    init_ms = 7000;
    now = 100;
    log.clear();
    run(10);
    // The mark is taken at 100 and one frame brings 110; initialisation adds 7000, and the loop
    // waits one more 10 ms frame before its test, giving 7120.
    EXPECT_EQ(storage_check_at, 100u + 10u + 7000u + 10u);
}

TEST_F(LogoTaskTest, TheSoundPreloadRampsFromTheTitlesConstants) {
    // The quick sequence has no five-second wait, so steps of 1 ms are enough to reach the
    // preload.
    launch_type = 0;
    for (uint32_t rate : {50u, 60u}) {
        store32(flow_block::kRefreshRate, rate);
        log.clear();
        run(1);
        EXPECT_EQ(loadf32(flow_block::kFlowFloatK), 25877.0f);
        const auto print = log.calls_of(gva::CrtPrintf).at(0);
        EXPECT_EQ(print.arg[0], 0x293F30u);
        // A double takes two argument words, low half first, so the halves are joined again before
        // comparing. The value must be the 12.5 that the faked GetProgressPercent returns.
        EXPECT_EQ(std::bit_cast<double>(uint64_t{print.arg[2]} << 32 | print.arg[1]), 12.5);
        const float share = float(1000.0 / 25877.0);
        const auto ramp = log.calls_of(gva::SetProgressRamp).at(0);
        EXPECT_EQ(std::bit_cast<float>(ramp.arg[0]), share);
        EXPECT_EQ(std::bit_cast<float>(ramp.arg[1]), float(rate * 2.0 / 4.0));
        // The share is rounded to float first, then added to 12.5 as a double, and the sum is
        // rounded again. The expected value follows the same steps because the comparison is
        // exact.
        EXPECT_EQ(std::bit_cast<float>(log.calls_of(gva::SetProgressPercent).at(0).arg[0]), float(12.5 + double(share)));
        EXPECT_EQ(log.calls_of(gva::TimerLap).at(0).arg[0], 3u);
        EXPECT_EQ(log.calls_of(gva::TimerRelease).at(0).arg[0], 3u);
    }
    // A changed constant changes the ramp.
    storef32(0x2324A4, 3.0f);
    log.clear();
    run(1);
    EXPECT_EQ(std::bit_cast<float>(log.calls_of(gva::SetProgressRamp).at(0).arg[1]), float(60 * 3.0 / 4.0));
}

// With TALVERO_SKIP_LOGOS the real movie routine leaves out the two logos only; the start
// screen still stays five seconds.
class SkipLogosTest : public LogoTaskTest {
protected:
    SkipLogosTest() { real_movies = true; }
    void SetUp() override {
        LogoTaskTest::SetUp();
        // The table has 14 records of 264 bytes. All get ids from 100 up first, then the first
        // three are rewritten with ids 0 to 2, a text at offset 4 and a word at offset 260, so a
        // lookup by id can match only those.
        for (uint32_t i = 0; i < 14; ++i) store32(0x2B3F90 + 264 * i, 100 + i);  // ids no call uses
        for (uint32_t id = 0; id < 3; ++id) {
            store32(0x2B3F90 + 264 * id, id);
            put_text(0x2B3F90 + 264 * id + 4, "movie");
            store32(0x2B3F90 + 264 * id + 260, 1);
        }
        put_text(0x2B4E58, "%s");
        // The real movie routine runs in this fixture, so the player calls under it are faked and
        // nothing is actually played.
        for (GuestVa va : {gva::GetCameraBufferWidth, gva::GetCameraBufferHeight, gva::WrapString,
                           gva::DestroyMoviePlayer, gva::RunMoviePlayer})
            log.fake(va);
        namer.names[gva::CreateMoviePlayer] = "CreateMoviePlayer";
        log.fake(gva::CreateMoviePlayer);
        // The switch changes before the hooks are reset, here and in TearDown, so each reset runs
        // with the setting that is meant to hold afterwards.
        switch_set("TALVERO_SKIP_LOGOS", "1");
        title_hooks_reset();
    }
    void TearDown() override {
        switch_unset("TALVERO_SKIP_LOGOS");
        title_hooks_reset();
        LogoTaskTest::TearDown();
    }
};

TEST_F(SkipLogosTest, OnlyTheLogosAreLeftOut) {
    launch_type = 1;
    now = 1000;
    testing::internal::CaptureStderr();
    run(1667);
    const std::string err = testing::internal::GetCapturedStderr();
    // The movie routine is entered for all three movies, but only one gets as far as creating a
    // player; the messages on stderr account for the other two.
    EXPECT_EQ(log.count(gva::CreateMoviePlayer), 1u);  // the intro alone
    EXPECT_NE(err.find("skipping publisher logo 0"), std::string::npos) << err;
    EXPECT_NE(err.find("skipping publisher logo 1"), std::string::npos) << err;
    EXPECT_GT(storage_check_at - 1000u, 5000u);
    // PlayMovie has no name in this fixture because it is not faked, so the movie shows up as
    // CreateMoviePlayer. Its place after the storage check identifies it as movie 2.
    Names expect = Names{"InitText", "LoadStartScreens", "OpenScreen 2"} + kInit +
                   Names{"StartupStorageCheck", "CreateMoviePlayer"} + kPreload;
    EXPECT_EQ(namer(log), expect);
}

class AudioTaskTest : public FlowTaskTest {};

TEST_F(AudioTaskTest, TheAudioWorkRunsEveryFrame) {
    log.fake(gva::UpdateStateAudio);
    log.fake(gva::SndUpdate);
    task_call(gva::TaskCreate, {0x293F44, 90, 1, gva::AudioUpdateTask, 0});
    frames(3);
    std::vector<GuestVa> expect;
    for (int i = 0; i < 3; ++i) expect.insert(expect.end(), {gva::UpdateStateAudio, gva::SndUpdate});
    // The shared log also records the fixture's own system calls, so the two audio routines are
    // picked out before their order is compared.
    std::vector<GuestVa> got;
    for (GuestVa va : log.order())
        if (va == gva::UpdateStateAudio || va == gva::SndUpdate) got.push_back(va);
    EXPECT_EQ(got, expect);
    // The task is still listed after three frames: it loops and does not end by itself.
    EXPECT_EQ(keys(), std::vector<int32_t>{90});
}
}  // namespace
